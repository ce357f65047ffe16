#!/usr/bin/env bash
# sfxextract and sfxmake on Linux against what could hurt the user: names that lead
# out of the destination, links in the destination and in the builder's input, the
# file's own presets, spanned sets with and without their other disks, and ZIP files
# whose records contradict each other.
export TZ=UTC
source "$(cd "$(dirname "$0")" && pwd)/report.sh"
trap 'rm -rf "$work"' EXIT
cd "$work"

extract() { # sfxextract with a bound on its time; its messages in $said
  said=$(timeout 60 "$bin/sfxextract" "$@" 2>&1); rc=$?
}

# An absolute name, no -d: it lands below the current folder.
zip_of abs.zip "$work/outside-abs.txt=evil" "ok.txt=ok"
made abs.zip -o abs.exe && mkdir here && (cd here && extract ../abs.exe; echo "$rc" >rc)
[ "$(cat here/rc)" = 0 ] && [ -f "here/$work/outside-abs.txt" ] && [ ! -e outside-abs.txt ] \
  && ok "absolute name without -d: below the current folder" || fail "absolute name without -d"

# Names Windows turns into "..", and plain ones: refused by sfxextract and by the check.
for name in '../x' '.../x' '.. /x' '. ./x' 'a/.../x' '/../x'; do
  rm -rf names && mkdir -p names/dest
  zip_of names/n.zip "ok.txt=ok" "$name=evil"
  "$bin/sfxmake" names/n.zip -o names/n.exe >build.log 2>&1 && fail "the check passed [$name]"
  made --no-verify names/n.zip -o names/n.exe || continue
  extract -d names/dest names/n.exe
  if [ $rc = 1 ] && [[ $said == *"outside the destination folder"* ]] && [ ! -e names/x ] \
    && [ "$(find names/dest -type f)" = names/dest/ok.txt ]; then
    ok "unsafe name [$name] refused"
  else
    fail "unsafe name [$name]: exit $rc, $said, $(find names -type f)"
  fi
done

# The file's overwrite preset does not replace files without -o; -o does.
mkdir -p in/sub && echo new >in/f.txt && echo new >in/g.txt && echo new >in/h.txt && echo new >in/sub/p.txt
made --overwrite in -o preset.exe
mkdir -p dest outside && echo old >dest/h.txt
extract -d dest preset.exe
[ $rc = 0 ] && [ "$(cat dest/h.txt)" = old ] && [[ $said == *"1 existing file(s) kept"* ]] \
  && ok "overwrite preset, no -o: existing file kept" || fail "overwrite preset: exit $rc, $said, $(cat dest/h.txt)"
extract -o -d dest preset.exe
[ $rc = 0 ] && [ "$(cat dest/h.txt)" = new ] && ok "-o replaces it" || fail "-o: exit $rc, $said"

# Links in the destination: never written through.
rm -rf dest outside && mkdir -p dest outside
ln -s ../outside/f.txt dest/f.txt
echo old >outside/g.txt && ln outside/g.txt dest/g.txt
extract -d dest preset.exe
[ $rc = 0 ] && [ -L dest/f.txt ] && [ ! -e outside/f.txt ] && [ "$(cat dest/g.txt)" = old ] \
  && ok "a broken link and a hard link are kept without -o" || fail "links without -o: exit $rc, $said"
extract -o -d dest preset.exe
[ $rc = 0 ] && [ ! -L dest/f.txt ] && [ "$(cat dest/f.txt)" = new ] && [ ! -e outside/f.txt ] \
  && ok "broken link with -o: replaced by a file, nothing at its target" || fail "broken link with -o: $said"
[ "$(cat dest/g.txt)" = new ] && [ "$(cat outside/g.txt)" = old ] \
  && ok "hard link with -o: replaced, its other name unchanged" || fail "hard link with -o"
rm -rf dest && mkdir dest && ln -s ../outside dest/sub
extract -o -d dest preset.exe
[ $rc = 1 ] && [ ! -e outside/p.txt ] && [[ $said == *"sub"*"p.txt"* ]] \
  && ok "a folder link in the destination: refused, nothing written through it" || fail "folder link: exit $rc, $said"

# Spanned sets: checked before shipping, extracted from their disk folders; without
# the other disks, a clear error and no endless prompting.
mkdir -p span/src/d set && head -c 100000 /dev/urandom >span/src/d/noise.bin && echo hi >span/src/a.txt
made span/src --span 48000 -o set/setup.exe && grep -q "checked: 2 file(s)" build.log \
  && ok "a spanned set is checked before shipping" || fail "spanned build: $(cat build.log)"
extract -d span/out set/disk1/setup.exe
[ $rc = 0 ] && diff -r span/src span/out >/dev/null && ok "sfxextract extracts a spanned set from its disk folders" \
  || fail "spanned extract: exit $rc, $said"
"$bin/sfxmake" --test set/disk1/setup.exe >/dev/null && ok "sfxmake --test passes the set" || fail "--test on the set"
mkdir -p alone/disk1 && cp set/disk1/* alone/disk1/
extract -d span/alone alone/disk1/setup.exe
[ $rc = 1 ] && [[ $said == *"disk 2 of the set is missing"* ]] && ok "disk 1 alone: sfxextract ends with an error" \
  || fail "disk 1 alone: exit $rc, $said"
said=$(timeout 60 "$bin/sfxmake" --test alone/disk1/setup.exe 2>&1); rc=$?
[ $rc = 1 ] && [[ $said == *"disk 2 of the set is missing"* ]] && ok "disk 1 alone: --test ends with an error" \
  || fail "--test on disk 1 alone: exit $rc, $said"
"$bin/sfxmake" --test alone/disk1/setup.exe --disks set >/dev/null && ok "--disks names where the disks are" \
  || fail "--disks"

# Links in the builder's input: a link to a file inside is stored under its own name.
mkdir -p linked/sub && printf 'café\n' >linked/café.txt && ln -s café.txt linked/link.txt && ln -s .. linked/sub/up
"$bin/sfxmake" linked -o linked.exe >build.log 2>&1 && fail "a link to a folder was taken" \
  || { grep -q "sub/up: a symbolic link" build.log && ok "a link to a folder is refused" || fail "$(cat build.log)"; }
rm linked/sub/up
made linked -o linked.exe && extract -d linked-out linked.exe
[ $rc = 0 ] && [ ! -L linked-out/link.txt ] && [ "$(cat linked-out/link.txt)" = café ] \
  && [ "$(unzip -Z1 linked.exe | sort | tr '\n' ' ')" = "café.txt link.txt sub/ " ] \
  && ok "a link to a file inside is stored under its own name" || fail "link in input: $said; $(unzip -Z1 linked.exe)"

# ZIP input whose records contradict each other.
zip_of renamed.zip "readme.txt=harmless"
python3 - renamed.zip <<'PY'
import sys
data = bytearray(open(sys.argv[1], 'rb').read())
data[30:40] = b'Setup1.exe'  # the local name only, as by hand
open(sys.argv[1], 'wb').write(data)
PY
refused "a local name that differs from the central one" 1 '"readme.txt": its local header names another file' renamed.zip
python3 - overlap.zip <<'PY'
import struct, sys, zlib
# One deflated entry, named by many central records: an overlap bomb.
data = zlib.compress(b'\0' * 1000000, 9)[2:-4]
crc = zlib.crc32(b'\0' * 1000000)
local = struct.pack('<IHHHHHIIIHH', 0x04034B50, 20, 0, 8, 0, 0x5821, crc, len(data), 1000000, 1, 0) + b'a' + data
central = b''.join(struct.pack('<IHHHHHHIIIHHHHHII', 0x02014B50, 20, 20, 0, 8, 0, 0x5821, crc, len(data), 1000000,
                               1, 0, 0, 0, 0, 0, 0) + b'a' for _ in range(40))
end = struct.pack('<IHHHHIIH', 0x06054B50, 0, 0, 40, 40, len(central), len(local), 0)
open(sys.argv[1], 'wb').write(local + central + end)
PY
refused "overlapping entries" 1 '"a": its data overlaps' overlap.zip

# What a build says: -q nothing at all, -v each file once; the bytes are the same for
# any --jobs; nothing is left beside the output (the scratch file has no name).
mkdir -p talk/src/sub && echo one >talk/src/a.txt && echo two >talk/src/sub/b.txt && mkdir talk/src/empty
"$bin/sfxmake" -q --reproducible --jobs 1 talk/src -o talk/one.exe >talk/q.out 2>&1
expect "-q: a build says nothing" "$?:$(cat talk/q.out)" "0:"
"$bin/sfxmake" -v --reproducible --jobs 3 talk/src -o talk/three.exe >talk/v.out 2>&1
expect "-v: each entry named once" "$(grep -c 'adding:' talk/v.out) $(grep -c 'adding: sub/b.txt' talk/v.out)" "3 1"
cmp -s talk/one.exe talk/three.exe && ok "--jobs 1 and --jobs 3: the same bytes" || fail "--jobs changes the bytes"
expect "nothing left beside the output" "$(ls talk)" "$(printf 'one.exe\nq.out\nsrc\nthree.exe\nv.out')"
refused "-q with -v" 2 "cannot be given together" -q -v talk/src
refused "--jobs 0" 2 "--jobs takes a number" --jobs 0 talk/src

finish
