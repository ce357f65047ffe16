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
