#!/usr/bin/env python3
"""A self-extractor's image as the loader sees it: SizeOfImage and the last section.

  pe_layout.py show FILE     prints SizeOfImage, the last section's name, virtual size,
                             raw size and raw end, and the file's size
  pe_layout.py old IN OUT    copies IN to OUT laid out as the builder made files before:
                             the last section's virtual size its raw size, so that the
                             loader maps the whole archive
"""
import os
import shutil
import struct
import sys


def headers(path):
    with open(path, "rb") as f:
        data = f.read(4096)
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    sections, optional = struct.unpack_from("<H", data, pe + 6)[0], struct.unpack_from("<H", data, pe + 20)[0]
    return data, pe, pe + 24 + optional + 40 * (sections - 1)


def show(path):
    data, pe, last = headers(path)
    image = struct.unpack_from("<I", data, pe + 24 + 56)[0]
    name = data[last:last + 8].rstrip(b"\0").decode()
    virtual, _, raw, pointer = struct.unpack_from("<IIII", data, last + 8)
    print(image, name, virtual, raw, pointer + raw, os.path.getsize(path))


def old(source, target):
    data, pe, last = headers(source)
    alignment = struct.unpack_from("<I", data, pe + 24 + 32)[0]
    address, raw = struct.unpack_from("<II", data, last + 12)
    shutil.copyfile(source, target)
    with open(target, "r+b") as f:
        f.seek(last + 8)
        f.write(struct.pack("<I", raw))
        f.seek(pe + 24 + 56)
        f.write(struct.pack("<I", (address + raw + alignment - 1) // alignment * alignment))


if __name__ == "__main__":
    {"show": show, "old": old}[sys.argv[1]](*sys.argv[2:])
