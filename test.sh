#!/usr/bin/env bash
# Installs what is missing, then passes the gates, each in its own build folder made from a
# preset of CMakePresets.json (every build treats a compiler warning as an error):
#   format   clang-format over the tracked C++ sources, shellcheck over the tracked scripts,
#            the subjects of the commits since the house rule for them (scripts/check_commits.sh)
#   tidy     clang-tidy over the tracked C++ sources, warnings as errors (when a .clang-tidy
#            exists; build/ is configured for its compile commands)
#   asan     the core tests under AddressSanitizer and UndefinedBehaviorSanitizer
#            (build-sanitize/)
#   fuzz     every libFuzzer target for 20 seconds (build-fuzz/, through scripts/fuzz.sh)
#   tsan     the core tests under ThreadSanitizer (build-tsan/)
#   full     every build target and every test, windows included, but the install test
#            (build/)
#   install  tests/install/install_test.sh alone: the installed tree and both packages made
#            from build/, each started as an ordinary user (builds build/ in full first)
# Usage: ./test.sh [GATE...]; with no gate, all of them in the order above.
set -euo pipefail
cd "$(dirname "$0")"

all_gates=(format tidy asan fuzz tsan full install)
usage() {
    echo "usage: ./test.sh [GATE...]"
    echo "Runs the named gates, or with no GATE all of them in this order: ${all_gates[*]}"
}
gates=("$@")
for gate in "${gates[@]}"; do
    case $gate in
        format | tidy | asan | fuzz | tsan | full | install) ;;
        -h | --help)
            usage
            exit 0
            ;;
        *)
            echo "test.sh: no gate named \"$gate\"" >&2
            usage >&2
            exit 2
            ;;
    esac
done
[[ ${#gates[@]} -gt 0 ]] || gates=("${all_gates[@]}")

scripts/deps.sh
jobs=$(nproc 2>/dev/null || echo 2)

in_git() {
    if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        return 0
    fi
    echo "test.sh: not a git checkout, so the $1 check has no file list; skipped." >&2
    return 1
}

# Every tracked shell script: named *.sh or *.sh.in, or starting with a sh or bash #! line.
shell_scripts() {
    local file first
    while IFS= read -r -d '' file; do
        [[ -f $file ]] || continue
        if [[ $file == *.sh || $file == *.sh.in ]]; then
            printf '%s\n' "$file"
            continue
        fi
        IFS= read -r first <"$file" || true
        if [[ $first =~ ^\#!.*[/\ ](ba)?sh([[:space:]]|$) ]]; then
            printf '%s\n' "$file"
        fi
    done < <(git ls-files -z)
}

gate_format() {
    in_git formatting || return 0
    # Every tracked C++ source must be as .clang-format makes it.
    local sources scripts
    mapfile -t sources < <(git ls-files '*.cpp' '*.h' '*.h.in')
    if ! clang-format --dry-run --Werror "${sources[@]}"; then
        echo >&2
        echo "test.sh: the files above are not formatted as .clang-format asks. Fix them with:" >&2
        echo "    git ls-files '*.cpp' '*.h' '*.h.in' | xargs clang-format -i" >&2
        return 1
    fi
    # Every tracked shell script passes shellcheck at the warning level.
    mapfile -t scripts < <(shell_scripts)
    if ! shellcheck -S warning "${scripts[@]}"; then
        echo >&2
        echo "test.sh: shellcheck finds the faults above in the scripts." >&2
        return 1
    fi
    # Commit subjects of at most 72 characters; merges say what they bring.
    scripts/check_commits.sh || return 1
    echo "format: ${#sources[@]} C++ sources, ${#scripts[@]} scripts and the commit subjects pass"
}

gate_tidy() {
    if [[ ! -f .clang-tidy ]]; then
        echo "tidy: no .clang-tidy configuration exists, so clang-tidy has nothing to check; passed."
        return 0
    fi
    in_git clang-tidy || return 0
    # The compile commands of build/, with the benchmarks among them, and the moc files the
    # window tests include. The fuzz targets are built only by clang in build-fuzz/.
    cmake --preset dev -DLINESHIFT_BENCH=ON >/dev/null
    cmake --build --preset dev --target autogen
    # The translation units that passed before and have not changed since are not checked
    # again (scripts/tidy.py; LINESHIFT_TIDY_CACHE=off checks them all).
    local files
    mapfile -t files < <(git ls-files '*.cpp' | grep -v '^tests/fuzz/')
    scripts/tidy.py build "$jobs" "${files[@]}"
}

gate_asan() {
    cmake --preset asan
    cmake --build --preset asan -j "$jobs"
    ctest --preset asan -j "$jobs"
}

gate_fuzz() {
    # Every libFuzzer target for a short while (scripts/fuzz.sh runs them longer).
    scripts/fuzz.sh -t 20
}

# ThreadSanitizer over the core tests, the parallel command line (-j) among them. Each test
# program runs once as a whole, as one process per test would spend most of its time starting
# ThreadSanitizer; the random-lines comparison of the stripper runs single-threaded and takes a
# minute here, so it is left to the other builds. GCC 12's ThreadSanitizer cannot place its
# shadow memory when the kernel randomizes more address bits than it expects
# (vm.mmap_rnd_bits above 28), so the tests run with address randomization off where setarch
# may turn it off. For the same reason the build never runs them: ctest in build-tsan/ reads the
# test lists when it runs (under setarch too, when run by hand). ThreadSanitizer holds back
# a signal that arrives outside a call it intercepts until the next one, so a program it built
# that is then blocked reading a pipe never ends by that signal: the test that stops
# lineshift-cli with SIGTERM in the middle of a piped source is left to the other builds. The
# tests that run a writer in a PID namespace of its own start it at a chosen process id, which
# is found already taken in a build with ThreadSanitizer; they check a lock between processes,
# not threads, and are left to the other builds too. Each test program gets at most 20
# minutes, so that a hang fails the gate instead of the whole run.
gate_tsan() {
    cmake --preset tsan
    cmake --build --preset tsan -j "$jobs"
    local no_aslr=()
    if setarch "$(uname -m)" -R true 2>/dev/null; then
        no_aslr=(setarch "$(uname -m)" -R)
    fi
    if ! "${no_aslr[@]}" build-tsan/cli/lineshift-cli --version >/dev/null; then
        echo "test.sh: programs built with ThreadSanitizer do not start here; if it reports an" \
            "unexpected memory mapping, run: sudo sysctl vm.mmap_rnd_bits=28" >&2
        return 1
    fi
    (
        cd build-tsan/tests
        export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"
        local run=(timeout --kill-after=10 1200 "${no_aslr[@]}")
        "${run[@]}" text/lineshift_text_tests --gtest_brief=1
        "${run[@]}" convert/lineshift_convert_tests --gtest_brief=1 \
            --gtest_filter=-StripLine.AgreesWithTheLiteralPassesOnRandomLines
        "${run[@]}" platform/lineshift_platform_tests --gtest_brief=1 \
            --gtest_filter=-TemporaryFiles/SignalDuringWrite.*:LeftoversAcrossPidNamespaces.*:TemporaryFiles/LiveRunInAnotherPidNamespace.*
        "${run[@]}" batch/lineshift_batch_tests --gtest_brief=1
        "${run[@]}" cli/lineshift_cli_tests --gtest_brief=1
    )
}

# build/ in full: the programs, every test and the benchmarks (built, not run).
build_full() {
    cmake --preset dev -DLINESHIFT_BENCH=ON
    cmake --build --preset dev -j "$jobs"
}

gate_full() {
    build_full
    ctest --preset dev -j "$jobs" -E '^install_and_packages$'
}

gate_install() {
    build_full
    ctest --preset dev -R '^install_and_packages$' --no-tests=error
}

times=()
for gate in "${gates[@]}"; do
    echo "=== test.sh: $gate"
    start=$SECONDS
    "gate_$gate"
    times+=("$gate $((SECONDS - start)) s")
    echo "=== test.sh: $gate passed in $((SECONDS - start)) s"
done
summary=$(printf '%s, ' "${times[@]}")
echo "test.sh: passed: ${gates[*]} (${summary%, })"
