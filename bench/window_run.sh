#!/usr/bin/env bash
# The window at work, under Xvfb: 5,000 small pages converted through the window (the Convert
# button's handler) against `lineshift-cli -j 1` on the same files, and a 100 MB language
# file applied. Usage: bench/window_run.sh [BUILD_DIR] (default build).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
bin=$build/bench/lineshift_window_bench
cli=$build/cli/lineshift-cli
[[ -x $bin && -x $cli ]] || { echo "build first: $bin or $cli is missing" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/src" "$work/cli" "$work/window"

# 5,000 small pages of about 1.5 kB, and a language file of 100 MB whose keys stand at its end,
# after 100 MB of other keys in the same section.
python3 - "$work" <<'PY'
import sys
work = sys.argv[1]
for i in range(5000):
    body = "".join(f"<p>Paragraph {j} of page {i}: <b>some</b> text &nbsp;and a <a href='x'>link</a>.</p>\n"
                   for j in range(18))
    with open(f"{work}/src/page-{i:04d}.html", "w") as f:
        f.write(f"<html><head><title>Page {i}</title></head><body>\n{body}</body></html>\n")
with open(f"{work}/big.ini", "w") as f:
    f.write("[Interface]\n")
    line = "Filler{:08d}->Caption=a caption that no control of the window has\n"
    size = 0
    i = 0
    while size < 100_000_000:
        text = line.format(i)
        f.write(text)
        size += len(text)
        i += 1
    f.write("ButtonAdd->Caption=Add\nButtonConvert->Caption=Convert\n")
PY

median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
cli_times=()
for _ in 1 2 3 4 5; do
    rm -f "$work"/cli/*
    start=$(date +%s.%N)
    "$cli" -j 1 -q -o "$work/cli" "$work"/src/*.html
    end=$(date +%s.%N)
    cli_times+=("$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')")
done
cli_s=$(printf '%s\n' "${cli_times[@]}" | median)

export QT_QPA_PLATFORM=xcb
window_out=$(for _ in 1 2 3; do
    rm -f "$work"/window/*
    xvfb-run -a -s "-screen 0 800x600x24" "$bin" "$work/src" "$work/window" "$work/big.ini"
done)
echo "$window_out" | sed 's/^/  /'
window_s=$(echo "$window_out" | sed -n 's/^window run: [0-9]* files in \([0-9.]*\) s.*/\1/p' | median)
language_s=$(echo "$window_out" | sed -n 's/^language file of .* applied in \([0-9.]*\) s/\1/p' | median)
cmp -s <(cd "$work/cli" && cat *) <(cd "$work/window" && cat *) || echo "results differ!"
awk -v c="$cli_s" -v w="$window_s" -v l="$language_s" 'BEGIN {
    printf "5,000 pages: window %.3f s, lineshift-cli -j 1 %.3f s (median): window / cli = %.2f\n", w, c, w / c
    printf "100 MB language file applied in %.3f s (median of 3)\n", l }'
