#!/usr/bin/env bash
# Sets up the machine, builds everything, makes a self-extractor from the sample
# folder samples/demo and starts it under Wine (in a virtual display when there is
# no display), then says what happened and where the result is.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default >/dev/null

out="$root/build/demo"
rm -rf "$out" && mkdir -p "$out"
(cd samples/demo && zip -qr -X "$out/demo.zip" .)
build/bin/sfxmake "$out/demo.zip" -o "$out/demo.exe" --folder . --info "Tarvik Self-Extractor demo"

export TARVIK_BUILD="$root/build"
[ -n "${DISPLAY:-}" ] && export TARVIK_PRIVATE_DISPLAY=""
source tests/e2e/wine_env.sh
trap wine_env_stop EXIT
wine_env_start
cd "$out"
RUN_LIMIT=60 run_answering demo.exe
echo "demo: $out/demo.exe ran under Wine and ended with exit code $RUN_RC."
[ -n "$RUN_BOXES" ] && echo "demo: it showed: $RUN_BOXES"
echo "demo: the self-extractor is $out/demo.exe ($(stat -c %s demo.exe) bytes; the stub alone is $(stat -c %s "$root/build/bin/sfxstub.exe") bytes)."
