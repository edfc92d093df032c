#!/usr/bin/env bash
# Builds the release tree and runs the FTP benchmark once against a local
# vsftpd (ratios to curl, listing growth and memory).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="$top/build-release"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
ninja -C "$build" cvhost ftp_protocol >/dev/null
CV_LIBS="$build/libs" exec /usr/bin/python3 "$top/bench/ftp_bench.py" "$build/tools/cvhost"
