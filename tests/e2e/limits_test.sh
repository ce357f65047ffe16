#!/usr/bin/env bash
# What a self-extractor cannot carry is refused right after the folder scan (or, for a
# ZIP input, before it is read), within seconds and within tens of megabytes of address
# space, the message naming the count or the file: 65,535 entries, a file of 4 GiB +
# 1 byte, files adding up to more than 4 GiB, a ZIP input over 2 GiB. The large files
# are sparse. Run with the optimised sfxmake: the sanitizers' shadow memory alone needs
# more address space than the limit leaves.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/report.sh"
trap 'rm -rf "$work"' EXIT
: "${TARVIK_PACKAGE_TREE:?set TARVIK_PACKAGE_TREE to the optimised build tree}"
sfxmake="$TARVIK_PACKAGE_TREE/bin/sfxmake"
[ -x "$sfxmake" ] || { fail "no optimised sfxmake at $sfxmake (cmake --build --preset default)"; finish; }
memory_kib=$((64 << 10)) # ulimit -v: 64 MiB of address space
seconds=10

python3 - "$work/many" <<'PY'
import os, sys
root = sys.argv[1]
for folder in range(16):
    os.makedirs(os.path.join(root, f"d{folder:02}"))
for i in range(65535):
    with open(os.path.join(root, f"d{i % 16:02}", f"f{i:05}.txt"), "w") as f:
        f.write("x")
PY
mkdir -p "$work/huge" "$work/total"
printf 'small\n' >"$work/huge/a.txt"
truncate -s $(((4 << 30) + 1)) "$work/huge/huge.bin"
truncate -s $((2 << 30)) "$work/total/one.bin" "$work/total/two.bin"
truncate -s $(((2 << 30) + 1)) "$work/large.zip"

printf '%-32s %-8s %-10s %s\n' "case (ulimit -v $((memory_kib >> 10)) MiB)" exit seconds message
while IFS='|' read -r name input text; do
  start=$(date +%s%N)
  (ulimit -v "$memory_kib"; timeout "$seconds" "$sfxmake" "$work/$input" -o "$work/out.exe") >/dev/null 2>"$work/log"
  rc=$?
  elapsed=$((($(date +%s%N) - start) / 1000000))
  printf '%-32s %-8s %-10s %s\n' "$name" "$rc" "$((elapsed / 1000)).$(printf %03d $((elapsed % 1000)))" "$(head -c 160 "$work/log")"
  if [ "$rc" = 1 ] && grep -qF -- "$text" "$work/log" && [ ! -e "$work/out.exe" ]; then
    ok "refused at once: $name"
  else
    fail "$name: exit $rc: $(cat "$work/log")"
  fi
done <<'CASES'
65,535 files|many|the folder makes 65535 entries (files and empty folders), more than 65534
a file of 4 GiB + 1 byte|huge|huge/huge.bin: 4294967297 bytes, more than the 4294967280 bytes (4 GiB)
two files of 2 GiB|total|the folder's 2 files add up to 4294967296 bytes, more than the 4294967295
a ZIP input of 2 GiB + 1 byte|large.zip|large.zip: 2147483649 bytes, more than the 2147483647 bytes (2 GiB)
CASES

finish
