#!/usr/bin/env bash
# The stub's Windows resources as Windows itself reads them (a helper calling
# ExtractIconExA, GetFileVersionInfoA and FindResourceA under Wine): our icon, the
# version, a manifest that runs as the invoking user even for a file named SETUP.EXE;
# and sfxmake's --icon, --version-info and --require-admin, covered by the self-check.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/wine_env.sh"
source "$here/report.sh"
trap 'wine_env_stop; rm -rf "$work"' EXIT

resinfo() { timeout 60 wine "$bin/test-helpers/resinfo.exe" "$1" </dev/null 2>/dev/null | tr -d '\r'; }
field() { sed -n "s/^$2=//p" <<<"$1"; } # resinfo output, key

mkdir -p "$work/src/docs" && printf 'hello\n' >"$work/src/a.txt" && seq 1 2000 >"$work/src/docs/n.txt"
version=$("$bin/sfxmake" --version | sed 's/^sfxmake //')
mkdir -p "$work/disk"
"$bin/sfxmake" "$work/src" -o "$work/disk/SETUP.EXE" >/dev/null || fail "default build"

convert -size 256x256 xc:none -fill '#2060c0' -draw 'circle 128,128 128,16' -fill white \
  -draw 'rectangle 104,64 152,192' "$work/big.png" \
  && convert "$work/big.png" -define icon:auto-resize=256,48,32,16 "$work/custom.ico" || fail "ImageMagick made no icon"
"$bin/sfxmake" "$work/src" -o "$work/custom.exe" --icon "$work/custom.ico" --version-info productname="Acme Setup" \
  --version-info FileVersion=2.5.1.7 --version-info CompanyName="Acme Ltd" \
  --version-info LegalCopyright="© 2026 Acme" --require-admin >/dev/null || fail "customised build"

wine_env_start || exit 1

info=$(resinfo "$work/disk/SETUP.EXE")
expect "the stub has one icon" "$(field "$info" icons)" 1
expect "its large icon is 32x32" "$(field "$info" large)" 32x32
expect "its small icon is 16x16" "$(field "$info" small)" 16x16
expect "product name" "$(field "$info" ProductName)" "Tarvik Self-Extractor"
expect "product version" "$(field "$info" ProductVersion)" "$version"
expect "numeric file version" "$(field "$info" FixedFileVersion)" "$version.0"
expect "a file named SETUP.EXE carries asInvoker" "$(field "$info" level)" asInvoker

c="$WINEPREFIX/drive_c"
rm -rf "$c/setup-out"
RUN_LIMIT=60 run_answering "$work/disk/SETUP.EXE" /auto 'C:\setup-out'
if [ "$RUN_RC" = 0 ] && [ -z "$RUN_BOXES" ] && diff -r "$work/src" "$c/setup-out" >/dev/null; then
  ok "SETUP.EXE with its manifest starts and extracts"
else
  fail "SETUP.EXE: rc=$RUN_RC boxes=[$RUN_BOXES]"
fi

info=$(resinfo "$work/custom.exe")
expect "--icon: one icon group" "$(field "$info" icons)" 1
expect "--icon: Windows picks its 32x32 image" "$(field "$info" large)" 32x32
expect "--icon: and its 16x16 image" "$(field "$info" small)" 16x16
expect "--version-info ProductName (key in any case)" "$(field "$info" ProductName)" "Acme Setup"
expect "--version-info FileVersion" "$(field "$info" FileVersion)" 2.5.1.7
expect "--version-info FileVersion sets the numeric version" "$(field "$info" FixedFileVersion)" 2.5.1.7
expect "--version-info CompanyName" "$(field "$info" CompanyName)" "Acme Ltd"
expect "--version-info LegalCopyright, in the ANSI code page" "$(field "$info" LegalCopyright)" \
  "$(printf '\xa9 2026 Acme')"
expect "the fields not set keep the stub's" "$(field "$info" ProductVersion)" "$version"
expect "--require-admin asks for requireAdministrator" "$(field "$info" level)" requireAdministrator
"$bin/sfxmake" --list "$work/custom.exe" >"$work/list.log"
grep -q '^  icon: *256x256 32-bit, 48x48 32-bit, 32x32 32-bit, 16x16 32-bit$' "$work/list.log" \
  && ok "--list shows every size the icon file held" || fail "--list: $(cat "$work/list.log")"
"$bin/sfxmake" --test "$work/custom.exe" >/dev/null && ok "--test passes the customised file" || fail "--test custom"

# The self-check covers the rewritten resources.
rsrc=$(python3 - "$work/custom.exe" <<'PY'
import struct, sys
b = open(sys.argv[1], 'rb').read()
pe = struct.unpack_from('<I', b, 0x3C)[0]
count, optional = struct.unpack_from('<H', b, pe + 6)[0], struct.unpack_from('<H', b, pe + 20)[0]
for i in range(count):
    s = pe + 24 + optional + 40 * i
    if b[s:s + 8].rstrip(b'\0') == b'.rsrc':
        print(struct.unpack_from('<I', b, s + 20)[0])
PY
)
cp "$work/custom.exe" "$work/changed.exe"
printf 'X' | dd of="$work/changed.exe" bs=1 seek=$((rsrc + 700)) conv=notrunc 2>/dev/null
run_answering "$work/changed.exe" /auto 'C:\changed-out'
expect "a changed byte in the new resources fails the self-check" "$RUN_BOXES" \
  "Tarvik Self-Extractor header corrupt.  Possible cause:  bad disk or file transfer error"

refused "an icon that is not an .ico file" 1 "not an .ico file" "$work/src" --icon "$work/big.png"
refused "an unknown version field" 2 "KEY one of" "$work/src" --version-info Colour=blue
refused "a version field without a value" 2 "needs a value" "$work/src" --version-info ProductName=
# A stub without resources to change is named as the culprit, not the icon given.
python3 - "$bin/sfxstub.exe" "$work/nores.exe" <<'PY'
import struct, sys
b = bytearray(open(sys.argv[1], 'rb').read())
pe = struct.unpack_from('<I', b, 0x3C)[0]
struct.pack_into('<I', b, pe + 24 + 96 + 2 * 8, 0)  # no resource directory
open(sys.argv[2], 'wb').write(b)
PY
refused "--icon with a stub that has no resources names the stub" 1 "nores.exe: the stub has no resources" \
  "$work/src" --stub "$work/nores.exe" --icon "$work/custom.ico"

finish
