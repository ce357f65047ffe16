#!/usr/bin/env bash
# The real stub end to end under Wine against an NSIS installer of the same files.
#   bench/stub_vs_nsis.sh BIN WORK   BIN: build-release/bin (sfxmake, sfxstub.exe); WORK: scratch folder
# Both are run unattended (the stub with /AUTO and its self-check, NSIS silent with /S and
# its own CRC check), alternately, and the medians of the wall times are compared.
set -euo pipefail
bin=$1 work=$2 runs=${BENCH_RUNS:-5}
root=$(cd "$(dirname "$0")/.." && pwd)

python3 - "$work/files" <<'PY'
import os, random, sys
root = sys.argv[1]; random.seed(3)
words = [w.encode() for w in "self extractor archive folder window deflate block entry name time install".split()]
with open("/usr/bin/cmake", "rb") as f:
    binary = f.read()
total = 0
for i in range(2000):
    d = os.path.join(root, f"dir{i % 25}", f"sub{i % 8}")
    os.makedirs(d, exist_ok=True)
    kind = i % 4
    if kind == 0:   # text
        n = random.randint(1000, 120000)
        data = b" ".join(random.choice(words) for _ in range(n // 7))[:n]
    elif kind == 1: # a piece of a real program
        n = random.randint(1000, 150000); at = random.randint(0, len(binary) - n)
        data = binary[at:at + n]
    elif kind == 2: # low entropy
        data = bytes(random.choice(b"AAAAB\0\0") for _ in range(random.randint(500, 40000)))
    else:           # incompressible
        data = os.urandom(random.randint(1000, 60000))
    open(os.path.join(d, f"file{i}.dat"), "wb").write(data)
    total += len(data)
big = os.path.join(root, "big"); os.makedirs(big, exist_ok=True)
for name, n in (("log.txt", 40 << 20), ("program.bin", 30 << 20), ("noise.bin", 10 << 20)):
    with open(os.path.join(big, name), "wb") as f:
        left = n
        while left > 0:
            if name == "log.txt":
                chunk = b"".join(b"%d entry %s extracted in %d ms\n" % (random.randint(0, 10**6), random.choice(words), random.randint(1, 999)) for _ in range(20000))
            elif name == "program.bin":
                chunk = binary
            else:
                chunk = os.urandom(1 << 20)
            f.write(chunk[:left]); left -= len(chunk)
PY
files=$(find "$work/files" -type f | wc -l); bytes=$(du -sb "$work/files" | cut -f1)

"$bin/sfxmake" --level 9 "$work/files" -o "$work/ours.exe" >/dev/null
cat > "$work/theirs.nsi" <<NSI
Name "Bench"
OutFile "$work/theirs.exe"
SetCompressor zlib
RequestExecutionLevel user
InstallDir "C:\\nsis-out"
Section
  SetOutPath "\$INSTDIR"
  File /r "$work/files/*"
SectionEnd
NSI
makensis -V1 "$work/theirs.nsi" >/dev/null
echo "files: $files files, $bytes bytes; stub file $(stat -c %s "$work/ours.exe") bytes, NSIS installer $(stat -c %s "$work/theirs.exe") bytes"

export TARVIK_BUILD="$root/build-release"
export WINEPREFIX_OVERRIDE="${WINEPREFIX_OVERRIDE:-$root/build-release/bench-wine-prefix}"
# shellcheck source=../tests/e2e/wine_env.sh
source "$root/tests/e2e/wine_env.sh"
wine_env_start
trap 'wine_env_stop' EXIT
wineserver -p 60 # keep one server up, so no run pays for starting it
drive=$WINEPREFIX/drive_c
timed() { # prints the wall time of "$@" in seconds
  local start end
  start=$(date +%s.%N); timeout 600 "$@" </dev/null >/dev/null 2>&1 || echo "failed: $*" >&2; end=$(date +%s.%N)
  python3 -c "print(round($end - $start, 3))"
}
cp "$work/ours.exe" "$work/theirs.exe" "$drive/"
ours=() theirs=()
for i in $(seq "$runs"); do
  rm -rf "$drive/sfx-out"; sync
  ours+=("$(timed wine 'C:\ours.exe' /AUTO 'C:\sfx-out')")
  rm -rf "$drive/nsis-out"; sync
  theirs+=("$(timed wine 'C:\theirs.exe' /S '/D=C:\nsis-out')")
done
diff -r "$work/files" "$drive/sfx-out" >/dev/null || echo "the stub's output differs from the files" >&2
diff -r "$work/files" "$drive/nsis-out" >/dev/null || echo "the NSIS installer's output differs from the files" >&2
rm -rf "$drive/sfx-out" "$drive/nsis-out" "$drive/ours.exe" "$drive/theirs.exe"
python3 - "${ours[*]}" "${theirs[*]}" <<'PY'
import statistics, sys
ours = [float(x) for x in sys.argv[1].split()]; theirs = [float(x) for x in sys.argv[2].split()]
o, t = statistics.median(ours), statistics.median(theirs)
print(f"stub (/AUTO) runs: {ours}")
print(f"NSIS (/S) runs:    {theirs}")
print(f"medians: stub {o:.2f}s, NSIS {t:.2f}s, ratio (NSIS time / stub time) {t / o:.2f}")
PY
