#!/usr/bin/env bash
# Installs the benchmark peers, builds, builds the corpus, and prints the comparison table,
# then the core's own micro-benchmarks (with the core's speed in each vector width the
# processor has), the window's start-up and idle figures, and the window at work (a long run
# and a large language file).
#   scripts/bench.sh            everything
#   scripts/bench.sh --stream   only the streaming rows (corpus, big files and /dev/zero
#                               against cp) and the core's micro-benchmarks; installs nothing
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ "${1:-}" == "--stream" ]]; then
    cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build build -j "$(nproc)" --target lineshift-cli lineshift_bench
    echo "$(date -u +%Y-%m-%d), $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(nproc) cores"
    [[ -d build/bench-corpus/big ]] || bench/corpus.sh build/bench-corpus
    bench/stream.py build/bench-corpus build/cli/lineshift-cli build/bench-stream "${@:2}"
    echo
    build/bench/lineshift_bench --benchmark_min_time=1 \
        --benchmark_out=build/bench-core.json --benchmark_out_format=json
    echo
    bench/widths.py build/bench-core.json
    exit 0
fi
scripts/deps.sh --bench
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"

echo "$(date -u +%Y-%m-%d), $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(nproc) cores"
[[ -d build/bench-corpus/big ]] || bench/corpus.sh build/bench-corpus
bench/peers.sh build/bench-corpus "$@"
echo
bench/stream.py build/bench-corpus build/cli/lineshift-cli build/bench-stream "$@"
echo
build/bench/lineshift_bench --benchmark_min_time=1 \
    --benchmark_out=build/bench-core.json --benchmark_out_format=json
echo
bench/widths.py build/bench-core.json
echo
bench/window_idle.sh
echo
bench/window_run.sh
