#!/usr/bin/env bash
# Benchmarks, measured in one run and printed as ratios against a reference measured
# beside them. Uses the release preset (no sanitizers); never part of the tests.
#   bench/run.sh            decoder against zlib, extractor against Info-ZIP unzip
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release >/dev/null
bin="$root/build-release/bin"

echo "== Decoding an entry (DEFLATE, window flushes, blocks, CRC-32) against zlib inflate + crc32"
"$bin/bench_inflate"

echo
echo "== Extracting a whole archive: sfxextract (the stub's engine) against Info-ZIP unzip"
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
python3 - "$work/tree" <<'PY'
import os, random, sys
root = sys.argv[1]; random.seed(5)
words = [w.encode() for w in "self extractor archive folder window deflate block entry name time".split()]
for i in range(3000):
    d = os.path.join(root, f"dir{i % 40}", f"sub{i % 7}")
    os.makedirs(d, exist_ok=True)
    n = random.randint(100, 60000)
    text = b" ".join(random.choice(words) for _ in range(n // 6))
    open(os.path.join(d, f"file{i}.txt"), "wb").write(text)
big = os.path.join(root, "big"); os.makedirs(big, exist_ok=True)
open(os.path.join(big, "random.bin"), "wb").write(os.urandom(60 << 20))
with open(os.path.join(big, "text.log"), "wb") as f:
    for i in range(1500000):
        f.write(b"%d entry %s extracted in %d ms\n" % (i, random.choice(words), random.randint(1, 999)))
with open("/usr/bin/cmake", "rb") as s:
    blob = s.read()
open(os.path.join(big, "binary.bin"), "wb").write(blob * 6)
PY
(cd "$work/tree" && zip -qr -6 "$work/set.zip" .)
"$bin/sfxmake" "$work/set.zip" -o "$work/set.exe" >/dev/null
size=$(du -sb "$work/tree" | cut -f1)
echo "archive: $(stat -c %s "$work/set.zip") bytes packed, $size bytes in $(find "$work/tree" -type f | wc -l) files"

best_of() { # runs "$@" three times into a fresh folder, prints the best time in seconds
  local best=999999 t
  for _ in 1 2 3; do
    rm -rf "$work/out"; sync
    /usr/bin/time -f %e -o "$work/time" "$@" >/dev/null 2>&1
    t=$(tail -n 1 "$work/time")
    best=$(python3 -c "print(min($best, $t))")
  done
  echo "$best"
}
peak_kb() { python3 -c 'import resource,subprocess,sys; subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL); print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)' "$@"; }

ours=$(best_of "$bin/sfxextract" -o -d "$work/out" "$work/set.exe")
theirs=$(best_of unzip -q -o "$work/set.zip" -d "$work/out")
echo "sfxextract ${ours}s, unzip ${theirs}s, ratio (unzip time / ours) $(python3 -c "print(round($theirs / $ours, 2))")"
rm -rf "$work/out"; ours_kb=$(peak_kb "$bin/sfxextract" -o -d "$work/out" "$work/set.exe")
rm -rf "$work/out"; theirs_kb=$(peak_kb unzip -q -o "$work/set.zip" -d "$work/out")
echo "peak resident memory: sfxextract ${ours_kb} KiB, unzip ${theirs_kb} KiB"
echo "the stub's run buffers are fixed: window 32776 + input 2068 + output 2068 bytes, message block 5619 bytes,"
echo "  plus its zero-initialised data ($(printf %d "0x$(i686-w64-mingw32-objdump -h "$bin/sfxstub.exe" | awk '/\.bss/ {print $3}')") bytes) and per-block Huffman tables"
