#!/usr/bin/env bash
# Runs every ```sh block of README.md and CONTRIBUTING.md as typed, from the root of a fresh
# copy of the source tree whose build/ is the built tree (as after ./run.sh), and fails when a
# block ends with a non-zero status; then README.md's ```python blocks (python_blocks.py). Blocks that only show output, or need what a test run
# does not have, are tagged ```console or ```text and are not run.
#   tests/docs/doc_blocks_test.sh SOURCE_DIR BUILD_DIR
set -uo pipefail
source_dir=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failed=0
ran=0
for document in README.md CONTRIBUTING.md; do
    # Each block becomes one script, named after the line its fence opens on.
    mkdir -p "$work/blocks/$document"
    awk -v dir="$work/blocks/$document" '
        /^ *```sh *$/ { file = sprintf("%s/%05d", dir, NR); open = 1; printf "" > file
                        match($0, /^ */); indent = RLENGTH; next }
        /^ *```/      { if (open) close(file); open = 0; next }
        open          { print substr($0, indent + 1) >> file }
    ' "$source_dir/$document"
    for block in "$work/blocks/$document"/*; do
        [[ -e $block ]] || continue
        line=$((10#$(basename "$block")))
        copy=$work/copy
        rm -rf "$copy" && mkdir -p "$copy"
        tar -C "$source_dir" --exclude='./build*' --exclude=./.git -cf - . | tar -C "$copy" -xf -
        cp -as "$build" "$copy/build"
        ran=$((ran + 1))
        if (cd "$copy" && bash -e -o pipefail "$block") >"$work/out" 2>&1; then
            echo "ok - $document:$line"
        else
            status=$?
            echo "FAILED - $document:$line (status $status)"
            sed 's/^/    $ /' "$block"
            sed 's/^/    /' "$work/out"
            failed=1
        fi
    done
done
# Every ```python block of README.md runs as a saved script, and the console lines that start
# a Dask scheduler and workers run as typed, on a free port (tests/docs/python_blocks.py).
/usr/bin/python3 "$source_dir/tests/docs/python_blocks.py" "$source_dir" "$build" || failed=1
if [[ $ran -eq 0 ]]; then
    echo "no \`\`\`sh block found in README.md or CONTRIBUTING.md"
    exit 1
fi
exit "$failed"
