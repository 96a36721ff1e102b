#!/usr/bin/env bash
# Installs what is missing, builds and starts Quorvane.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
./scripts/setup-deps.sh
build=${QV_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=${QV_BUILD_TYPE:-RelWithDebInfo}
cmake --build "$build" -j "$(nproc)"
if [[ -x "$build/shell/quorvane" ]]; then
    exec "$build/shell/quorvane" "$@"
fi
echo "Built the libraries and the tests. Not there yet: the program quorvane (its window and session" >&2
echo "come later); see README.md for what works so far." >&2
for helper in vireflow tarnwick; do
    [[ -x "$build/pagefetch/$helper" ]] || echo "Not there yet: the page-fetch helper $helper." >&2
done
exit 1
