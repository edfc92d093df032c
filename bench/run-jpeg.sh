#!/usr/bin/env bash
# Builds the release tree and runs the JPEG benchmark once (ratios to djpeg).
#   bench/run-jpeg.sh [build-dir]     (default: build-release)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="${1:-$top/build-release}"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
ninja -C "$build" jpeg_bench
exec "$build/bench/jpeg_bench"
