#!/usr/bin/env bash
# Installs what is missing, builds and starts Quorvane.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
./scripts/setup-deps.sh
# Its own build folder, so switching between ./run.sh and ./test.sh does not rebuild everything.
build=${QV_BUILD_DIR:-build-run}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=${QV_BUILD_TYPE:-RelWithDebInfo} -DQV_BUILD_TESTS=OFF -DQV_BUILD_BENCH=OFF
cmake --build "$build" -j "$(nproc)"
if [[ -x "$build/bin/quorvane" ]]; then
    exec "$build/bin/quorvane" "$@"
fi
echo "Built the libraries and the page-fetch helpers. Not there yet: the program quorvane (its window and session" >&2
echo "come later); see README.md for what works so far." >&2
for helper in vireflow tarnwick; do
    [[ -x "$build/bin/$helper" ]] || echo "Not there yet: the page-fetch helper $helper." >&2
done
exit 1
