#!/usr/bin/env python3
"""Draws default_album_art.png, the album art the editor's preview shows on sample rows and on the
playing player: a 512 x 512 cover of our own, a dusk sky behind a low sun with stripes, hills in
front of it and a small eighth note in the corner.

Only the standard library is used (the PNG is written by ../sampled_png.py), and the file holds
nothing that changes from run to run, so running the script again gives the same bytes:

    python3 resources/images/make_default_album_art.py

The cover is opaque; its pixels are straight RGBA.
"""

import math
import os
import sys

SIZE = 512
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))

from sampled_png import write_png  # noqa: E402

TARGET = os.path.join(HERE, "default_album_art.png")


def mix(a, b, t):
    t = max(0.0, min(1.0, t))
    return tuple(x + (y - x) * t for x, y in zip(a, b))


def sky(y):
    """Deep violet at the top to a warm rose at the horizon."""
    return mix((0.16, 0.10, 0.32, 1.0), (0.94, 0.46, 0.46, 1.0), y / 340.0)


def hill(x, base, height, period, phase):
    return base - height * (0.5 + 0.5 * math.cos(2 * math.pi * x / period + phase))


def note(x, y):
    """An eighth note at the upper right: a tilted head, a stem and a flag."""
    hx, hy = 418.0, 142.0
    dx, dy = x - hx, y - hy
    c, s = math.cos(-0.45), math.sin(-0.45)
    u, v = dx * c - dy * s, dx * s + dy * c
    if (u / 20.0) ** 2 + (v / 14.0) ** 2 <= 1.0:
        return True
    if 434.0 <= x <= 441.0 and 62.0 <= y <= 136.0:
        return True
    # The flag: a band curving down from the top of the stem.
    t = (y - 62.0) / 50.0
    if 0.0 <= t <= 1.0:
        left = 441.0 + 28.0 * math.sin(t * math.pi * 0.9)
        if left - 9.0 <= x <= left and x >= 441.0:
            return True
    return False


def sample(x, y):
    colour = sky(y)
    # The sun: a pale yellow disc low over the hills, cut by horizontal bands of the sky.
    sx, sy, r = 236.0, 300.0, 150.0
    if math.hypot(x - sx, y - sy) <= r:
        band = y > 250.0 and int((y - 250.0) / 14.0) % 2 == 1 and (y - 250.0) % 14.0 < 4.0 + (y - 250.0) / 24.0
        if not band:
            colour = mix((1.0, 0.90, 0.52, 1.0), (1.0, 0.62, 0.38, 1.0), (y - (sy - r)) / (2 * r))
    # Two rows of hills, the near one darker.
    if y >= hill(x, 392.0, 46.0, 420.0, 0.6):
        colour = (0.38, 0.16, 0.40, 1.0)
    if y >= hill(x, 448.0, 40.0, 300.0, 2.1):
        colour = (0.20, 0.08, 0.24, 1.0)
    if note(x, y):
        colour = (1.0, 0.96, 0.88, 1.0)
    return colour


def main():
    write_png(TARGET, SIZE, SIZE, sample)


if __name__ == "__main__":
    main()
