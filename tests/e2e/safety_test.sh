#!/usr/bin/env bash
# End to end: what a hostile or odd file meets under Windows. Entry names that are
# devices or that Windows would change, impossible DOS dates, DLLs planted beside the
# self-extractor, and a registered archiver whose path has spaces.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/wine_env.sh"
source "$here/report.sh"
trap 'wine_env_stop; rm -rf "$work"' EXIT

# A self-extractor whose entries bear names the builder refuses: built with stand-ins
# of the same length, then renamed in place (the self-check does not cover the archive).
make_renamed() { # output, stand-in name, real name
  python3 - "$work/names.zip" "$2" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    z.writestr('ok.txt', 'fine\n')
    z.writestr(sys.argv[2], 'device\n')
PY
  "$bin/sfxmake" "$work/names.zip" -o "$work/$1" >/dev/null || fail "sfxmake $1"
  python3 - "$work/$1" "$2" "$3" <<'PY'
import sys
path, old, new = sys.argv[1], sys.argv[2].encode(), sys.argv[3].encode()
data = open(path, 'rb').read()
assert data.count(old) == 2, data.count(old)
open(path, 'wb').write(data.replace(old, new))
PY
}

# An entry stamped 30 February 2025 10:00, one 31 April 2024 and one real date.
python3 - "$work/dates.zip" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    for name, when in (('feb30.txt', (2025, 2, 30, 10, 0, 0)), ('apr31.txt', (2024, 4, 31, 0, 0, 0)),
                       ('real.txt', (2023, 7, 14, 8, 30, 10))):
        z.writestr(zipfile.ZipInfo(name, when), name)
PY
"$bin/sfxmake" "$work/dates.zip" -o "$work/Dates.exe" >/dev/null || fail "sfxmake Dates.exe"

names=("nul.txt:xul.txt" "src/aux.c:src/xux.c" "CON.H:XON.H" "deep/com7/x.bin:deep/cox7/x.bin" "dot./x:dox_/x")
for i in "${!names[@]}"; do
  pair=${names[$i]}; make_renamed "Name$i.exe" "${pair#*:}" "${pair%%:*}"
done

wine_env_start || exit 1
cd "$work"

# 1. Names that are devices, or that Windows changes: refused, naming the entry,
# before anything of theirs is made; the entries before them are extracted.
for i in "${!names[@]}"; do
  name=${names[$i]%%:*}; rm -rf "$(c_drive)/names"
  RUN_LIMIT=30 run_answering "Name$i.exe" /auto 'C:\names'
  expect "$name: refused by name" "$RUN_BOXES" "The file name $name is not valid on this system."
  made=$(cd "$(c_drive)/names" 2>/dev/null && find . -mindepth 1 | sort | tr '\n' ' ')
  expect "$name: nothing of it made" "$made" "./ok.txt "
done

# 2. Impossible dates roll over into the next month; the real one is kept.
rm -rf "$(c_drive)/dates"
RUN_LIMIT=30 run_answering Dates.exe /auto 'C:\dates'
stamp() { TZ=UTC date -r "$(c_drive)/dates/$1" '+%Y-%m-%d %H:%M:%S'; }
expect "30 February becomes 2 March" "$(stamp feb30.txt)" "2025-03-02 10:00:00"
expect "31 April becomes 1 May" "$(stamp apr31.txt)" "2024-05-01 00:00:00"
expect "a real date is kept" "$(stamp real.txt)" "2023-07-14 08:30:10"

# 3. DLLs planted beside the file under the names of system DLLs are never loaded: not
# at start, not by the dialog, the folder browser, a run or "Run Tarvik".
# The control: loaded on purpose, the stand-in leaves its marker.
mkdir -p "$work/control" && cp "$bin/test-helpers/planted.dll" "$work/control/control.dll"
(cd "$work/control" && timeout 30 wine regsvr32 /s control.dll </dev/null >/dev/null 2>&1)
[ -e "$work/control/control.dll.loaded" ] && ok "a planted DLL that is loaded leaves its marker" \
  || fail "the planted DLL left no marker when loaded"
planted="shell32 version uxtheme imm32 shcore shlwapi ole32 oleaut32 combase rpcrt4 comctl32 comdlg32 dwmapi
  cryptbase msimg32 setupapi userenv winmm propsys profapi sspicli apphelp secur32"
mkdir -p "$work/downloads" && cp Dates.exe "$work/downloads/"
for name in $planted; do cp "$bin/test-helpers/planted.dll" "$work/downloads/$name.dll"; done
(cd "$work/downloads" && RUN_LIMIT=30 run_answering Dates.exe /auto 'C:\planted')
[ -e "$(c_drive)/planted/real.txt" ] && ok "planted DLLs: the unattended run extracts" || fail "planted DLLs: no run"
(
  cd "$work/downloads"
  stub_start Dates.exe
  dialog=$(main_dialog) || exit 1
  xdotool windowfocus "$dialog"; xdotool key --clearmodifiers alt+b
  browser=$(wait_window '^Browse for Folder$' 10) && xdotool windowfocus "$browser" && press_key "$browser" Escape
  sleep 0.5; xdotool windowfocus "$dialog"; xdotool key --clearmodifiers alt+t # not registered: message 27
  next_box && answer Return
  xdotool windowfocus "$dialog"; xdotool key --clearmodifiers Escape
  stub_finish
) || fail "planted DLLs: no dialog"
expect "no planted DLL was loaded" "$(cd "$work/downloads" && ls -- *.loaded 2>/dev/null | tr '\n' ' ')" ""

# 4. "Run Tarvik" starts the registered program by its full path, also when the path
# has spaces and is not quoted; a C:\Program.exe is never started in its place.
archiver="$(c_drive)/Program Files/Tarvik Test"
mkdir -p "$archiver" && cp "$bin/test-helpers/recorder.exe" "$archiver/recorder.exe"
cp "$bin/test-helpers/recorder.exe" "$(c_drive)/Program.exe"
for registered in '"C:\Program Files\Tarvik Test\recorder.exe" "%1"' 'C:\Program Files\Tarvik Test\recorder.exe %1'; do
  rm -f "$(c_drive)/recorded.txt"
  timeout 30 wine reg add 'HKCR\tarvik\shell\open\command' /ve /d "$registered" /f </dev/null >/dev/null 2>&1
  stub_start Dates.exe
  dialog=$(main_dialog); xdotool windowfocus "$dialog"; xdotool key --clearmodifiers alt+t
  stub_finish
  expect "[$registered]: the archiver started with the file" "$(recorded_line)" \
    "$(printf 'C:\\Program Files\\Tarvik Test\\recorder.exe\t"C:\\Program Files\\Tarvik Test\\recorder.exe" "%s\\Dates.exe"' \
      "$(winepath -w "$work" 2>/dev/null)")"
done
timeout 30 wine reg delete 'HKCR\tarvik' /f </dev/null >/dev/null 2>&1

finish
