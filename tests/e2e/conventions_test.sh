#!/usr/bin/env bash
# sfxmake and sfxextract as Linux users expect tools to behave: --opt=value, "--",
# combined short options, a one-line hint on a bad argument, host paths in messages,
# clear words for an output that cannot be written, a build line whose parts add up,
# --list in words, and ZIP names read without the C library's iconv modules.
export TZ=UTC
source "$(cd "$(dirname "$0")" && pwd)/report.sh"
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir -p in/sub -- -dash && echo hello >in/a.txt && echo deep >in/sub/b.txt && echo x >-- -dash/x.txt

run() { # tool and its arguments; exit code in $rc, stdout in $out, stderr in $err
  local tool=$1; shift
  timeout 120 "$bin/$tool" "$@" >out.log 2>err.log; rc=$?
  out=$(cat out.log) err=$(cat err.log)
}

# Long options with "=", and "--" before an input that starts with "-".
run sfxmake --level=1 --caption=Hello --title -o plain.exe in
[ $rc = 0 ] && [[ $out == *"checked: 2 file(s)"* ]] && ok "sfxmake --level=1 --caption=Hello" || fail "--opt=value: $rc $err"
run sfxmake -o dash.exe -- -dash
[ $rc = 0 ] && ok "sfxmake -- -dash: an input named like an option" || fail "sfxmake --: $rc $err"

# The build line: its parts add up to the file's size.
line=$(grep ' bytes (' out.log) && run sfxmake --caption=Hello -o parts.exe in && line=$(grep ' bytes (' out.log)
size=$(stat -c %s parts.exe)
sum=$(echo "$line" | grep -o '[0-9][0-9]*' | tail -n +2 | paste -sd+ | bc)
[ "$sum" = "$size" ] && [[ $line == "parts.exe: $size bytes (stub, resources and alignment "*", texts "*", archive "*")" ]] \
  && ok "the build line's parts add up to the file's $size bytes" || fail "build line: [$line], file $size bytes"

# A bad argument: exit 2 and a one-line hint, the usage only with --help.
for tool in sfxmake sfxextract; do
  for bad in --bogus -x --level; do
    run $tool $bad plain.exe
    [ $rc = 2 ] && [ "$(wc -l <err.log)" = 2 ] && [[ $err == *"Try '$tool --help'."* ]] \
      && ok "$tool $bad: exit 2 with a one-line hint" || fail "$tool $bad: exit $rc, $err"
  done
  run $tool --help
  [ $rc = 0 ] && [[ $out == Usage:* ]] && [ -z "$err" ] && ok "$tool --help: the usage on stdout" || fail "$tool --help"
  run $tool --version
  [ $rc = 0 ] && [[ $out =~ ^$tool\ [0-9]+\.[0-9]+\.[0-9]+$ ]] && ok "$tool --version: $out" || fail "$tool --version: $out"
done

# sfxextract: combined short options, --opt=value, --, -q, -l and -t.
run sfxextract -qod out plain.exe
[ $rc = 0 ] && [ -z "$out$err" ] && diff -r in out >/dev/null && ok "sfxextract -qod out: silent, extracted" \
  || fail "sfxextract -qod: $rc [$out] [$err]"
run sfxextract --folder=out2 --overwrite -- plain.exe
[ $rc = 0 ] && diff -r in out2 >/dev/null && [[ $out == *"2 file(s) extracted"* ]] \
  && ok "sfxextract --folder=out2 --overwrite -- plain.exe" || fail "sfxextract long forms: $rc $err"
run sfxextract -l plain.exe
[ $rc = 0 ] && [ ! -e a.txt ] && [[ $out == *"flags:          caption title"* ]] && [[ $out != *0x* ]] \
  && [[ $out == *"uncompressed total: 11 bytes"* ]] && [[ $out == *"sub/b.txt"* ]] \
  && ok "sfxextract -l: flags by name, the uncompressed total, the entries" || fail "sfxextract -l: $rc $out $err"
run sfxextract -t plain.exe
[ $rc = 0 ] && [[ $out == *"OK, 2 file(s)"* ]] && ok "sfxextract -t: OK" || fail "sfxextract -t: $rc $out $err"
run sfxextract -tq plain.exe
[ $rc = 0 ] && [ -z "$out$err" ] && ok "sfxextract -tq: silent when OK" || fail "sfxextract -tq: $rc [$out] [$err]"

# Messages name host paths, with "/": a folder that cannot be made, a damaged entry.
run sfxextract -d /proc/tarvik-none/x plain.exe
[ $rc = 1 ] && [[ $err == *'"/proc/tarvik-none'* ]] && [[ $err != *\\* ]] \
  && ok "a folder that cannot be made is named with /: $err" || fail "folder message: $rc $err"
mkdir -p stored && head -c 3000 /dev/urandom >stored/blob.bin # stored: the archive ends with its bytes
run sfxmake --level=1 -o damaged.exe stored
offset=$(( $(stat -c %s damaged.exe) - 1000 ))
printf '\x01' | dd of=damaged.exe bs=1 seek=$offset conv=notrunc status=none
for tool in "sfxmake --test" "sfxextract -t"; do
  run $tool damaged.exe
  [ $rc = 1 ] && [[ $err == *blob.bin* ]] && [[ $err != *\\* ]] && ok "$tool on a damaged entry names it with /" \
    || fail "$tool damaged: $rc $err"
done

# An output that can never be written is refused before any work, in plain words.
run sfxmake in -o .
[[ $err == *"is a folder"* ]] && [[ $err != *busy* ]] && ok "-o .: $err" || fail "-o .: $err"
run sfxmake in -o missing/x.exe
[ $rc = 1 ] && [[ $err == *"its folder missing does not exist"* ]] && ok "-o in a missing folder" || fail "missing: $err"
mkdir locked && chmod 555 locked
as_user=() # root writes everywhere: the read-only folder is tried as nobody
[ "$(id -u)" = 0 ] && as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups) && chmod 711 "$work"
"${as_user[@]}" "$bin/sfxmake" in -o locked/x.exe >out.log 2>err.log; rc=$?
[ $rc = 1 ] && grep -q "no file can be made in locked (Permission denied)" err.log && ok "-o in a read-only folder" \
  || fail "read-only: $rc $(cat err.log)"

# A version text that cannot be the numeric version Windows compares is refused.
for version in v2.1.0.0 1.2.3.99999 1.2.3.4.5 1..2; do
  refused "FileVersion=$version" 2 "takes 1 to 4 numbers" in --version-info FileVersion=$version
done
refused "ProductVersion=2.0 beta" 2 "takes 1 to 4 numbers" in --version-info "ProductVersion=2.0 beta"

# Names in IBM 437 and a Windows code page, read with the C library's iconv modules
# hidden (as in a static build on a system without them).
python3 - <<'PY'
import zipfile
for archive, name in (('cp437.zip', 'caf\u00e9.txt'.encode('cp437')), ('cp1251.zip', '\u041f\u0440.txt'.encode('cp1251'))):
    stand_in = b'N' * len(name)  # zipfile would store a non-ASCII name in UTF-8: put the bytes in afterwards
    with zipfile.ZipFile(archive, 'w') as z:
        z.writestr(zipfile.ZipInfo(stand_in.decode(), (2024, 1, 2, 3, 4, 6)), 'x')
    data = open(archive, 'rb').read()
    open(archive, 'wb').write(data.replace(stand_in, name))
PY
gconv=$(dirname "$(ldd "$bin/sfxmake" | awk '/libc\.so/ {print $3}')")/gconv
if [ -d "$gconv" ] && unshare -m true 2>/dev/null; then
  unshare -m sh -c "mount -t tmpfs none '$gconv' && ! iconv -f CP437 -t UTF-8 </dev/null 2>/dev/null \
    && '$bin/sfxmake' cp437.zip -o cp437.exe && '$bin/sfxmake' --name-encoding=windows-1251 cp1251.zip -o cp1251.exe" \
    >gconv.log 2>&1
  [ $? = 0 ] && [[ $(unzip -Z1 cp437.exe) == "café.txt" ]] && [[ $(unzip -Z1 cp1251.exe) == "Пр.txt" ]] \
    && ok "CP437 and windows-1251 names read without iconv modules" || fail "without iconv modules: $(cat gconv.log)"
else
  ok "skipped: hiding the iconv modules needs a mount namespace"
fi

finish
