#!/usr/bin/env bash
# End to end: installer mode (--run, --temp, --no-wait). The program runs in the
# extraction folder with its arguments, %D and the self-extractor's own; its exit code
# comes back; a private folder under TEMP is gone afterwards, also after a cancel, a
# damaged archive (which runs nothing) and a program that cannot be started.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/wine_env.sh"
source "$here/report.sh"
trap 'wine_env_stop; rm -rf "$work"' EXIT
shots="$TARVIK_BUILD/test-output/screenshots"
mkdir -p "$shots"

src="$work/src"
mkdir -p "$src/bin" "$src/docs"
cp "$bin/test-helpers/probe.exe" "$src/bin/probe.exe"
printf 'beside me\r\n' >"$src/bin/data.txt"; printf 'hello\n' >"$src/docs/a.txt"
make_sfx() { "$bin/sfxmake" "$@" >/dev/null || fail "sfxmake $*"; }
make_sfx "$src" --run 'bin/probe.exe exit=42 "dir=%D"' --temp -o "$work/Temp.exe"
make_sfx "$src" --run 'bin\PROBE.EXE exit=7' --auto --folder 'C:\RunHere' -o "$work/Folder.exe"
make_sfx "$src" --run 'bin/probe.exe sleep=4000 exit=9' --no-wait --auto --folder 'C:\NoWait' -o "$work/NoWait.exe"
make_sfx "$src" --run 'bin/probe.exe exit=5' --temp --require-admin -o "$work/Admin.exe"
make_sfx "$src" --run 'bin/probe.exe' --temp --password 'pass word' -o "$work/Secret.exe"
make_sfx "$src" --run 'bin/probe.exe exit=1' --temp --no-self-check -o "$work/Missing.exe"
(cd "$src" && zip -q -0 -r -X "$work/stored.zip" bin docs)
make_sfx "$work/stored.zip" --run 'bin/probe.exe' --temp -o "$work/Damaged.exe"
mkdir -p "$work/big/bin" && cp "$src/bin/probe.exe" "$work/big/bin/"
head -c 250000000 /dev/urandom >"$work/big/big.bin"
(cd "$work/big" && zip -q -0 -r -X "$work/big.zip" bin big.bin) && rm -rf "$work/big"
make_sfx "$work/big.zip" --run 'bin/probe.exe' --temp --caption 'Acme Tools Setup' -o "$work/Big.exe" --no-verify
python3 - "$work" <<'PY'
import sys
work = sys.argv[1]
def patch(name, old, new, count=1):
    data = open(f'{work}/{name}', 'rb').read()
    assert data.count(old) == count, (name, data.count(old))
    open(f'{work}/{name}', 'wb').write(data.replace(old, new))
patch('Damaged.exe', b'hello\n', b'jello\n')             # a bad CRC in the last entry
patch('Missing.exe', b'bin/probe.exe exit=1', b'bin/probX.exe exit=1') # the program line only
PY

# Builder refusals: the program must be a file of the archive, the options must agree.
refused "--run of a file not in the archive" 1 "the archive holds no file bin/none.exe" "$src" --run 'bin/none.exe'
refused "--run of a folder" 1 "the archive holds no file bin" "$src" --run 'bin'
refused "--run outside the archive" 1 "named from its top folder" "$src" --run '../probe.exe'
refused "--run with an open quote" 1 "closing quote" "$src" --run '"bin/probe.exe'
refused "--temp without --run" 2 "need --run" "$src" --temp
refused "--temp with --no-wait" 2 "--temp cannot be kept with --no-wait" "$src" --run bin/probe.exe --temp --no-wait
"$bin/sfxmake" --list "$work/Admin.exe" >"$work/admin.list"
grep -q '^  flags: .*run temp' "$work/admin.list" && grep -q '^  run: *"bin/probe.exe exit=5"' "$work/admin.list" \
  && grep -q 'requireAdministrator' "$work/admin.list" && ok "--list shows the program, --temp and the execution level" \
  || fail "--list: $(cat "$work/admin.list")"

wine_env_start || exit 1
cd "$work"
probe="$(c_drive)/probe.txt"
leftovers() { find "$(c_drive)/users" -maxdepth 6 -name 'tarvik-*' 2>/dev/null; }
record() { tr -d '\r' <"$probe" 2>/dev/null | grep "^$1	" | head -n 1 | cut -f 2-; }
run() { # rc of the stub, bounded; boxes in RUN_BOXES
  local log; log=$(mktemp)
  WINEDEBUG=+msgbox timeout 60 wine "$@" </dev/null >/dev/null 2>"$log"; RUN_RC=$?
  RUN_BOXES=$(box_texts "$log"); rm -f "$log"
}
# A Windows path as the prefix holds it.
linux_path() { local p=${1#[Cc]:}; echo "$(c_drive)${p//\\//}"; }

# 1. --temp, quiet, with extra arguments: the program's exit code, arguments, folder.
rm -f "$probe"
run Temp.exe /Q --flag "two words"
expect "--temp /Q: the program's exit code" "$RUN_RC" 42
folder=$(record cwd)
case "$folder" in *'\tarvik-'????????????????) ok "--temp: a new folder under TEMP ($folder)" ;;
  *) fail "--temp: the program ran in [$folder]" ;; esac
expect "--temp: arguments, %D and the extra ones" "$(record args)" \
  "\"$folder\\bin\\probe.exe\" exit=42 \"dir=$folder\" --flag \"two words\""
expect "--temp: the program's folder" "$(record self)" "$folder\\bin"
expect "--temp: a file beside the program" "$(record data)" "beside me"
[ -n "$folder" ] && [ ! -e "$(linux_path "$folder")" ] && [ -z "$(leftovers)" ] \
  && ok "--temp: the folder is gone afterwards" || fail "--temp: left behind: $(leftovers)"

# 2. The meter window (no main dialog), "--" before the program's own switches.
rm -f "$probe"
run Temp.exe -- /Q
expect "--temp with its window: exit code" "$RUN_RC" 42
case "$(record args)" in *' /Q') ok "after --, /Q goes to the program" ;; *) fail "args: [$(record args)]" ;; esac
[ -z "$(leftovers)" ] && ok "--temp with its window: the folder is gone" || fail "left behind: $(leftovers)"

# 3. Without --temp: the chosen folder, which stays; the dialog's count box is not shown.
rm -f "$probe"; rm -rf "$(c_drive)/RunHere"
run Folder.exe arg1 /Q
expect "--run in a folder: exit code" "$RUN_RC" 7
expect "--run in a folder: no box" "$RUN_BOXES" ""
expect "--run in a folder: working folder" "$(record cwd)" 'C:\RunHere'
expect "--run in a folder: arguments (text ends the switches)" "$(record args)" \
  '"C:\RunHere\bin\PROBE.EXE" exit=7 arg1 /Q'
[ -e "$(c_drive)/RunHere/docs/a.txt" ] && ok "--run in a folder: the files stay" || fail "the files are gone"

# 4. --no-wait: ends at once with 0, the program still running.
rm -f "$probe"; rm -rf "$(c_drive)/NoWait"
run NoWait.exe /Q
expect "--no-wait: exit code 0" "$RUN_RC" 0
[ ! -e "$probe" ] && ok "--no-wait: ended before the program" || fail "--no-wait: waited for the program"
for _ in $(seq 150); do grep -q '^end' "$probe" 2>/dev/null && break; sleep 0.1; done
expect "--no-wait: the program ran" "$(record data)" "beside me"

# 5. --require-admin with --temp: the usual installer runs as the manifest asks.
run Admin.exe /Q
expect "--require-admin --temp: exit code" "$RUN_RC" 5
[ -z "$(leftovers)" ] && ok "--require-admin --temp: the folder is gone" || fail "left behind: $(leftovers)"

# 6. Cancelled at the password: nothing runs, the folder is gone.
rm -f "$probe"
stub_start Secret.exe
pwd_dialog=$(wait_window '^Tarvik Self-Extractor - Password$' 30) && ok "--temp: the password is asked" \
  || fail "--temp: no password dialog"
press_key "$pwd_dialog" Escape
stub_finish
expect "--temp, password cancelled: exit code" "$RUN_RC" 1
[ ! -e "$probe" ] && [ -z "$(leftovers)" ] && ok "--temp, cancelled: nothing ran, the folder is gone" \
  || fail "--temp, cancelled: left behind: $(leftovers)"
run Secret.exe /Q /P 'pass word'
expect "--temp with /P: the program's exit code" "$RUN_RC" 0

# 7. Cancelled during the run, from the meter window (its picture for the README).
rm -f "$probe"
stub_start Big.exe
meter=$(wait_window '^Acme Tools Setup$' 30) && ok "--temp: the meter window shows" || fail "--temp: no meter window"
import -window "$meter" "$shots/installer-meter.png" 2>/dev/null
press_key "$meter" x
next_box 30 && expect "--temp: a key asks to abort" "$BOX_TEXT" "Abort unzip operation?" && answer y
stub_finish
expect "--temp, aborted: exit code" "$RUN_RC" 1
[ ! -e "$probe" ] && [ -z "$(leftovers)" ] && ok "--temp, aborted: nothing ran, the folder is gone" \
  || fail "--temp, aborted: left behind: $(leftovers)"

# 8. A damaged archive runs nothing; the partly filled folder goes.
run Damaged.exe /Q
expect "--temp, damaged: exit code" "$RUN_RC" 2
[ ! -e "$probe" ] && [ -z "$(leftovers)" ] && ok "--temp, damaged: nothing ran, the folder is gone" \
  || fail "--temp, damaged: left behind: $(leftovers)"

# 9. A program that cannot be started: a message naming it and 3; quiet: only the code and the log.
RUN_LIMIT=60 run_answering Missing.exe
expect "missing program: exit code" "$RUN_RC" 3
case "$RUN_BOXES" in 'Error 2 running command C:\\'*'\\bin\\probX.exe') ok "missing program: the message names it" ;;
  *) fail "missing program: boxes [$RUN_BOXES]" ;; esac
run Missing.exe /Q /LOG 'C:\missing.log'
expect "missing program, /Q: exit code, no box" "$RUN_RC/$RUN_BOXES" "3/"
tr -d '\r' <"$(c_drive)/missing.log" | grep -q '^error	Error 2 running command C:\\.*\\bin\\probX.exe$' \
  && tr -d '\r' <"$(c_drive)/missing.log" | tail -n 1 | grep -q '^result	exit code 3	write failed	' \
  && ok "missing program, /LOG: the error and the result" || fail "missing.log: [$(cat "$(c_drive)/missing.log")]"
[ -z "$(leftovers)" ] && ok "missing program: the folder is gone" || fail "left behind: $(leftovers)"
finish
