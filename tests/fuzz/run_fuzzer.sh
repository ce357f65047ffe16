#!/usr/bin/env bash
# Runs one fuzzer for a bounded time from a fresh seed corpus:
#   tests/fuzz/run_fuzzer.sh fuzz_inflate|fuzz_archive SECONDS
# The test command runs each for a short while; a long run is this with more seconds.
set -euo pipefail
name=$1 seconds=${2:-20}
bin="${TARVIK_BUILD:-$(cd "$(dirname "$0")/../.." && pwd)/build}/bin"
corpus=$(mktemp -d); trap 'rm -rf "$corpus"' EXIT
python3 - "$name" "$corpus" <<'PY'
import io, os, sys, zipfile, zlib
name, corpus = sys.argv[1], sys.argv[2]
texts = [b"", b"a", b"hello hello hello hello", bytes(range(256)) * 8, b"x" * 70000]
for i, t in enumerate(texts):
    if name == "fuzz_inflate":
        for level in (0, 1, 9):
            c = zlib.compressobj(level, zlib.DEFLATED, -15)
            open(os.path.join(corpus, f"s{i}-{level}"), "wb").write(c.compress(t) + c.flush())
    else:
        b = io.BytesIO()
        with zipfile.ZipFile(b, "w") as z:
            z.writestr("dir/", b"")
            z.writestr(zipfile.ZipInfo(f"f{i}.txt"), t, compress_type=zipfile.ZIP_DEFLATED)
            z.writestr(zipfile.ZipInfo(f"s{i}.bin"), t[:100], compress_type=zipfile.ZIP_STORED)
        open(os.path.join(corpus, f"z{i}"), "wb").write(b.getvalue())
PY
exec "$bin/$name" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 -print_final_stats=1 "$corpus" 2>&1 | tail -n 15
