#!/usr/bin/env bash
# What the builder and sfxextract promise when something works against them: names
# that Windows takes for one refused, a build stopped or failing during its check
# leaving the previous output and no temporary behind, and sfxextract never led out of
# its destination by a folder swapped for a link while it runs.
export TZ=UTC
source "$(cd "$(dirname "$0")" && pwd)/report.sh"
trap 'rm -rf "$work"' EXIT
cd "$work"
export TMPDIR="$work/tmp" # the check's extraction folder goes here, to be looked at
mkdir "$TMPDIR"

nothing_left() { # name: no temporary file beside the output, nothing in TMPDIR
  if ls "$work"/old.exe.partial-* >/dev/null 2>&1 || [ -n "$(ls -A "$TMPDIR")" ]; then
    fail "$1: left behind: $(ls "$work"/old.exe.partial-* "$TMPDIR" 2>&1 | tr '\n' ' ')"
  else
    ok "$1: nothing left behind"
  fi
}

# Names equal to Windows, from a folder and from a ZIP: refused, both named.
for pair in "Same.txt same.TXT" "Ä.txt ä.txt" "Σ σ/x"; do
  set -- $pair
  rm -rf case && mkdir -p "case/$(dirname "$2")" && echo 1 >"case/$1" && echo 2 >"case/$2"
  refused "folder [$pair]" 1 "\"$1\" and \"${2%/x}\": Windows takes them for one" case
  zip_of case.zip "$1=1" "$2=2"
  refused "ZIP [$pair]" 1 "\"$1\" and \"${2%/x}\": Windows takes them for one" case.zip
done

# A folder the builder may not read: a message naming it and exit 1, not an abort.
# Run as nobody, since root reads every folder, with the output's folder writable.
mkdir -p -m 777 locked/in/sub && chmod 777 locked && echo x >locked/in/sub/f.txt && chmod 000 locked/in/sub && chmod 711 "$work"
setpriv --reuid=65534 --regid=65534 --clear-groups "$bin/sfxmake" locked/in -o locked/out.exe >build.log 2>&1; rc=$?
[ $rc = 1 ] && grep -q "locked/in/sub: Permission denied" build.log && [ ! -e locked/out.exe ] \
  && ok "an unreadable folder: named, exit 1" || fail "unreadable folder: exit $rc, $(cat build.log)"
chmod 700 locked/in/sub "$work"

# The previous output, to be kept byte for byte by every failing or stopped build.
mkdir good && echo good >good/a.txt
"$bin/sfxmake" good -o old.exe >/dev/null 2>&1 || fail "the first build"
cp old.exe old.copy

# A rebuild whose check fails (an entry whose data does not match its CRC).
zip_of bad.zip "a.txt=aaaa" && python3 - bad.zip <<'PY'
import sys
data = bytearray(open(sys.argv[1], 'rb').read())
data[data.index(b'aaaa')] = ord('b')
open(sys.argv[1], 'wb').write(data)
PY
"$bin/sfxmake" bad.zip -o old.exe >build.log 2>&1; rc=$?
[ $rc = 1 ] && grep -q "the check failed, so it was not kept" build.log && cmp -s old.exe old.copy \
  && ok "a failing rebuild keeps the previous output" || fail "failing rebuild: exit $rc, $(cat build.log)"
nothing_left "failing rebuild"

# The same for a spanned set: its disk folders as they were, no staging folder left.
mkdir set && "$bin/sfxmake" good --span 48000 -o set/s.exe >/dev/null 2>&1 || fail "the first spanned build"
cp -r set set.copy
"$bin/sfxmake" bad.zip --span 48000 -o set/s.exe >build.log 2>&1; rc=$?
[ $rc = 1 ] && diff -r set set.copy >/dev/null && [ -z "$(ls -A "$TMPDIR")" ] \
  && ok "a failing spanned rebuild keeps the previous set, nothing left" || fail "failing spanned rebuild: exit $rc, $(ls -A set "$TMPDIR")"

# A rebuild stopped by SIGTERM or SIGINT while it checks: ended as by the signal, the
# rest as above. Started with SIGINT at its default, which a background job does not get.
mkdir big && head -c 96M /dev/zero >big/zeros.bin
for signal in TERM:143 INT:130; do
  python3 -c 'import os, signal, sys; signal.signal(signal.SIGINT, signal.SIG_DFL); os.execv(sys.argv[1], sys.argv[1:])' \
    "$bin/sfxmake" --level 1 big -o old.exe >build.log 2>&1 &
  builder=$!
  for _ in $(seq 1 3000); do # up to 5 minutes under load
    [ -n "$(ls -A "$TMPDIR")" ] && break
    kill -0 $builder 2>/dev/null || break
    sleep 0.1
  done
  checking=$(ls -A "$TMPDIR")
  kill -"${signal%:*}" $builder 2>/dev/null
  wait $builder; rc=$?
  [ -n "$checking" ] && [ $rc = "${signal#*:}" ] && cmp -s old.exe old.copy \
    && ok "a build stopped by SIG${signal%:*} during its check keeps the previous output" \
    || fail "build stopped by SIG${signal%:*}: exit $rc, check folder [$checking], $(cat build.log)"
  nothing_left "build stopped by SIG${signal%:*}"
done

# A folder of the destination swapped with a link to an outside folder, again and
# again (renameat2 RENAME_EXCHANGE), while sfxextract -o runs: nothing appears outside.
mkdir -p race/src/sub race/dest/sub race/outside
for i in $(seq 1 200); do echo "$i" >"race/src/sub/f$i.txt"; done
"$bin/sfxmake" race/src -o race/x.exe >/dev/null 2>&1 || fail "the race build"
ln -s ../outside race/dest/link
python3 - race/dest <<'PY' &
import ctypes, os, sys, time
libc = ctypes.CDLL(None, use_errno=True)
AT_FDCWD, RENAME_EXCHANGE = -100, 2
sub, link = (os.path.join(sys.argv[1], n).encode() for n in ("sub", "link"))
end = time.time() + 4
while time.time() < end:
    if libc.renameat2(AT_FDCWD, sub, AT_FDCWD, link, RENAME_EXCHANGE) != 0:
        sys.exit("renameat2: " + os.strerror(ctypes.get_errno()))
PY
swapper=$!
runs=0
while kill -0 $swapper 2>/dev/null; do
  timeout 60 "$bin/sfxextract" -o -d race/dest race/x.exe >/dev/null 2>&1
  runs=$((runs + 1))
done
wait $swapper || fail "the swapping helper failed"
[ -z "$(ls -A race/outside)" ] && ok "sfxextract -o against a swapped link, $runs runs: nothing outside" \
  || fail "race: $(ls race/outside | wc -l) file(s) outside after $runs runs"

finish
