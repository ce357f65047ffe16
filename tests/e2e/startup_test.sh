#!/usr/bin/env bash
# End to end: self-extractors made by sfxmake, started under Wine as a user would.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/wine_env.sh"
source "$here/report.sh"
trap 'wine_env_stop; rm -rf "$work"' EXIT

check() { # name, expected rc, expected boxes (newline separated)
  if [ "$RUN_RC" = "$2" ] && [ "$RUN_BOXES" = "$3" ]; then
    ok "$1"
  else
    fail "$1: rc=$RUN_RC boxes=[$RUN_BOXES], expected rc=$2 boxes=[$3]"
  fi
}

patch_byte() { # file, offset, xor value
  python3 - "$@" <<'PY'
import sys
path, at, x = sys.argv[1], int(sys.argv[2], 0), int(sys.argv[3], 0)
b = bytearray(open(path, 'rb').read()); b[at] ^= x; open(path, 'wb').write(b)
PY
}

mkdir -p "$work/src/sub" && echo "hello" >"$work/src/a.txt" && head -c 5000 /dev/urandom >"$work/src/sub/b.bin"
(cd "$work/src" && zip -qr ../in.zip .)
"$bin/sfxmake" "$work/in.zip" -o "$work/good.exe" --info "Built for the end-to-end test" >/dev/null

wine_env_start || exit 1
cd "$work"

stub_start good.exe
dialog=$(main_dialog) && ok "a made self-extractor starts and shows its dialog" || fail "no dialog"
xdotool windowfocus "$dialog"; xdotool key --clearmodifiers Escape
stub_finish
check "closing the dialog ends the program with 0" 0 ""

run_answering good.exe -info
check "-info shows the info text" 0 "Built for the end-to-end test"

# A relative destination lies in the stub's own folder, wherever it is started from.
cd /
RUN_LIMIT=30 run_answering "$work/good.exe" /auto 'relative-out'
cd "$work"
[ "$RUN_RC" = 0 ] && diff -r "$work/src" "$work/relative-out" >/dev/null \
  && ok "a relative destination is taken from the stub's folder" || fail "relative destination: rc=$RUN_RC [$RUN_BOXES]"

# A byte the self-check covers but nothing runs (the DOS stub's text): damage in code
# that runs could crash before the check, depending on where the code happens to lie.
dos_text=$(python3 -c "import sys; print(open(sys.argv[1], 'rb').read().find(b'cannot be run'))" good.exe)
cp good.exe damaged.exe && patch_byte damaged.exe "$dos_text" 0x55
run_answering damaged.exe
check "a damaged stub shows the header-corrupt message and ends with 2" 2 \
  "Tarvik Self-Extractor header corrupt.  Possible cause:  bad disk or file transfer error"

# CFG_COMPLETE_MARK 0, re-signed so that only the mark is wrong
cp good.exe incomplete.exe
python3 - incomplete.exe <<'PY'
import struct, sys, zlib
path = sys.argv[1]; b = bytearray(open(path, 'rb').read())
at = b.find(bytes([0x4B, 0x4C, 0x56, 0x01, 0x73, 0x66, 0x78, 0x02]))
b[at + 42:at + 44] = b'\0\0'
archive = struct.unpack_from('<I', b, at + 12)[0]
prefix = bytearray(b[:archive]); prefix[at + 8:at + 12] = b'\0\0\0\0'
struct.pack_into('<I', b, at + 8, zlib.crc32(bytes(prefix)))
open(path, 'wb').write(b)
PY
run_answering incomplete.exe
check "CFG_COMPLETE_MARK 0 gives MSG_INCOMPLETE and ends with 2" 2 'This is an incomplete self-extractor;\nplease re-create the file and try again.'
run_answering incomplete.exe -info
check "CFG_COMPLETE_MARK 0 with -info still shows the info text" 0 "Built for the end-to-end test"

# The output is a valid ZIP for standard tools.
if unzip -tq good.exe >/dev/null && python3 -c "import zipfile,sys; sys.exit(zipfile.ZipFile('good.exe').testzip() is not None)" \
  && 7z t -tzip good.exe >/dev/null; then
  ok "unzip, Python's zipfile and 7-Zip accept the self-extractor"
else
  fail "standard ZIP tools reject the self-extractor"
fi

finish
