#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer on) in build-fuzz/ (the preset "fuzz"), and runs each for a
# bounded time.
#
#   scripts/fuzz.sh [-t SECONDS] [TARGET...]
#
# SECONDS is each target's running time (default 60). TARGETs are names such as strip, page,
# settings, entities, drop_scripts, layout (default: all, one for each starting corpus). Each run starts from the small corpus in
# tests/fuzz/corpus/TARGET and keeps what it learns in build-fuzz/corpus/TARGET, so later runs
# go on from there. A finding (a crash, a leak, or an input on which the fast code and the
# plain rules disagree) is saved in build-fuzz/findings/ and makes the script fail; replay it
# with build-fuzz/tests/fuzz/TARGET_fuzz FILE.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=60
if [[ "${1:-}" == "-t" ]]; then
    seconds=$2
    shift 2
fi
targets=("$@")
if [[ ${#targets[@]} -eq 0 ]]; then
    for corpus in tests/fuzz/corpus/*/; do
        targets+=("$(basename "$corpus")")
    done
fi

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
