#!/usr/bin/env bash
# Sets up the machine, builds everything and runs every test: unit tests natively
# (ASan, UBSan) and end-to-end tests of the real stub under Wine in Xvfb.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default
ctest --preset default -j2 "$@"
