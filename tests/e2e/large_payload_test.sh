#!/usr/bin/env bash
# A large payload stays out of memory: the archive's section maps one page, so the
# image (SizeOfImage) stays under 1 MB whatever the archive's size, and Wine still
# loads the file, which checks itself and extracts; signed, it verifies and extracts;
# sfxmake --test and --list read it; a file laid out as before (the whole archive
# mapped) still runs. TARVIK_PAYLOAD_MB sets the size of the incompressible file it
# carries (default 24; the long run takes 300).
here=$(cd "$(dirname "$0")" && pwd)
source "$here/wine_env.sh"
source "$here/report.sh"
megabytes=${TARVIK_PAYLOAD_MB:-24}
c=$(c_drive)
trap 'wine_env_stop; rm -rf "$work" "$c/large-out"' EXIT

src="$work/src"
mkdir -p "$src/docs"
head -c $((megabytes << 20)) /dev/urandom >"$src/payload.bin"
seq 1 20000 >"$src/docs/numbers.txt"

# SizeOfImage and the last section's name, virtual size, raw size and raw end, and the file's size.
pe_layout() {
  python3 - "$1" <<'PY'
import struct, sys, os
data = open(sys.argv[1], "rb").read(4096)
pe = struct.unpack_from("<I", data, 0x3C)[0]
sections, optional = struct.unpack_from("<H", data, pe + 6)[0], struct.unpack_from("<H", data, pe + 20)[0]
image = struct.unpack_from("<I", data, pe + 24 + 56)[0]
last = pe + 24 + optional + 40 * (sections - 1)
name = data[last:last + 8].rstrip(b"\0").decode()
virtual, _, raw, pointer = struct.unpack_from("<IIII", data, last + 8)
print(image, name, virtual, raw, pointer + raw, os.path.getsize(sys.argv[1]))
PY
}

# The file as the builder laid it out before: the section's virtual size its raw size,
# so that the loader maps the whole archive.
old_layout() { # in, out
  python3 - "$1" "$2" <<'PY'
import struct, sys, shutil
shutil.copyfile(sys.argv[1], sys.argv[2])
with open(sys.argv[2], "r+b") as f:
    data = f.read(4096)
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    sections, optional = struct.unpack_from("<H", data, pe + 6)[0], struct.unpack_from("<H", data, pe + 20)[0]
    alignment = struct.unpack_from("<I", data, pe + 24 + 32)[0]
    last = pe + 24 + optional + 40 * (sections - 1)
    address, raw = struct.unpack_from("<II", data, last + 12)
    f.seek(last + 8); f.write(struct.pack("<I", raw))
    f.seek(pe + 24 + 56); f.write(struct.pack("<I", (address + raw + alignment - 1) // alignment * alignment))
PY
}

# Runs it with /AUTO, touching nothing: a key pressed in the dialog during a long run
# would ask whether to stop. RUN_BOXES gets any message box shown.
extracts_under_wine() { # name, file
  rm -rf "$c/large-out"
  local log="$work/wine.log"
  WINEDEBUG=+msgbox timeout $((90 + megabytes / 2)) wine "$2" /auto 'C:\large-out' </dev/null >/dev/null 2>"$log"
  RUN_RC=$? RUN_BOXES=$(box_texts "$log")
  if [ "$RUN_RC" = 0 ] && [ -z "$RUN_BOXES" ] && diff -r "$src" "$c/large-out" >/dev/null 2>&1; then
    ok "$1: checks itself and extracts under Wine ($WINEARCH)"
  else
    fail "$1: under Wine ($WINEARCH): rc=$RUN_RC boxes=[$RUN_BOXES]"
  fi
  rm -rf "$c/large-out"
}

wine_env_start || exit 1

exe="$work/large.exe"
"$bin/sfxmake" --level 1 "$src" -o "$exe" >"$work/build.log" 2>&1 || { fail "build: $(cat "$work/build.log")"; finish; }
read -r image name virtual raw raw_end size <<<"$(pe_layout "$exe")"
if [ "$name" = _tarvik_ ] && [ "$image" -lt $((1 << 20)) ] && [ "$virtual" -le 4096 ] && [ "$raw_end" = "$size" ] \
  && [ "$raw" -gt $((megabytes << 20)) ]; then
  ok "a $megabytes MB payload: SizeOfImage $image, the section maps $virtual byte(s) of its $raw"
else
  fail "layout: SizeOfImage $image, section $name virtual $virtual raw $raw ending at $raw_end of $size"
fi
extracts_under_wine "$megabytes MB" "$exe"

"$bin/sfxmake" --test "$exe" >"$work/test.log" 2>&1 && ok "sfxmake --test reads it" || fail "--test: $(cat "$work/test.log")"
"$bin/sfxmake" --list "$exe" >"$work/list.log" 2>&1 && grep -q '2 entries' "$work/list.log" \
  && ok "sfxmake --list reads it" || fail "--list: $(cat "$work/list.log")"

openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Tarvik Test Publisher" \
  -keyout "$work/key.pem" -out "$work/cert.pem" >/dev/null 2>&1 || { fail "openssl made no certificate"; finish; }
signed="$work/large-signed.exe"
if osslsigncode sign -certs "$work/cert.pem" -key "$work/key.pem" -n "Tarvik test" -h sha256 \
  -in "$exe" -out "$signed" >/dev/null 2>&1 \
  && osslsigncode verify -CAfile "$work/cert.pem" -in "$signed" 2>&1 | grep -q '^Succeeded'; then
  ok "signed, its signature verifies"
  extracts_under_wine "signed" "$signed"
else
  fail "signing or verifying failed"
fi
rm -f "$signed"

# A file made before: its self-check covers the section table, so it is built without.
"$bin/sfxmake" --level 1 --no-self-check "$src" -o "$work/unchecked.exe" >/dev/null 2>&1
old_layout "$work/unchecked.exe" "$work/old.exe"
read -r image _ virtual raw _ <<<"$(pe_layout "$work/old.exe")"
if [ "$virtual" = "$raw" ] && [ "$image" -gt $((megabytes << 20)) ]; then
  extracts_under_wine "laid out as before (SizeOfImage $image)" "$work/old.exe"
else
  fail "the old layout was not made: SizeOfImage $image, virtual $virtual, raw $raw"
fi

finish
