#!/usr/bin/env bash
# Names in every script, as users meet them: a table of names through sfxmake, 7-Zip,
# Info-ZIP zip and hand-made archives (flag bit 11, Unicode path fields), extracted by
# the stub under Wine (also with a Russian ANSI code page, and as Windows 98 there)
# and by sfxextract; a path of about 400 characters; names refused.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/wine_env.sh"
source "$here/report.sh"
trap 'wine_env_stop; rm -rf "$work"' EXIT
export LC_ALL=C.UTF-8

names=(
  "Ελληνικά/αρχείο.txt"
  "Русский/файл.txt"
  "עברית.txt"
  "中文/文件.txt"
  "日本語/ファイル.txt"
  "emoji 😀.txt"
  "$(printf 'e\xcc\x81\xcc\x82') combining.txt"
  "café.txt"
  "plain.txt"
)
src="$work/src"
for name in "${names[@]}"; do
  mkdir -p "$src/$(dirname "$name")"
  printf '%s\n' "$name" >"$src/$name"
done
# About 190 characters of folders, for a path of about 400 under a long destination.
greek=$(printf 'Ω%.0s' $(seq 1 45))
deep="$greek/$greek/$greek/$greek/deep.txt"
mkdir -p "$src/$(dirname "$deep")"; printf 'deep\n' >"$src/$deep"
find "$src" -exec touch -d '2023-04-05 06:07:09' {} +

same_tree() { diff -r "$1" "$2" >/dev/null 2>&1; }
tree_of() { (cd "$1" 2>/dev/null && find . -mindepth 1 | LC_ALL=C sort | tr '\n' ' '); }

# Archives: sfxmake from the folder, and 7-Zip's and Info-ZIP zip's archives through
# sfxmake (zip on Linux stores UTF-8 unmarked: --name-encoding says so).
"$bin/sfxmake" "$src" -o "$work/names.exe" >/dev/null 2>&1 || fail "sfxmake from the folder"
(cd "$src" && 7z a -tzip "$work/seven.zip" . >/dev/null) || fail "7z"
(cd "$src" && zip -qr "$work/info.zip" .) || fail "zip"
"$bin/sfxmake" "$work/seven.zip" -o "$work/seven.exe" >/dev/null 2>&1 || fail "sfxmake from 7-Zip's archive"
"$bin/sfxmake" "$work/info.zip" -o "$work/info.exe" --name-encoding UTF-8 >/dev/null 2>&1 \
  || fail "sfxmake from zip's archive"
"$bin/sfxmake" "$work/info.zip" -o "$work/info-437.exe" >/dev/null 2>"$work/info-437.log"
grep -q 'like UTF-8.*--name-encoding UTF-8' "$work/info-437.log" \
  && ok "zip's unmarked UTF-8 names read as IBM 437 point to --name-encoding UTF-8" || fail "no warning: $(cat "$work/info-437.log")"
# The stub reading 7-Zip's own records (flag bit 11).
"$bin/test-helpers/rawsfx" "$bin/sfxstub.exe" "$work/seven.zip" "$work/seven-raw.exe" || fail "rawsfx"

# Hand-made: Unicode path fields as zip writes them on Windows (the stored name in
# IBM 437, '?' for what it lacks), one whose CRC does not match, and refused names.
python3 - "$work" <<'PY'
import struct, sys, zlib
work = sys.argv[1]
def up(stored, utf8, crc=None):
    crc = zlib.crc32(stored) if crc is None else crc
    return struct.pack('<HHBI', 0x7075, 5 + len(utf8), 1, crc) + utf8
def archive(path, entries):  # (name bytes, flags, extra)
    out, central = b'', b''
    for name, flags, extra in entries:
        data = b'x\n'; crc = zlib.crc32(data)
        fields = struct.pack('<HHHHIIIHH', flags, 0, 0x6000, 0x5A21, crc, len(data), len(data), len(name), len(extra))
        central += struct.pack('<IHH', 0x02014B50, 20, 20) + fields + struct.pack('<HHHII', 0, 0, 0, 0x20, len(out))
        central += name + extra
        out += struct.pack('<IH', 0x04034B50, 20) + fields + name + extra + data
    end = struct.pack('<IHHHHIIH', 0x06054B50, 0, 0, len(entries), len(entries), len(central), len(out), 0)
    open(f'{work}/{path}', 'wb').write(out + central + end)
def field(name):
    utf8 = name.encode(); stored = name.encode('cp437', 'replace')
    return (stored, 0, up(stored, utf8))
archive('fields.zip', [field('Русский/поле.txt'), field('中文/字段.txt'), field('Ölfässer.txt'),
    (b'stored-name.txt', 0, up(b'stored-name.txt', 'Неверно.txt'.encode(), crc=1234))])
refused = {
    'bad-utf8': (b'bad\xff.txt', 0x800, b''),
    'overlong-dots': (b'\xc0\xae\xc0\xae/x.txt', 0x800, b''),
    'parent': ('../Ж.txt'.encode(), 0x800, b''),
    'parent-deeper': ('Ж/../../x.txt'.encode(), 0x800, b''),
    'drive': ('C:Ж.txt'.encode(), 0x800, b''),
    'parent-in-field': (b'safe.txt', 0, up(b'safe.txt', '../Ж.txt'.encode())),
}
for label, entry in refused.items():
    archive(f'refused-{label}.zip', [entry])
# A name stored without a Unicode form: the bytes of the ANSI code page, as ever.
archive('ansi.zip', [(b'\xc6.txt', 0, b'')])
PY
for zip in "$work"/fields.zip "$work"/refused-*.zip "$work"/ansi.zip; do
  "$bin/test-helpers/rawsfx" "$bin/sfxstub.exe" "$zip" "${zip%.zip}.exe" || fail "rawsfx $zip"
done
fields_tree="./stored-name.txt ./Ölfässer.txt ./Русский ./Русский/поле.txt ./中文 ./中文/字段.txt "

# sfxextract on Linux: the same names in UTF-8.
for exe in names seven info seven-raw; do
  rm -rf "$work/native-$exe"
  "$bin/sfxextract" -d "$work/native-$exe" "$work/$exe.exe" >/dev/null 2>&1
  same_tree "$src" "$work/native-$exe" && ok "sfxextract: $exe.exe" || fail "sfxextract: $exe.exe: $(tree_of "$work/native-$exe")"
done
"$bin/sfxextract" -d "$work/native-fields" "$work/fields.exe" >/dev/null 2>&1
expect "sfxextract: Unicode path fields, one whose CRC does not match" "$(tree_of "$work/native-fields")" "$fields_tree"
for exe in "$work"/refused-*.exe; do
  label=$(basename "$exe" .exe)
  rm -rf "$work/native-refused"; mkdir -p "$work/native-refused/in"
  "$bin/sfxextract" -d "$work/native-refused/in" "$exe" >/dev/null 2>"$work/refused.log"
  if [ $? -ne 0 ] && grep -q 'not valid on this system\|outside the destination' "$work/refused.log" \
    && [ -z "$(tree_of "$work/native-refused")" -o "$(tree_of "$work/native-refused")" = "./in " ]; then
    ok "sfxextract refuses: $label"
  else
    fail "sfxextract: $label: $(cat "$work/refused.log") [$(tree_of "$work/native-refused")]"
  fi
done

wine_env_start || exit 1
c="$WINEPREFIX/drive_c"

# Under Wine, as the NT family: every name through the wide functions. (The folders
# avoid "-info", which the command line would take for that option.)
for exe in names seven info seven-raw; do
  rm -rf "$c/names_$exe"
  RUN_LIMIT=60 run_answering "$work/$exe.exe" /auto "C:\\names_$exe"
  same_tree "$src" "$c/names_$exe" && ok "the stub: $exe.exe" \
    || fail "the stub: $exe.exe: exit $RUN_RC [$RUN_BOXES] $(tree_of "$c/names_$exe")"
done
rm -rf "$c/fields"
RUN_LIMIT=30 run_answering "$work/fields.exe" /auto 'C:\fields'
expect "the stub: Unicode path fields, one whose CRC does not match" "$(tree_of "$c/fields")" "$fields_tree"

# A path of about 400 characters: a long destination (below 260) and the deep name.
long_dest="C:\\$(printf 'd%.0s' $(seq 1 50))\\$(printf 'e%.0s' $(seq 1 50))\\$(printf 'f%.0s' $(seq 1 50))\\$(printf 'g%.0s' $(seq 1 50))"
rm -rf "$c/$(printf 'd%.0s' $(seq 1 50))"
RUN_LIMIT=60 run_answering "$work/names.exe" /auto "$long_dest"
long_path="$c/${long_dest:3}/$deep"; long_path=${long_path//\\//}
windows_path="${long_dest}\\${deep//\//\\}"
if [ -f "$long_path" ] && [ ${#windows_path} -ge 390 ]; then
  ok "a path of ${#windows_path} characters is created"
else
  fail "long path (${#windows_path} characters): [$RUN_BOXES]"
fi

for exe in "$work"/refused-*.exe; do
  label=$(basename "$exe" .exe)
  rm -rf "$c/refused" "$c/Ж.txt" "$c/x.txt"; mkdir -p "$c/refused/in"
  RUN_LIMIT=30 run_answering "$exe" /auto 'C:\refused\in'
  if printf '%s' "$RUN_BOXES" | grep -q 'not valid on this system\|outside the destination' \
    && [ "$(tree_of "$c/refused")" = "./in " ] && [ ! -e "$c/Ж.txt" ] && [ ! -e "$c/x.txt" ]; then
    ok "the stub refuses: $label"
  else
    fail "the stub: $label: [$RUN_BOXES] $(tree_of "$c/refused")"
  fi
done

# With a Russian ANSI code page (1251), and as Windows 98 there: in a prefix of their
# own (one per architecture), since Wine keeps the locale it last ran under in the
# prefix's registry.
wine_env_stop
export LC_ALL=ru_RU.UTF-8
export WINEPREFIX="$WINEPREFIX-ru"
wine_env_start || exit 1
c="$WINEPREFIX/drive_c"
rm -rf "$c/ru-names" "$c/ru-ansi" "$c/w98-ru" "$c/w98-all"
RUN_LIMIT=60 run_answering "$work/names.exe" /auto 'C:\ru-names'
same_tree "$src" "$c/ru-names" && ok "the stub with code page 1251: every name" \
  || fail "1251: exit $RUN_RC [$RUN_BOXES] $(tree_of "$c/ru-names")"
RUN_LIMIT=30 run_answering "$work/ansi.exe" /auto 'C:\ru-ansi'
expect "a name stored without a Unicode form is read in the ANSI code page" "$(tree_of "$c/ru-ansi")" "./Ж.txt "

timeout 30 wine reg add 'HKCU\Software\Wine\AppDefaults\w98.exe' /v Version /t REG_SZ /d win98 /f </dev/null >/dev/null 2>&1
mkdir -p "$work/cyrillic/Русский"; printf 'x\n' >"$work/cyrillic/Русский/файл.txt"
"$bin/sfxmake" "$work/cyrillic" -o "$work/w98.exe" >/dev/null 2>&1 || fail "sfxmake w98.exe"
RUN_LIMIT=30 run_answering "$work/w98.exe" /auto 'C:\w98-ru'
expect "as Windows 98 with code page 1251: Cyrillic names converted" "$(tree_of "$c/w98-ru")" "./Русский ./Русский/файл.txt "
cp "$work/names.exe" "$work/w98.exe"
RUN_LIMIT=30 run_answering "$work/w98.exe" /auto 'C:\w98-all'
# Whatever was made carries a name from the archive: none stands in for another.
substituted=$(cd "$c/w98-all" 2>/dev/null && find . -mindepth 1 | while read -r p; do [ -e "$src/$p" ] || echo "$p"; done)
if printf '%s' "$RUN_BOXES" | grep -q 'not valid on this system' && [ -z "$substituted" ]; then
  ok "as Windows 98 with code page 1251: a name it cannot hold is refused, not substituted"
else
  fail "Windows 98: [$RUN_BOXES] $(tree_of "$c/w98-all")"
fi
finish
