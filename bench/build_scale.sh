#!/usr/bin/env bash
# The builder at scale, measured in one run (never part of the tests: it takes minutes and
# writes several GB into a temporary folder, which it removes):
#   - build time and size of sfxmake (its defaults: level, every processor) against zip -9 -r and
#     7z a -tzip -mx=9 -mmt, each with the stub added to its size, on a source tree (/usr/include),
#     a binary tree (programs from /usr/bin) and a 1 GB file of mixed data;
#   - peak memory (/usr/bin/time -v, check included) for a 3 GB folder holding one 2.5 GB file, and
#     for many small files (100,000 are refused before any work: the format counts 65,534 entries
#     without ZIP64, which the stub cannot read; 65,534 are built);
#   - the speed-up from --jobs 1 to --jobs 2.
# The machine's other work makes timings vary from run to run; the ratios come from one run.
# BENCH_WITHOUT_7Z=1 leaves 7z out (its -mx=9 took ten minutes for /usr/include on a busy
# 2-core machine, and it compresses a single file on one thread).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
cmake --preset default >/dev/null
cmake --build --preset default >/dev/null
bin="$root/build-release/bin"
work=$(mktemp -d "${TMPDIR:-/tmp}/sfxmake-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
stub_size=$(stat -c %s "$bin/sfxstub.exe")

# run LABEL COMMAND...: runs it, keeps its wall seconds in $secs and peak resident KiB in $peak_kb.
run() {
  local label=$1; shift
  /usr/bin/time -v -o "$work/time.$label" "$@" >"$work/out.$label" 2>&1 || {
    echo "$label failed:"; tail -n 5 "$work/out.$label"; return 1; }
  secs=$(awk -F': ' '/Elapsed \(wall clock\)/ {n = split($2, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i]; print s}' "$work/time.$label")
  peak_kb=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/time.$label")
}
ratio() { python3 -c "print(f'{$1 / max($2, 1e-9):.3f}')"; }

echo "== Inputs"
mkdir -p "$work/source" "$work/binary" "$work/mixed"
cp -a /usr/include/. "$work/source/"
find "$work/source" -type l -delete # links out of the folder are refused
find /usr/bin -maxdepth 1 -type f -size -40M | sort | head -n 400 | xargs -I{} cp {} "$work/binary/"
python3 - "$work/mixed/mixed.bin" <<'PY'
# 1 GB in 1 MiB blocks taken in turn from headers (text), programs (binary), random bytes
# and a sparse low-entropy pattern, so that every kind of data meets the compressor.
import os, random, sys
random.seed(20)
def gather(folder, limit):
    data = bytearray()
    for base, _, files in os.walk(folder):
        for name in sorted(files):
            p = os.path.join(base, name)
            if os.path.isfile(p) and not os.path.islink(p):
                data += open(p, "rb").read()
            if len(data) > limit:
                return bytes(data)
    return bytes(data)
text, binary = gather("/usr/include", 64 << 20), gather("/usr/bin", 64 << 20)
block = 1 << 20
with open(sys.argv[1], "wb") as out:
    for i in range(1024):
        kind = i % 4
        if kind == 0:
            at = random.randrange(len(text) - block); out.write(text[at:at + block])
        elif kind == 1:
            at = random.randrange(len(binary) - block); out.write(binary[at:at + block])
        elif kind == 2:
            out.write(os.urandom(block))
        else:
            out.write(bytes(random.choice(b"AAAAAAAB\0") for _ in range(4096)) * 256)
PY
for case in source binary mixed; do
  echo "$case: $(du -sb "$work/$case" | cut -f1) bytes in $(find "$work/$case" -type f | wc -l) files"
done

echo
echo "== Building: sfxmake (defaults, --no-verify) against zip -9 -r and 7z -tzip -mx=9 -mmt, sizes with the stub"
printf '%-8s %14s %14s %14s %9s %9s %9s %9s\n' case sfxmake "zip+stub" "7z+stub" "size/zip" "size/7z" "time/zip" "time/7z"
for case in source binary mixed; do
  run ours "$bin/sfxmake" -q --no-verify "$work/$case" -o "$work/$case.exe"; ours_t=$secs
  run zip sh -c "cd '$work/$case' && exec zip -q -9 -r '$work/$case.zip' ."; zip_t=$secs
  if [ "${BENCH_WITHOUT_7Z:-0}" = 1 ]; then
    sz_t=0; sz_s=0
  else
    run 7z sh -c "cd '$work/$case' && exec 7z a -bd -tzip -mx=9 -mmt '$work/$case.7z.zip' ."; sz_t=$secs
    sz_s=$(( $(stat -c %s "$work/$case.7z.zip") + stub_size ))
  fi
  ours_s=$(stat -c %s "$work/$case.exe")
  zip_s=$(( $(stat -c %s "$work/$case.zip") + stub_size ))
  size_7z=-; time_7z=-
  [ "$sz_s" = 0 ] || { size_7z=$(ratio "$ours_s" "$sz_s"); time_7z=$(ratio "$ours_t" "$sz_t"); }
  printf '%-8s %14d %14d %14d %9s %9s %9s %9s\n' "$case" "$ours_s" "$zip_s" "$sz_s" "$(ratio "$ours_s" "$zip_s")" \
    "$size_7z" "$(ratio "$ours_t" "$zip_t")" "$time_7z"
  echo "         seconds: sfxmake $ours_t, zip $zip_t, 7z $sz_t"
  rm -f "$work/$case.exe" "$work/$case.zip" "$work/$case.7z.zip"
done
echo "size: below 1 is smaller than the other tool's archive plus the stub; time: below 1 is faster"

echo
echo "== Speed-up from --jobs 1 to --jobs 2 (defaults otherwise, --no-verify)"
for case in source mixed; do
  run j1 "$bin/sfxmake" -q --no-verify --jobs 1 "$work/$case" -o "$work/j1.exe"; one=$secs
  run j2 "$bin/sfxmake" -q --no-verify --jobs 2 "$work/$case" -o "$work/j2.exe"; two=$secs
  cmp -s "$work/j1.exe" "$work/j2.exe" && same="the same bytes" || same="DIFFERENT BYTES"
  echo "$case: --jobs 1 ${one}s, --jobs 2 ${two}s, speed-up $(ratio "$one" "$two"), $same"
  rm -f "$work/j1.exe" "$work/j2.exe"
done
rm -rf "$work/source" "$work/binary" "$work/mixed"

echo
echo "== Peak memory (check included)"
mkdir -p "$work/big"
truncate -s 2500M "$work/big/large.bin" # sparse: zeros, read fast
python3 - "$work/big" <<'PY'
import os, random, sys
random.seed(3)
line = b"".join(b"%d generated line %d of the bench data\n" % (i, random.randrange(1000)) for i in range(20000))
for i in range(50): # 50 files of 10 MB: the 3 GB folder's other 0.5 GB
    with open(os.path.join(sys.argv[1], f"part{i:02d}.txt"), "wb") as f:
        for _ in range((10 * 1000 * 1000) // len(line)):
            f.write(line)
PY
run big "$bin/sfxmake" -q "$work/big" -o "$work/big.exe"
echo "3 GB folder (one 2.5 GB file): ${peak_kb} KiB peak, ${secs}s, output $(stat -c %s "$work/big.exe") bytes"
rm -rf "$work/big" "$work/big.exe"

many() { # FOLDER COUNT: COUNT files of 50 to 500 bytes in folders of 1,000
  python3 - "$1" "$2" <<'PY'
import os, random, sys
random.seed(7)
root, count = sys.argv[1], int(sys.argv[2])
for i in range(count):
    d = os.path.join(root, f"d{i // 1000:03d}")
    if i % 1000 == 0:
        os.makedirs(d)
    with open(os.path.join(d, f"f{i:06d}.txt"), "w") as f:
        f.write(f"small file {i}\n" * random.randint(3, 30))
PY
}
many "$work/many" 100000
if "$bin/sfxmake" -q "$work/many" -o "$work/many.exe" 2>"$work/refusal"; then
  echo "100,000 files: built (unexpected)"
else
  run refusal sh -c "exec '$bin/sfxmake' -q '$work/many' -o '$work/many.exe' || true"
  echo "100,000 files: refused after the scan (${secs}s, ${peak_kb} KiB peak): $(cat "$work/refusal")"
fi
rm -rf "$work/many"
many "$work/many" 65000 # with their 65 folders: the stub's 65,534-entry limit nearly full
run many "$bin/sfxmake" -q "$work/many" -o "$work/many.exe"
echo "65,000 small files: ${peak_kb} KiB peak, ${secs}s, output $(stat -c %s "$work/many.exe") bytes"
