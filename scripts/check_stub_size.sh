#!/usr/bin/env bash
# Keeps the stub small: its image before the resource section (headers, code, data,
# imports) must stay within 37.5 KiB. The resource section is left out because the
# builder rewrites it (icon, version, manifest).
#   scripts/check_stub_size.sh STUB.exe
set -euo pipefail
limit=$((37 * 1024 + 512))
stub=$1
offset=$(i686-w64-mingw32-objdump -h "$stub" | awk '$2 == ".rsrc" { print $6 }')
[ -n "$offset" ] || { echo "check_stub_size: no resource section in $stub" >&2; exit 1; }
before=$((16#$offset))
echo "sfxstub.exe: $(stat -c %s "$stub") bytes, $before before its resource section (limit $limit)"
[ "$before" -le "$limit" ] || { echo "check_stub_size: the stub grew past $limit bytes" >&2; exit 1; }
