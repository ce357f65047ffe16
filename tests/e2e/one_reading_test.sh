#!/usr/bin/env bash
# Every reader of a file sees the same entries. A table of small crafted archives
# (a padded entry with a record inside, a folder entry with data, a record in a gap,
# an unlisted record, counts that disagree, a deflate stream that never ends) goes
# through every reader: the stub under Wine, sfxextract, sfxmake --test, --list and
# sfxmake from the ZIP; each refuses, or lists and extracts what Python's zipfile lists.
# Then a file with two configuration markers, the stub run from folders and under
# names its ANSI code page cannot hold, and names that are ports to Windows.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/wine_env.sh"
source "$here/report.sh"
trap 'wine_env_stop; rm -rf "$work"' EXIT
export LC_ALL=C.UTF-8 # the prefix's ANSI code page is 1252

mkdir -p "$work/base" && printf 'base\n' >"$work/base/base.txt"
"$bin/sfxmake" "$work/base" -o "$work/base.exe" >/dev/null || fail "sfxmake base.exe"

# The fixtures: each archive as a ZIP and as a self-extractor (the base file's stub
# part, its end-record offset and self-check CRC made right for the new archive), and
# the names Python's zipfile lists, or REFUSED when it refuses to read the archive.
python3 - "$work" <<'PY'
import struct, sys, zipfile, zlib
work = sys.argv[1]
MARKER = bytes([0x4B, 0x4C, 0x56, 0x01, 0x73, 0x66, 0x78, 0x02])

def deflate(data):
    c = zlib.compressobj(9, zlib.DEFLATED, -15)
    return c.compress(data) + c.flush()

def record(name, data, packed=None, method=0, crc=None):
    """A local record, and the central record's fields for it."""
    packed = data if packed is None else packed
    crc = zlib.crc32(data) if crc is None else crc
    fields = struct.pack('<HHHHIIIHH', 0, method, 0x6000, 0x5A21, crc, len(packed), len(data), len(name), 0)
    return struct.pack('<IH', 0x04034B50, 20) + fields + name + packed, fields

def archive(parts, listed, count=None, base=0):
    """parts: local records in file order; listed: indexes of those the central
    directory lists, in order; count: what the end record says."""
    out, offsets, fields = b'', [], []
    for local, f in parts:
        offsets.append(base + len(out)); fields.append(f); out += local
    central = b''
    for i in listed:
        name = parts[i][0][30:30 + struct.unpack('<H', parts[i][0][26:28])[0]]
        central += struct.pack('<IHH', 0x02014B50, 20, 20) + fields[i]
        central += struct.pack('<HHHII', 0, 0, 0, 0x20, offsets[i]) + name
    n = len(listed) if count is None else count
    start = base + len(out)
    return out + central + struct.pack('<IHHHHIIH', 0x06054B50, 0, 0, n, n, len(central), start, 0)

listed = b'listed\n'
a = record(b'a.txt', listed)
hidden = record(b'hidden.txt', b'hidden\n')
hidden_local = hidden[0]
cases = {  # local records in file order, the ones listed (in order), the end record's count
    # The deflate stream ends, then zeros and a whole record, all within the size.
    'padded': ([record(b'a.txt', listed, deflate(listed) + bytes(16) + hidden_local, 8)], [0], None),
    'folder': ([record(b'dir/', hidden_local)], [0], None),
    'gap': ([hidden, a], [1], None),
    'unlisted': ([a, hidden], [0], None),
    'count': ([a, record(b'b.txt', b'b\n')], [0, 1], 1),
    # One stored block without the final bit: the stream goes on past the entry.
    'endless': ([record(b'a.txt', listed, b'\x00' + struct.pack('<HH', 7, 0xFFF8) + listed, 8)], [0], None),
}

exe = open(f'{work}/base.exe', 'rb').read()
at = exe.index(MARKER)
archive_at = struct.unpack('<I', exe[at + 12:at + 16])[0]
lfanew = struct.unpack('<I', exe[0x3C:0x40])[0]

def self_extractor(arch, end_at):
    prefix = bytearray(exe[:archive_at])
    struct.pack_into('<I', prefix, at + 20, archive_at + end_at)
    struct.pack_into('<I', prefix, at + 8, 0)
    covered = bytearray(prefix)
    covered[lfanew + 88:lfanew + 92] = bytes(4)
    covered[lfanew + 152:lfanew + 160] = bytes(8)
    struct.pack_into('<I', prefix, at + 8, zlib.crc32(covered))
    return bytes(prefix) + arch

for name, make in cases.items():
    parts, order, count = make
    zip_bytes = archive(parts, order, count)
    open(f'{work}/{name}.zip', 'wb').write(zip_bytes)
    sfx = archive(parts, order, count, archive_at)
    open(f'{work}/{name}.exe', 'wb').write(self_extractor(sfx, len(sfx) - 22))
    try:
        names = sorted(n.rstrip('/') for n in zipfile.ZipFile(f'{work}/{name}.zip').namelist())
    except Exception:
        names = ['REFUSED']
    open(f'{work}/{name}.names', 'w').write(' '.join(names))
PY

tree_of() { (cd "$1" 2>/dev/null && find . -mindepth 1 | sed 's|^\./||' | LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//'); }
listed_names() { # the entry names sfxmake --list prints
  awk '/^  +size +packed/ { on = 1; next } on && NF >= 4 && $1 ~ /^[0-9]+$/ { print $4 }' "$1" | sed 's|/$||' \
    | LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//'
}

# One reader's outcome: "refused" (and nothing hidden written), or the tree it made,
# which must be what zipfile lists.
judge() { # case, reader, exit code, folder or listing
  local names; names=$(cat "$work/$1.names")
  if [ "$3" -ne 0 ]; then
    case " $4 " in *" hidden.txt "*) fail "$1 / $2: refused but wrote hidden.txt" ;; *) ok "$1 / $2: refused" ;; esac
    echo "$2" >>"$work/$1.refusers"
  else
    expect "$1 / $2: what zipfile lists" "$4" "$names"
  fi
}

wine_env_start || exit 1
c=$(c_drive)
# Which readers must refuse: the engine wherever the archive is damaged; the listing
# where the counts disagree; the builder where its check (the engine) fails or the
# counts disagree. The padded entry and the folder entry extract what zipfile lists.
declare -A must_refuse=(
  [padded]="" [folder]="" [gap]="stub sfxextract test" [unlisted]="stub sfxextract test"
  [count]="stub sfxextract test list build" [endless]="stub sfxextract test build")
for name in padded folder gap unlisted count endless; do
  rm -f "$work/$name.refusers"
  rm -rf "$c/one" && mkdir -p "$c/one"
  RUN_LIMIT=30 run_answering "$work/$name.exe" /AUTO 'C:\one'
  judge "$name" stub "$RUN_RC" "$(tree_of "$c/one")"
  [ "$RUN_RC" -eq 0 ] || [ "$RUN_RC" -eq 2 ] || fail "$name / stub: exit $RUN_RC, not 2 ($RUN_BOXES)"

  rm -rf "$work/out" && mkdir "$work/out"
  "$bin/sfxextract" -d "$work/out" "$work/$name.exe" >/dev/null 2>&1
  judge "$name" sfxextract $? "$(tree_of "$work/out")"

  "$bin/sfxmake" --test "$work/$name.exe" >/dev/null 2>&1; rc=$?
  judge "$name" test $rc "$(cat "$work/$name.names")"

  "$bin/sfxmake" --list "$work/$name.exe" >"$work/list.txt" 2>/dev/null
  judge "$name" list $? "$(listed_names "$work/list.txt")"

  rm -rf "$work/out" "$work/built.exe" && mkdir "$work/out"
  if "$bin/sfxmake" "$work/$name.zip" -o "$work/built.exe" >/dev/null 2>&1; then
    "$bin/sfxextract" -d "$work/out" "$work/built.exe" >/dev/null 2>&1 || fail "$name / build: made but not extracted"
    judge "$name" build 0 "$(tree_of "$work/out")"
  else
    judge "$name" build 1 ""
    [ -e "$work/built.exe" ] && fail "$name / build: refused but left built.exe"
  fi
  expect "$name: the readers that refuse" "$(cat "$work/$name.refusers" 2>/dev/null | tr '\n' ' ' | sed 's/ $//')" \
    "${must_refuse[$name]}"
done

# Two configuration markers: a second block in the PE header's padding, pointing at a
# harmless archive appended to the file (its CRC made as a reader of the first marker
# would check it). The host tools refuse the file; the stub's self-check fails.
python3 - "$work" <<'PY'
import struct, sys, zlib
work = sys.argv[1]
MARKER = bytes([0x4B, 0x4C, 0x56, 0x01, 0x73, 0x66, 0x78, 0x02])
exe = bytearray(open(f'{work}/base.exe', 'rb').read())
real = exe.index(MARKER)
lfanew = struct.unpack('<I', exe[0x3C:0x40])[0]
sections = struct.unpack('<H', exe[lfanew + 6:lfanew + 8])[0]
table_end = lfanew + 24 + struct.unpack('<H', exe[lfanew + 20:lfanew + 22])[0] + 40 * sections
fake = (table_end + 15) // 16 * 16
assert exe[fake:fake + 60] == bytes(60)
harmless = open(f'{work}/padded.zip', 'rb').read()  # any small archive
block = bytearray(exe[real:real + 60])
struct.pack_into('<I', block, 12, len(exe))  # its archive: appended
struct.pack_into('<I', block, 16, 0)
struct.pack_into('<I', block, 20, 0)
struct.pack_into('<I', block, 8, 0)
exe[fake:fake + 60] = block
covered = bytearray(exe)
covered[lfanew + 88:lfanew + 92] = bytes(4)
covered[lfanew + 152:lfanew + 160] = bytes(8)
struct.pack_into('<I', exe, fake + 8, zlib.crc32(covered))
open(f'{work}/two.exe', 'wb').write(bytes(exe) + harmless)
PY
for reader in "sfxextract -d $work/out" "sfxmake --test" "sfxmake --list"; do
  rm -rf "$work/out" && mkdir "$work/out"
  "$bin"/$reader "$work/two.exe" >/dev/null 2>"$work/two.log"; rc=$?
  if [ $rc -eq 1 ] && grep -q 'marker appears more than once' "$work/two.log"; then
    ok "two markers: ${reader%% *} refuses"
  else
    fail "two markers: ${reader%% *}: exit $rc: $(cat "$work/two.log")"
  fi
done
rm -rf "$c/two"
RUN_LIMIT=30 run_answering "$work/two.exe" /AUTO 'C:\two'
if [ "$RUN_RC" -eq 2 ] && [ ! -e "$c/two" ]; then
  ok "two markers: the stub's self-check fails"
else
  fail "two markers: the stub: exit $RUN_RC, boxes [$RUN_BOXES]"
fi

# Its own name by the wide functions: a folder in Cyrillic and Greek, which code page
# 1252 cannot hold, and a Japanese file name.
for place in "Загрузки Ελένη/setup.exe" "日本.exe"; do
  rm -rf "$c/wide-out" "$c/Загрузки Ελένη" "$c/日本.exe"
  mkdir -p "$c/$(dirname "$place")" && cp "$work/base.exe" "$c/$place"
  RUN_LIMIT=30 run_answering "C:\\${place//\//\\}" /AUTO 'C:\wide-out'
  if [ "$RUN_RC" -eq 0 ] && [ "$(cat "$c/wide-out/base.txt" 2>/dev/null)" = base ]; then
    ok "the stub runs as C:\\$place"
  else
    fail "the stub as C:\\$place: exit $RUN_RC, boxes [$RUN_BOXES], made [$(tree_of "$c/wide-out")]"
  fi
done
# Names Windows takes for ports: superscript digits after COM and LPT.
mkdir -p "$work/ports" && printf 'x\n' >"$work/ports/COM¹"
refused "COM¹ (a port to Windows)" 1 "COM¹" "$work/ports"
rm -f "$work/ports/COM¹" && printf 'x\n' >"$work/ports/LPT².txt"
refused "LPT².txt (a port to Windows)" 1 "LPT²" "$work/ports"
finish
