#!/usr/bin/env bash
# Measures the desktop game beside other casual puzzle games from Debian's archive, in one run, and prints a
# markdown table: time to the first visible window, peak memory and CPU while idle on the menu, with our
# figures as ratios to the best peer. The measuring is ../shared/tools/peers.sh (Xvfb, no window manager).
#
# Then it measures the game's CPU while it is played: on the menu, in the tutorial (the hand moving), in a
# round standing (the timeline running, no input) and in a round while a block is dragged with real X input.
#
# usage: bench/desktop_peers.sh [--out FILE]     (REPS, IDLE, SETTLE, WARMUP pass through to peers.sh;
#                                                 PLAY_SECONDS, default 10, is the window of each play figure)
# Goals: first window <= 0.8 x the best peer, peak memory <= 0.9 x the best peer, idle CPU < 1 % of a core;
# while played: menu <= 1 %, tutorial <= 2 %, round standing <= 5 %, round dragging <= 15 % of a core.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
PEERS_SH="${PEERS_SH:-$ROOT/../shared/tools/peers.sh}"
GAME="$ROOT/build/release/tierup-desktop"
SIM="$ROOT/build/release/tierup-sim"
PREFS="${TIERUP_BENCH_PREFS:-/tmp/x.db}"
# Our working rules forbid installing or running any existing game of our own kind (number-merge puzzles), so
# the two 2048 games of the default peer list are left out: the peer is the sliding puzzle "fifteen" alone.
PEER_PACKAGES=(sgt-puzzles)  # measurement peer only: run, never looked into
OUT=""

log() { printf 'desktop_peers: %s\n' "$*" >&2; }
die() { log "$*"; exit 1; }

while (($# > 0)); do
    case "$1" in
        --out) OUT="${2:?--out needs a file}"; shift 2 ;;
        *) die "unknown argument '$1' (usage: desktop_peers.sh [--out FILE])" ;;
    esac
done

[[ -x "$PEERS_SH" ]] || die "no measuring script at $PEERS_SH"

# The peers come from the archive when they are missing; a peer that cannot be installed shows as NA.
install_peers() {
    local missing=() pkg status
    for pkg in "${PEER_PACKAGES[@]}"; do
        status="$(dpkg-query -W -f='${db:Status-Status}' "$pkg" 2>/dev/null || true)"
        [[ "$status" == installed ]] || missing+=("$pkg")
    done
    ((${#missing[@]} == 0)) && return 0
    local -a apt
    if ((EUID == 0)); then
        apt=(env DEBIAN_FRONTEND=noninteractive apt-get)
    elif command -v sudo >/dev/null 2>&1; then
        apt=(sudo env DEBIAN_FRONTEND=noninteractive apt-get)
    else
        log "cannot install ${missing[*]} (neither root nor sudo); they will show as NA"
        return 0
    fi
    log "installing the measurement peers: ${missing[*]}"
    "${apt[@]}" -o DPkg::Lock::Timeout=300 update >&2 || log "apt-get update failed"
    "${apt[@]}" -o DPkg::Lock::Timeout=300 install -y --no-install-recommends "${missing[@]}" </dev/null >&2 \
        || log "installing ${missing[*]} failed; they will show as NA"
}

# CPU of the game's process over PLAY_SECONDS, from 2 s after the window appeared, for one way of playing.
# The window is 540x960 (no window manager), 75 pixels per world unit; pointer positions are the window's.
play_cpu() {
    local what="$1" prefs home pid dragger="" t1 t2 secs="${PLAY_SECONDS:-10}" script
    prefs="$(mktemp -u /tmp/tierup-play.XXXX.db)"
    script="$(mktemp /tmp/tierup-play.XXXX.sim)"
    home="$(mktemp -d /tmp/tierup-play-home.XXXX)"
    [[ "$what" == tutorial ]] || printf 'pref int Tut 1\n' | "$SIM" --prefs "$prefs" >/dev/null
    case "$what" in
        round | dragging) printf 'wait 1\ncall PopupMenu.StartPlay\n' >"$script" ;;
        tutorial) printf 'wait 2\n' >"$script" ;;
        *) : >"$script" ;;
    esac
    HOME="$home" "$GAME" --seed 7 --prefs "$prefs" --script "$script" --size 540x960 >/dev/null 2>&1 &
    pid=$!
    local win=""
    for _ in $(seq 200); do
        win="$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -1)" && [[ -n "$win" ]] && break
        sleep 0.05
    done
    sleep 2.5
    if [[ "$what" == dragging && -n "$win" ]]; then
        # The block on cell (0, 1), at world (-2.5, -2.5), is held and moved up and down the free rows above.
        xdotool mousemove --window "$win" 83 668 mousedown 1
        ( for i in $(seq 100000); do
              xdotool mousemove --window "$win" 83 $((668 - (i % 60) * 5)) 2>/dev/null || exit 0
              sleep 0.008
          done ) &
        dragger=$!
        sleep 0.5
    fi
    t1="$(awk '{print $14 + $15}' "/proc/$pid/stat")"
    sleep "$secs"
    t2="$(awk '{print $14 + $15}' "/proc/$pid/stat")"
    [[ -n "$dragger" ]] && { kill "$dragger" 2>/dev/null; wait "$dragger" 2>/dev/null; xdotool mouseup 1; }
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null || true
    rm -rf "$prefs" "$script" "$home"
    awk -v d="$((t2 - t1))" -v hz="$(getconf CLK_TCK)" -v s="$secs" 'BEGIN { printf "%.1f", d / hz / s * 100 }'
}

play_table() {
    local xvfb="" what cpu goal line ok=met
    export DISPLAY=":${DISPNUM:-99}"
    if ! xdotool getdisplaygeometry >/dev/null 2>&1; then
        Xvfb "$DISPLAY" -screen 0 1080x1920x24 -nolisten tcp -noreset >/dev/null 2>&1 &
        xvfb=$!
        for _ in $(seq 100); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.05; done
    fi
    printf '| while | CPU (%% of a core) | goal |\n| --- | ---: | ---: |\n'
    for line in "menu 1" "tutorial 2" "round 5" "dragging 15"; do
        what="${line% *}"
        goal="${line#* }"
        cpu="$(play_cpu "$what")"
        awk -v c="$cpu" -v g="$goal" 'BEGIN { exit !(c <= g) }' || ok="NOT met"
        printf '| %s | %s | <= %s |\n' "$what" "$cpu" "$goal"
    done
    printf '\nGoals while played: %s.\n' "$ok"
    [[ -n "$xvfb" ]] && kill "$xvfb"
    return 0
}

if [[ -n "${PLAY_ONLY:-}" ]]; then  # the play figures alone, for a quick look while working
    GAME="${PLAY_GAME:-$GAME}"
    SIM="$(dirname "$GAME")/tierup-sim"
    play_table
    exit 0
fi

install_peers
if [[ ! -x "$GAME" || ! -x "$SIM" ]]; then
    "$ROOT/tierup" build release >&2 || die "the release build failed"
fi

# A player who has finished the tutorial: the game opens on the menu, which is what the idle figure is about.
rm -f "$PREFS"
printf 'pref int Tut 1\n' | "$SIM" --prefs "$PREFS" >/dev/null || die "could not prepare $PREFS"

RAW="$(mktemp)"
trap 'rm -f "$RAW"' EXIT
PEERS_ONLY=1 "$PEERS_SH" 'sgt-fifteen|/usr/games/sgt-fifteen|sgt-puzzles' "tierup|$GAME --prefs $PREFS|$GAME" \
    | tee "$RAW" >&2

# Rows of peers.sh: name map_ms start_cpu_ms idle_cpu_ms idle_cpu_us maxrss_kb tree_rss_kb size_kb
table="$(awk -v idle="${IDLE:-5}" '
    function num(v) { return v ~ /^[0-9.]+$/ }
    NR > 1 && NF == 8 && $1 != "name" {
        n++; name[n] = $1; map[n] = $2; cpu_us[n] = $5; rss[n] = $6; size[n] = $8
        if ($1 != "tierup") {
            if (num($2) && (bestMap == "" || $2 + 0 < bestMap + 0)) { bestMap = $2; bestMapName = $1 }
            if (num($6) && (bestRss == "" || $6 + 0 < bestRss + 0)) { bestRss = $6; bestRssName = $1 }
        } else { us = n }
    }
    END {
        print "| game | first window (ms) | peak memory (MB) | idle CPU on the menu (% of a core) | installed (MB) |"
        print "| --- | ---: | ---: | ---: | ---: |"
        for (i = 1; i <= n; i++) {
            m = num(map[i]) ? map[i] : "NA"
            r = num(rss[i]) ? sprintf("%.1f", rss[i] / 1024) : "NA"
            c = num(cpu_us[i]) ? sprintf("%.2f", cpu_us[i] / (idle * 1e6) * 100) : "NA"
            s = num(size[i]) ? sprintf("%.1f", size[i] / 1024) : "NA"
            if (i == us) {
                if (num(map[i]) && bestMap != "") m = sprintf("%s (%.2f x %s)", m, map[i] / bestMap, bestMapName)
                if (num(rss[i]) && bestRss != "") r = sprintf("%s (%.2f x %s)", r, rss[i] / bestRss, bestRssName)
            }
            printf "| %s | %s | %s | %s | %s |\n", name[i], m, r, c, s
        }
        print ""
        if (!us || bestMap == "" || bestRss == "") { print "Goals: not judged (a figure is missing)."; exit }
        ok1 = num(map[us]) && map[us] / bestMap <= 0.8
        ok2 = num(rss[us]) && rss[us] / bestRss <= 0.9
        ok3 = num(cpu_us[us]) && cpu_us[us] / (idle * 1e6) * 100 < 1
        printf "Goals: first window <= 0.8 x best peer: %s; peak memory <= 0.9 x best peer: %s; idle CPU < 1 %%: %s.\n",
            ok1 ? "met" : "NOT met", ok2 ? "met" : "NOT met", ok3 ? "met" : "NOT met"
    }' "$RAW")"


log "measuring the CPU while played"
play="$(play_table)"

report="$(printf '## Desktop game beside its peers (%s)\n\nMedians of %s runs under Xvfb; idle CPU over %s s from %s s after the window appeared.\n\n%s\n' \
    "$(date -u +%Y-%m-%d)" "${REPS:-3}" "${IDLE:-5}" "${SETTLE:-1}" "$table")"
report+=$'\n'"$(printf '\nCPU of the game while played, over %s s under Xvfb with the software renderer at 60 Hz (the dragged\nblock follows real X pointer motion, about 100 events a second):\n\n%s\n' "${PLAY_SECONDS:-10}" "$play")"
if [[ -n "$OUT" ]]; then
    printf '%s\n' "$report" >"$OUT"
    log "written to $OUT"
fi
printf '%s\n' "$report"
