#!/usr/bin/env bash
# Builds the benchmark corpus from the HTML manual that Debian ships with python3.11-doc:
#   DIR/plain/     every page, flattened into one folder
#   DIR/minified/  the same pages, each on one single line (CR and LF turned into blanks)
#   DIR/text/      the pages as text (lineshift's own output), for the text-to-HTML runs
#   DIR/big/       one ~5 MB and one ~25 MB single-line page, joined from minified pages
# Usage: bench/corpus.sh [DIR] (default build/bench-corpus). Nothing of it is committed.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build/bench-corpus}
src=/usr/share/doc/python3.11/html
cli=build/cli/lineshift-cli

if [[ ! -d $src ]]; then
    scripts/deps.sh --bench
fi
[[ -x $cli ]] || { echo "build first: $cli is missing" >&2; exit 1; }

rm -rf "$dir"
mkdir -p "$dir/plain" "$dir/minified" "$dir/text" "$dir/big"
# Flatten: the relative path with "/" turned into "_" keeps names unique.
(cd "$src" && find . -name '*.html' -type f | sed 's|^\./||' | sort) | while read -r rel; do
    cp "$src/$rel" "$dir/plain/${rel//\//_}"
done
for f in "$dir"/plain/*.html; do
    tr '\r\n' '  ' < "$f" > "$dir/minified/$(basename "$f")"
done
"$cli" -q -t -o "$dir/text" "$dir"/plain/*.html
for f in "$dir"/text/*.txt; do mv "$f" "${f%.txt}.text"; done

join_to() {  # join_to BYTES OUT: minified pages, one after another, until BYTES are reached
    local want=$1 out=$2
    : > "$out"
    while (( $(stat -c %s "$out") < want )); do
        for f in "$dir"/minified/*.html; do
            cat "$f" >> "$out"
            (( $(stat -c %s "$out") >= want )) && break
        done
    done
    truncate -s "$want" "$out"
}
join_to $((5 * 1024 * 1024)) "$dir/big/line5.html"
join_to $((25 * 1024 * 1024)) "$dir/big/line25.html"

count=$(ls "$dir/plain" | wc -l)
# The pages' bytes in MB of 10^6 bytes, as the benchmark tables state the corpus.
size=$(find "$dir/plain" -type f -printf '%s\n' | awk '{ s += $1 } END { printf "%.1f", s / 1e6 }')
echo "corpus in $dir: $count pages, $size MB; minified copies; 5 MB and 25 MB single lines"
