#!/usr/bin/env python3
"""Generates the pinyin table of the program-name sort from the Debian
package golang-github-mozillazg-go-pinyin-dev.

Reads the package's pinyin_dict.go (one line per character: code point and
its readings, comma-separated, with tone marks) and writes a C++ source
holding, for every character of the covered ranges that has a reading, its
first reading without tone: tone marks dropped (also on n and m), the
u with diaeresis written "v". Every reading written is lower-case ASCII
letters; the build fails otherwise.

usage: gen_pinyin_dict.py PINYIN_DICT_GO OUTPUT_CPP
"""
import re
import sys
import unicodedata

# The characters the sort reads by their pinyin; any other has none.
RANGES = [
    (0x3007, 0x3007),
    (0x3400, 0x9FED),
    (0xE815, 0xE864),
    (0xFA18, 0xFA18),
    (0x20000, 0x2D016),
    (0x2F835, 0x2F835),
    (0x30EDD, 0x30EDE),
]

ENTRY = re.compile(r'^\s*0x([0-9A-Fa-f]+)\s*:\s*"([^"]*)"\s*,\s*$')


def in_ranges(code_point):
    return any(low <= code_point <= high for low, high in RANGES)


def plain_reading(reading):
    text = unicodedata.normalize("NFC", reading)
    for umlaut in "üǖǘǚǜ":
        text = text.replace(umlaut, "v")
    text = "".join(c for c in unicodedata.normalize("NFD", text) if not unicodedata.combining(c))
    text = text.lower()
    if not re.fullmatch(r"[a-z]+", text):
        raise ValueError(f"reading {reading!r} gives {text!r}, not plain letters")
    return text


def read_dictionary(path):
    entries = {}
    with open(path, encoding="utf-8") as source:
        for line in source:
            match = ENTRY.match(line)
            if not match:
                continue
            code_point = int(match.group(1), 16)
            first = match.group(2).split(",")[0].strip()
            if not first or not in_ranges(code_point):
                continue
            entries[code_point] = plain_reading(first)
    if len(entries) < 20000:
        raise ValueError(f"{path}: only {len(entries)} entries read; not the expected dictionary")
    return entries


def write_source(entries, path):
    readings = sorted(set(entries.values()))
    index = {reading: i for i, reading in enumerate(readings)}
    points = sorted(entries)
    with open(path, "w", encoding="utf-8") as out:
        out.write("// Generated at build time by tools/pinyin/gen_pinyin_dict.py; do not edit.\n")
        out.write('#include "utils/program/pinyin_table.h"\n\n')
        out.write("namespace vemora::pinyin_data {\n\n")
        out.write(f"const std::uint32_t reading_count = {len(readings)};\n")
        out.write("const char* const readings[] = {\n")
        for reading in readings:
            out.write(f'    "{reading}",\n')
        out.write("};\n\n")
        out.write(f"const std::uint32_t entry_count = {len(points)};\n")
        out.write("const Entry entries[] = {\n")
        for code_point in points:
            out.write(f"    {{0x{code_point:X}, {index[entries[code_point]]}}},\n")
        out.write("};\n\n")
        out.write("}  // namespace vemora::pinyin_data\n")


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    write_source(read_dictionary(sys.argv[1]), sys.argv[2])


if __name__ == "__main__":
    main()
