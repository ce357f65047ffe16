#!/usr/bin/env bash
# End to end: what a hostile or odd file meets under Windows. Entry names that are
# devices or that Windows would change, impossible DOS dates, DLLs planted beside the
# self-extractor, and a registered archiver whose path has spaces.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/wine_env.sh"
source "$here/report.sh"
trap 'wine_env_stop; rm -rf "$work"' EXIT

c_drive() { echo "$WINEPREFIX/drive_c"; }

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

finish
