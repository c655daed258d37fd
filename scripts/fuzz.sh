#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer on) in build-fuzz/ (the preset "fuzz"), and runs each for a
# bounded time.
#
#   scripts/fuzz.sh [-t SECONDS] [TARGET...]
#
# SECONDS is each target's running time (default 60). TARGETs are names from
# tests/fuzz/targets.txt, the list CMake builds (default: all of them). Each run starts from
# the small corpus in tests/fuzz/corpus/TARGET and keeps what it learns in
# build-fuzz/corpus/TARGET, so later runs go on from there. A finding (a crash, a leak, or an input on which the fast code and the
# plain rules disagree) is saved in build-fuzz/findings/ and makes the script fail; replay it
# with build-fuzz/tests/fuzz/TARGET_fuzz FILE.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=60
if [[ "${1:-}" == "-t" ]]; then
    seconds=$2
    shift 2
fi
# The one list of targets (a name a line, # for a comment), which CMake reads too. Every
# target starts from a corpus of its own, and every corpus belongs to a target.
mapfile -t known < <(grep -v -e '^#' -e '^[[:space:]]*$' tests/fuzz/targets.txt)
for target in "${known[@]}"; do
    if [[ ! -d tests/fuzz/corpus/$target ]]; then
        echo "fuzz.sh: $target (tests/fuzz/targets.txt) has no corpus in tests/fuzz/corpus/$target/" >&2
        exit 2
    fi
done
for corpus in tests/fuzz/corpus/*/; do
    name=$(basename "$corpus")
    if ! printf '%s\n' "${known[@]}" | grep -qx -- "$name"; then
        echo "fuzz.sh: tests/fuzz/corpus/$name/ belongs to no target in tests/fuzz/targets.txt" >&2
        exit 2
    fi
done
targets=("$@")
if [[ ${#targets[@]} -eq 0 ]]; then
    targets=("${known[@]}")
fi
for target in "${targets[@]}"; do
    if ! printf '%s\n' "${known[@]}" | grep -qx -- "$target"; then
        echo "fuzz.sh: no target named $target (tests/fuzz/targets.txt lists ${known[*]})" >&2
        exit 2
    fi
done

if ! command -v clang++ >/dev/null 2>&1; then
    echo "fuzz.sh: clang++ is needed (scripts/deps.sh installs it)" >&2
    exit 1
fi
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc 2>/dev/null || echo 2)" >/dev/null

# The settings target writes a file on every input: keep that in memory where possible.
if [[ -d /dev/shm && -w /dev/shm ]]; then
    export TMPDIR=/dev/shm
fi

failed=()
for target in "${targets[@]}"; do
    program=build-fuzz/tests/fuzz/${target}_fuzz
    if [[ ! -x "$program" ]]; then
        echo "fuzz.sh: no target named $target" >&2
        exit 2
    fi
    mkdir -p "build-fuzz/corpus/$target" build-fuzz/findings build-fuzz/logs
    log=build-fuzz/logs/$target.log
    status=0
    "$program" -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="build-fuzz/findings/$target-" \
        "build-fuzz/corpus/$target" "tests/fuzz/corpus/$target" >"$log" 2>&1 || status=$?
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || true)
    if [[ $status -eq 0 ]]; then
        echo "fuzz $target: ${runs:-?} inputs in ${seconds} s, nothing found"
    else
        echo "fuzz $target: FOUND a fault (exit $status); log in $log:" >&2
        grep -E -B2 -A12 'ERROR|expected:|^[A-Za-z].*(lost|changed|broken|failed|count)' "$log" \
            | head -40 >&2 || tail -40 "$log" >&2
        failed+=("$target")
    fi
done
if [[ ${#failed[@]} -gt 0 ]]; then
    echo "fuzz.sh: findings in ${failed[*]}; inputs saved in build-fuzz/findings/" >&2
    exit 1
fi
