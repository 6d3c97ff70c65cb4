#!/usr/bin/env python3
"""Draws the library's two drag cursors in the window core's cursor resource form: the hot spot
(x, y as little-endian 16-bit values) followed by a packed 32-bit DIB (BITMAPINFOHEADER, bottom-up
rows of B, G, R, A, premultiplied). Both are 32 x 32 with the hot spot at the arrow's tip (0, 0):
an arrow with a badge below right, a red cross for "remove" and a chain link for "link". Run it
again after changing it; it writes the same bytes every time."""

import os
import struct

SIZE = 32


def arrow(x, y):
    """1 inside the arrow's outline, 2 inside its white body, 0 outside."""
    if y < 0 or y > 17 or x < 0 or x > y:
        return 0
    if y == 17 or x == y or x == 0:
        return 1
    return 2 if x < y else 1


def cross(x, y):
    cx, cy = x - 23, y - 23
    if max(abs(cx), abs(cy)) > 7:
        return None
    if abs(cx - cy) <= 1 or abs(cx + cy) <= 1:
        return (0xD0, 0x20, 0x20, 0xFF)
    if max(abs(cx), abs(cy)) == 7:
        return (0x40, 0x40, 0x40, 0xFF)
    return (0xFF, 0xFF, 0xFF, 0xFF)


def link(x, y):
    cx, cy = x - 23, y - 23
    if max(abs(cx), abs(cy)) > 7:
        return None
    if max(abs(cx), abs(cy)) == 7:
        return (0x40, 0x40, 0x40, 0xFF)
    # Two rings side by side.
    for ox in (-2, 2):
        d = (cx - ox) ** 2 + cy ** 2
        if 5 <= d <= 11:
            return (0x20, 0x60, 0xD0, 0xFF)
    return (0xFF, 0xFF, 0xFF, 0xFF)


def cursor(badge):
    rows = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            pixel = badge(x, y)
            if pixel is None:
                a = arrow(x, y)
                pixel = {0: (0, 0, 0, 0), 1: (0, 0, 0, 0xFF), 2: (0xFF, 0xFF, 0xFF, 0xFF)}[a]
            r, g, b, alpha = pixel
            row.append(bytes((b, g, r, alpha)))
        rows.append(b"".join(row))
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE, 1, 32, 0, SIZE * SIZE * 4, 2835, 2835, 0, 0)
    bits = b"".join(reversed(rows))  # bottom-up
    return struct.pack("<HH", 0, 0) + header + bits


here = os.path.dirname(os.path.abspath(__file__))
for name, badge in (("drag_remove.cur", cross), ("drag_link.cur", link)):
    with open(os.path.join(here, name), "wb") as f:
        f.write(cursor(badge))
