#!/usr/bin/env bash
# Installs the benchmark peers, builds, builds the corpus, and prints the comparison table,
# then the core's own micro-benchmarks (with the core's speed in each vector width the
# processor has), the window's start-up and idle figures, the window at work (a long run and a
# large language file), and the Python module (bench/python.py).
#   scripts/bench.sh            everything
#   scripts/bench.sh --stream   only the streaming rows (corpus, big files and /dev/zero
#                               against cp) and the core's micro-benchmarks; installs nothing
#   --quick                     (alone or after --stream) fewer timed runs of each row
#   scripts/bench.sh --agreement [--rustdoc=DIR]
#                               only the agreement of --readable, -t and lynx with w3m -dump
#                               (bench/agreement.py) and their times, on the corpus and on 300
#                               rustdoc pages of DIR (default: the std pages of the installed
#                               Rust toolchain's documentation, `rustup component add
#                               rust-docs`); a missing DIR skips that corpus
#   scripts/bench.sh --uring [--rounds N] [--batch N ...]
#                               only the io_uring trial (bench/uring_trial.py): the corpus
#                               converted into new files with plain system calls and through
#                               io_uring, beside lineshift-cli -j 1 and cp -r; its idle-machine
#                               rows need root
#   scripts/bench.sh --memory [--mb N] [--big-mb N]
#                               only the peak memory of --readable over one long paragraph and
#                               of lineshift.to_text over data in memory (bench/memory.py);
#                               installs nothing
#   scripts/bench.sh --main [PAGES_DIR]
#                               only the main-content scores of --main, --readable and the
#                               Debian-packaged extractors on the development pages
#                               (bench/main_content.py; PAGES_DIR defaults to ../shared/pages),
#                               then --main against --readable on deeply nested pages
#                               (bench/main_shapes.py)
#   scripts/bench.sh --warc [PAGES_DIR]
#                               only lineshift-cli --warc --readable over a WARC.gz of the
#                               development pages against zcat and -j 1 --readable over the
#                               same pages as files (bench/warc.py; PAGES_DIR defaults to
#                               ../shared/pages); installs nothing
# The full run takes --rustdoc=DIR too.
set -euo pipefail
cd "$(dirname "$0")/.."

rustdoc=
args=()
for arg in "$@"; do
    case $arg in
        --rustdoc=*) rustdoc=${arg#--rustdoc=} ;;
        *) args+=("$arg") ;;
    esac
done
set -- "${args[@]+"${args[@]}"}"
if [[ -z $rustdoc ]] && command -v rustc >/dev/null 2>&1; then
    rustdoc="$(rustc --print sysroot)/share/doc/rust/html/std"
fi

agreement() {
    local corpora=("python-docs:build/bench-corpus/plain")
    if [[ -n $rustdoc && -d $rustdoc ]]; then
        corpora+=("rustdoc:$rustdoc")
    else
        echo "no rustdoc pages (--rustdoc=DIR): that corpus is skipped" >&2
    fi
    echo "Agreement with w3m -dump -cols 100000 (rustdoc pages from ${rustdoc:-nowhere}):"
    /usr/bin/python3 bench/agreement.py build/cli/lineshift-cli "${corpora[@]}" \
        --big build/bench-corpus/big/*.html
}

if [[ "${1:-}" == "--agreement" ]]; then
    scripts/deps.sh --bench
    cmake --preset dev -DLINESHIFT_BENCH=ON >/dev/null
    cmake --build build -j "$(nproc)" --target lineshift-cli
    echo "$(date -u +%Y-%m-%d), $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(nproc) cores"
    [[ -d build/bench-corpus/big ]] || bench/corpus.sh build/bench-corpus
    agreement
    exit 0
fi
if [[ "${1:-}" == "--stream" ]]; then
    cmake --preset dev -DLINESHIFT_BENCH=ON >/dev/null
    cmake --build build -j "$(nproc)" --target lineshift-cli lineshift_bench
    echo "$(date -u +%Y-%m-%d), $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(nproc) cores"
    [[ -d build/bench-corpus/big ]] || bench/corpus.sh build/bench-corpus
    bench/stream.py build/bench-corpus build/cli/lineshift-cli build/bench-stream "${@:2}"
    echo
    build/bench/lineshift_bench --benchmark_min_time=1 --corpus=build/bench-corpus \
        --benchmark_out=build/bench-core.json --benchmark_out_format=json
    echo
    bench/widths.py build/bench-core.json
    exit 0
fi
if [[ "${1:-}" == "--memory" ]]; then
    cmake --preset dev -DLINESHIFT_BENCH=ON >/dev/null
    cmake --build build -j "$(nproc)" --target lineshift-cli lineshift_python
    echo "$(date -u +%Y-%m-%d), $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(nproc) cores"
    bench/memory.py build build/bench-memory "${@:2}"
    exit 0
fi
if [[ "${1:-}" == "--main" ]]; then
    scripts/deps.sh --bench
    cmake --preset dev >/dev/null
    cmake --build build -j "$(nproc)" --target lineshift-cli
    echo "$(date -u +%Y-%m-%d), $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(nproc) cores"
    /usr/bin/python3 bench/main_content.py build/cli/lineshift-cli "${2:-../shared/pages}"
    /usr/bin/python3 bench/main_shapes.py build/cli/lineshift-cli build/bench-shapes
    exit 0
fi
if [[ "${1:-}" == "--warc" ]]; then
    cmake --preset dev >/dev/null
    cmake --build build -j "$(nproc)" --target lineshift-cli
    echo "$(date -u +%Y-%m-%d), $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(nproc) cores"
    /usr/bin/python3 bench/warc.py build/cli/lineshift-cli "${2:-../shared/pages}" build/bench-warc
    exit 0
fi
if [[ "${1:-}" == "--uring" ]]; then
    scripts/deps.sh --bench
    cmake --preset dev -DLINESHIFT_BENCH=ON >/dev/null
    cmake --build build -j "$(nproc)" --target lineshift-cli lineshift_uring_trial
    echo "$(date -u +%Y-%m-%d), $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(nproc) cores"
    [[ -d build/bench-corpus/big ]] || bench/corpus.sh build/bench-corpus
    bench/uring_trial.py build/bench-corpus build build/uring-work "${@:2}"
    exit 0
fi
scripts/deps.sh --bench
cmake --preset dev -DLINESHIFT_BENCH=ON >/dev/null
cmake --build build -j "$(nproc)"

echo "$(date -u +%Y-%m-%d), $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(nproc) cores"
[[ -d build/bench-corpus/big ]] || bench/corpus.sh build/bench-corpus
bench/peers.sh build/bench-corpus "$@"
echo
agreement
echo
bench/stream.py build/bench-corpus build/cli/lineshift-cli build/bench-stream "$@"
echo
build/bench/lineshift_bench --benchmark_min_time=1 --corpus=build/bench-corpus \
    --benchmark_out=build/bench-core.json --benchmark_out_format=json
echo
bench/widths.py build/bench-core.json
echo
bench/window_idle.sh
echo
bench/window_run.sh
if [[ -d build/python/lineshift ]]; then
    echo
    bench/python.py build/bench-corpus build "$@"
fi
