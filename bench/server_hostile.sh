#!/usr/bin/env bash
# The score server under hostile load on a large board (default 1,000,000 entries, one per player), every process
# pinned: the server on its own cores, the clients on others.
#   1. cost of a cached board read and of around-me for random players (wrk at saturation)
#   2. board reads at a fixed 1,000 a second: p99 (tierup_server_probe rate)
#   3. one address flooding around-me past its limit while another reads around-me at 40/s: the other's p99
#   4. 1,500 slow senders from 100 addresses (each a byte a second, never finishing), the server held to 1,024 open
#      files: an honest reader's p99 and the server's CPU
#   5. N servers (1, 2, 4) on one PostgreSQL with the same board: verified rounds a second and board-read p99
# Prints the figures for bench/RESULTS.md.
# usage: bench/server_hostile.sh [ENTRIES]   (TIERUP_BENCH_SECONDS per measurement, default 10; TIERUP_BENCH_SKIP_PG=1
#        leaves out PostgreSQL, TIERUP_BENCH_PG_ONLY=1 everything else)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build/release"
entries="${1:-1000000}"
seconds="${TIERUP_BENCH_SECONDS:-10}"
server_cpus="${TIERUP_BENCH_SERVER_CPUS:-0-3}"
client_cpus="${TIERUP_BENCH_CLIENT_CPUS:-8-11}"
work="$(mktemp -d)"
pids=() pg_bin="" pg_data=""
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    [[ -n "$pg_data" ]] && as_pg "$pg_bin/pg_ctl" -D "$pg_data" -m immediate -w stop >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT
as_pg() { if ((EUID == 0)); then runuser -u postgres -- "$@"; else "$@"; fi; }
cmake --build "$build" --target tierup-server tierup_server_load tierup_server_probe tierup_test_verifier >/dev/null
probe() { taskset -c "$client_cpus" "$build/tierup_server_probe" "$@"; }

# The board's rows, written straight into the tables: N players, each with one verified round.
board_sql() {  # ENTRIES
    cat <<SQL
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $1)
INSERT INTO players (id, name, name_key, token_hash, created_at) SELECT i, 'player ' || i, 'bulk' || i, printf('%064x', i), 0 FROM n;
INSERT INTO rounds (id, player_id, seed, daily_date, issued_at) SELECT printf('%032x', id), id, id, NULL, 0 FROM players WHERE name_key LIKE 'bulk%';
INSERT INTO submissions (id, round_id, player_id, claimed, replay, replay_hash, status, score, created_at)
  SELECT id, printf('%032x', id), id, 0, x'00', '', 'accepted', (id * 7919) % 1000003, 0 FROM players WHERE name_key LIKE 'bulk%';
INSERT INTO entries (id, round_id, player_id, score, tier, daily_date, created_at)
  SELECT id, round_id, player_id, score, 5, NULL, 1700000000 FROM submissions WHERE round_id LIKE '0%';
SQL
}
board_pg_sql() {  # ENTRIES
    cat <<SQL
INSERT INTO players (id, name, name_key, token_hash, created_at) OVERRIDING SYSTEM VALUE
  SELECT i, 'player ' || i, 'bulk' || i, lpad(to_hex(i), 64, '0'), 0 FROM generate_series(1, $1) i;
INSERT INTO rounds (id, player_id, seed, daily_date, issued_at) SELECT lpad(to_hex(i), 32, '0'), i, i, NULL, 0 FROM generate_series(1, $1) i;
INSERT INTO submissions (id, round_id, player_id, claimed, replay, replay_hash, status, score, created_at) OVERRIDING SYSTEM VALUE
  SELECT i, lpad(to_hex(i), 32, '0'), i, 0, '\\x00', '', 'accepted', (i::bigint * 7919) % 1000003, 0 FROM generate_series(1, $1) i;
INSERT INTO entries (id, round_id, player_id, score, tier, daily_date, created_at)
  SELECT i, lpad(to_hex(i), 32, '0'), i, (i::bigint * 7919) % 1000003, 5, NULL, 1700000000 FROM generate_series(1, $1) i;
SELECT setval(pg_get_serial_sequence('players', 'id'), $1 + 1);
SELECT setval(pg_get_serial_sequence('submissions', 'id'), $1 + 1);
ANALYZE;
SQL
}

port=""
start_server() {  # OUT DB CPUS [ARGS...]: starts one more server; its port in $port
    local out="$1" db="$2" cpus="$3"
    shift 3
    taskset -c "$cpus" "$build/tierup-server" --listen 127.0.0.1:0 --db "$db" --verifier "$build/tierup_test_verifier" \
        --no-record-check --workers 2 --queue 100000 --temp "$work" "$@" >"$out" 2>"$out.err" &
    pids+=($!)
    for _ in $(seq 1200); do grep -q listening "$out" 2>/dev/null && break; sleep 0.1; done
    port="$(sed -n 's/.*127.0.0.1:\([0-9]*\).*/\1/p' "$out")"
    [[ -n "$port" ]] || { cat "$out.err"; exit 1; }
}
stop_servers() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    pids=()
}
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

wrk_line() {  # URL [LUA]
    local lua=()
    [[ -n "${2:-}" ]] && lua=(-s "$2")
    taskset -c "$client_cpus" wrk -t4 -c64 -d"${seconds}s" --latency "${lua[@]}" "$1" |
        awk '/Requests\/sec/ {rps=$2} /^ +50%/ {p50=$2} /^ +99%/ {p99=$2} END {printf "%s req/s, p50 %s, p99 %s", rps, p50, p99}'
}

if [[ "${TIERUP_BENCH_PG_ONLY:-}" != 1 ]]; then
echo "load: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg); server on cores $server_cpus, clients on $client_cpus"
db="$work/board.db"
start_server "$work/first" "$db" "$server_cpus"
stop_servers
t0=$(date +%s.%N)
board_sql "$entries" | sqlite3 "$db"
echo "sqlite: board of $entries entries written in $(echo "$(date +%s.%N) - $t0" | bc | cut -c1-5) s"

t0=$(date +%s.%N)
start_server "$work/open" "$db" "$server_cpus" --threads 4 --rate-address 0 --rate-register 0 --rate-token 0
echo "sqlite: server up (boards loaded) in $(echo "$(date +%s.%N) - $t0" | bc | cut -c1-5) s, RSS $(awk '/VmRSS/ {print $2 / 1024 " MiB"}' "/proc/${pids[-1]}/status")"
cat >"$work/around.lua" <<LUA
math.randomseed(7)
request = function() return wrk.format("GET", "/api/board/around?player=" .. math.random(1, $entries) .. "&span=5") end
LUA
echo "1. board read (limit=10, cached): $(wrk_line "http://127.0.0.1:$port/api/board?limit=10")"
echo "1. around-me (random players, span 5): $(wrk_line "http://127.0.0.1:$port/" "$work/around.lua")"
echo "2. board reads at 1,000/s: $(probe rate "$port" 127.0.0.5 1000 "$seconds" "/api/board?limit=10" 16)"
stop_servers

start_server "$work/guarded" "$db" "$server_cpus" --threads 4
probe flood "$port" 127.0.0.2 "$seconds" "$entries" 8 >"$work/flood" &
pids+=($!)
honest="$(probe rate "$port" 127.0.0.3 40 "$seconds" "/api/board/around?player=4242&span=5" 4)"
wait "${pids[-1]}"
unset 'pids[-1]'
echo "3. one address flooding around-me: $(cat "$work/flood"); another at 40/s: $honest"
stop_servers

# 1,024 open files as in a default shell: out of descriptors, the server sheds the oldest idle connections.
start_server "$work/slow" "$db" "$server_cpus" --threads 4
server_pid="${pids[-1]}"
prlimit --pid "$server_pid" --nofile=1024:1024
probe slow "$port" 1500 100 $((seconds + 5)) >"$work/slowout" &
pids+=($!)
sleep 4
before=$(cpu_ticks "$server_pid")
honest="$(probe rate "$port" 127.0.0.3 40 "$seconds" "/api/board/around?player=4242&span=5" 4)"
after=$(cpu_ticks "$server_pid")
wait "${pids[-1]}"
unset 'pids[-1]'
cores=$(echo "scale=2; ($after - $before) / $(getconf CLK_TCK) / $seconds" | bc)
echo "4. 1,500 slow senders (100 addresses), server at 1,024 files: $(cat "$work/slowout"); honest at 40/s: $honest; server CPU $cores cores"
stop_servers

fi
[[ "${TIERUP_BENCH_SKIP_PG:-}" == 1 ]] && exit 0
pg_bin="$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)"
[[ -x "$pg_bin/initdb" ]] || { echo "5. postgresql: not installed; skipped"; exit 0; }
pg_data="$work/pg"
mkdir -p "$pg_data"
((EUID == 0)) && chown postgres "$work" "$pg_data"
pg_port=$((20000 + RANDOM % 20000))
as_pg "$pg_bin/initdb" -D "$pg_data" -U postgres --auth=trust -E UTF8 >/dev/null
as_pg taskset -c 12-14 "$pg_bin/pg_ctl" -D "$pg_data" -l "$work/pg.log" -w \
    -o "-p $pg_port -k $work -h 127.0.0.1 -c max_connections=200 -c fsync=on" start >/dev/null
url="postgresql://postgres@127.0.0.1:$pg_port/postgres"
start_server "$work/pgfirst" "$url" 0-1
stop_servers
t0=$(date +%s.%N)
board_pg_sql "$entries" | psql -q "$url" >/dev/null
echo "postgresql: board of $entries entries written in $(echo "$(date +%s.%N) - $t0" | bc | cut -c1-5) s"
for n in 1 2 4; do
    ports=()
    for ((i = 0; i < n; i++)); do
        start_server "$work/pg$n-$i" "$url" "$((2 * i))-$((2 * i + 1))" --rate-address 0 --rate-register 0 --rate-token 0 \
            --connections-per-address 0  # the load clients stand for many players behind one address
        ports+=("$port")
    done
    # 2,000 rounds split over the servers (each verified by whichever server takes it), board reads at 1,000/s
    # split over them meanwhile. HTTP threads as by default: a submission's handler waits on PostgreSQL's commit.
    for ((i = 0; i < n; i++)); do
        taskset -c "$client_cpus" "$build/tierup_server_load" "${ports[$i]}" $((64 / n)) $((2000 / n)) 0 >"$work/load$n-$i" &
        pids+=($!)
        probe rate "${ports[$i]}" "127.0.0.$((10 + i))" $((1000 / n)) "$seconds" "/api/board?limit=10" 8 >"$work/read$n-$i" &
        pids+=($!)
    done
    t0=$(date +%s.%N)
    for ((i = 0; i < 2 * n; i++)); do wait "${pids[-1 - i]}" || true; done
    elapsed=$(echo "$(date +%s.%N) - $t0" | bc)
    accepted=$(cat "$work"/load$n-* | sed -n 's/.*"accepted":\([0-9]*\).*/\1/p' | paste -sd+ | bc)
    rate=$(cat "$work"/load$n-* | sed -n 's/.*"verified_per_s":\([0-9.]*\).*/\1/p' | paste -sd+ | bc)
    p99s=$(cat "$work"/read$n-* | sed -n 's/.*"p99_ms": \([0-9.]*\).*/\1/p' | paste -sd' ')
    cat "$work"/load$n-* "$work"/read$n-* | sed 's/^/   /'
    echo "5. $n server(s) on one PostgreSQL (2 cores, 2 workers each): $accepted rounds verified, $rate a second (sum of the load clients' own); board-read p99 per server (ms) during it: $p99s"
    stop_servers
done
