#!/usr/bin/env bash
# Installs what is missing, builds and starts Quorvane. QV_JOBS sets the parallel build jobs
# (default: every core), as for ./test.sh.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
./scripts/setup-deps.sh
# Its own build folder, so switching between ./run.sh and ./test.sh does not rebuild everything.
build=${QV_BUILD_DIR:-build-run}
jobs=${QV_JOBS:-$(nproc)}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=${QV_BUILD_TYPE:-RelWithDebInfo} -DQV_BUILD_TESTS=OFF -DQV_BUILD_BENCH=OFF
cmake --build "$build" -j "$jobs"
# Started from the build folder, laid out as an installed program: the page-fetch helpers beside it
# in bin/, the templates it seeds the data folder from in data/.
exec "$build/bin/quorvane" "$@"
