#!/bin/sh
# Runs the desktop game's end-to-end test (real X input under Xvfb); exit 77 (skipped) without Xvfb or xdotool.
# usage: end_to_end.sh TIERUP_DESKTOP_TESTS TIERUP_DESKTOP [GTEST_FILTER]
set -u
tests="$1"
game="$2"
filter="${3:-DesktopEndToEnd.*}"
for tool in Xvfb xdotool; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "skipped: $tool is not installed"
        exit 77
    fi
done
log="$(mktemp)"
trap 'rm -f "$log"' EXIT
TIERUP_DESKTOP_EXE="$game" "$tests" --gtest_filter="$filter" >"$log" 2>&1
rc=$?
cat "$log"
# The test itself may find the environment unusable (Xvfb would not start) and skip.
if [ "$rc" -eq 0 ] && grep -q '^\[  SKIPPED \]' "$log"; then
    exit 77
fi
exit "$rc"
