#!/usr/bin/env bash
# Builds the release tree and runs the GIF benchmark once (ratios to giflib).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="$top/build-release"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
ninja -C "$build" gif_bench
exec "$build/bench/gif_bench"
