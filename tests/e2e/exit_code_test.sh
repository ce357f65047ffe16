#!/usr/bin/env bash
# End to end: the exit code tells a script how a run ended, from the dialog and
# unattended alike (0 extracted, 1 cancelled, 2 damaged, 3 write failure); closing
# the dialog during a run (Alt+F4, the system menu, the close box) asks to abort.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/wine_env.sh"
source "$here/report.sh"
trap 'wine_env_stop; rm -rf "$work"' EXIT

mkdir -p "$work/src/dir" && printf 'hello\n' >"$work/src/a.txt" && printf 'deep\n' >"$work/src/dir/x.txt"
(cd "$work/src" && zip -q -0 -r -X "$work/small.zip" a.txt dir)
"$bin/sfxmake" "$work/small.zip" -o "$work/Good.exe" >/dev/null || fail "sfxmake Good.exe"
# The stored "hello" changed in the archive (which the self-check does not cover).
python3 - "$work/Good.exe" "$work/Damaged.exe" <<'PY'
import sys
data = open(sys.argv[1], 'rb').read()
assert data.count(b'hello\n') == 1
open(sys.argv[2], 'wb').write(data.replace(b'hello\n', b'jello\n'))
PY
head -c 200000000 /dev/zero >"$work/big.bin" && (cd "$work" && zip -q -0 big.zip big.bin) && rm "$work/big.bin"
"$bin/sfxmake" "$work/big.zip" -o "$work/Big.exe" --no-verify >/dev/null || fail "sfxmake Big.exe"

wine_env_start || exit 1
cd "$work"

# Each case: a name, how the destination is prepared, the file, the keys for its
# boxes, and the exit code, once unattended and once from the dialog.
prepare() { # folder, what
  rm -rf "$(c_drive)/$1"; mkdir -p "$(c_drive)/$1"
  case $2 in
    file-exists) printf 'old\n' >"$(c_drive)/$1/a.txt" ;;
    file-for-folder) printf 'in the way\n' >"$(c_drive)/$1/dir" ;;
  esac
}
cases=(
  "extracted:fresh:Good.exe::0"
  "Cancel at the overwrite question:file-exists:Good.exe:Escape:1"
  "bad CRC:fresh:Damaged.exe:Return:2"
  "a file where a folder must be made:file-for-folder:Good.exe:Return:3"
)
for entry in "${cases[@]}"; do
  IFS=: read -r name how exe keys code <<<"$entry"
  prepare ec "$how"
  ANSWER_KEYS=$keys RUN_LIMIT=30 run_answering "$exe" /auto 'C:\ec'
  expect "unattended, $name: exit code" "$RUN_RC" "$code"

  prepare ec "$how"
  stub_start "$exe"
  dialog=$(main_dialog) || fail "dialog, $name: no dialog"
  unzip_to "$dialog" 'C:\ec'
  next_box 20 && answer "${keys:-Return}" # the count box when all went well
  [ "$code" = 0 ] && { xdotool windowfocus "$dialog"; xdotool key --clearmodifiers Escape; }
  stub_finish
  expect "dialog, $name: exit code" "$RUN_RC" "$code"
done

# A destination on a drive that does not exist: named once, before anything is made.
ANSWER_KEYS=Return RUN_LIMIT=30 run_answering Good.exe /auto 'Q:\ec'
expect "unattended, no such drive: the message" "$RUN_BOXES" "Drive Q is not a valid drive, unzip operation cancelled."
expect "unattended, no such drive: exit code" "$RUN_RC" 3

# Closing during a run: each way brings the abort question; No goes on to the end,
# Yes ends with 1. The close is sent right after the Unzip key, so it waits in the queue
# behind it and reaches the dialog while the run goes on, however fast the run is.
close_by() {
  case $1 in
    alt+F4) xdotool key --clearmodifiers alt+F4 ;;
    system-menu) xdotool key --clearmodifiers alt+space c ;;
    close-box)
      eval "$(xdotool getwindowgeometry --shell "$dialog")"
      xdotool mousemove --window "$dialog" $((WIDTH - 10)) 10 click 1 ;;
  esac
}
for case in alt+F4:n system-menu:n close-box:y; do
  way=${case%%:*}; reply=${case#*:}
  rm -rf "$(c_drive)/big"
  stub_start Big.exe
  dialog=$(main_dialog)
  unzip_to "$dialog" 'C:\big'
  close_by "$way"
  next_box 30 && expect "$way during a run asks" "$BOX_TEXT" "Abort unzip operation?" || fail "$way: no question"
  answer "$reply"
  if [ "$reply" = n ]; then
    next_box 60 && expect "$way, No: the run goes on to the end" "$BOX_TEXT" "1 file(s) unzipped successfully" \
      && answer Return
    xdotool windowfocus "$dialog"; xdotool key --clearmodifiers Escape
  fi
  stub_finish
  expect "$way, $reply: exit code" "$RUN_RC" "$([ "$reply" = n ] && echo 0 || echo 1)"
done
cmp -s <(head -c 200000000 /dev/zero) "$(c_drive)/big/big.bin" && fail "Yes: the run went on to the end" \
  || ok "Yes stopped the run"

finish
