#!/usr/bin/env bash
# Texts and destinations in every script, under Wine as users meet them: captions,
# messages and folder presets in Greek, Cyrillic and CJK (also with a Russian ANSI code
# page); a Cyrillic folder after /AUTO and typed in the dialog; environment variables in
# the preset; the meter and status line naming files in several scripts (screenshots); a
# meter that follows thousands of small files; a title-bar drag during a run.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/wine_env.sh"
source "$here/report.sh"
trap 'wine_env_stop; rm -rf "$work"' EXIT
export LC_ALL=C.UTF-8
shots="$TARVIK_BUILD/test-output/screenshots"
mkdir -p "$shots"

# Wine's log writes a character past ASCII as a backslash and four hex digits.
unescape() { python3 -c 'import re,sys; print(re.sub(r"\\([0-9a-f]{4})", lambda m: chr(int(m.group(1), 16)), sys.argv[1]))' "$1"; }
tree_of() { (cd "$1" 2>/dev/null && find . -mindepth 1 | LC_ALL=C sort | tr '\n' ' '); }
make_sfx() { # name, source folder, sfxmake options...
  local name=$1 from=$2; shift 2
  "$bin/sfxmake" "$from" -o "$work/$name" "$@" >/dev/null 2>"$work/make.log" || fail "sfxmake $name: $(cat "$work/make.log")"
}

src="$work/src"; mkdir -p "$src"; printf 'one\n' >"$src/one.txt"

# Texts: caption and message shown exactly, the preset folder made exactly.
declare -A caption=([greek]="Ελληνικά" [cyrillic]="Установка" [cjk]="安装程序")
declare -A message=([greek]="Καλημέρα κόσμε" [cyrillic]="Привет, мир" [cjk]="你好，世界")
declare -A folder=([greek]='C:\Ελληνικά\φάκελος' [cyrillic]='C:\Программы\МоёПриложение' [cjk]='C:\中文\文件夹')
for script in greek cyrillic cjk; do
  make_sfx "$script.exe" "$src" --auto --caption "${caption[$script]}" --message "${message[$script]}" \
    --folder "${folder[$script]}"
done
make_sfx titled.exe "$src" --title --caption "Ελληνικά Установка 中文"
make_sfx programs.exe "$src" --auto --folder '%ProgramFiles%\TarvikX'
make_sfx undefined.exe "$src" --auto --folder '%TARVIK_NOT_SET%\x'
make_sfx plain.exe "$src"

# Files named in three scripts, for the status line and the meter: small ones, and a
# large incompressible one that makes the archive large enough for the meter at once.
names="$work/names"; mkdir -p "$names/Ελληνικά" "$names/Русский" "$names/中文"
printf 'a\n' >"$names/Ελληνικά/αρχείο.txt"; printf 'b\n' >"$names/Русский/файл.txt"
printf 'c\n' >"$names/中文/文件.txt"
make_sfx status.exe "$names"
head -c 3000000 /dev/urandom >"$names/Ελληνικά/μεγάλο.bin"
make_sfx meter.exe "$names" --level 1
# Thousands of entries under 2 KiB, named in three scripts, for the meter's name.
many="$work/many"; mkdir -p "$many"
for i in $(seq -w 1 3000); do
  case $((10#$i % 3)) in 0) n="Ελληνικά-$i.bin" ;; 1) n="Русский-$i.bin" ;; *) n="中文-$i.bin" ;; esac
  head -c 1500 /dev/urandom >"$many/$n"
done
make_sfx many.exe "$many" --level 1

wine_env_start || exit 1
c=$(c_drive)
cd "$work"

# Runs SCRIPT.exe: its message under its caption, then its preset folder made exactly.
text_case() { # script, label
  local script=$1 label=$2 target
  target="$c/$(printf '%s' "${folder[$script]#C:\\}" | tr '\\' '/')"
  rm -rf "$target"
  BOX_CAPTION="${caption[$script]}"
  stub_start "$script.exe"
  if next_box; then
    expect "$label$script: the message, under its caption" "$(unescape "$BOX_TEXT")" "${message[$script]}"
    answer Return
  else
    fail "$label$script: no box captioned ${caption[$script]}"
  fi
  unset BOX_CAPTION
  stub_finish
  expect "$label$script: the preset folder made exactly" "$(tree_of "$target")" "./one.txt "
}
for script in greek cyrillic cjk; do text_case "$script" ""; done

stub_start titled.exe
dialog=$(main_dialog 'Ελληνικά Установка 中文') && ok "the dialog's title in three scripts" || fail "no dialog titled in three scripts"
xdotool windowfocus "$dialog" 2>/dev/null; xdotool key --clearmodifiers Escape
stub_finish

# /AUTO with a Cyrillic folder: exactly that folder.
rm -rf "$c/Программы"
RUN_LIMIT=30 run_answering plain.exe /AUTO 'C:\Программы\x'
expect "/AUTO C:\\Программы\\x makes exactly that folder" "$(tree_of "$c/Программы")" "./x ./x/one.txt "

# The same folder typed into the folder box (keys, as a user types it): exactly that
# folder. Keys typed into Wine on a busy machine are now and then lost: a wrong
# folder gets one more run before it counts as a failure.
type_cyrillic_folder() {
  rm -rf "$c/Программы"
  stub_start plain.exe
  dialog=$(main_dialog) || fail "typed folder: the dialog did not appear"
  unzip_to "$dialog" 'C:\Программы\x'
  next_box && answer Return
  xdotool windowfocus "$dialog" 2>/dev/null; xdotool key --clearmodifiers Escape
  stub_finish
}
type_cyrillic_folder
[ "$(tree_of "$c/Программы")" = "./x ./x/one.txt " ] || type_cyrillic_folder
expect "C:\\Программы\\x typed in the dialog makes exactly that folder" "$(tree_of "$c/Программы")" "./x ./x/one.txt "
expect "... and the run counts its file" "$RUN_BOXES" "1 file(s) unzipped successfully"

# Environment variables in the preset: %ProgramFiles% is Wine's Program Files folder
# (the 32-bit one in a 64-bit prefix); one that is not set is named, nothing is made.
programs="$c/Program Files"; [ "$WINEARCH" = win64 ] && programs="$c/Program Files (x86)"
rm -rf "$programs/TarvikX"
RUN_LIMIT=30 run_answering programs.exe
expect "%ProgramFiles%\\TarvikX lands in Program Files" "$(tree_of "$programs/TarvikX")" "./one.txt "
RUN_LIMIT=30 run_answering undefined.exe
expect "an undefined variable is named" "$RUN_BOXES" \
  'The folder %TARVIK_NOT_SET%\\x names the environment variable TARVIK_NOT_SET, which is not set on this system.'
expect "... and the run ends as a folder not made (3)" "$RUN_RC" 3
if find "$c" "$work" -name '*%TARVIK_NOT_SET%*' 2>/dev/null | grep -q .; then
  fail "a literal %TARVIK_NOT_SET% folder was made"
else
  ok "no literal %NAME% folder"
fi

# The status line and the meter name files in every script: each run stops at an
# overwrite question (the Cyrillic file is there already) with a name shown behind it.
# The dialog's lower part: the question box covers the middle.
shoot_dialog() { import -window "$1" "$work/dialog.png" 2>/dev/null && convert "$work/dialog.png" -gravity south -crop 100%x24%+0+0 +repage "$shots/$2"; }
for what in status meter; do
  rm -rf "$c/$what"; mkdir -p "$c/$what/Русский"; printf 'old\n' >"$c/$what/Русский/файл.txt"
  stub_start "$what.exe"
  dialog=$(main_dialog) || fail "$what: the dialog did not appear"
  unzip_to "$dialog" "C:\\$what"
  if next_box; then
    sleep 0.5; shoot_dialog "$dialog" "unicode-$what.png"; answer n
  else
    fail "$what: no overwrite question"
  fi
  next_box && answer Return
  xdotool windowfocus "$dialog" 2>/dev/null; xdotool key --clearmodifiers Escape
  stub_finish
  [ -s "$shots/unicode-$what.png" ] && ok "$what: screenshot unicode-$what.png" || fail "$what: no screenshot"
done

# 3,000 entries under 2 KiB: the meter's name changes while they are unzipped (the
# dialog looks different from one moment to the next) and the run ends as usual.
rm -rf "$c/many"
stub_start many.exe
dialog=$(main_dialog) || fail "many: the dialog did not appear"
unzip_to "$dialog" 'C:\many'
sleep 0.3
for i in $(seq 1 8); do import -window "$dialog" "$work/many-$i.png" 2>/dev/null; sleep 0.1; done
next_box 60 && expect "many: the count" "$BOX_TEXT" "3000 file(s) unzipped successfully" && answer Return
xdotool windowfocus "$dialog" 2>/dev/null; xdotool key --clearmodifiers Escape
stub_finish
distinct=$(for f in "$work"/many-*.png; do [ -s "$f" ] && convert "$f" -gravity south -crop 100%x25%+0+0 rgba:- | md5sum; done | sort -u | wc -l)
[ "$distinct" -ge 3 ] && ok "the meter changes during a run of small files ($distinct views)" \
  || fail "the meter looked the same ($distinct views)"

# A drag on the title bar during a run moves the window and asks nothing. The windows
# are unmanaged (no window manager in Xvfb), so Wine runs its own move loop; the run
# waits meanwhile and then goes on to its end.
rm -rf "$c/many"
stub_start many.exe
dialog=$(main_dialog) || fail "drag: the dialog did not appear"
unzip_to "$dialog" 'C:\many'
sleep 0.3
eval "$(xdotool getwindowgeometry --shell "$dialog")"; before="$X,$Y"
made=$(find "$c/many" -type f 2>/dev/null | wc -l)
xdotool mousemove $((X + WIDTH / 2)) $((Y + 8)); sleep 0.1
xdotool mousedown 1; sleep 0.1
for _ in 1 2 3 4 5 6 7 8 9 10; do xdotool mousemove_relative -- 5 4; sleep 0.05; done
xdotool mouseup 1
asked=$(grep -c 'MSGBOX_OnInit' "$STUB_LOG")
sleep 0.3; eval "$(xdotool getwindowgeometry --shell "$dialog")"
[ "$made" -lt 3000 ] && [ "$asked" -eq 0 ] && ok "drag: pressed on the title bar while the run went on ($made files made)" \
  || fail "drag: not during the run ($made files made, $asked boxes)"
expect "drag: the window moved with the pointer (from $before)" "$X,$Y" "$((${before%,*} + 50)),$((${before#*,} + 40))"
next_box 60 && answer Return
xdotool windowfocus "$dialog" 2>/dev/null; xdotool key --clearmodifiers Escape
stub_finish
expect "drag: no question asked, the run ended as usual" "$RUN_BOXES" "3000 file(s) unzipped successfully"

# With a Russian ANSI code page (1251), in a prefix of its own: the same texts.
wine_env_stop
export LC_ALL=ru_RU.UTF-8
export WINEPREFIX="$WINEPREFIX-ru"
wine_env_start || exit 1
c=$(c_drive)
for script in greek cjk; do text_case "$script" "1251, "; done
rm -rf "$c/Программы"
RUN_LIMIT=30 run_answering plain.exe /AUTO 'C:\Программы\x'
expect "1251: /AUTO C:\\Программы\\x" "$(tree_of "$c/Программы")" "./x ./x/one.txt "
finish
