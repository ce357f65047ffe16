#!/usr/bin/env bash
# Benchmarks, measured in one run and printed as ratios against a reference measured
# beside them. Uses the default preset (optimised, no sanitizers); never part of the tests.
#   bench/run.sh   decoder against zlib and libdeflate (x86-64, and i686 with the stub's flags under
#                  Wine), the stub end to end under Wine against an NSIS installer, extractor
#                  against Info-ZIP unzip, builder against zip -9
#                  (bench/build_scale.sh: the builder at scale, against zip -9 and 7z)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default >/dev/null
bin="$root/build-release/bin"
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT

echo "== Decoding an entry (DEFLATE and CRC-32) against zlib and libdeflate, x86-64"
"$bin/bench_inflate"

echo
echo "== The same for i686: the decoder built with the stub's flags, against zlib for i686 (mingw), under Wine"
i686=$root/build-release/i686-bench; mkdir -p "$i686"
stub_flags=(-Oz -flto -mpreferred-stack-boundary=2 -fomit-frame-pointer -mno-accumulate-outgoing-args -mno-stack-arg-probe -fno-inline-functions-called-once -fno-exceptions -fno-rtti -I"$root")
i686-w64-mingw32-g++ "${stub_flags[@]}" -c codec/inflate.cpp -o "$i686/inflate.o"
i686-w64-mingw32-g++ "${stub_flags[@]}" -c base/crc32.cpp -o "$i686/crc32.o"
i686-w64-mingw32-g++ -O2 -std=c++17 -I"$root" -DBENCH_NO_LIBDEFLATE -DSOURCE_DIR="\"Z:$root\"" \
  -DBINARY_SAMPLE="\"Z:/usr/bin/cmake\"" -c bench/bench_inflate.cpp -o "$i686/bench.o"
i686-w64-mingw32-g++ -O2 -std=c++17 -I"$root" -c tests/reference/zlib_deflate.cpp -o "$i686/zlib_deflate.o"
i686-w64-mingw32-g++ -O2 -flto -static "$i686/bench.o" "$i686/zlib_deflate.o" "$i686/inflate.o" "$i686/crc32.o" -lz \
  -o "$i686/bench_inflate.exe"
# The benchmarks' own Wine prefix, apart from the one the end-to-end tests use.
export WINEPREFIX_OVERRIDE="$root/build-release/bench-wine-prefix"
(source tests/e2e/wine_env.sh; wine_env_make_prefix; wine "$i686/bench_inflate.exe")

echo
echo "== The stub end to end under Wine (/AUTO, self-check on) against an NSIS installer (zlib, /S)"
mkdir -p "$work/nsis"; "$root/bench/stub_vs_nsis.sh" "$bin" "$work/nsis"; rm -rf "$work/nsis"

echo
echo "== Extracting a whole archive: sfxextract (the stub's engine) against Info-ZIP unzip"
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
echo "the stub's memory is fixed: an input chunk of 8192 bytes, message block 5619 bytes, and its zero-initialised"
echo "  data ($(printf %d "0x$(i686-w64-mingw32-objdump -h "$bin/sfxstub.exe" | awk '/\.bss/ {print $3}')") bytes: the decoder's window and tables, the CRC tables)"

echo
echo "== Building: sfxmake (its default level) against zip -9 -r plus the stub, per kind of data"
python3 - "$work/kinds" <<'PY'
import os, random, sys
root = sys.argv[1]; random.seed(9)
def write(kind, name, data):
    d = os.path.join(root, kind); os.makedirs(d, exist_ok=True)
    open(os.path.join(d, name), "wb").write(data)
words = "the of archive folder self extractor window block entry name time and to in is".split()
for i in range(200):
    write("text", f"t{i}.txt", " ".join(random.choice(words) for _ in range(random.randint(200, 20000))).encode())
sources = []
for base in ("/usr/include/c++/12/bits", "/usr/include"):
    for name in sorted(os.listdir(base)):
        p = os.path.join(base, name)
        if os.path.isfile(p) and len(sources) < 600:
            sources.append(p)
for i, p in enumerate(sources):
    write("source", f"s{i}.h", open(p, "rb").read())
bins = [os.path.join("/usr/bin", n) for n in sorted(os.listdir("/usr/bin"))]
bins = [p for p in bins if os.path.isfile(p) and not os.path.islink(p)][:150]
for i, p in enumerate(bins):
    write("binary", f"b{i}", open(p, "rb").read())
for i in range(50):
    write("low-entropy", f"l{i}.dat", bytes(random.choice(b"AAAAB\0\0") for _ in range(200000)))
for i in range(20):
    write("incompressible", f"r{i}.bin", os.urandom(500000))
PY
stub_size=$(stat -c %s "$bin/sfxstub.exe")
printf '%-15s %12s %12s %8s %10s\n' kind sfxmake "zip -9+stub" "size" "time"
for dir in "$work/kinds"/*; do
  kind=$(basename "$dir")
  /usr/bin/time -f %e -o "$work/t1" "$bin/sfxmake" --no-verify "$dir" -o "$work/kind.exe" >/dev/null
  rm -f "$work/kind.zip"
  (cd "$dir" && /usr/bin/time -f %e -o "$work/t2" zip -q -9 -r "$work/kind.zip" .)
  ours=$(stat -c %s "$work/kind.exe"); theirs=$(( $(stat -c %s "$work/kind.zip") + stub_size ))
  printf '%-15s %12d %12d %8s %10s\n' "$kind" "$ours" "$theirs" \
    "$(python3 -c "print(round($ours / $theirs, 4))")" "$(python3 -c "print(round($(cat "$work/t1") / max($(cat "$work/t2"), 0.01), 2))")"
done
echo "size: sfxmake's file over zip -9's archive plus the stub (below 1 is smaller); time: sfxmake's over zip's"
