#!/usr/bin/env bash
# Builds the release tree and runs the CA page's scan benchmark once: a copy
# of the system's CA certificates as a hashed store, against openssl
# rehash of the same certificates as .crt files.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="$top/build-release"
mozilla=/usr/share/ca-certificates/mozilla
[ -d "$mozilla" ] || { echo "no $mozilla" >&2; exit 1; }
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
ninja -C "$build" certs_bench
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/T" "$work/S/certs"
cp "$mozilla"/*.crt "$work/T/"
openssl rehash "$work/T"
for l in "$work"/T/*.[0-9]*; do [ -L "$l" ] && cp -L "$l" "$work/S/certs/${l##*/}"; done
find "$work/T" -type l -delete
"$build/bench/certs_bench" "$work/S" "$work/T"
