#!/usr/bin/env bash
# End to end: spanned sets made by sfxmake, extracted by the real stub under Wine from
# a drive A: whose disks the test swaps when the stub asks for the next one.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/wine_env.sh"
source "$here/report.sh"
trap 'wine_env_stop; rm -rf "$work"' EXIT

src="$work/src"
mkdir -p "$src/docs"
printf 'first\n' >"$src/a.txt"
head -c 100000 /dev/urandom >"$src/docs/noise.bin"   # runs over several disks
seq 1 5000 >"$src/docs/numbers.txt"
printf 'last\n' >"$src/z.txt"
(cd "$src" && zip -qr -X "$work/set.zip" .)

wine_env_start || exit 1
swap() { timeout 30 wine "$bin/test-helpers/swapdisk.exe" a "$1" </dev/null >/dev/null 2>&1; }

# Builds a set; each disk folder gets the label the builder asks for.
make_set() { # name, sfxmake options...
  local name=$1; shift
  mkdir -p "$work/$name"
  "$bin/sfxmake" "$work/set.zip" -o "$work/$name/SETUP.EXE" --span 45000 "$@" >"$work/$name.txt" || fail "sfxmake $name"
  for disk in "$work/$name"/disk*; do
    printf 'PKBACK# %03d\n' "${disk##*disk}" >"$disk/.windows-label"
  done
}

# Runs the set from drive A:, inserting each disk the stub asks for.
run_from_a() { # name, destination folder
  local name=$1 dest=$2 disk
  rm -rf "$WINEPREFIX/drive_c/$dest"
  swap "$work/$name/disk1"
  stub_start 'A:\SETUP.EXE' /auto "C:\\$dest"
  while next_box 30; do
    disk=$(sed -n 's/^Please insert disk \([0-9]*\) in drive A:\.$/\1/p' <<<"$BOX_TEXT")
    if [ -z "$disk" ]; then answer Return; break; fi
    swap "$work/$name/disk$disk"
    answer Return
  done
  stub_finish
}

for kind in zip exe; do
  options=(); [ $kind = exe ] && options=(--exe-volumes)
  make_set "$kind-set" "${options[@]}"
  disks=$(ls -d "$work/$kind-set"/disk* | wc -l)
  [ "$disks" -ge 3 ] || fail "$kind volumes: only $disks disk(s)"
  run_from_a "$kind-set" "span-$kind"
  if [ "$RUN_BOXES" = "$(seq 2 "$disks" | sed 's/.*/Please insert disk & in drive A:./')" ] &&
    diff -r "$src" "$WINEPREFIX/drive_c/span-$kind" >/dev/null; then
    ok "$kind volumes over $disks disks: asked for each disk, extracted identical"
  else
    fail "$kind volumes: boxes [$RUN_BOXES]"
  fi
done

# A set copied to a hard disk: no labels; each volume put in place and Ignore pressed.
copy="$WINEPREFIX/drive_c/setcopy"
rm -rf "$copy" "$WINEPREFIX/drive_c/span-copy"; mkdir -p "$copy"
cp "$work/zip-set/disk1/"SETUP.* "$copy/"
stub_start 'C:\setcopy\SETUP.EXE' /auto 'C:\span-copy'
ignored=0
while next_box 30; do
  disk=$(sed -n 's/.*Insert disk number \([0-9]*\)\.$/\1/p' <<<"$BOX_TEXT")
  if [ -z "$disk" ]; then answer Return; break; fi
  rm -f "$copy"/SETUP.ZIP; cp "$work/zip-set/disk$disk/SETUP.ZIP" "$copy/"
  answer i; ignored=$((ignored + 1))
done
stub_finish
diff -r "$src" "$WINEPREFIX/drive_c/span-copy" >/dev/null && ok "unlabelled copy: extracted by answering Ignore $ignored times" \
  || fail "unlabelled copy: [$RUN_BOXES]"

finish
