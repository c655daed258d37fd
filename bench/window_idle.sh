#!/usr/bin/env bash
# Measures the window under Xvfb: the time from start to a visible window, and the share of
# one core it uses while it idles for SECONDS (default 10) with its 1 ms timer running.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${1:-build/app/lineshift}
seconds=${SECONDS_IDLE:-10}
export QT_QPA_PLATFORM=xcb
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$bin" "$work/" && cp -r "$(dirname "$bin")/language" "$work/" 2>/dev/null || true

xvfb-run -a -s "-screen 0 800x600x24" bash -c '
    start=$(date +%s.%N)
    "$1" & pid=$!
    # Poll every 10 ms (xdotool --sync would only look twice a second).
    for _ in $(seq 2000); do
        xdotool search --onlyvisible --pid "$pid" >/dev/null 2>&1 && break
        sleep 0.01
    done
    shown=$(date +%s.%N)
    ticks=$(getconf CLK_TCK)
    read -r -a s1 < "/proc/$pid/stat"; t1=$(date +%s.%N)
    sleep "$2"
    read -r -a s2 < "/proc/$pid/stat"; t2=$(date +%s.%N)
    kill "$pid"
    cpu=$(( (s2[13] + s2[14]) - (s1[13] + s1[14]) ))
    awk -v a="$start" -v b="$shown" -v c="$cpu" -v k="$ticks" -v t1="$t1" -v t2="$t2" "BEGIN {
        printf \"start to visible window: %.3f s\n\", b - a
        printf \"idle CPU over %.1f s: %.2f%% of one core\n\", t2 - t1, 100 * c / k / (t2 - t1) }"
' _ "$work/$(basename "$bin")" "$seconds"
