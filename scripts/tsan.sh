#!/usr/bin/env bash
# Builds the project with ThreadSanitizer in a folder of its own (build-tsan) and runs the tests of
# the binaries without windows there, each test in a process of its own; the window and browser
# tests are left out (Qt's and WebEngine's own threads are not built with the checker).
# Non-zero on a failed test or any ThreadSanitizer report.
# QV_JOBS sets the parallel jobs (default: every core), QV_WERROR=ON turns warnings into errors,
# QV_TSAN_TARGETS names the test binaries to build and run (default: every one without windows).
set -euo pipefail
scripts=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
cd "$scripts/.."
./scripts/setup-deps.sh
build=${QV_TSAN_BUILD_DIR:-build-tsan}
jobs=${QV_JOBS:-$(nproc)}

options=(-DCMAKE_BUILD_TYPE=Debug -DQV_TSAN=ON -DQV_BUILD_TESTS=ON -DQV_BUILD_BENCH=OFF
         "-DQV_WERROR=${QV_WERROR:-OFF}")
if command -v ccache >/dev/null; then
    options+=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "$build" -G Ninja "${options[@]}"
binaries=${QV_TSAN_TARGETS:-tests_foundation tests_store tests_net tests_search tests_engines tests_messaging tests_session}
targets=()
for target in $binaries; do
    targets+=(--target "$target")
done
cmake --build "$build" -j "$jobs" "${targets[@]}"

# Every report ends the process with a failure. The suppressions name only frames of other
# projects' libraries.
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$scripts/tsan.supp"
cd "$build"
# Each test (window and browser tests left out) runs in a process of its own, as under ctest. A
# test that starts a helper process through QProcess leaves ThreadSanitizer blind to the starting
# thread's later locks, so tests sharing one process would report races that are not there.
status=0
for target in $binaries; do
    binary="$PWD/tests/$target"
    "$binary" --gtest_list_tests --gtest_filter='-*Gui.*:*Browser.*' |
        awk '/^[^ ]/ { suite = $1 } /^  / { print suite $1 }' |
        xargs -P "$jobs" -I{} sh -c '"$1" --gtest_filter="$2" > "$3/tsan-$$.log" 2>&1 ||
            { echo "FAILED: $2"; cat "$3/tsan-$$.log"; rm -f "$3/tsan-$$.log"; exit 1; };
            rm -f "$3/tsan-$$.log"' _ "$binary" {} "$PWD" || status=1
done
exit $status
