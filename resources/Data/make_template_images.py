#!/usr/bin/env python3
"""Draws the images of the new-project template, for each of its two themes (resources/Data/Template/
themes/default/ and themes/night/):

- skin.png, the texture atlas: 256 x 640. The top 512 rows are thirty-two cells of 64 x 64 pixels,
  each holding one glyph of 48 x 48 pixels at (8, 8) inside its cell, in the theme's glyph colour on
  a transparent ground; the glyphs of Template/skin.xml name the first sixteen, row by row, and the
  views cut the others by their rectangles. Below them, at y = 512, a disc of 128 x 128 (round
  buttons) and a rounded square of 128 x 128 whose corners of 32 stay put when the views stretch it
  (cards, pills); at y = 640 the tracks of the sliders, a rounded bar 16 thick across the middle of
  a 128 x 64 region (horizontal) and of a 64 x 128 one (vertical), so that a slider as tall as its
  thumb still shows a thin track. The views tint most of these with palette colours, so the glyph
  colour shows only where they do not;
- logo.png, 128 x 128: a disc with a lighter ring, in the theme's accent colour.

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

THEMES = os.path.join(HERE, "Template", "themes")

CELL = 64
GLYPH = 48
INSET = (CELL - GLYPH) // 2
GRID_HEIGHT = 8 * CELL
LARGE = 128
CORNER = 28
TRACKS_TOP = GRID_HEIGHT + LARGE
TRACK = 16


def rgb(r, g, b):
    return (r / 255, g / 255, b / 255, 1.0)


# Per theme: the folder, the glyph colour and the logo's two colours (its accent and its ring).
PALETTES = [
    ("default", (1.0, 1.0, 1.0, 1.0), rgb(64, 156, 255), rgb(200, 226, 255)),
    ("night", rgb(255, 226, 204), rgb(224, 104, 52), rgb(255, 196, 160)),
]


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
    # pause: two bars
    lambda x, y: in_box(x, y, 12, 6, 20, 42) or in_box(x, y, 28, 6, 36, 42),
    # next: a triangle and a bar
    lambda x, y: in_triangle(x, y, (8, 8), (32, 24), (8, 40)) or in_box(x, y, 34, 8, 40, 40),
    # previous: the mirror of next
    lambda x, y: in_triangle(x, y, (40, 8), (16, 24), (40, 40)) or in_box(x, y, 8, 8, 14, 40),
    # shuffle: two crossing strokes with heads
    lambda x, y: (abs((y - 12) - (x - 6) * 24 / 30) <= 2.5 and 6 <= x <= 36)
    or (abs((y - 36) + (x - 6) * 24 / 30) <= 2.5 and 6 <= x <= 36)
    or in_triangle(x, y, (34, 6), (44, 12), (34, 18)) or in_triangle(x, y, (34, 30), (44, 36), (34, 42)),
    # repeat: a rounded loop with a head
    lambda x, y: (in_ring(x, y, 24, 24, 17, 12) and not in_box(x, y, 24, 4, 44, 18))
    or in_triangle(x, y, (24, 2), (34, 10), (24, 18)),
    # back: an arrow to the left
    lambda x, y: in_triangle(x, y, (4, 24), (22, 6), (22, 42)) or in_box(x, y, 18, 21, 44, 27),
    # search: a lens with a handle
    lambda x, y: in_ring(x, y, 20, 20, 14, 9) or (abs((x - 31) - (y - 31)) <= 3.5 and 29 <= x <= 44 and 29 <= y <= 44),
    # sort: arrows up and down
    lambda x, y: in_triangle(x, y, (14, 4), (24, 16), (4, 16)) or in_box(x, y, 11, 16, 17, 42)
    or in_triangle(x, y, (34, 44), (24, 32), (44, 32)) or in_box(x, y, 31, 6, 37, 32),
    # menu: three lines
    lambda x, y: any(in_box(x, y, 6, k, 42, k + 5) for k in (10, 22, 34)),
    # folder: a tab over a box
    lambda x, y: in_box(x, y, 4, 14, 44, 40) or in_box(x, y, 4, 8, 20, 14),
    # track: a note
    lambda x, y: in_ring(x, y, 16, 36, 8, 0) or in_box(x, y, 20, 6, 24, 36) or in_box(x, y, 20, 6, 38, 12),
    # level up: an arrow up over a bar
    lambda x, y: in_triangle(x, y, (24, 4), (42, 22), (6, 22)) or in_box(x, y, 21, 18, 27, 36)
    or in_box(x, y, 6, 40, 42, 44),
    # check: a tick in a filled box
    lambda x, y: in_box(x, y, 4, 4, 44, 44) and not (
        (abs((y - 26) - (x - 12)) <= 3 and 12 <= x <= 20) or (abs((y - 34) + (x - 20)) <= 3 and 18 <= x <= 36)),
    # unchecked: an empty box
    lambda x, y: in_box(x, y, 4, 4, 44, 44) and not in_box(x, y, 8, 8, 40, 40),
    # slider thumb: a disc
    lambda x, y: in_ring(x, y, 24, 24, 14, 0),
    # share: three dots joined
    lambda x, y: in_ring(x, y, 36, 10, 6, 0) or in_ring(x, y, 12, 24, 6, 0) or in_ring(x, y, 36, 38, 6, 0)
    or (abs((y - 24) + (x - 12) * 14 / 24) <= 2 and 12 <= x <= 36)
    or (abs((y - 24) - (x - 12) * 14 / 24) <= 2 and 12 <= x <= 36),
]


def in_rounded_square(x, y, left, top, size, corner):
    cx = min(max(x, left + corner), left + size - corner)
    cy = min(max(y, top + corner), top + size - corner)
    return in_box(x, y, left, top, left + size, top + size) and math.hypot(x - cx, y - cy) <= corner


def in_bar(x, y, left, top, right, bottom):
    # A bar with round ends along its longer side.
    r = min(right - left, bottom - top) / 2
    if right - left >= bottom - top:
        cx, cy = min(max(x, left + r), right - r), (top + bottom) / 2
    else:
        cx, cy = (left + right) / 2, min(max(y, top + r), bottom - r)
    return math.hypot(x - cx, y - cy) <= r


def atlas_sampler(colour):
    def sample(x, y):
        if y >= TRACKS_TOP:
            mid = TRACKS_TOP + 32
            if x < 128:
                inside = in_bar(x, y, 2, mid - TRACK / 2, 126, mid + TRACK / 2)
            elif x < 192:
                inside = in_bar(x, y, 160 - TRACK / 2, TRACKS_TOP + 2, 160 + TRACK / 2, TRACKS_TOP + 126)
            else:
                inside = False
            return colour if inside else (0.0, 0.0, 0.0, 0.0)
        if y >= GRID_HEIGHT:
            if x < LARGE:
                inside = in_ring(x, y, LARGE / 2, GRID_HEIGHT + LARGE / 2, LARGE / 2 - 1, 0)
            else:
                inside = in_rounded_square(x, y, LARGE + 1, GRID_HEIGHT + 1, LARGE - 2, CORNER)
            return colour if inside else (0.0, 0.0, 0.0, 0.0)
        col, row = int(x // CELL), int(y // CELL)
        index = row * 4 + col
        gx, gy = x - col * CELL - INSET, y - row * CELL - INSET
        if index < len(SHAPES) and 0 <= gx <= GLYPH and 0 <= gy <= GLYPH and SHAPES[index](gx, gy):
            return colour
        return (0.0, 0.0, 0.0, 0.0)

    return sample


def logo_sampler(accent, ring):
    def sample(x, y):
        d = math.hypot(x - 64, y - 64)
        if d <= 56:
            return ring if 40 <= d <= 46 else accent
        return (0.0, 0.0, 0.0, 0.0)

    return sample


def main():
    for folder, glyph, accent, ring in PALETTES:
        theme = os.path.join(THEMES, folder)
        os.makedirs(theme, exist_ok=True)
        write_png(os.path.join(theme, "skin.png"), 4 * CELL, TRACKS_TOP + 128, atlas_sampler(glyph))
        write_png(os.path.join(theme, "logo.png"), 128, 128, logo_sampler(accent, ring))


if __name__ == "__main__":
    main()
