#!/usr/bin/env bash
# End to end: the main dialog, the password dialog, overwrite and abort questions,
# unattended runs, the pre-extraction message, titles, the default folder and
# "Run Tarvik", driven under Wine as a person would, with screenshots.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/wine_env.sh"
source "$here/report.sh"
trap 'wine_env_stop; rm -rf "$work"' EXIT
shots="$TARVIK_BUILD/test-output/screenshots"
mkdir -p "$shots"
# A screenshot of what is on the (otherwise black) screen, trimmed to the windows.
shoot() { import -window root "$work/shot.png" && convert "$work/shot.png" -trim +repage "$shots/$1"; }

fresh() { rm -rf "$(c_drive)/$1"; }
same_tree() { diff -r "$1" "$2" >/dev/null 2>&1; }

# Fixtures: a small tree, a large archive for the meter and abort, an encrypted one.
src="$work/src"
mkdir -p "$src/docs/deep" "$src/empty"
printf 'hello\n' >"$src/a.txt"; : >"$src/docs/empty.txt"; seq 1 20000 >"$src/docs/deep/numbers.txt"
(cd "$src" && zip -qr -X "$work/small.zip" . && zip -qr -X -P 'open sesame' "$work/secret.zip" .)
head -c 250000000 /dev/urandom >"$work/big.bin" && (cd "$work" && zip -q -0 big.zip big.bin) && rm "$work/big.bin"
make_sfx() { # name, zip, sfxmake options...
  local name=$1 zip=$2; shift 2
  "$bin/sfxmake" "$work/$zip" -o "$work/$name" "$@" >/dev/null || fail "sfxmake $name"
}
make_sfx Small.exe small.zip
make_sfx Secret.exe secret.zip
make_sfx Big.exe big.zip
make_sfx Auto.exe small.zip --auto --folder 'C:\auto-dest'
make_sfx Overwrite.exe small.zip --overwrite
make_sfx Titled.exe small.zip --title --caption "Demo Setup"
make_sfx Untitled.exe small.zip --title
make_sfx Info.exe small.zip --info "Made for the dialog test"
make_sfx Hello.exe small.zip --message "Read me first" --caption "Greeting"
make_sfx YesNo.exe small.zip --message "Install the demo?" --ask yes-no
make_sfx OkCancel.exe small.zip --message "Go on?" --ask ok-cancel
make_sfx ThisIsAVeryLongSelfExtractorName.exe small.zip

wine_env_start || exit 1
cd "$work"

# 1. The dialog, its title and prompt, Unzip, the count box; a screenshot of it.
fresh out1
stub_start Small.exe
dialog=$(main_dialog) || fail "the dialog did not appear"
expect "title names the file" "$(xdotool getwindowname "$dialog")" "Tarvik Self-Extractor - Small.exe"
shoot main-dialog.png
unzip_to "$dialog" 'C:\out1'
next_box && expect "count box after Unzip" "$BOX_TEXT" "3 file(s) unzipped successfully" && answer Return
xdotool windowfocus "$dialog"; xdotool key --clearmodifiers Escape
stub_finish
expect "program ends with 0" "$RUN_RC" 0
same_tree "$src" "$(c_drive)/out1" && ok "extracted tree is identical" || fail "extracted tree differs"

# 2. Overwrite questions: Yes, No, Cancel; and the Overwrite box preset.
for case in "y:replaced" "n:kept" "Escape:cancelled"; do
  key=${case%%:*}; want=${case#*:}
  printf 'old\n' >"$(c_drive)/out1/a.txt"
  stub_start Small.exe
  dialog=$(main_dialog)
  unzip_to "$dialog" 'C:\out1'
  next_box
  case $BOX_TEXT in
    'File C:\\out1\\'*' already exists.  Overwrite file?') ok "overwrite question ($want)" ;;
    *) fail "overwrite question ($want): [$BOX_TEXT]" ;;
  esac
  answer "$key"
  if [ "$want" = cancelled ]; then
    stub_finish  # the dialog ends by itself after an aborted run
    expect "Cancel ends the program with 1 (cancelled)" "$RUN_RC" 1
    expect "Cancel leaves the file" "$(cat "$(c_drive)/out1/a.txt")" "old"
    continue
  fi
  while next_box 5; do
    case $BOX_TEXT in *unzipped*) answer Return; break ;; *) answer "$key" ;; esac
  done
  xdotool windowfocus "$dialog"; xdotool key --clearmodifiers Escape
  stub_finish
  case $want in
    replaced) expect "Yes replaces the file" "$(cat "$(c_drive)/out1/a.txt")" "hello" ;;
    kept) expect "No keeps the file" "$(cat "$(c_drive)/out1/a.txt")" "old" ;;
  esac
done
printf 'old\n' >"$(c_drive)/out1/a.txt"
stub_start Overwrite.exe
dialog=$(main_dialog); unzip_to "$dialog" 'C:\out1'
next_box && expect "ticked Overwrite box asks nothing" "$BOX_TEXT" "3 file(s) unzipped successfully" && answer Return
xdotool windowfocus "$dialog"; xdotool key --clearmodifiers Escape; stub_finish
expect "ticked Overwrite box replaces" "$(cat "$(c_drive)/out1/a.txt")" "hello"

# 3. Password: the dialog, a wrong password, then the right one.
fresh out3
stub_start Secret.exe
dialog=$(main_dialog); unzip_to "$dialog" 'C:\out3'
pwd_dialog=$(wait_window '^Tarvik Self-Extractor - Password$' 10) && ok "password dialog appears" || fail "no password dialog"
shoot password-dialog.png
xdotool windowfocus "$pwd_dialog"; xdotool type --delay 20 'wrong'; xdotool key --clearmodifiers Return
next_box && expect "wrong password" "$BOX_TEXT" "Incorrect password specified" && answer Return
stub_finish
stub_start Secret.exe
dialog=$(main_dialog); unzip_to "$dialog" 'C:\out3'
pwd_dialog=$(wait_window '^Tarvik Self-Extractor - Password$' 10)
xdotool windowfocus "$pwd_dialog"; xdotool type --delay 20 'open sesame'; xdotool key --clearmodifiers Return
next_box && expect "right password extracts" "$BOX_TEXT" "3 file(s) unzipped successfully" && answer Return
xdotool windowfocus "$dialog"; xdotool key --clearmodifiers Escape; stub_finish
same_tree "$src" "$(c_drive)/out3" && ok "encrypted tree is identical" || fail "encrypted tree differs"

# 4. A key press during a large run asks whether to abort: No goes on, Yes ends.
for reply in n y; do
  fresh out4
  stub_start Big.exe
  dialog=$(main_dialog); unzip_to "$dialog" 'C:\out4'
  # The key goes right after Unzip's, so it waits in the queue and reaches the dialog
  # during the run however fast the run is (the meter shows at once for this size).
  xdotool key --clearmodifiers x
  next_box 30 && expect "abort question ($reply)" "$BOX_TEXT" "Abort unzip operation?"
  [ "$reply" = n ] && shoot meter.png
  answer "$reply"
  if [ "$reply" = n ]; then
    next_box 60 && expect "No goes on to the end" "$BOX_TEXT" "1 file(s) unzipped successfully" && answer Return
    xdotool windowfocus "$dialog"; xdotool key --clearmodifiers Escape
  fi
  stub_finish
  expect "exit code after abort answer $reply" "$RUN_RC" "$([ "$reply" = n ] && echo 0 || echo 1)"
done
cmp -s <(unzip -p big.zip) "$(c_drive)/out4/big.bin" && fail "Yes should have stopped the run" || ok "Yes stopped the run"
fresh out4

# 5. Unattended runs: no count box, the program ends by itself.
run_unattended() { # name, expected folder, exe args...
  local name=$1 folder=$2; shift 2
  fresh "$folder"
  RUN_LIMIT=30 run_answering "$@"
  expect "$name: no box" "$RUN_BOXES" ""
  same_tree "$src" "$(c_drive)/$folder" && ok "$name: extracted" || fail "$name: not extracted"
}
run_unattended "SFX_AUTO" auto-dest Auto.exe
run_unattended "/auto C:\\dest" dest Small.exe /auto 'C:\dest'
# Wine quotes an argument that holds a space: the stub sees /auto "C:\my dest" trailing
run_unattended "quoted folder with spaces" "my dest" Small.exe /auto 'C:\my dest' trailing
fresh no-auto
stub_start Auto.exe /NOAUTO
dialog=$(main_dialog) && ok "/NOAUTO over SFX_AUTO shows the dialog" || fail "/NOAUTO: no dialog"
xdotool windowfocus "$dialog"; xdotool key --clearmodifiers Escape; stub_finish
[ -e "$(c_drive)/auto-dest/a.txt" ] && [ ! -e "$(c_drive)/no-auto" ] && ok "/NOAUTO extracted nothing by itself"

# 6. -info, the pre-extraction message and the title.
RUN_LIMIT=20 run_answering Info.exe -info
expect "-info shows the info text" "$RUN_BOXES" "Made for the dialog test"
BOX_CAPTION=Greeting stub_start Hello.exe
BOX_CAPTION=Greeting next_box && expect "pre-extraction message" "$BOX_TEXT" "Read me first"
answer Return
dialog=$(main_dialog) && ok "OK goes on to the dialog"; xdotool windowfocus "$dialog"; xdotool key --clearmodifiers Escape; stub_finish
for case in "YesNo.exe:n" "OkCancel.exe:Escape"; do
  exe=${case%%:*}
  ANSWER_KEYS=${case#*:} RUN_LIMIT=20 run_answering "$exe"
  expect "$exe: refusing ends the program" "$RUN_BOXES$RUN_RC" "$(sed -n 1p <<<"$RUN_BOXES")1"
  xdotool search --onlyvisible --name '^Tarvik Self-Extractor - ' >/dev/null 2>&1 && fail "$exe: dialog shown"
done
stub_start YesNo.exe; next_box; answer y
main_dialog >/dev/null && ok "Yes goes on to the dialog"; xdotool key --clearmodifiers Escape; stub_finish
for case in "Titled.exe:Demo Setup" "Untitled.exe:Setup" "ThisIsAVeryLongSelfExtractorName.exe:Tarvik Self-Extractor - ThisIsAVeryLongSelfExtractorName.exe"; do
  exe=${case%%:*}; title=${case#*:}
  stub_start "$exe"
  dialog=$(main_dialog "^$title\$" 15) && ok "$exe: title $title" || fail "$exe: no window titled $title"
  xdotool windowfocus "$dialog"; xdotool key --clearmodifiers Escape; stub_finish
done

# 7. The default folder: TMP, then TEMP, then the Windows TEMP folder.
fresh tmp-one; fresh temp-two; rm -rf "$(c_drive)/windows/temp/docs"
RUN_LIMIT=30 run_answering cmd /c 'set TMP=C:\tmp-one&& Small.exe /auto'
[ -e "$(c_drive)/tmp-one/a.txt" ] && ok "default folder from TMP" || fail "default folder from TMP"
RUN_LIMIT=30 run_answering cmd /c 'set TMP=&& set TEMP=C:\temp-two&& Small.exe /auto'
[ -e "$(c_drive)/temp-two/a.txt" ] && ok "default folder from TEMP" || fail "default folder from TEMP"
RUN_LIMIT=30 run_answering cmd /c 'set TMP=&& set TEMP=&& Small.exe /auto'
[ -e "$(c_drive)/windows/temp/docs/deep/numbers.txt" ] && ok "default folder: the Windows TEMP folder" \
  || fail "default folder: the Windows TEMP folder"

# 8. Run Tarvik: registered (a recorder stands in for the archiver) and not registered.
cp "$bin/test-helpers/recorder.exe" "$(c_drive)/recorder.exe"; rm -f "$(c_drive)/recorded.txt"
timeout 30 wine reg add 'HKCR\tarvik\shell\open\command' /ve /d 'C:\recorder.exe "%1"' /f </dev/null >/dev/null 2>&1
stub_start Small.exe
dialog=$(main_dialog); xdotool windowfocus "$dialog"; xdotool key --clearmodifiers alt+t
stub_finish
expect "Run Tarvik ends the dialog" "$RUN_BOXES" ""
recorded=$(recorded_line)
case $recorded in *'"'*'Small.exe"') ok "the archiver got the quoted path" ;; *) fail "the archiver got [$recorded]" ;; esac
timeout 30 wine reg delete 'HKCR\tarvik' /f </dev/null >/dev/null 2>&1
stub_start Small.exe
dialog=$(main_dialog); xdotool windowfocus "$dialog"; xdotool key --clearmodifiers alt+t
next_box && case $BOX_TEXT in "Tarvik not found on your system."*) ok "no archiver: MSG_ARCHIVER_MISSING"; answer Return ;; *) fail "no archiver: [$BOX_TEXT]" ;; esac
xdotool windowfocus "$dialog"; xdotool key --clearmodifiers Escape; stub_finish

finish
