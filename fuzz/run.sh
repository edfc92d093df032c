#!/usr/bin/env bash
# fuzz/run.sh TARGET [SECONDS]: builds one fuzz target from the tree with
# clang (libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer, coverage
# feedback in the code under test too) into build-fuzz/, and with SECONDS
# runs it that long over a working corpus seeded from fuzz/corpus/NAME.
#
# Targets: http_fuzz ftp_fuzz gopher_fuzz resolveurl_fuzz gif_fuzz xbm_fuzz
# jpeg_fuzz httpreply_fuzz textclip_fuzz. Any further arguments go to the fuzzer.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/scripts/ensure-packages.sh"
if [ $# -lt 1 ]; then
  sed -n '2,8p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
fi
target=$1
seconds=${2:-}
shift $(( $# >= 2 ? 2 : 1 ))
ensure_packages "${CV_BUILD_PACKAGES[@]}" clang
build=${CV_FUZZ_BUILD_DIR:-$top/build-fuzz}
if [ ! -f "$build/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCV_SANITIZE=ON -DCV_FUZZ=ON >/dev/null
fi
ninja -C "$build" "$target"
[ -n "$seconds" ] || exit 0
name=${target%_fuzz}
work=$build/corpus-$name
mkdir -p "$work"
CV_LIBS="$build/libs" "$build/fuzz/$target" -max_total_time="$seconds" "$@" "$work" "$top/fuzz/corpus/$name"
