#!/usr/bin/env bash
# Installs what is missing, builds the programs of Lineshift (the window, lineshift-cli and the
# Python module; not the tests or the benchmarks) in build/, converts the sample files with
# lineshift-cli and starts the window when there is a display to show it on.
set -euo pipefail
cd "$(dirname "$0")"

scripts/deps.sh
cmake --preset dev >/dev/null
cmake --build --preset programs -j "$(nproc 2>/dev/null || echo 2)"

# Both directions on samples/, results in build/sample-output.
out=build/sample-output
rm -rf "$out" && mkdir -p "$out"
build/cli/lineshift-cli -q -t -o "$out" samples/*.html
build/cli/lineshift-cli -q -H -o "$out" samples/*.txt
excerpt() {  # excerpt TITLE FILE [head|tail]: a few lines, line ends shown as the terminal's own
    echo "--- $1: $2"
    "${3:-head}" -n 8 "$2" | tr -d '\r' | sed 's/^/    /'
}
echo
echo "Converted samples/ both ways with lineshift-cli; the results are in $out/"
excerpt "HTML before" samples/welcome.html
excerpt "text after" "$out/welcome.txt"
excerpt "text before" samples/notes.txt
excerpt "HTML after (its end)" "$out/notes.html" tail
echo

if [[ ! -x build/app/lineshift ]]; then
    echo "The window was not built (LINESHIFT_GUI is off)."
    exit 0
fi
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
    echo "No display here to show the window on. On a desktop, start it with: build/app/lineshift"
    echo "(or, without a desktop: xvfb-run build/app/lineshift)"
    exit 0
fi
echo "Starting the window: build/app/lineshift"
exec build/app/lineshift
