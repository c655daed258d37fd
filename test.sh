#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the core tests also under
# AddressSanitizer and UndefinedBehaviorSanitizer, each fuzz target for 20 seconds, then the
# full suite, windows included, and tests/install/install_test.sh: the installed tree and both
# packages made from build/, each started as an ordinary user.
set -euo pipefail
cd "$(dirname "$0")"

scripts/deps.sh
jobs=$(nproc 2>/dev/null || echo 2)

cmake -S . -B build-sanitize -DLINESHIFT_SANITIZE=ON -DLINESHIFT_GUI=OFF -DLINESHIFT_BENCH=OFF \
    -DCMAKE_BUILD_TYPE=Debug
cmake --build build-sanitize -j "$jobs"
(cd build-sanitize && ctest --output-on-failure -j "$jobs")

# Every libFuzzer target for a short while (scripts/fuzz.sh runs them longer).
scripts/fuzz.sh -t 20

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
cd build
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$jobs"
