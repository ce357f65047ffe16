#!/usr/bin/env bash
# sfxextract.exe, the tool for 64-bit Windows, under Wine in a 64-bit prefix: what the
# Linux sfxmake made from names in several scripts comes out as the same tree, byte for
# byte and with the same times, as the Linux sfxextract gives; --test and --list work;
# names that lead out and links in the destination put nothing outside it.
export TARVIK_WINEARCH=win64 LC_ALL=C.UTF-8
here=$(cd "$(dirname "$0")" && pwd)
source "$here/report.sh"
source "$here/wine_env.sh"
trap 'wine_env_stop; rm -rf "$work"' EXIT
cd "$work"
exe="$bin/sfxextract.exe"
[ -f "$exe" ] || { fail "no $exe (the Windows tools are not built)"; finish; }
wine_env_start || { fail "Wine did not start"; finish; }

windows_path() { printf 'Z:%s' "${1//\//\\}"; } # a Linux path as Wine's drive Z: names it
wextract() { # sfxextract.exe with a bound on its time: its output in $said, exit code in $rc
  timeout 120 wine "$exe" "$@" </dev/null >"$work/said" 2>&1; rc=$?
  said=$(tr -d '\r' <"$work/said")
}
tree_of() { # every name below a folder with its kind, and each file's time
  (cd "$1" && find . -mindepth 1 \( -type f -printf '%P file %T@\n' \) -o \( -type d -printf '%P folder\n' \) \
    -o -printf '%P other\n' | LC_ALL=C sort)
}

# Names in Greek, Cyrillic and CJK script, in the folder, its subfolders and the
# destination's own path; an empty folder and an empty file.
mkdir -p "src/Ελληνικά/Κείμενα" "src/Русский/пусто" "src/中文/日本語"
printf 'alpha\n' >"src/Ελληνικά/Κείμενα/άλφα.txt"
head -c 300000 /dev/urandom >"src/Русский/данные.bin"
: >"src/中文/空.txt"
printf '%s\n' 一 二 三 >"src/中文/日本語/テスト.txt"
touch -d '2021-06-15 10:20:30' "src/Ελληνικά/Κείμενα/άλφα.txt"
mkdir -p "Папка"
made src -o "Папка/набор.exe" || finish
"$bin/sfxextract" -d linux-out "Папка/набор.exe" >/dev/null 2>&1 || fail "the Linux sfxextract"
mkdir -p "цель"
wextract -d "$(windows_path "$work/цель/出力")" "$(windows_path "$work/Папка/набор.exe")"
files=$(find src -type f | wc -l)
[ $rc = 0 ] && [[ $said == *"набор.exe: $files file(s) extracted"* ]] \
  && ok "sfxextract.exe extracts names in three scripts, from and to Unicode paths" || fail "extract: exit $rc, $said"
diff -r linux-out "цель/出力" >/dev/null && [ "$(tree_of linux-out)" = "$(tree_of "цель/出力")" ] \
  && ok "the tree is the Linux sfxextract's: names, bytes, empty folder and file, times" \
  || fail "trees differ: $(diff <(tree_of linux-out) <(tree_of "цель/出力") | head -5)"

temporaries() { find "$WINEPREFIX/drive_c" -maxdepth 8 -name 'sfxmake-check-*' 2>/dev/null | sort; }
before=$(temporaries)
wextract --test "$(windows_path "$work/Папка/набор.exe")"
leftover=$(comm -13 <(echo "$before") <(temporaries))
[ $rc = 0 ] && [[ $said == *"OK, $files file(s) extract with correct CRCs"* ]] && [ -z "$leftover" ] \
  && ok "--test passes it and leaves no temporary folder" || fail "--test: exit $rc, $said, left [$leftover]"
wextract --list "$(windows_path "$work/Папка/набор.exe")"
[ $rc = 0 ] && [[ $said == *"中文/日本語/テスト.txt"* ]] && [[ $said == *"Ελληνικά/Κείμενα/άλφα.txt"* ]] \
  && [ "$(tail -n +2 <<<"$said")" = "$("$bin/sfxextract" --list "Папка/набор.exe" 2>&1 | tail -n +2)" ] \
  && ok "--list shows the entries in their scripts, as the Linux tool" || fail "--list: exit $rc, $said"
zip_of damaged.zip "a.txt=$(seq 1000)"
made damaged.zip -o damaged.exe && python3 - damaged.exe <<'PY'
import sys, zipfile
entry = zipfile.ZipFile(sys.argv[1]).infolist()[0]
with open(sys.argv[1], 'r+b') as f:  # a byte of the entry's data, after its local header
    f.seek(entry.header_offset + 26)
    at = entry.header_offset + 30 + int.from_bytes(f.read(2), 'little') + int.from_bytes(f.read(2), 'little') + 5
    f.seek(at); byte = f.read(1); f.seek(at); f.write(bytes([byte[0] ^ 0xFF]))
PY
wextract --test "$(windows_path "$work/damaged.exe")"
[ $rc = 1 ] && ok "--test fails a damaged file" || fail "--test on a damaged file: exit $rc, $said"

# Names that lead out of the destination (Windows takes a backslash and a drive letter
# as its own): refused, nothing written outside.
for name in '../x' '.../x' '.. /x' 'a/.../x' '/../x' '..\x' 'a\..\..\x' 'C:\x' 'C:x' '\x'; do
  rm -rf names "$WINEPREFIX/drive_c/x" && mkdir -p names/dest
  zip_of names/n.zip "ok.txt=ok" "$name=evil"
  "$bin/test-helpers/rawsfx" "$bin/sfxstub.exe" names/n.zip names/n.exe 2>/dev/null || { fail "rawsfx [$name]"; continue; }
  wextract -d "$(windows_path "$work/names/dest")" "$(windows_path "$work/names/n.exe")"
  outside=$(find names "$WINEPREFIX/drive_c/x" -maxdepth 1 -name x 2>/dev/null)
  inside=$(cd names/dest && find . -type f ! -name ok.txt -exec grep -l evil {} + 2>/dev/null)
  if [ -z "$outside" ] && [ -f names/dest/ok.txt ] && { [ $rc = 1 ] || [ -n "$inside" ]; }; then
    ok "name [$name]: nothing outside the destination"
  else
    fail "name [$name]: exit $rc, $said, outside [$outside]"
  fi
done

# Links in the destination: never written through, never followed out. A link to a
# file outside is kept without -o. With -o Windows replaces a link itself; Wine acts on
# the target of a link made on the Linux side even when asked for the link (deleting
# included), so there the name is refused. Wine hides a broken link from every Windows
# call: it is not seen, only not made over.
mkdir -p in/sub && for f in f g h; do echo new >in/$f.txt; done && echo new >in/sub/p.txt
made in -o links.exe
mkdir -p dest outside && echo old >outside/g.txt && ln -s ../outside/g.txt dest/g.txt
wextract -d "$(windows_path "$work/dest")" "$(windows_path "$work/links.exe")"
[ $rc = 0 ] && [ "$(cat outside/g.txt)" = old ] && [[ $said == *"1 existing file(s) kept"* ]] \
  && ok "a link to a file outside is kept without -o" || fail "link without -o: exit $rc, $said"
wextract -o -d "$(windows_path "$work/dest")" "$(windows_path "$work/links.exe")"
if [ "$(cat outside/g.txt)" = old ] && [ "$(ls outside)" = g.txt ] \
  && { { [ $rc = 0 ] && [ ! -L dest/g.txt ] && [ "$(cat dest/g.txt)" = new ]; } \
    || { [ $rc = 1 ] && [ -L dest/g.txt ] && [[ $said == *"g.txt"* ]]; }; }; then
  ok "with -o: the link's target unchanged (exit $rc)"
else
  fail "link with -o: exit $rc, $said"
fi
rm -rf dest outside && mkdir -p dest outside && ln -s ../outside/f.txt dest/f.txt
wextract -o -d "$(windows_path "$work/dest")" "$(windows_path "$work/links.exe")"
[ -z "$(ls -A outside)" ] && [ -L dest/f.txt ] && ok "a broken link with -o: nothing made at its target (exit $rc)" \
  || fail "broken link: exit $rc, $said"
rm -rf dest outside && mkdir -p dest outside && ln -s ../outside dest/sub
wextract -o -d "$(windows_path "$work/dest")" "$(windows_path "$work/links.exe")"
[ $rc = 1 ] && [ -z "$(ls -A outside)" ] && [[ $said == *"sub"*"p.txt"* ]] \
  && ok "a folder link in the destination: refused, nothing written through it" || fail "folder link: exit $rc, $said"

finish
