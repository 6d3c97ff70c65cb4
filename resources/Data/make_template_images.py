#!/usr/bin/env python3
"""Draws the images of the new-project template (resources/Data/Template/themes/default/):

- skin.png, the texture atlas: 256 x 256, sixteen cells of 64 x 64 pixels, each holding one
  glyph of 48 x 48 pixels at (8, 8) inside its cell, white shapes on a transparent ground; the
  glyphs of Template/skin.xml name those rectangles, row by row;
- logo.png, 128 x 128: a disc with a lighter ring, in the template's accent colour.

Only the standard library is used (the PNG is written by ../sampled_png.py), and nothing in the files changes
from run to run, so running the script again gives the same bytes:

    python3 resources/Data/make_template_images.py

Every pixel is the average of 4 x 4 samples, which smooths the edges; the pixels are straight
(not premultiplied) RGBA.
"""

import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))

from sampled_png import write_png  # noqa: E402

THEME = os.path.join(HERE, "Template", "themes", "default")

CELL = 64
GLYPH = 48
INSET = (CELL - GLYPH) // 2
WHITE = (1.0, 1.0, 1.0, 1.0)
ACCENT = (40 / 255, 134 / 255, 220 / 255, 1.0)


def in_ring(x, y, cx, cy, outer, inner):
    d = math.hypot(x - cx, y - cy)
    return inner <= d <= outer


def in_box(x, y, left, top, right, bottom):
    return left <= x <= right and top <= y <= bottom


def in_triangle(x, y, a, b, c):
    def side(p, q):
        return (x - q[0]) * (p[1] - q[1]) - (p[0] - q[0]) * (y - q[1])

    d1, d2, d3 = side(a, b), side(b, c), side(c, a)
    negative = d1 < 0 or d2 < 0 or d3 < 0
    positive = d1 > 0 or d2 > 0 or d3 > 0
    return not (negative and positive)


# One shape per glyph, in glyph coordinates 0..48; each answers whether a point is inside.
SHAPES = [
    # glyph.home: a roof over a box
    lambda x, y: in_triangle(x, y, (24, 4), (44, 22), (4, 22)) or in_box(x, y, 10, 22, 38, 44),
    # glyph.dspManager: three sliders
    lambda x, y: any(in_box(x, y, cx - 2, 6, cx + 2, 42) or in_box(x, y, cx - 6, k, cx + 6, k + 6)
                     for cx, k in ((10, 28), (24, 10), (38, 22))),
    # glyph.bookmarks: a ribbon
    lambda x, y: in_box(x, y, 12, 4, 36, 44) and not in_triangle(x, y, (12, 45), (36, 45), (24, 32)),
    # glyph.queue: four lines
    lambda x, y: any(in_box(x, y, 6, k, 42, k + 4) for k in (8, 18, 28, 38)),
    # glyph.settings: a ring with teeth
    lambda x, y: in_ring(x, y, 24, 24, 16, 7) or any(in_box(x, y, 24 + dx * 14 - 4, 24 + dy * 14 - 4,
                                                            24 + dx * 14 + 4, 24 + dy * 14 + 4)
                                                     for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1))),
    # glyph.playlist: lines and a note
    lambda x, y: any(in_box(x, y, 4, k, 28, k + 4) for k in (8, 18, 28)) or in_ring(x, y, 36, 38, 6, 0)
    or in_box(x, y, 40, 10, 43, 38),
    # glyph.favorites: a heart
    lambda x, y: in_ring(x, y, 16, 18, 10, 0) or in_ring(x, y, 32, 18, 10, 0)
    or in_triangle(x, y, (7, 23), (41, 23), (24, 42)),
    # glyph.sleepTimer: a crescent
    lambda x, y: in_ring(x, y, 24, 24, 18, 0) and not in_ring(x, y, 32, 18, 15, 0),
    # glyph.musiclibrary: three books
    lambda x, y: in_box(x, y, 6, 8, 14, 42) or in_box(x, y, 18, 4, 26, 42) or in_box(x, y, 30, 12, 40, 42),
    # glyph.playlistgroup: stacked cards
    lambda x, y: in_box(x, y, 4, 16, 36, 44) or (in_box(x, y, 12, 4, 44, 32) and not in_box(x, y, 15, 7, 41, 29)),
    # menu.add: a plus
    lambda x, y: in_box(x, y, 21, 6, 27, 42) or in_box(x, y, 6, 21, 42, 27),
    # menu.delete: a cross
    lambda x, y: abs(x - y) <= 4 and 6 <= x <= 42 or abs(x + y - 48) <= 4 and 6 <= x <= 42,
    # menu.edit: a pencil
    lambda x, y: abs(x + y - 48) <= 5 and 8 <= x <= 38 or in_triangle(x, y, (4, 44), (12, 36), (4, 36)),
    # menu.more: three dots
    lambda x, y: any(in_ring(x, y, 24, cy, 5, 0) for cy in (10, 24, 38)),
    # menu.play: a triangle
    lambda x, y: in_triangle(x, y, (12, 6), (42, 24), (12, 42)),
    # menu.settings: a ring
    lambda x, y: in_ring(x, y, 24, 24, 18, 10),
]


def atlas_sample(x, y):
    col, row = int(x // CELL), int(y // CELL)
    index = row * 4 + col
    gx, gy = x - col * CELL - INSET, y - row * CELL - INSET
    if index < len(SHAPES) and 0 <= gx <= GLYPH and 0 <= gy <= GLYPH and SHAPES[index](gx, gy):
        return WHITE
    return (0.0, 0.0, 0.0, 0.0)


def logo_sample(x, y):
    d = math.hypot(x - 64, y - 64)
    if d <= 56:
        if 40 <= d <= 46:
            return (0.75, 0.86, 0.97, 1.0)
        return ACCENT
    return (0.0, 0.0, 0.0, 0.0)


def main():
    os.makedirs(THEME, exist_ok=True)
    write_png(os.path.join(THEME, "skin.png"), 4 * CELL, 4 * CELL, atlas_sample)
    write_png(os.path.join(THEME, "logo.png"), 128, 128, logo_sample)


if __name__ == "__main__":
    main()
