#!/usr/bin/env bash
# Archives made by Info-ZIP zip, Python's zipfile and 7-Zip (plain and with the
# traditional encryption), turned into self-extractors by sfxmake and extracted with
# the stub's engine natively (sfxextract): trees identical, time stamps kept.
export TZ=UTC
source "$(cd "$(dirname "$0")" && pwd)/report.sh"
trap 'rm -rf "$work"' EXIT

src="$work/src"
mkdir -p "$src/nested/deeper" "$src/empty folder" "$src/with space"
printf 'hello\n' >"$src/a.txt"
: >"$src/nested/empty.txt"
head -c 2048 /dev/urandom >"$src/nested/block2048.bin"
head -c 2049 /dev/urandom >"$src/nested/block2049.bin"
head -c 300000 /dev/urandom >"$src/nested/deeper/noise.bin"
seq 1 150000 >"$src/with space/numbers.txt"
# Odd seconds are stored to 2 s: give every file an even time.
find "$src" -exec touch -d '2024-03-05 06:07:08' {} +

(cd "$src" && zip -qr -X "$work/infozip.zip" . && zip -qr -X -P 'pass word' "$work/infozip-enc.zip" .)
(cd "$src" && python3 - "$work/python.zip" <<'PY'
import os, sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:
    for root, dirs, files in sorted(os.walk('.')):
        for d in sorted(dirs):
            z.write(os.path.join(root, d))
        for f in sorted(files):
            z.write(os.path.join(root, f))
PY
)
(cd "$src" && 7z a -tzip -mx=9 "$work/7zip.zip" . >/dev/null && 7z a -tzip -p'pass word' -mem=ZipCrypto "$work/7zip-enc.zip" . >/dev/null)

same_times() { # every file and folder of $1 has the time of its twin in $2
  python3 - "$1" "$2" <<'PY'
import os, sys
a, b = sys.argv[1], sys.argv[2]
for root, dirs, files in os.walk(a):
    for f in files:
        p = os.path.join(root, f); q = os.path.join(b, os.path.relpath(p, a))
        if abs(os.stat(p).st_mtime - os.stat(q).st_mtime) > 1:
            sys.exit(f"{q}: time differs")
PY
}

for kind in infozip python 7zip infozip-enc 7zip-enc; do
  password=(); case $kind in *-enc) password=(-P 'pass word') ;; esac
  out="$work/out-$kind"
  if ! "$bin/sfxmake" "$work/$kind.zip" -o "$work/$kind.exe" >/dev/null; then fail "$kind: sfxmake refused it"; continue; fi
  if "$bin/sfxextract" "${password[@]}" -d "$out" "$work/$kind.exe" >/dev/null && diff -r "$src" "$out" >/dev/null \
    && same_times "$src" "$out"; then
    ok "$kind: extracted identical, times kept"
  else
    fail "$kind: extraction differs"
  fi
done

for kind in infozip-enc 7zip-enc; do
  message=$("$bin/sfxextract" -P wrong -d "$work/wrong-$kind" "$work/$kind.exe" 2>&1 >/dev/null)
  case $message in *"Incorrect password specified"*) ok "$kind: wrong password refused" ;; *) fail "$kind: wrong password: $message" ;; esac
  message=$("$bin/sfxextract" -d "$work/none-$kind" "$work/$kind.exe" 2>&1 >/dev/null)
  case $message in *"No password specified"*) ok "$kind: no password refused" ;; *) fail "$kind: no password: $message" ;; esac
done

finish
