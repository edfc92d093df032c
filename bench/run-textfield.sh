#!/usr/bin/env bash
# Builds the release tree and compares typing into the text field with Qt's
# QPlainTextEdit: 2000 keys in the middle of texts of 10 KB, 100 KB and 1 MB,
# each key through the event loop with its redraw. Goals: at most 0.5 times
# Qt's time per key up to 100 KB, at most 2 times at 1 MB. Each time is the
# best of three runs. Exits non-zero when a goal is missed.
#   bench/run-textfield.sh [build-dir]     (default: build-release)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="${1:-$top/build-release}"
. "$top/scripts/ensure-packages.sh"
ensure_packages "${CV_BUILD_PACKAGES[@]}" qtbase5-dev
# A tree configured before Qt was there must look for it again.
if [ ! -f "$build/build.ninja" ] || ! grep -q qt_typing_bench "$build/build.ninja"; then
  cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
ninja -C "$build" textfield_bench qt_typing_bench
ours="$build/bench/textfield_bench"
qt="$build/bench/qt_typing_bench"
[ -x "$qt" ] || { echo "qt_typing_bench was not built (is qtbase5-dev installed?)" >&2; exit 1; }

keys=2000
# Qt wants a private runtime directory of its own.
XDG_RUNTIME_DIR=$(mktemp -d)
export XDG_RUNTIME_DIR
trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
# The smallest of three runs, in microseconds per key.
best() {
  local t b=""
  for _ in 1 2 3; do
    t=$("$@") || { echo "failed: $*" >&2; return 1; }
    if [ -z "$b" ] || awk -v a="$t" -v b="$b" 'BEGIN { exit !(a < b) }'; then b=$t; fi
  done
  echo "$b"
}

echo "typing $keys keys in the middle of the text, microseconds per key (best of 3)"
printf '%-8s %12s %12s %8s %6s\n' size field qt ratio goal
status=0
for size in 10000 100000 1000000; do
  f=$(best "$ours" "$size" "$keys")
  q=$(best "$qt" "$size" "$keys")
  goal=0.5
  [ "$size" -ge 1000000 ] && goal=2
  ratio=$(awk -v f="$f" -v q="$q" 'BEGIN { printf "%.3f", f / q }')
  verdict=$(awk -v r="$ratio" -v g="$goal" 'BEGIN { print (r <= g ? "ok" : "MISSED") }')
  printf '%-8s %12s %12s %8s %6s  %s\n' "$size" "$f" "$q" "$ratio" "$goal" "$verdict"
  [ "$verdict" = ok ] || status=1
done
exit $status
