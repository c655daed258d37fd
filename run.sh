#!/usr/bin/env bash
# Installs what is missing, builds Lineshift and starts it.
set -euo pipefail
cd "$(dirname "$0")"

scripts/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc 2>/dev/null || echo 2)"

if [[ -x build/app/lineshift ]]; then
    if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
        echo "run.sh: no display to show the Lineshift window on (DISPLAY is not set)." >&2
        exit 1
    fi
    exec build/app/lineshift
fi

out=build/sample-output
rm -rf "$out" && mkdir -p "$out"
build/cli/lineshift-cli -t -o "$out" samples/*.html
build/cli/lineshift-cli -H -o "$out" samples/*.txt
echo "Converted the sample files in samples/; the results are in $out/"
