#!/usr/bin/env bash
# End to end: unattended runs as a deployment starts them. /Y, /N and /Q finish by
# themselves, run after run; /Q shows no box and no window, ends every failure with its
# exit code, and takes the password from /P; /LOG tells what happened to each entry;
# the builder's --auto-overwrite answers where the command line does not.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/wine_env.sh"
source "$here/report.sh"
trap 'wine_env_stop; rm -rf "$work"' EXIT

mkdir -p "$work/src/dir"
printf 'hello\n' >"$work/src/a.txt"; printf 'deep\n' >"$work/src/dir/x.txt"; printf 'umlaut\n' >"$work/src/Grüße.txt"
make_sfx() { "$bin/sfxmake" "$@" >/dev/null || fail "sfxmake $*"; }
make_sfx "$work/src" --auto --folder 'C:\AutoTest' -o "$work/Auto.exe"
make_sfx "$work/src" --auto --folder 'C:\AutoNo' --auto-overwrite no -o "$work/AutoNo.exe"
make_sfx "$work/src" --auto --folder 'C:\AutoYes' --auto-overwrite yes -o "$work/AutoYes.exe"
make_sfx "$work/src" --message "Install the test files?" --ask yes-no -o "$work/Ask.exe"
make_sfx "$work/src" --password 'right one' -o "$work/Secret.exe" --no-verify
(cd "$work/src" && zip -q -0 -r -X "$work/stored.zip" a.txt dir)
make_sfx "$work/stored.zip" -o "$work/Good.exe"
python3 - "$work/Good.exe" "$work/Damaged.exe" <<'PY'
import sys
data = open(sys.argv[1], 'rb').read()
assert data.count(b'hello\n') == 1
open(sys.argv[2], 'wb').write(data.replace(b'hello\n', b'jello\n'))
PY
printf 'right one\r\nsecond line\r\n' >"$work/password.txt"

wine_env_start || exit 1
cd "$work"
cp password.txt "$(c_drive)/password.txt"

# Runs the stub, bounded, answering nothing. Sets RUN_RC, RUN_BOXES (every box Wine
# made) and, for a run with /Q, RUN_WINDOWS: the windows of ours seen meanwhile.
run_quiet() {
  local log; log=$(mktemp)
  local quiet=0 arg
  for arg in "$@"; do case $arg in /[Qq]) quiet=1 ;; esac; done
  RUN_WINDOWS=""
  WINEDEBUG=+msgbox timeout 60 wine "$@" </dev/null >/dev/null 2>"$log" &
  local pid=$! id
  while kill -0 "$pid" 2>/dev/null; do
    if [ "$quiet" = 1 ]; then
      for id in $(xdotool search --onlyvisible --name 'Tarvik|Install' 2>/dev/null); do
        case "$RUN_WINDOWS" in *"[$id]"*) ;; *) RUN_WINDOWS="$RUN_WINDOWS[$id] $(xdotool getwindowname "$id")" ;; esac
      done
    fi
    sleep 0.1
  done
  wait "$pid"; RUN_RC=$?
  RUN_BOXES=$(box_texts "$log")
  rm -f "$log"
}
quiet_ok() { # name, expected exit code: no box, and with /Q no window
  if [ "$RUN_RC" = "$2" ] && [ -z "$RUN_BOXES" ] && [ -z "$RUN_WINDOWS" ]; then
    ok "$1"
  else
    fail "$1: rc=$RUN_RC boxes=[$RUN_BOXES] windows=[$RUN_WINDOWS], expected rc=$2 and nothing shown"
  fi
}
same_files() { diff -r "$work/src" "$(c_drive)/$1" >/dev/null; }
log_lines() { tr -d '\r' <"$(c_drive)/$1"; }

# An --auto file run twice with each switch: done by itself each time, exit code 0.
for switch in /Y /N /Q; do
  rm -rf "$(c_drive)/AutoTest"
  for run in first second; do
    run_quiet Auto.exe "$switch"
    quiet_ok "Auto.exe $switch, $run run: ends by itself with 0" 0
  done
  same_files AutoTest && ok "Auto.exe $switch: the files are there" || fail "Auto.exe $switch: files differ"
done

# /Y replaces a read-only file; /N keeps a changed one and counts it as done.
printf 'changed\n' >"$(c_drive)/AutoTest/a.txt"; chmod a-w "$(c_drive)/AutoTest/a.txt"
run_quiet Auto.exe /Y
quiet_ok "/Y with a read-only file: exit code 0" 0
same_files AutoTest && [ -w "$(c_drive)/AutoTest/a.txt" ] && ok "/Y replaced the read-only file" \
  || fail "/Y: the read-only file was not replaced"
printf 'changed\n' >"$(c_drive)/AutoTest/a.txt"
run_quiet Auto.exe /N /LOG 'C:\kept.log'
quiet_ok "/N with a changed file: exit code 0" 0
expect "/N kept the changed file" "$(cat "$(c_drive)/AutoTest/a.txt")" changed
expect "/N: the log" "$(log_lines kept.log)" "$(printf '%s\n' 'folder	C:\AutoTest' 'kept	Grüße.txt' \
  'kept	a.txt' 'kept	dir/x.txt' 'result	exit code 0	done	0 extracted, 3 kept')"

# Without a switch the builder's answer holds: no keeps, yes replaces a read-only file.
for name in AutoNo AutoYes; do
  rm -rf "$(c_drive)/$name"; run_quiet "$name.exe"; quiet_ok "$name.exe, first run" 0
  printf 'changed\n' >"$(c_drive)/$name/a.txt"; chmod a-w "$(c_drive)/$name/a.txt"
  run_quiet "$name.exe"; quiet_ok "$name.exe, second run: no question" 0
done
expect "--auto-overwrite no kept the file" "$(cat "$(c_drive)/AutoNo/a.txt")" changed
same_files AutoYes && ok "--auto-overwrite yes replaced the read-only file" || fail "--auto-overwrite yes: not replaced"
"$bin/sfxmake" --list AutoNo.exe | grep -q '^  auto-overwrite: no$' && ok "--list shows the answer" \
  || fail "--list does not show --auto-overwrite"

# /Q answers the opening question for the user and extracts.
rm -rf "$(c_drive)/AskTest"
run_quiet Ask.exe /Q /AUTO 'C:\AskTest'
quiet_ok "--message --ask yes-no with /Q: exit code 0" 0
same_files AskTest && ok "--ask with /Q extracted" || fail "--ask with /Q: files differ"

# Failures of a quiet run end it with their codes, the log saying why.
run_quiet Damaged.exe /Q /AUTO 'C:\Damaged' /LOG 'C:\damaged.log'
quiet_ok "/Q, damaged file: exit code 2" 2
log_lines damaged.log | grep -q '^failed	a.txt	ZIP damaged: file C:\\Damaged\\a.txt: Bad CRC' \
  && [ "$(log_lines damaged.log | tail -n 1)" = 'result	exit code 2	damaged	0 extracted, 0 kept' ] \
  && ok "/LOG of a failed run: the entry and the result" || fail "/LOG of a failed run: [$(log_lines damaged.log)]"
run_quiet Good.exe /Q /AUTO 'Q:\nowhere'
quiet_ok "/Q, missing drive: exit code 3" 3
run_quiet Secret.exe /Q /P wrong /AUTO 'C:\Secret'
quiet_ok "/Q, wrong /P password: exit code 2, as from the dialog" 2
rm -rf "$(c_drive)/Secret"
run_quiet Secret.exe /Q /AUTO 'C:\Secret' /LOG 'C:\secret.log'
quiet_ok "/Q, encrypted without /P: exit code 1" 1
log_lines secret.log | grep -q '^cancelled	the archive is encrypted and no password was given' \
  && ok "/Q without /P: the log says why" || fail "/Q without /P: [$(log_lines secret.log)]"
[ ! -e "$(c_drive)/Secret/a.txt" ] && ok "/Q without /P: nothing extracted" || fail "/Q without /P extracted"
run_quiet Secret.exe /Q /P "right one" /AUTO 'C:\Secret'
quiet_ok "/Q /P \"right one\": exit code 0" 0
same_files Secret && ok "/P: extracted" || fail "/P: files differ"
rm -rf "$(c_drive)/Secret"
run_quiet Secret.exe /P '@C:\password.txt' /Q /AUTO 'C:\Secret'
quiet_ok "/P @file: exit code 0" 0
same_files Secret && ok "/P @file: extracted" || fail "/P @file: files differ"

# The command line is read wide: a log and a password file in a folder whose name the
# ANSI code page (1252) cannot hold.
mkdir -p "$(c_drive)/Ελένη"; cp password.txt "$(c_drive)/Ελένη/pw.txt"; rm -rf "$(c_drive)/SecretU"
LC_ALL=C.UTF-8 run_quiet Secret.exe /Q /P '@C:\Ελένη\pw.txt' /LOG 'C:\Ελένη\run.log' /AUTO 'C:\SecretU'
quiet_ok "/P @file and /LOG in a Greek folder: exit code 0" 0
same_files SecretU && [ "$(log_lines Ελένη/run.log | tail -n 1)" = 'result	exit code 0	done	3 extracted, 0 kept' ] \
  && ok "/P @file and /LOG in a Greek folder: extracted, logged" || fail "Greek folder: [$(log_lines Ελένη/run.log)]"

# A log that cannot be written ends the run before anything is extracted.
rm -rf "$(c_drive)/NoLog"
run_quiet Good.exe /Q /LOG 'C:\no such folder\run.log' /AUTO 'C:\NoLog'
quiet_ok "/LOG into a missing folder: exit code 3" 3
[ ! -e "$(c_drive)/NoLog" ] && ok "an unwritable log: nothing extracted" || fail "an unwritable log: extracted"
ANSWER_KEYS=Return RUN_LIMIT=30 run_answering Good.exe /LOG 'C:\no such folder\run.log'
expect "an unwritable log from the dialog: the message" "$RUN_BOXES" \
  'Can'"'"'t create output file: C:\\no such folder\\run.log'
expect "an unwritable log from the dialog: exit code" "$RUN_RC" 3

# "-info" is a word of its own: a folder that holds it is a folder.
rm -rf "$(c_drive)/my-information"
RUN_LIMIT=30 run_answering Good.exe /AUTO 'C:\my-information'
expect "/AUTO C:\\my-information: exit code" "$RUN_RC" 0
[ -f "$(c_drive)/my-information/a.txt" ] && ok "/AUTO C:\\my-information extracts into it" \
  || fail "/AUTO C:\\my-information: nothing there"

finish
