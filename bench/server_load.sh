#!/usr/bin/env bash
# Load on the score server over 127.0.0.1, on SQLite and on PostgreSQL (a cluster started here in a scratch folder):
# board reads with wrk (200 connections), then submissions from 200 clients of bench/server_load_client.cpp, each
# verified. Prints the figures for bench/RESULTS.md.
# usage: bench/server_load.sh [VERIFIER [REPLAY_SLEEP_MS]]   (default: the tests' contract verifier, no sleep)
#        bench/server_load.sh game [ROUNDS]   the game's own verifier (tierup-sim --verify) on bot rounds recorded
#                                            by the runner, one for each issued seed (default 400); no board reads
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build/release"
game_rounds=""
if [[ "${1:-}" == game ]]; then
    game_rounds="${2:-400}"
    set -- "$build/tierup-sim"
fi
verifier="${1:-$build/tierup_test_verifier}"
sleep_ms="${2:-0}"
record_check=""
[[ "$verifier" == */tierup_test_verifier ]] && record_check="--no-record-check"  # its replays are not game records
seconds="${TIERUP_BENCH_SECONDS:-10}"
workers="${TIERUP_BENCH_WORKERS:-4}"
work="$(mktemp -d)"
server_pid="" pg_bin="" pg_data=""
cleanup() {
    [[ -n "$server_pid" ]] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null || true
    [[ -n "$pg_data" ]] && as_pg "$pg_bin/pg_ctl" -D "$pg_data" -m immediate -w stop >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT
as_pg() { if ((EUID == 0)); then runuser -u postgres -- "$@"; else "$@"; fi; }
cmake --build "$build" --target tierup-server tierup_server_load tierup_test_verifier tierup-sim >/dev/null

start_server() {  # DB
    "$build/tierup-server" --listen 127.0.0.1:0 --db "$1" --verifier "$verifier" $record_check --workers "$workers" \
        --rate-address 0 --rate-register 0 --rate-token 0 --rounds-open 0 --queue 100000 --temp "$work" >"$work/out" 2>"$work/err" &
    server_pid=$!
    for _ in $(seq 100); do grep -q listening "$work/out" 2>/dev/null && break; sleep 0.1; done
    port="$(sed -n 's/.*127.0.0.1:\([0-9]*\).*/\1/p' "$work/out")"
}
stop_server() { kill "$server_pid"; wait "$server_pid" || true; server_pid=""; }

measure() {  # NAME DB
    start_server "$2"
    if [[ -n "$game_rounds" ]]; then
        printf '%s: the game'"'"'s verifier, %s bot rounds; submissions %s; %s workers\n' "$1" "$game_rounds" \
            "$("$build/tierup_server_load" "$port" 200 "$game_rounds" --game "$build/tierup-sim" "$work/rec-$1")" "$workers"
        stop_server
        return
    fi
    # Fill the board first, so that reads rank a realistic table.
    "$build/tierup_server_load" "$port" 50 2000 0 >/dev/null
    local reads
    reads="$(wrk -t4 -c200 -d"${seconds}s" --latency "http://127.0.0.1:$port/api/board?limit=10" |
        awk '/Requests\/sec/ {rps=$2} /^ +99%/ {p99=$2} END {printf "%s reads/s, p99 %s", rps, p99}')"
    local load
    load="$("$build/tierup_server_load" "$port" 200 2000 "$sleep_ms")"
    printf '%s: board %s; submissions %s; %s workers\n' "$1" "$reads" "$load" "$workers"
    stop_server
}

measure sqlite "$work/board.db"
pg_bin="$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)"
if [[ -x "$pg_bin/initdb" ]]; then
    pg_data="$work/pg"
    mkdir -p "$pg_data"
    ((EUID == 0)) && chown postgres "$work" "$pg_data"
    pg_port=$((20000 + RANDOM % 20000))
    as_pg "$pg_bin/initdb" -D "$pg_data" -U postgres --auth=trust -E UTF8 >/dev/null
    as_pg "$pg_bin/pg_ctl" -D "$pg_data" -l "$work/pg.log" -w -o "-p $pg_port -k $work -h 127.0.0.1" start >/dev/null ||
        { tail -5 "$work/pg.log"; exit 1; }
    measure postgresql "postgresql://postgres@127.0.0.1:$pg_port/postgres"
else
    echo "postgresql: not installed; skipped"
fi
