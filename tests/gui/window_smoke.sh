#!/usr/bin/env bash
# Starts the real program under Xvfb, waits for its window, closes it through the window
# system and expects a clean exit within a few seconds.
set -euo pipefail
bin=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A copy of its own, so that the program's folder (and whatever it writes there) is private.
cp "$bin" "$work/"
[[ -d "$(dirname "$bin")/language" ]] && cp -r "$(dirname "$bin")/language" "$work/"

# The program must use the X server, whatever the test run chose for the other tests.
export QT_QPA_PLATFORM=xcb
exec xvfb-run -a -s "-screen 0 800x600x24" bash -c '
    "$1" & pid=$!
    wid=$(timeout 20 xdotool search --sync --onlyvisible --pid "$pid" | head -n1)
    [[ -n $wid ]] || { echo "no window appeared"; kill "$pid"; exit 1; }
    /usr/bin/python3 "$2/close_window.py" "$wid"
    for _ in $(seq 100); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.05
    done
    if kill -0 "$pid" 2>/dev/null; then echo "still running after close"; kill -9 "$pid"; exit 1; fi
    wait "$pid"; status=$?
    echo "exit status $status"
    exit "$status"
' _ "$work/$(basename "$bin")" "$here"
