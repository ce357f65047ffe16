#!/usr/bin/env bash
# Sets up the machine, builds everything, makes a self-extractor from the sample
# folder samples/demo and starts it under Wine. With a display, the dialog is yours
# to use. Without one, it runs in a private virtual display: the script presses
# Unzip for you, saves a screenshot of the dialog, and says where the files went.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/setup.sh
cmake --preset default >/dev/null # optimised tools and the stub, in build-release
cmake --build --preset default >/dev/null

out="$root/build-release/demo"
rm -rf "$out" && mkdir -p "$out"
build-release/bin/sfxmake samples/demo -o "$out/demo.exe" --folder 'C:\Tarvik Demo' --info "Tarvik Self-Extractor demo"

export TARVIK_BUILD="$root/build-release"
source tests/e2e/wine_env.sh
if [ -n "${DISPLAY:-}" ] && [ -z "${TARVIK_HEADLESS:-}" ]; then
  export TARVIK_PRIVATE_DISPLAY=""
  wine_env_start
  echo "demo: starting $out/demo.exe under Wine on your display; the files go to C:\\Tarvik Demo,"
  echo "demo: which is $WINEPREFIX/drive_c/Tarvik Demo"
  wine "$out/demo.exe" </dev/null || true
  exit 0
fi

trap wine_env_stop EXIT
wine_env_start
rm -rf "$WINEPREFIX/drive_c/Tarvik Demo"
cd "$out"
stub_start demo.exe
dialog=$(main_dialog) || { echo "demo: the dialog did not appear" >&2; exit 1; }
sleep 0.5
import -window root "$out/shot.png" && convert "$out/shot.png" -trim +repage "$out/dialog.png" && rm -f "$out/shot.png"
xdotool windowfocus "$dialog"; xdotool key --clearmodifiers Return
next_box 30 && echo "demo: the self-extractor said: $BOX_TEXT" && answer Return
xdotool windowfocus "$dialog"; xdotool key --clearmodifiers Escape
stub_finish
echo "demo: $out/demo.exe ($(stat -c %s demo.exe) bytes; the stub alone is $(stat -c %s "$root/build-release/bin/sfxstub.exe") bytes)"
echo "demo: screenshot of its dialog: $out/dialog.png"
echo "demo: the files went to C:\\Tarvik Demo, which is $WINEPREFIX/drive_c/Tarvik Demo:"
(cd "$WINEPREFIX/drive_c/Tarvik Demo" && find . -mindepth 1 | sort | sed 's/^/  /')
