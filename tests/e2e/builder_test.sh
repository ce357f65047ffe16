#!/usr/bin/env bash
# The builder as users meet it: a folder in, a self-extractor out, extracted by the
# stub under Wine and by unzip, Python's zipfile and 7-Zip, identical with its times;
# encryption; reproducible output; refused inputs leave no file behind.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/wine_env.sh"
source "$here/report.sh"
trap 'wine_env_stop; rm -rf "$work"' EXIT

# Same names, contents and (to the two seconds DOS keeps) times.
same_tree() { # source, copy, compare times (yes/no)
  diff -r "$1" "$2" >/dev/null 2>&1 || return 1
  [ "$3" = no ] && return 0
  python3 - "$1" "$2" <<'PY'
import os, sys
a, b = sys.argv[1:3]
for root, dirs, files in os.walk(a):
    for f in files:
        p = os.path.join(root, f); q = os.path.join(b, os.path.relpath(p, a))
        if not 0 <= os.stat(p).st_mtime - os.stat(q).st_mtime < 2:
            sys.exit(f"{q}: time {os.stat(q).st_mtime} for {os.stat(p).st_mtime}")
PY
}

src="$work/src"
mkdir -p "$src/nested/deeper/deepest" "$src/empty folder" "$src/Ünïcödé names"
printf 'hello\n' >"$src/a.txt"
: >"$src/nested/empty file.txt"
seq 1 300000 >"$src/nested/deeper/numbers.txt"
head -c 2000000 /dev/urandom >"$src/nested/noise.bin"
printf 'café\n' >"$src/Ünïcödé names/naïve — “quoted”.txt"
find "$src" -exec touch -d '2023-04-05 06:07:09' {} +
touch -d '1975-01-01 00:00:00' "$src/a.txt" # before 1980: stored as 1980-01-01

"$bin/sfxmake" "$src" -o "$work/plain.exe" >"$work/plain.log" 2>&1 && grep -q checked "$work/plain.log" \
  && ok "folder built and checked" || fail "folder build: $(cat "$work/plain.log")"
touch -d '1980-01-01 00:00:00' "$src/a.txt" # what comes back

unzip -q "$work/plain.exe" -d "$work/unzip" 2>/dev/null
same_tree "$src" "$work/unzip" yes && ok "unzip extracts it identical" || fail "unzip"
7z x -tzip -o"$work/7z" "$work/plain.exe" >/dev/null
same_tree "$src" "$work/7z" yes && ok "7-Zip extracts it identical" || fail "7-Zip"
python3 -c "import zipfile,sys; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])" "$work/plain.exe" "$work/python"
same_tree "$src" "$work/python" no && ok "Python's zipfile extracts it identical (no options)" || fail "Python's zipfile"

wine_env_start || exit 1
c="$WINEPREFIX/drive_c"
rm -rf "$c/plain-out" "$c/secret-out"
RUN_LIMIT=60 run_answering "$work/plain.exe" /auto 'C:\plain-out'
same_tree "$src" "$c/plain-out" yes && ok "the stub extracts it identical under Wine" || fail "stub: [$RUN_BOXES]"

# Encrypted: the stub asks for the password; unzip and 7-Zip take it too.
printf 'sésame ouvre-toi\n' >"$work/password.txt"
"$bin/sfxmake" "$src" -o "$work/secret.exe" --password-file "$work/password.txt" >/dev/null 2>"$work/secret.log"
grep -q 'weak' "$work/secret.log" && ok "encryption warns that it is weak" || fail "no warning"
grep -a -q 'ouvre-toi' "$work/secret.exe" "$work/secret.log" && fail "the password shows" || ok "the password appears nowhere"
# Keys typed into Wine on a busy machine are now and then lost: a refused password
# gets one more run before it counts as a failure.
run_with_password() {
  stub_start "$work/secret.exe" /auto 'C:\secret-out'
  local dialog; dialog=$(wait_window '^Tarvik Self-Extractor - Password$' 20)
  xdotool windowfocus "$dialog"; sleep 0.3
  xdotool type --delay 20 'sésame ouvre-toi'; xdotool key --clearmodifiers Return
  next_box 10 && [ "$BOX_TEXT" = "Incorrect password specified" ] && answer Return
  stub_finish
}
run_with_password
same_tree "$src" "$c/secret-out" yes || { rm -rf "$c/secret-out"; run_with_password; }
same_tree "$src" "$c/secret-out" yes && ok "the stub extracts the encrypted folder with its password" \
  || fail "encrypted under Wine: [$RUN_BOXES]"
unzip -q -P "$(printf 's\351same ouvre-toi')" "$work/secret.exe" -d "$work/secret-unzip" 2>/dev/null
same_tree "$src" "$work/secret-unzip" yes && ok "unzip -P extracts it" || fail "unzip -P"
7z x -tzip -p"$(printf 's\351same ouvre-toi')" -o"$work/secret-7z" "$work/secret.exe" >/dev/null 2>&1
same_tree "$src" "$work/secret-7z" yes && ok "7-Zip extracts it with the password" || fail "7-Zip -p"

# Reproducible output.
"$bin/sfxmake" "$src" -o "$work/r1.exe" --reproducible >/dev/null
touch "$src/a.txt" "$src/nested/empty file.txt"
SOURCE_DATE_EPOCH=1700000000 "$bin/sfxmake" "$src" -o "$work/r2.exe" >/dev/null
SOURCE_DATE_EPOCH=1700000000 "$bin/sfxmake" "$src" -o "$work/r3.exe" >/dev/null
cmp -s "$work/r2.exe" "$work/r3.exe" && ok "two builds under SOURCE_DATE_EPOCH are identical" || fail "not reproducible"
"$bin/sfxmake" "$src" -o "$work/r4.exe" --reproducible >/dev/null
cmp -s "$work/r1.exe" "$work/r4.exe" && fail "a changed time should change the output" || ok "--reproducible keeps real times"

# Refused inputs: a message naming the problem, the exit code, and no output file.
mkdir -p "$work/long" "$work/kanji" "$work/link" "$work/colon"
touch "$work/long/$(printf 'x%.0s' $(seq 1 201))"
touch "$work/kanji/$(printf '\xe6\xbc\xa2').txt"
ln -s /etc/passwd "$work/link/escape"
touch "$work/colon/a:b"
refused "name over 200 characters" 1 "longer than 200" "$work/long"
"$bin/sfxmake" "$work/kanji" -o "$work/kanji.exe" >/dev/null 2>&1 && ok "a name outside Windows-1252 is taken" \
  || fail "kanji name refused"
refused "link out of the folder" 1 "symbolic link" "$work/link"
refused "name Windows cannot hold" 1 "does not allow" "$work/colon"
refused "empty password" 2 "empty" "$src" --password ''
refused "password over 254 characters" 2 "longer than 254" "$src" --password "$(printf 'p%.0s' $(seq 1 255))"
refused "--reproducible with a password" 2 "reproducible" "$src" --reproducible --password x
refused "not a ZIP archive" 1 "not a ZIP" "$work/password.txt"
refused "no such input" 1 "cannot open" "$work/none.zip"

"$bin/sfxmake" --test "$work/plain.exe" >/dev/null && ok "--test passes a good file" || fail "--test good"
archive=$("$bin/sfxmake" --list "$work/plain.exe" | sed -n 's/^  archive: *//p')
cp "$work/plain.exe" "$work/bad.exe"; printf 'X' | dd of="$work/bad.exe" bs=1 seek=$((archive + 5000)) conv=notrunc 2>/dev/null
"$bin/sfxmake" --test "$work/bad.exe" >/dev/null 2>&1 && fail "--test passed a damaged file" || ok "--test fails a damaged file"
"$bin/sfxmake" --list "$work/secret.exe" | grep -q 'encrypted' && ok "--list shows entries and flags" || fail "--list"

finish
