#!/usr/bin/env bash
# The decode command against the shell pipeline a person would use: a
# 10-megapixel photo made by cjpeg, decoded by `cvhost decode` for an argb32
# and a pal8 screen, against `djpeg photo.jpg | pnmtopng > x.png`. One run
# each, ratios printed (goals: argb32 1.5 or less, pal8 3 or less).
#   bench/run-decode.sh [build-dir]     (default: build-release)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="${1:-$top/build-release}"
. "$top/scripts/build-step.sh"
configure_step "$build" -S "$top" -DCMAKE_BUILD_TYPE=Release
build_step "$build" cvhost
for tool in cjpeg djpeg pnmtopng /usr/bin/convert; do
  command -v "$tool" >/dev/null || { echo "run-decode: $tool is missing" >&2; exit 1; }
done

work=$(mktemp -d /tmp/cv-bench-decode-XXXXXX)
trap 'rm -rf "$work"' EXIT
# 3872x2592: a plasma scaled up, so the photo has smooth areas and edges.
/usr/bin/convert -seed 7 -size 968x648 plasma: -resize 400% ppm:- | cjpeg -quality 90 >"$work/photo.jpg"

seconds() {
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }'
}
peer=$(seconds sh -c "djpeg '$work/photo.jpg' | pnmtopng > '$work/x.png'")
argb=$(seconds "$build/tools/cvhost" decode "$work/photo.jpg" --screen argb32 -o "$work/argb32")
pal8=$(seconds "$build/tools/cvhost" decode "$work/photo.jpg" --screen pal8 -o "$work/pal8")
ls "$work/argb32" | grep -q frame_000.png || { echo "run-decode: no frame written" >&2; exit 1; }
awk -v p="$peer" -v a="$argb" -v q="$pal8" 'BEGIN {
  printf "decode 10 MP JPEG: djpeg|pnmtopng %.2fs, cvhost argb32 %.2fs (ratio %.2f, goal 1.5), pal8 %.2fs (ratio %.2f, goal 3)\n",
         p, a, a / p, q, q / p }'
