#!/usr/bin/env bash
# Fails when a C++ source or header in git differs from what clang-format makes of it
# (the repo's .clang-format). Fix with: clang-format -i FILE
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files -z -- '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
