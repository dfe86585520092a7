#!/usr/bin/env bash
# Replays recorded by one build verified by every build: the state hashes must agree everywhere.
#
#   cross_build.sh OUTDIR ROUNDS RECORDER VERIFIER...
#
# RECORDER (a tierup-sim) plays ROUNDS bot rounds (one round per seed, seeds 1..ROUNDS) and every scenario script
# of tests/scenarios, writing each round's replay under OUTDIR. Each VERIFIER (a tierup-sim, or `node
# tierup-sim.js` given as one word with a space) verifies every replay; every verdict must be valid and every
# build must print the same line. Exit 0 when they all agree.
set -uo pipefail

out="$1" rounds="$2" recorder="$3"
shift 3
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
rm -rf "$out"
mkdir -p "$out/replays"

for ((seed = 1; seed <= rounds; seed++)); do
    mkdir -p "$out/rec/bot-$seed"
    # A round the bot stops on a broken invariant is the soak's finding, not this check's: it is left out here.
    printf 'bot 1 %d\n' "$seed" | "$recorder" --record "$out/rec/bot-$seed" - >/dev/null 2>"$out/rec/bot-$seed.log" ||
        echo "cross_build: the bot round of seed $seed stopped early ($(grep -m1 'violated' "$out/rec/bot-$seed.log"))" >&2
done
for script in "$root"/tests/scenarios/*.sim; do
    name="$(basename "$script" .sim)"
    mkdir -p "$out/rec/$name"
    (cd "$root" && "$recorder" --record "$out/rec/$name" "$script" >/dev/null 2>&1) || true
done
n=0
for f in "$out"/rec/*/round-*.tur; do
    [[ -f "$f" ]] || continue
    dir="$(basename "$(dirname "$f")")"
    cp "$f" "$out/replays/$dir-$(basename "$f")"
    n=$((n + 1))
done
((n > 0)) || { echo "cross_build: no replay was recorded" >&2; exit 1; }

rc=0 first=""
for verifier in "$@"; do
    bin="${verifier##* }"
    label="$(basename "$(dirname "$bin")")"
    : >"$out/verdicts-$label.txt"
    for f in "$out"/replays/*.tur; do
        # shellcheck disable=SC2086  # a verifier may be "node path/tierup-sim.js"
        line="$($verifier --verify "$f" 2>/dev/null)"
        status=$?
        printf '%s %s\n' "$(basename "$f")" "$line" >>"$out/verdicts-$label.txt"
        if ((status != 0)); then
            echo "cross_build: $label: $(basename "$f") is not valid: $line" >&2
            rc=1
        fi
    done
    if [[ -z "$first" ]]; then
        first="$out/verdicts-$label.txt"
    elif ! cmp -s "$first" "$out/verdicts-$label.txt"; then
        echo "cross_build: $label disagrees with $(basename "$first"):" >&2
        diff "$first" "$out/verdicts-$label.txt" | head -n 10 >&2
        rc=1
    fi
done
echo "cross_build: $n replays ($rounds bot rounds and the scenarios' rounds), $# builds: $( ((rc == 0)) && echo all agree || echo DISAGREE)" >&2
exit "$rc"
