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

pe_layout() { python3 "$here/helpers/pe_layout.py" "$@"; }

extracts_under_wine() { # name, file
  rm -rf "$c/large-out"
  RUN_LIMIT=$((90 + megabytes / 2)) run_untouched "$2" /auto 'C:\large-out'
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
read -r image name virtual raw raw_end size <<<"$(pe_layout show "$exe")"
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
pe_layout old "$work/unchecked.exe" "$work/old.exe"
read -r image _ virtual raw _ <<<"$(pe_layout show "$work/old.exe")"
if [ "$virtual" = "$raw" ] && [ "$image" -gt $((megabytes << 20)) ]; then
  extracts_under_wine "laid out as before (SizeOfImage $image)" "$work/old.exe"
else
  fail "the old layout was not made: SizeOfImage $image, virtual $virtual, raw $raw"
fi

finish
