#!/usr/bin/env bash
# Takes the README's pictures of the windows at work under Xvfb, in both shipped languages:
# the main window with a folder listed and files queued, the window during a run, and the
# about box, each in the language its name says (English pictures show the English button
# texts); then the Settings menu with Readable text (UTF-8) checked, and samples/article.html
# converted to text with the item off and on. Usage: scripts/screenshot.sh [OUT_DIR] (default
# docs). Builds what it needs.
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-docs}")
mkdir -p "$out"
cmake --preset dev >/dev/null
cmake --build build -j "$(nproc)" --target lineshift_screenshot_tour lineshift >/dev/null

export QT_QPA_PLATFORM=xcb
xvfb-run -a -s "-screen 0 800x600x24" build/tests/gui/lineshift_screenshot_tour "$out" build/app/language \
    samples/article.html
ls "$out"/{window,run,about}-{en,zh}.png "$out"/readable-{menu,before,after}.png
# Each language's about box differs from the other's, by its button if by nothing else.
if cmp -s "$out/about-en.png" "$out/about-zh.png"; then
    echo "screenshot.sh: the two about-box pictures are the same" >&2
    exit 1
fi
