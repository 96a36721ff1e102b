#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test. Non-zero on any failure.
# QV_WERROR=ON (CI sets it) turns compiler warnings into errors, QV_JOBS sets the parallel jobs
# (default: every core); ccache is used when installed.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
./scripts/setup-deps.sh
build=${QV_BUILD_DIR:-build}
jobs=${QV_JOBS:-$(nproc)}
options=(-DCMAKE_BUILD_TYPE=${QV_BUILD_TYPE:-Debug} -DQV_BUILD_BENCH=ON "-DQV_WERROR=${QV_WERROR:-OFF}")
if command -v ccache >/dev/null; then
    options+=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "$build" -G Ninja "${options[@]}"
cmake --build "$build" -j "$jobs"
cd "$build"
ctest --output-on-failure -j "$jobs" --timeout 300 "$@"
