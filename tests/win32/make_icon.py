#!/usr/bin/env python3
"""Writes an icon of 16, 32, 48 and 256 pixels (32-bit, alpha): an opaque
red disc filling the canvas on a transparent ground, so every size of it
reaches out of its top-left corner."""
import struct
import sys

SIZES = (16, 32, 48, 256)


def pixels(size):
    rows = []
    centre = (size - 1) / 2
    for y in range(size - 1, -1, -1):  # bottom-up, as a DIB
        row = bytearray()
        for x in range(size):
            inside = (x - centre) ** 2 + (y - centre) ** 2 <= (size / 2) ** 2
            row += bytes((40, 80, 220, 255)) if inside else bytes((0, 0, 0, 0))  # B, G, R, A
        rows.append(bytes(row))
    return b"".join(rows)


def image(size):
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    mask = bytes(size * ((size + 31) // 32 * 4))
    return header + pixels(size) + mask


def main(out):
    images = [image(size) for size in SIZES]
    offset = 6 + 16 * len(SIZES)
    directory = struct.pack("<HHH", 0, 1, len(SIZES))
    for size, data in zip(SIZES, images):
        directory += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(out, "wb") as f:
        f.write(directory + b"".join(images))


if __name__ == "__main__":
    main(sys.argv[1])
