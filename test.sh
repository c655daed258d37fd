#!/usr/bin/env bash
# Installs what is missing, checks the formatting of the C++ sources, builds, and runs every
# test: the core tests also under AddressSanitizer and UndefinedBehaviorSanitizer, each fuzz
# target for 20 seconds, the core tests under ThreadSanitizer, then the full suite, windows
# included, and tests/install/install_test.sh: the installed tree and both packages made from
# build/, each started as an ordinary user. Every build treats a compiler warning as an error.
set -euo pipefail
cd "$(dirname "$0")"

scripts/deps.sh
jobs=$(nproc 2>/dev/null || echo 2)

# Formatting: every tracked C++ source must be as .clang-format makes it.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t sources < <(git ls-files '*.cpp' '*.h' '*.h.in')
    if ! clang-format --dry-run --Werror "${sources[@]}"; then
        echo >&2
        echo "test.sh: the files above are not formatted as .clang-format asks. Fix them with:" >&2
        echo "    git ls-files '*.cpp' '*.h' '*.h.in' | xargs clang-format -i" >&2
        exit 1
    fi
else
    echo "test.sh: not a git checkout, so the formatting check has no file list; skipped." >&2
fi

cmake -S . -B build-sanitize -DLINESHIFT_SANITIZE=ON -DLINESHIFT_GUI=OFF -DLINESHIFT_BENCH=OFF \
    -DLINESHIFT_WERROR=ON -DCMAKE_BUILD_TYPE=Debug
cmake --build build-sanitize -j "$jobs"
(cd build-sanitize && ctest --output-on-failure -j "$jobs")

# Every libFuzzer target for a short while (scripts/fuzz.sh runs them longer).
scripts/fuzz.sh -t 20

# ThreadSanitizer over the core tests, the parallel command line (-j) among them. Each test
# program runs once as a whole, as one process per test would spend most of its time starting
# ThreadSanitizer; the random-lines comparison of the stripper runs single-threaded and takes a
# minute here, so it is left to the other builds. GCC 12's ThreadSanitizer cannot place its
# shadow memory when the kernel randomizes more address bits than it expects
# (vm.mmap_rnd_bits above 28), so the tests run with address randomization off where setarch
# may turn it off. For the same reason the build never runs them: ctest in build-tsan/ reads the
# test lists when it runs (under setarch too, when run by hand).
cmake -S . -B build-tsan -DLINESHIFT_TSAN=ON -DLINESHIFT_GUI=OFF -DLINESHIFT_BENCH=OFF \
    -DLINESHIFT_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE=PRE_TEST
cmake --build build-tsan -j "$jobs"
no_aslr=()
if setarch "$(uname -m)" -R true 2>/dev/null; then
    no_aslr=(setarch "$(uname -m)" -R)
fi
if ! "${no_aslr[@]}" build-tsan/cli/lineshift-cli --version >/dev/null; then
    echo "test.sh: programs built with ThreadSanitizer do not start here; if it reports an" \
        "unexpected memory mapping, run: sudo sysctl vm.mmap_rnd_bits=28" >&2
    exit 1
fi
(
    cd build-tsan/tests
    export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"
    "${no_aslr[@]}" convert/lineshift_convert_tests --gtest_brief=1 \
        --gtest_filter=-StripLine.AgreesWithTheLiteralPassesOnRandomLines
    "${no_aslr[@]}" platform/lineshift_platform_tests --gtest_brief=1
    "${no_aslr[@]}" cli/lineshift_cli_tests --gtest_brief=1
)

cmake -S . -B build -DLINESHIFT_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
cd build
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$jobs"
