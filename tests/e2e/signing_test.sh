#!/usr/bin/env bash
# Signed self-extractors: a file signed with osslsigncode (a throw-away certificate
# made here with openssl) keeps its signature valid, passes its own self-check under
# Wine, extracts, and stays a ZIP archive for unzip, 7-Zip, Python and sfxmake.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/wine_env.sh"
source "$here/report.sh"
trap 'wine_env_stop; rm -rf "$work"' EXIT

src="$work/src"
mkdir -p "$src/docs"
printf 'signed and sealed\n' >"$src/readme.txt"
seq 1 50000 >"$src/docs/numbers.txt"
head -c 300000 /dev/urandom >"$src/docs/noise.bin"

openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Tarvik Test Publisher" \
  -keyout "$work/key.pem" -out "$work/cert.pem" >/dev/null 2>&1 || { fail "openssl made no certificate"; finish; }

sign() { # unsigned, signed
  osslsigncode sign -certs "$work/cert.pem" -key "$work/key.pem" -n "Tarvik test" -h sha256 \
    -in "$1" -out "$2" >/dev/null 2>&1
}
signature_valid() { osslsigncode verify -CAfile "$work/cert.pem" -in "$1" 2>&1 | grep -q '^Succeeded'; }

wine_env_start || exit 1
c="$WINEPREFIX/drive_c"

# Default build (the self-check covers the PE headers but the two fields signing
# rewrites) and the old --crc-after-headers build, which leaves the headers out.
for variant in default crc-after-headers; do
  options=(); [ "$variant" = default ] || options=(--crc-after-headers)
  "$bin/sfxmake" "${options[@]}" "$src" -o "$work/$variant.exe" >/dev/null || { fail "$variant: build"; continue; }
  sign "$work/$variant.exe" "$work/$variant-signed.exe" || { fail "$variant: osslsigncode sign"; continue; }
  file="$work/$variant-signed.exe"
  signature_valid "$file" && ok "$variant: the signature verifies" || fail "$variant: signature invalid"

  "$bin/sfxmake" --test "$file" >"$work/test.log" 2>&1 && ok "$variant: sfxmake --test passes the signed file" \
    || fail "$variant: --test: $(cat "$work/test.log")"
  "$bin/sfxmake" --list "$file" >"$work/list.log" 2>&1
  grep -q '^  signature: ' "$work/list.log" && grep -q '3 entries' "$work/list.log" \
    && ok "$variant: sfxmake --list shows the signature and the entries" || fail "$variant: --list: $(cat "$work/list.log")"

  unzip -tq "$file" >/dev/null 2>&1 && ok "$variant: unzip tests it" || fail "$variant: unzip -t"
  7z t -tzip "$file" >/dev/null 2>&1 && ok "$variant: 7-Zip tests it" || fail "$variant: 7z t"
  python3 -c "import zipfile,sys; sys.exit(zipfile.ZipFile(sys.argv[1]).testzip() is not None)" "$file" \
    && ok "$variant: Python's zipfile tests it" || fail "$variant: zipfile"

  rm -rf "$c/signed-out"
  RUN_LIMIT=60 run_answering "$file" /auto 'C:\signed-out'
  if [ "$RUN_RC" = 0 ] && [ -z "$RUN_BOXES" ] && diff -r "$src" "$c/signed-out" >/dev/null 2>&1; then
    ok "$variant: the signed file checks itself and extracts under Wine"
  else
    fail "$variant: under Wine: rc=$RUN_RC boxes=[$RUN_BOXES]"
  fi
done

# A signed file changed afterwards: the signature and the self-check both catch it.
file="$work/default-signed.exe"
archive=$("$bin/sfxmake" --list "$file" | sed -n 's/^  archive: *//p')
cp "$file" "$work/tampered.exe"
printf 'X' | dd of="$work/tampered.exe" bs=1 seek=$((archive - 200)) conv=notrunc 2>/dev/null
signature_valid "$work/tampered.exe" && fail "a changed signed file still verifies" || ok "a changed signed file fails verification"
run_answering "$work/tampered.exe" /auto 'C:\tampered-out'
expect "a changed signed file fails its self-check" "$RUN_BOXES" \
  "Tarvik Self-Extractor header corrupt.  Possible cause:  bad disk or file transfer error"

finish
