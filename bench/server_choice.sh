#!/usr/bin/env bash
# The HTTP library choice for the score server: the same fixed JSON answer from the smallest cpp-httplib server
# and the smallest Boost.Beast server, each loaded by wrk with 200 connections; prints requests/s and latency.
# usage: bench/server_choice.sh [SECONDS]   (needs libcpp-httplib-dev, libboost-dev, wrk)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
seconds="${1:-10}"
work="$(mktemp -d)"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
g++ -std=c++20 -O2 "$here/server_choice_httplib.cpp" -o "$work/httplib" -lcpp-httplib -pthread
g++ -std=c++20 -O2 "$here/server_choice_beast.cpp" -o "$work/beast" -pthread
threads="$(nproc)"
run() {  # NAME PORT THREADS
    "$work/$1" "$2" "$3" &
    pids+=($!)
    sleep 0.5
    printf '%s (%s threads): ' "$1" "$3"
    wrk -t4 -c200 -d"${seconds}s" --latency "http://127.0.0.1:$2/api/board" |
        awk '/Requests\/sec/ {rps=$2} /^ +50%/ {p50=$2} /^ +99%/ {p99=$2} END {printf "%s req/s, p50 %s, p99 %s\n", rps, p50, p99}'
}
run httplib 18181 "$threads"
run httplib 18182 256
run beast 18183 "$threads"
