#!/usr/bin/env python3
"""Draws default_logo.png, the logo a skin shows when neither its theme nor its default theme has
one: a 256 x 256 picture of our own, a rounded tile with a record and its tone arm.

Only the standard library is used (the PNG is written by ../sampled_png.py), and the file holds nothing that
changes from run to run, so running the script again gives the same bytes:

    python3 resources/images/make_default_logo.py

Every pixel is the average of 4 x 4 samples, which smooths the edges; the pixels are straight
(not premultiplied) RGBA.
"""

import math
import os
import sys

SIZE = 256
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))

from sampled_png import write_png  # noqa: E402

TARGET = os.path.join(HERE, "default_logo.png")


def mix(a, b, t):
    return tuple(x + (y - x) * t for x, y in zip(a, b))


def over(top, bottom):
    """Straight RGBA `top` over straight RGBA `bottom`, channels 0..1."""
    ta, ba = top[3], bottom[3]
    a = ta + ba * (1 - ta)
    if a == 0:
        return (0.0, 0.0, 0.0, 0.0)
    rgb = tuple((top[i] * ta + bottom[i] * ba * (1 - ta)) / a for i in range(3))
    return rgb + (a,)


def rounded_square(x, y, inset, radius):
    """True inside the square [inset, SIZE - inset] with corners of the given radius."""
    lo, hi = inset + radius, SIZE - inset - radius
    cx = min(max(x, lo), hi)
    cy = min(max(y, lo), hi)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius and inset <= x <= SIZE - inset and inset <= y <= SIZE - inset


def sample(x, y):
    """The colour at one sample point (x, y in pixels)."""
    colour = (0.0, 0.0, 0.0, 0.0)
    # The tile: a diagonal gradient from teal to deep blue.
    if rounded_square(x, y, 8, 44):
        t = (x + y) / (2 * SIZE)
        colour = mix((0.10, 0.70, 0.72, 1.0), (0.16, 0.22, 0.62, 1.0), t)
    cx, cy = 118.0, 134.0
    d = math.hypot(x - cx, y - cy)
    # The record: a dark disc with two lighter grooves and a bright label.
    if d <= 82:
        disc = (0.07, 0.08, 0.12, 1.0)
        if 58 <= d <= 60 or 70 <= d <= 71.5:
            disc = (0.24, 0.26, 0.34, 1.0)
        if d <= 28:
            disc = (0.98, 0.72, 0.20, 1.0)
        if d <= 6:
            disc = (0.07, 0.08, 0.12, 1.0)
        colour = over(disc, colour)
    # The tone arm: a white band from the upper right, its ends rounded, wider towards the record.
    ax, ay, bx, by = 214.0, 40.0, 150.0, 118.0
    vx, vy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((x - ax) * vx + (y - ay) * vy) / (vx * vx + vy * vy)))
    px, py = ax + vx * t, ay + vy * t
    if math.hypot(x - px, y - py) <= 9 + 5 * t:
        colour = over((1.0, 1.0, 1.0, 0.92), colour)
    return colour


def main():
    write_png(TARGET, SIZE, SIZE, sample)


if __name__ == "__main__":
    main()
