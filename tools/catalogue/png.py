"""Tiny PNG pictures for the development catalogue.

Every picture is a flat background with a lighter inner block and a darker
band, drawn from one base colour, so icons, covers and screenshots of
different applications are told apart at a glance and colour pickers in the
pages find a clear dominant colour. Only zlib and struct are used; rows of
identical pixels compress to a few hundred bytes per picture.
"""

import colorsys
import struct
import zlib


def hue_colour(hue, saturation=0.62, value=0.86):
    """RGB bytes (0..255) of a hue given in turns (0..1)."""
    r, g, b = colorsys.hsv_to_rgb(hue % 1.0, saturation, value)
    return (round(r * 255), round(g * 255), round(b * 255))


def _shade(colour, factor):
    if factor >= 1.0:
        return tuple(min(255, round(c + (255 - c) * (factor - 1.0))) for c in colour)
    return tuple(max(0, round(c * factor)) for c in colour)


def _chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def encode_rgb(width, height, rows):
    """PNG bytes of an 8-bit RGB image; rows is a list of `height` byte rows."""
    raw = b"".join(b"\x00" + row for row in rows)
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + _chunk(b"IHDR", header)
            + _chunk(b"IDAT", zlib.compress(raw, 9)) + _chunk(b"IEND", b""))


def picture(width, height, colour):
    """A flat picture of `colour` with an inner block and a band, as PNG bytes."""
    light = bytes(_shade(colour, 1.45))
    dark = bytes(_shade(colour, 0.62))
    base = bytes(colour)
    block_x0, block_x1 = width // 6, width - width // 6
    block_y0, block_y1 = height // 6, height - height // 3
    band_y0, band_y1 = height - height // 4, height - height // 8
    plain = base * width
    block_row = base * block_x0 + light * (block_x1 - block_x0) + base * (width - block_x1)
    band_row = base * block_x0 + dark * (block_x1 - block_x0) + base * (width - block_x1)
    rows = []
    for y in range(height):
        if block_y0 <= y < block_y1:
            rows.append(block_row)
        elif band_y0 <= y < band_y1:
            rows.append(band_row)
        else:
            rows.append(plain)
    return encode_rgb(width, height, rows)
