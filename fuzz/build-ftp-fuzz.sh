#!/usr/bin/env bash
# Builds the FTP listing converter fuzz target with libFuzzer (clang) into
# build-fuzz/ftp_fuzz and, with an argument, runs it for that many seconds.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
out=$top/build-fuzz
mkdir -p "$out"
clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -I"$top/platform" -I"$top" \
  "$top/fuzz/ftp_fuzz.cpp" "$top/protocols/ftp/ftptext.cpp" "$top/protocols/pages/page.cpp" \
  "$top"/support/pool.cpp "$top"/support/strings.cpp "$top"/support/printf.cpp \
  "$top"/platform/exec/*.cpp "$top"/platform/dos/*.cpp "$top"/platform/utility/*.cpp \
  "$top"/platform/intuition/*.cpp -lpthread -ldl -o "$out/ftp_fuzz"
if [ $# -gt 0 ]; then
  mkdir -p "$out/corpus-ftp"
  "$out/ftp_fuzz" -max_total_time="$1" "$out/corpus-ftp" "$top/fuzz/corpus/ftp"
fi
