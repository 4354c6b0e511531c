#!/usr/bin/env python3
"""Writes the panel's placeholder artwork: four 24-bit bitmaps and the
plus-minus drag cursor, at the sizes the resource script expects.

Run from this folder; the outputs are committed beside it."""
import struct

BITMAPS = {
    # name: (width, height, colour as (r, g, b))
    "main.bmp": (302, 184, (0xB4, 0xB8, 0xC0)),
    "bypass_lit.bmp": (52, 28, (0x30, 0xC0, 0x40)),
    "options_lit.bmp": (52, 28, (0xF0, 0xC8, 0x30)),
    "tracklink_lit.bmp": (67, 24, (0xD0, 0x30, 0x30)),
}


def write_bmp(path, width, height, colour):
    stride = (width * 3 + 3) & ~3
    r, g, b = colour
    row = bytes([b, g, r]) * width + b"\0" * (stride - width * 3)
    pixels = row * height
    header = struct.pack("<2sIHHI", b"BM", 14 + 40 + len(pixels), 0, 0, 14 + 40)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + pixels)


def arrow_rows():
    """32 rows of a vertical double-headed arrow, as sets of lit columns."""
    rows = [set() for _ in range(32)]
    centre = 15
    for y in range(4, 27):
        rows[y].add(centre)
    for k in range(5):
        for x in range(centre - k, centre + k + 1):
            rows[4 + k].add(x)
            rows[26 - k].add(x)
    return rows


def write_cursor(path, hot_x=15, hot_y=15):
    rows = arrow_rows()
    xor_rows, and_rows = [], []
    for y in range(31, -1, -1):  # bottom-up
        xor_bits = 0
        and_bits = 0xFFFFFFFF
        for x in rows[y]:
            bit = 1 << (31 - x)
            and_bits &= ~bit  # opaque; xor bit 0 = black
        xor_rows.append(struct.pack(">I", xor_bits))
        and_rows.append(struct.pack(">I", and_bits))
    image = struct.pack("<IiiHHIIiiII", 40, 32, 64, 1, 1, 0, 256, 0, 0, 2, 0)
    image += struct.pack("<II", 0x000000, 0xFFFFFF) + b"".join(xor_rows) + b"".join(and_rows)
    directory = struct.pack("<HHH", 0, 2, 1)
    entry = struct.pack("<BBBBHHII", 32, 32, 0, 0, hot_x, hot_y, len(image), 6 + 16)
    with open(path, "wb") as f:
        f.write(directory + entry + image)


if __name__ == "__main__":
    for name, (w, h, colour) in BITMAPS.items():
        write_bmp(name, w, h, colour)
    write_cursor("plus_minus.cur")
