# What every end-to-end script shares: its work folder, the build's programs, and
# one line per check. Source it; end the script with "finish".
set -u
: "${TARVIK_BUILD:?set TARVIK_BUILD to the build tree}"
bin="$TARVIK_BUILD/bin"
work=$(mktemp -d)
failures=0
ok() { echo "ok   $1"; }
fail() { echo "FAIL $1"; failures=$((failures + 1)); }
expect() { # name, actual, expected
  if [ "$2" = "$3" ]; then ok "$1"; else fail "$1: got [$2], expected [$3]"; fi
}
finish() { exit $((failures > 0)); }

# sfxmake that must succeed: its messages in build.log, a failure reported with them.
made() { "$bin/sfxmake" "$@" >build.log 2>&1 || { fail "sfxmake $*: $(cat build.log)"; return 1; }; }

zip_of() { # archive, then name=content pairs, written as they are (no name cleaning)
  python3 - "$@" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    for pair in sys.argv[2:]:
        name, _, data = pair.partition('=')
        z.writestr(zipfile.ZipInfo(name, (2024, 1, 2, 3, 4, 6)), data)
PY
}

# sfxmake refusing what it is given: the exit code, a message holding the text, and no
# output file, not even a partly written one.
refused() { # name, expected exit code, expected text, sfxmake arguments...
  local name=$1 code=$2 text=$3; shift 3
  rm -f "$work/refused.exe"
  "$bin/sfxmake" "$@" -o "$work/refused.exe" >/dev/null 2>"$work/refused.log"; local rc=$?
  if [ $rc -eq "$code" ] && grep -qF -- "$text" "$work/refused.log" && [ ! -e "$work/refused.exe" ] \
    && ! ls "$work"/refused.exe.partial-* >/dev/null 2>&1; then
    ok "refused: $name"
  else
    fail "refused: $name (exit $rc: $(cat "$work/refused.log"))"
  fi
}
