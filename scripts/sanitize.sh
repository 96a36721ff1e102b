#!/usr/bin/env bash
# Builds the project with AddressSanitizer and UndefinedBehaviorSanitizer in a folder of its own
# (build-asan) and runs the unit and peer tests there. The browser tests and the windowed program's
# runs are left out: Qt WebEngine's own code trips the checkers. Non-zero on a failed test or any sanitizer report.
# QV_JOBS sets the parallel jobs (default: every core), QV_WERROR=ON turns warnings into errors,
# extra arguments go to ctest.
set -euo pipefail
scripts=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
cd "$scripts/.."
./scripts/setup-deps.sh
build=${QV_SANITIZE_BUILD_DIR:-build-asan}
jobs=${QV_JOBS:-$(nproc)}

options=(-DCMAKE_BUILD_TYPE=Debug -DQV_SANITIZE=ON -DQV_BUILD_TESTS=ON -DQV_BUILD_BENCH=OFF
         "-DQV_WERROR=${QV_WERROR:-OFF}")
if command -v ccache >/dev/null; then
    options+=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "$build" -G Ninja "${options[@]}"
cmake --build "$build" -j "$jobs"

# Every report ends the process with a failure; leaks are checked at exit. The suppressions name
# only frames of other projects' libraries.
export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export LSAN_OPTIONS="suppressions=$scripts/lsan.supp:print_suppressions=0"
cd "$build"
# The windowed program's own runs start Qt WebEngine for its hidden browsers (a refused second copy
# still opens the desktop's D-Bus, whose buffer the checker reports), and the composer and reply
# peers build the main window with its web preview, so they are left out like the browser tests.
ctest --output-on-failure -j "$jobs" --timeout 600 -L 'unit|peer' \
    -E 'MainProgramPeer|SingleInstancePeer|ProgramModesPeer.WithoutTheProxySwitchItIsTheWindowedProgram|ComposerPeer|ReplyActionsPeer' "$@"
