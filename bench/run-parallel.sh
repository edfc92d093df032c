#!/usr/bin/env bash
# Many fetches at once against curl on the same loopback nginx with
# keep-alive, in one run: T = 1, 4, 16 and 64 tasks in one process, each
# fetching the same 200 files of 1 KiB to 64 KiB (T x 200 fetches), against
# curl --parallel --parallel-max T on the same T x 200 URLs, over http and
# https. Printed as ratios of the best of three times (handler / curl; goal
# <= 1.0) with the connections and full TLS handshakes nginx saw for each
# side in that run (goal: connections at most T plus a few).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${CV_BENCH_BUILD:-$top/build-release}
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
ninja -C "$build" parallel_bench http_protocol https_protocol >/dev/null
bench=$build/bench/parallel_bench

ip=127.0.77.2
dir=$(mktemp -d /tmp/cvbench-parallel-XXXXXX)
chmod 755 "$dir"
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done; rm -rf "$dir"; }
trap cleanup EXIT

mkdir -p "$dir/root"
files=200
for i in $(seq 0 $((files - 1))); do
  head -c $((1024 + i * 63 * 1024 / (files - 1))) /dev/urandom > "$dir/root/f$i.bin"
done
port=18090; tport=18453
. "$top/bench/nginx.sh"
bench_certs
bench_nginx 2

now() { date +%s.%N; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
# Connections and full handshakes in the access log since line $1.
seen() { tail -n +$(($1 + 1)) "$dir/nginx/access.log" | awk '!($1 in c) { c[$1] = 1; n++; if ($3 != "r") f++ }
  END { printf "%d %d", n, f }'; }
loglines() { wc -l < "$dir/nginx/access.log"; }

printf '%-6s %4s %10s %10s %7s %9s %9s %9s %9s\n' scheme T "handler s" "curl s" ratio "h conns" "h full" "c conns" "c full"
for scheme in http https; do
  if [ $scheme = http ]; then base="http://$ip:$port"; ca=(); cca=(); else base="https://$ip:$tport"; ca=("$dir/ca.pem"); cca=(--cacert "$dir/ca.pem"); fi
  : > "$dir/list.txt"
  for i in $(seq 0 $((files - 1))); do echo "$base/f$i.bin $(stat -c %s "$dir/root/f$i.bin")" >> "$dir/list.txt"; done
  for T in 1 4 16 64; do
    : > "$dir/curl.txt"
    for t in $(seq $T); do awk '{ printf "url = \"%s\"\noutput = \"/dev/null\"\n", $1 }' "$dir/list.txt" >> "$dir/curl.txt"; done
    # Best of three for each side, with what nginx saw in that run.
    c=""; h=""; hfail=0
    for run in 1 2 3; do
      before=$(loglines)
      s=$(now); curl -s --no-progress-meter "${cca[@]}" --http1.1 --parallel --parallel-max "$T" -K "$dir/curl.txt"; e=$(now)
      t=$(awk -v s="$s" -v e="$e" 'BEGIN { printf "%.4f", e - s }')
      if [ -z "$c" ] || awk -v t="$t" -v b="$c" 'BEGIN { exit !(t < b) }'; then
        c=$t; read -r cconns cfull <<< "$(seen "$before")"
      fi
      before=$(loglines)
      read -r t hbytes fails <<< "$("$bench" "$dir/list.txt" "$T" "${ca[@]}" || true)"
      hfail=$((hfail + ${fails:-1}))
      if [ -z "$h" ] || awk -v t="$t" -v b="$h" 'BEGIN { exit !(t < b) }'; then
        h=$t; read -r hconns hfull <<< "$(seen "$before")"
      fi
    done
    [ $scheme = http ] && { hfull=-; cfull=-; }
    printf '%-6s %4s %10s %10s %7s %9s %9s %9s %9s\n' $scheme "$T" "$h" "$c" "$(ratio "$h" "$c")" "$hconns" "$hfull" "$cconns" "$cfull"
    [ "$hfail" = 0 ] || echo "  $hfail handler fetches failed"
  done
done
