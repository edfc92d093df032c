#!/usr/bin/env bash
# HTTP and HTTPS fetch speed against curl on the same loopback nginx, in one
# run, printed as ratios (handler time / curl time):
#   256 MiB over http and https (64 KiB host buffer)      goal <= 1.25
#   64 MiB chunked in 16 KiB chunks                        goal <= 1.5
#   2000 sequential 1 KiB https fetches with keep-alive    goal <= 2
# and how many TLS handshakes nginx saw for the 2000 fetches.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${CV_BENCH_BUILD:-$top/build-release}
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
ninja -C "$build" http_bench http_protocol https_protocol >/dev/null
bench=$build/bench/http_bench

ip=127.0.77.1
dir=$(mktemp -d /tmp/cvbench-http-XXXXXX)
chmod 755 "$dir"
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done; rm -rf "$dir"; }
trap cleanup EXIT

mkdir -p "$dir/root"
head -c $((256 * 1024 * 1024)) /dev/urandom > "$dir/root/big.bin"
head -c 1024 /dev/urandom > "$dir/root/small.bin"
port=18080; tport=18443; cport=18081
. "$top/bench/nginx.sh"
bench_certs
bench_nginx 1
/usr/bin/python3 "$top/bench/chunked_server.py" $ip $cport $((64 * 1024 * 1024)) 16384 & pids+=($!)
bench_wait_port $cport

now() { date +%s.%N; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
timed() { local s e; s=$(now); "$@" >/dev/null; e=$(now); awk -v s="$s" -v e="$e" 'BEGIN { printf "%.4f", e - s }'; }
best() { # best of three
  local b=""; for i in 1 2 3; do t=$(timed "$@"); if [ -z "$b" ] || awk -v t="$t" -v b="$b" 'BEGIN{exit !(t<b)}'; then b=$t; fi; done; echo "$b"; }
handler() { "$bench" "$@" | awk '{ print $1 }'; }
bestHandler() {
  local b=""; for i in 1 2 3; do t=$(handler "$@"); if [ -z "$b" ] || awk -v t="$t" -v b="$b" 'BEGIN{exit !(t<b)}'; then b=$t; fi; done; echo "$b"; }

printf '%-34s %10s %10s %8s %6s\n' "case" "handler s" "curl s" "ratio" "goal"
row() { printf '%-34s %10s %10s %8s %6s\n' "$1" "$2" "$3" "$(ratio "$2" "$3")" "$4"; }

c=$(best curl -s -o /dev/null "http://$ip:$port/big.bin")
h=$(bestHandler "http://$ip:$port/big.bin" 1)
row "256 MiB http" "$h" "$c" 1.25
c=$(best curl -s --cacert "$dir/ca.pem" -o /dev/null "https://$ip:$tport/big.bin")
h=$(bestHandler "https://$ip:$tport/big.bin" 1 "$dir/ca.pem")
row "256 MiB https" "$h" "$c" 1.25
c=$(best curl -s -o /dev/null "http://$ip:$cport/chunked")
h=$(bestHandler "http://$ip:$cport/chunked" 1)
row "64 MiB chunked (16 KiB chunks)" "$h" "$c" 1.5
for i in $(seq 2000); do printf 'url = "https://%s:%s/small.bin"\noutput = "/dev/null"\n' $ip $tport; done > "$dir/urls.txt"
c=$(timed curl -s --cacert "$dir/ca.pem" -K "$dir/urls.txt")
before=$(wc -l < "$dir/nginx/access.log")
h=$(handler "https://$ip:$tport/small.bin" 2000 "$dir/ca.pem")
row "2000 x 1 KiB https keep-alive" "$h" "$c" 2
conns=$(tail -n +$((before + 1)) "$dir/nginx/access.log" | awk '{ print $1 }' | sort -u | wc -l)
echo "nginx connections (handshakes) for the 2000 handler fetches: $conns"
