#!/usr/bin/env bash
# Sets up the machine, builds everything and runs every test: unit tests natively
# (ASan, UBSan), end-to-end tests of the real stub under Wine in Xvfb, and the Debian
# package of the optimised tools installed into a scratch root.
#   build-release/  the default preset: optimised tools and the stub, which the package holds
#   build/          the sanitize preset: the test build; ctest --test-dir build runs its tests
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default
cmake --preset sanitize >/dev/null
cmake --build --preset sanitize
ctest --preset sanitize -j2 "$@"
