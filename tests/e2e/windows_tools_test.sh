#!/usr/bin/env bash
# sfxmake.exe, the builder for 64-bit Windows, under Wine in a 64-bit prefix: from a
# folder with names in three scripts, with an icon and version information, it makes
# and checks with --reproducible the same bytes as the Linux sfxmake; the result runs
# and extracts, and so do --test and sfxextract.exe; --list shows what the Linux tool
# shows; messages name non-ASCII paths as they are; the stub is found beside the
# program, in a folder with a non-ASCII name; Ctrl+C leaves nothing behind.
here=$(cd "$(dirname "$0")" && pwd)
export TARVIK_WINEARCH=win64 # the tools are x86-64 programs
source "$here/wine_env.sh"
source "$here/report.sh"
trap 'wine_env_stop; rm -rf "$work"' EXIT
export LC_ALL=C.UTF-8 SOURCE_DATE_EPOCH=1700000000
[ -x "$bin/sfxmake.exe" ] || { echo "no $bin/sfxmake.exe: build with TARVIK_BUILD_WINDOWS_TOOLS=ON" >&2; exit 1; }

# Both programs are static: they load nothing but DLLs every Windows has.
for program in sfxmake.exe sfxextract.exe; do
  others=$(x86_64-w64-mingw32-objdump -p "$bin/$program" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z' \
    | grep -vxE 'kernel32.dll|msvcrt.dll|bcrypt.dll|shell32.dll|advapi32.dll|user32.dll' | tr '\n' ' ')
  expect "$program loads system DLLs only" "$others" ""
done

# The programs as a user unpacks them: sfxmake.exe with sfxstub.exe beside it.
tools="$work/Werkzeuge Ω"
mkdir -p "$tools" && cp "$bin/sfxmake.exe" "$bin/sfxstub.exe" "$tools/"
# Runs sfxmake.exe, bounded: its exit code, stdout and stderr (without CR).
win_sfxmake() {
  timeout 300 wine "$tools/sfxmake.exe" "$@" </dev/null >"$work/out.txt" 2>"$work/err.txt"
  WIN_RC=$?
  WIN_OUT=$(tr -d '\r' <"$work/out.txt")
  WIN_ERR=$(tr -d '\r' <"$work/err.txt")
}

# The folder: names in Greek, Cyrillic and CJK, an empty folder, an empty file, a file
# that compresses and one that does not, and one over 16 MiB (compressed in pieces).
src="$work/src"
mkdir -p "$src/Ελληνικά/υποφάκελος" "$src/Русский" "$src/中文" "$src/空"
printf 'alpha\n' >"$src/Ελληνικά/υποφάκελος/αρχείο.txt"
seq 1 20000 >"$src/Русский/файл.txt"
printf 'c\n' >"$src/中文/文件.txt"
: >"$src/中文/空的.txt"
head -c 300000 /dev/urandom >"$src/random.bin"
seq 1 3000000 >"$src/large.txt" # about 20 MB
convert -size 64x64 xc:none -fill '#c02060' -draw 'circle 32,32 32,4' \
  -define icon:auto-resize=48,32,16 "$work/icon.ico" || fail "ImageMagick made no icon"
options=(--reproducible --icon icon.ico --version-info ProductName="Δοκιμή Установка 安装"
  --version-info FileVersion=1.2.3.4 --version-info CompanyName="Acme" --caption "Установка"
  --message "Καλημέρα, 世界" --folder 'C:\Программы\中文')

wine_env_start || exit 1
cd "$work" || exit 1

# The same options on both sides, from the same folder.
"$bin/sfxmake" "${options[@]}" src -o linux.exe >/dev/null 2>"$work/linux.log" \
  || fail "the Linux sfxmake: $(cat "$work/linux.log")"
win_sfxmake "${options[@]}" src -o "Вывод 中文.exe"
expect "sfxmake.exe builds and checks (exit code)" "$WIN_RC" 0
[ "$WIN_RC" != 0 ] && echo "  sfxmake.exe said: $WIN_ERR"
grep -qF "Вывод 中文.exe: checked: 6 file(s) extract as they went in" <<<"$WIN_OUT" \
  && ok "its check passed, the output named in UTF-8" || fail "its output: [$WIN_OUT]"
if cmp -s "$work/linux.exe" "$work/Вывод 中文.exe"; then
  ok "sfxmake.exe makes the same bytes as the Linux sfxmake"
else
  fail "sfxmake.exe and sfxmake differ: $(cmp "$work/linux.exe" "$work/Вывод 中文.exe" 2>&1 | head -1)"
fi
ls "$work"/*.partial-* "$work"/.sfxmake-* >/dev/null 2>&1 && fail "temporary files left beside the output"

# --list as the Linux tool lists the same file.
cp "$work/linux.exe" "$work/listed.exe"
win_sfxmake --list listed.exe
expect "sfxmake.exe --list (exit code)" "$WIN_RC" 0
expect "sfxmake.exe --list shows what sfxmake --list shows" "$WIN_OUT" \
  "$("$bin/sfxmake" --list listed.exe 2>&1)"

# --test extracts it with the stub's engine; sfxextract.exe extracts it as it went in.
win_sfxmake --test "Вывод 中文.exe"
expect "sfxmake.exe --test" "$WIN_RC:$WIN_OUT" "0:Вывод 中文.exe: OK, 6 file(s) extract with correct CRCs"
timeout 300 wine "$bin/sfxextract.exe" -q -d "извлечено" "Вывод 中文.exe" </dev/null >/dev/null 2>"$work/err.txt"
expect "sfxextract.exe extracts it (exit code)" "$?" 0
diff -r src "извлечено" >/dev/null 2>&1 && ok "sfxextract.exe gives every name and byte" \
  || fail "sfxextract.exe's tree differs: $(diff -r src "извлечено" 2>&1 | head -3; tr -d '\r' <"$work/err.txt")"

# The result runs and extracts, every name and byte as it went in.
dest="$(c_drive)/tools-out"
rm -rf "$dest"
RUN_LIMIT=120 run_untouched "Вывод 中文.exe" /Q /AUTO 'C:\tools-out'
expect "the result extracts unattended (exit code)" "$RUN_RC" 0
if diff -r "$src" "$dest" >/dev/null 2>&1 && [ -d "$dest/空" ]; then
  ok "the result extracts every name and byte"
else
  fail "the extracted tree differs: $(diff -r "$src" "$dest" 2>&1 | head -3)"
fi

# Messages name non-ASCII paths as they are (UTF-8 when redirected), and the exit code
# says why.
win_sfxmake "нет папки/Δοκιμή" -o x.exe
expect "a missing input: exit code 1" "$WIN_RC" 1
expect "a missing input: named in its message" "$WIN_ERR" \
  "sfxmake: нет папки/Δοκιμή: cannot open: No such file or directory"
win_sfxmake src -o "无/x.exe"
expect "an output in a missing folder: exit code 1" "$WIN_RC" 1
expect "an output in a missing folder: named in its message" "$WIN_ERR" \
  "sfxmake: 无/x.exe: cannot be written: its folder 无 does not exist"
win_sfxmake --level 13 src -o x.exe
expect "a bad option: exit code 2" "$WIN_RC" 2
[ ! -e "$work/x.exe" ] && ok "nothing made by the refused runs" || fail "a refused run left x.exe"

# Ctrl+C while the build checks its output (Wine hands SIGINT to the program as
# Ctrl+C): the previous output stays, and neither the output's temporary nor the
# check's extraction folder is left. A build that ends before it is stopped proves
# nothing and is said so.
temp_dir="$(c_drive)/users/$(id -un)/Temp"
mkdir -p zeros && for i in 1 2 3 4; do truncate -s 128M "zeros/z$i.bin"; done
printf 'previous\n' >kept.exe
timeout 300 wine "$tools/sfxmake.exe" --level 1 zeros -o kept.exe </dev/null >/dev/null 2>"$work/stop.log" &
starter=$!
program="" checking=""
for _ in $(seq 1 3000); do # up to 5 minutes under load
  checking=$(find "$temp_dir" -maxdepth 1 -name 'sfxmake-check-*' 2>/dev/null)
  [ -n "$checking" ] && break
  kill -0 $starter 2>/dev/null || break
  sleep 0.05
done
# The Windows process itself, by the unique work folder in its path.
program=$(pgrep -f "^Z:.*$(basename "$work").*sfxmake\.exe --level 1 zeros" | head -n 1)
if [ -n "$checking" ] && [ -n "$program" ]; then
  kill -INT "$program"
  wait $starter; rc=$?
  left=$(ls -A "$temp_dir" | grep sfxmake-check-; ls -A "$work" | grep -E 'partial|^\.sfxmake-')
  [ $rc != 0 ] && [ "$(cat kept.exe)" = previous ] && [ -z "$left" ] \
    && ok "Ctrl+C during the check keeps the previous output and leaves nothing" \
    || fail "stopped during the check: exit $rc, output [$(head -c 20 kept.exe)], left [$left], $(tr -d '\r' <"$work/stop.log")"
else
  wait $starter
  echo "skip Ctrl+C during the check: the build ended before its check could be stopped"
fi
rm -rf zeros

finish
