#!/usr/bin/env python3
"""Writes tools/sfxmake/upcase_table.h: how Windows upcases a UTF-16 unit when it
compares file names, as ranges. Windows upcases each unit of the Basic Multilingual
Plane by its simple (one-to-one) uppercase mapping and leaves surrogates alone; the
mappings are read from the C library's C.UTF-8 locale (towupper), which holds the
same simple mappings. Run it again, and commit the result, when the Unicode version
should move on."""
import ctypes
import ctypes.util
import os
import subprocess
import sys

LC_CTYPE = 0


def simple_upcase():
    libc = ctypes.CDLL(ctypes.util.find_library("c"))
    libc.setlocale.restype = ctypes.c_char_p
    if not libc.setlocale(LC_CTYPE, b"C.UTF-8"):
        sys.exit("gen_upcase_table: the C.UTF-8 locale is missing")
    libc.towupper.restype = ctypes.c_uint
    mapping = {}
    for unit in range(0x10000):
        if 0xD800 <= unit < 0xE000:
            continue
        upper = libc.towupper(unit)
        if upper != unit and upper < 0x10000:
            mapping[unit] = upper
    return mapping


def ranges(mapping):
    """Runs of units that move by the same amount, each unit (step 1) or every
    other unit (step 2, as in alternating upper and lower case letters)."""
    runs = []
    for unit in sorted(mapping):
        delta = mapping[unit] - unit
        if runs:
            first, last, d, step = runs[-1]
            gap = unit - last
            if d == delta and gap in (1, 2) and (first == last or gap == step):
                runs[-1] = [first, unit, delta, gap]
                continue
        runs.append([unit, unit, delta, 1])
    return runs


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out = os.path.join(root, "tools", "sfxmake", "upcase_table.h")
    runs = ranges(simple_upcase())
    lines = [
        "// Made by scripts/gen_upcase_table.py: how Windows upcases a UTF-16 unit in file",
        "// names, as runs of units that move by the same amount (step 2: every other unit).",
        "#pragma once",
        "",
        "#include <stdint.h>",
        "",
        "struct UpcaseRun {",
        "    uint16_t first, last;",
        "    int32_t delta;",
        "    uint8_t step;",
        "};",
        "",
        "const UpcaseRun kUpcaseRuns[] = {",
    ]
    lines += ["    {0x%04X, 0x%04X, %d, %d}," % tuple(run) for run in runs]
    lines += ["};", ""]
    with open(out, "w") as f:
        f.write("\n".join(lines))
    subprocess.run(["clang-format", "-i", out], check=False)
    print("%s: %d runs" % (out, len(runs)))


if __name__ == "__main__":
    main()
