#!/usr/bin/env bash
# Large payloads under Wine, in a 32-bit prefix and a 64-bit one (WoW64), with the
# optimised tools (the default preset):
#   1. the stub's resident memory with its dialog open, for a small and a large archive,
#      and for the large one laid out as before (the archive mapped into the image);
#   2. the largest self-extractor the limits allow: just under 2 GiB of file (an
#      incompressible file) carrying 4 GiB - 1 byte in all (with a file of zeros), so
#      that the offsets, the sizes and the meter's total all reach their ends; it is
#      extracted with /AUTO and compared.
#   bench/large_payload.sh [LARGE_MB]   LARGE_MB: the large archive of part 1 (default 300)
# Needs about 9 GB of free disk beside mktemp's folder and 12 GB of memory for the builder.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
large_mb=${1:-300}
cmake --preset default >/dev/null
cmake --build --preset default >/dev/null
bin="$root/build-release/bin"
work=$(mktemp -d)
export WINEPREFIX_OVERRIDE="" TARVIK_BUILD="$root/build-release"
trap 'rm -rf "$work" "$TARVIK_BUILD"/wine-prefix*/drive_c/max-out' EXIT

pe_layout() { python3 tests/e2e/helpers/pe_layout.py "$@"; }
size_of_image() { pe_layout show "$1" | cut -d' ' -f1; }

# Starts the file without /AUTO, waits for its dialog, prints the resident memory (KiB)
# of its Wine process, and ends the prefix's processes.
dialog_rss_kib() {
  timeout 300 wine "$1" </dev/null >/dev/null 2>&1 &
  local started=$!
  if ! main_dialog >/dev/null; then echo "no dialog"; timeout 30 wineserver -k; wait "$started" || true; return; fi
  sleep 2
  local best=0 pid rss
  for pid in $(pgrep -f -- "^$1"); do # Wine gives the program's process its path as argv[0]
    rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$pid/status" 2>/dev/null || echo 0)
    [ "${rss:-0}" -gt "$best" ] && best=$rss
  done
  echo "$best"
  timeout 30 wineserver -k; wait "$started" || true
}

echo "== The stub's resident memory under Wine with its dialog open"
mkdir -p "$work/small" "$work/large"
printf 'hello\n' >"$work/small/a.txt"
head -c $((large_mb << 20)) /dev/urandom >"$work/large/payload.bin"
"$bin/sfxmake" --no-verify "$work/small" -o "$work/small.exe" >/dev/null
"$bin/sfxmake" --level 1 --no-verify --no-self-check "$work/large" -o "$work/large.exe" >/dev/null
pe_layout old "$work/large.exe" "$work/large-old.exe"
rm -rf "$work/large"
printf '%-8s %-34s %14s %12s\n' prefix file SizeOfImage "VmRSS KiB"
for arch in win32 win64; do
  (
    set +e # the Wine helpers are not written for errexit
    export TARVIK_WINEARCH=$arch
    source tests/e2e/wine_env.sh
    wine_env_start >/dev/null
    for file in small large large-old; do
      case $file in
        small) what="small ($(stat -c %s "$work/small.exe") bytes)" ;;
        large) what="$large_mb MB" ;;
        large-old) what="$large_mb MB, laid out as before" ;;
      esac
      printf '%-8s %-34s %14s %12s\n' "$arch" "$what" "$(size_of_image "$work/$file.exe")" "$(dialog_rss_kib "$work/$file.exe")"
    done
    wine_env_stop
  )
done
rm -f "$work"/large*.exe

echo
echo "== The largest self-extractor: just under 2 GiB of file, 4 GiB - 1 byte in all"
mkdir -p "$work/max"
stub_size=$(stat -c %s "$bin/sfxstub.exe")
# The incompressible file leaves 8 MiB for the stub, the zeros' deflated form and the records.
random_size=$((0x7FFFFFFF - stub_size - (8 << 20)))
head -c "$random_size" /dev/urandom >"$work/max/random.bin"
truncate -s $((0xFFFFFFFF - random_size)) "$work/max/zeros.bin"
/usr/bin/time -f '%e s, peak %M KiB' -o "$work/build-time" \
  "$bin/sfxmake" --level 1 --no-verify "$work/max" -o "$work/max.exe" >/dev/null
file_size=$(stat -c %s "$work/max.exe")
echo "built in $(cat "$work/build-time"): $file_size bytes ($((0x7FFFFFFF - file_size)) below 2 GiB), SizeOfImage $(size_of_image "$work/max.exe")"
"$bin/sfxmake" --list "$work/max.exe" | grep -E 'total size|entries' || true
random_sum=$(cksum <"$work/max/random.bin")
for arch in win32 win64; do
  (
    set +e # the Wine helpers are not written for errexit
    export TARVIK_WINEARCH=$arch
    source tests/e2e/wine_env.sh
    wine_env_start >/dev/null
    out_c="$(c_drive)/max-out"
    rm -rf "$out_c"
    start=$(date +%s)
    RUN_LIMIT=1800 run_untouched "$work/max.exe" /auto 'C:\max-out'
    elapsed=$(($(date +%s) - start))
    if [ "$RUN_RC" = 0 ] && [ -z "$RUN_BOXES" ] && [ "$(cksum <"$out_c/random.bin")" = "$random_sum" ] \
      && [ "$(stat -c %s "$out_c/zeros.bin")" = $((0xFFFFFFFF - random_size)) ] \
      && cmp -s -n $((0xFFFFFFFF - random_size)) "$out_c/zeros.bin" /dev/zero; then
      echo "$arch: extracted and identical in ${elapsed} s"
    else
      echo "$arch: FAILED: rc=$RUN_RC boxes=[$RUN_BOXES] after ${elapsed} s"
    fi
    rm -rf "$out_c"
    wine_env_stop
  )
done
