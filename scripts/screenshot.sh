#!/usr/bin/env bash
# Takes a screenshot of the Lineshift window under Xvfb: scripts/screenshot.sh [OUT.png]
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-docs/screenshot.png}
mkdir -p "$(dirname "$out")"
bin=build/app/lineshift
[[ -x $bin ]] || { echo "build first: $bin is missing" >&2; exit 1; }

xvfb-run -a -s "-screen 0 800x600x24" bash -c '
    "$1" & pid=$!
    wid=$(timeout 20 xdotool search --sync --onlyvisible --pid "$pid" | head -n1)
    sleep 1   # let the first frame paint
    import -window "$wid" -frame "$2"
    kill "$pid"
' _ "$bin" "$out"
echo "saved $out"
