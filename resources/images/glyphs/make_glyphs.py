#!/usr/bin/env python3
"""Draws the component palette's glyphs, one 22 x 22 picture of our own per kind of skinned
control the palette offers, as the .bmp files beside this script (GLYPH_<NAME> resources under
the bitmap type, resources/Resources.cmake).

Each glyph is pixel art on a magenta ground: 24-bit bitmaps keep no alpha, and the skin image
makes magenta transparent when it reads a bitmap of up to 24 bits. So no drawn pixel may be
magenta itself. Only the standard library is used, and nothing in the files changes from run to
run, so running the script again gives the same bytes:

    python3 resources/images/glyphs/make_glyphs.py
"""

import os
import struct

SIZE = 22
HERE = os.path.dirname(os.path.abspath(__file__))

MAGENTA = (255, 0, 255)  # the transparent ground
OUTLINE = (52, 58, 70)
DARK = (52, 52, 52)  # the dark face a new control gets
BLUE = (40, 134, 220)  # the second state colour of a new control, and the accent
BLUE_EDGE = (24, 96, 170)
BLUE_LIGHT = (110, 176, 236)
LIGHT = (236, 240, 244)
WHITE = (255, 255, 255)
GREY = (150, 158, 170)
TRACK = (200, 206, 214)
SKY = (190, 222, 246)
SUN = (250, 190, 40)
HILL = (70, 160, 90)
HILL_DARK = (46, 120, 66)


class Glyph:
    def __init__(self):
        self.pixels = [[MAGENTA] * SIZE for _ in range(SIZE)]

    def dot(self, x, y, colour):
        if 0 <= x < SIZE and 0 <= y < SIZE:
            self.pixels[y][x] = colour

    def fill(self, left, top, right, bottom, colour):
        """Every pixel from (left, top) to (right, bottom), both included."""
        for y in range(top, bottom + 1):
            for x in range(left, right + 1):
                self.dot(x, y, colour)

    def frame(self, left, top, right, bottom, colour):
        self.fill(left, top, right, top, colour)
        self.fill(left, bottom, right, bottom, colour)
        self.fill(left, top, left, bottom, colour)
        self.fill(right, top, right, bottom, colour)

    def box(self, left, top, right, bottom, face, edge=OUTLINE):
        self.fill(left, top, right, bottom, face)
        self.frame(left, top, right, bottom, edge)

    def rounded(self, left, top, right, bottom, face, edge):
        """A box whose corner pixels are left out."""
        self.box(left, top, right, bottom, face, edge)
        for x, y in ((left, top), (right, top), (left, bottom), (right, bottom)):
            self.dot(x, y, MAGENTA)

    def disc(self, cx, cy, radius, colour):
        for y in range(SIZE):
            for x in range(SIZE):
                if (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius:
                    self.dot(x, y, colour)


def button(g):
    # A raised face with a caption.
    g.rounded(1, 5, 20, 16, BLUE, BLUE_EDGE)
    g.fill(2, 6, 19, 6, BLUE_LIGHT)
    g.fill(6, 10, 15, 11, WHITE)


def container(g):
    # A box holding two children.
    g.box(2, 2, 19, 19, LIGHT)
    g.fill(5, 5, 11, 9, GREY)
    g.fill(5, 12, 16, 16, GREY)


def scroll_view(g):
    # Rows that run past a box, and its vertical scroll bar.
    g.box(1, 1, 20, 20, LIGHT)
    for y in (4, 7, 10, 13, 16):
        g.fill(4, y, 13, y + 1, GREY)
    g.fill(16, 2, 19, 19, TRACK)
    g.fill(17, 4, 18, 10, BLUE)


def horizontal_scroll_view(g):
    # Columns that run past a box, and its horizontal scroll bar.
    g.box(1, 1, 20, 20, LIGHT)
    for x in (4, 8, 12, 16):
        g.fill(x, 4, x + 1, 13, GREY)
    g.fill(2, 16, 19, 19, TRACK)
    g.fill(4, 17, 10, 18, BLUE)


def paginated_container(g):
    # A page in front of the next one, and the page dots.
    g.box(7, 1, 19, 13, TRACK)
    g.box(2, 4, 14, 16, LIGHT)
    g.fill(5, 8, 11, 9, GREY)
    g.fill(5, 11, 9, 12, GREY)
    g.fill(5, 19, 6, 20, BLUE)
    g.fill(9, 19, 10, 20, GREY)
    g.fill(13, 19, 14, 20, GREY)


def skinned_control(g):
    # Two state faces, the dark one in front of the blue one as a new control shows them.
    g.box(8, 8, 19, 19, BLUE, BLUE_EDGE)
    g.box(2, 2, 13, 13, DARK, OUTLINE)


def image_display(g):
    # A picture: sky, sun and two hills.
    g.box(1, 3, 20, 18, SKY)
    g.disc(15, 7, 2.5, SUN)
    for x in range(2, 20):
        # The far hill peaks at (15, 10), the near one at (7, 8).
        far = 10 + abs(x - 15)
        near = 8 + abs(x - 7)
        for y in range(4, 18):
            if y >= near:
                g.dot(x, y, HILL)
            elif y >= far:
                g.dot(x, y, HILL_DARK)


def equalizer_display(g):
    # Five bands on their tracks, each with its knob.
    for x, top in ((2, 9), (6, 4), (10, 11), (14, 6), (18, 13)):
        g.fill(x, 2, x + 1, 19, TRACK)
        g.fill(x, top, x + 1, 19, BLUE)
        g.fill(x, top - 1, x + 1, top, OUTLINE)


LETTER_A = (
    "....##....",
    "...####...",
    "...####...",
    "..##..##..",
    "..##..##..",
    "..##..##..",
    ".##....##.",
    ".##....##.",
    ".########.",
    "##......##",
    "##......##",
    "##......##",
    "##......##",
)


def label(g):
    # A capital A on its base line.
    for y, row in enumerate(LETTER_A):
        for x, mark in enumerate(row):
            if mark == "#":
                g.dot(6 + x, 3 + y, OUTLINE)
    g.fill(2, 18, 19, 18, BLUE)


def slider(g):
    # The played part of the track, the rest, and the thumb.
    g.fill(2, 10, 10, 11, BLUE)
    g.fill(11, 10, 19, 11, GREY)
    g.rounded(7, 5, 12, 16, WHITE, OUTLINE)
    g.fill(9, 8, 10, 13, TRACK)


def waveform_slider(g):
    # The waveform of a track, played up to the position line.
    heights = (2, 4, 6, 3, 7, 8, 5, 2, 6, 7, 4, 8, 6, 3, 5, 2, 4, 2)
    for x, height in zip(range(2, 20), heights):
        g.fill(x, 11 - height, x, 10 + height, BLUE if x < 10 else GREY)
    g.fill(10, 1, 10, 20, OUTLINE)


def tabs(g):
    # Three tabs over their page, the middle one active.
    g.box(1, 9, 20, 19, LIGHT)
    g.box(1, 4, 6, 9, TRACK)
    g.box(15, 4, 20, 9, TRACK)
    g.box(8, 3, 13, 9, BLUE, BLUE_EDGE)


def edit(g):
    # A text field with some text, a selection and the caret.
    g.box(1, 6, 20, 15, WHITE)
    g.fill(4, 10, 8, 11, GREY)
    g.fill(10, 9, 13, 12, BLUE)
    g.fill(15, 8, 15, 13, OUTLINE)
    g.fill(14, 8, 16, 8, OUTLINE)
    g.fill(14, 13, 16, 13, OUTLINE)


# The file of each glyph: the resource's name after "GLYPH_", in lower case.
GLYPHS = (
    ("skinnedbutton", button),
    ("skinnedcontainer", container),
    ("skinnedscrollview", scroll_view),
    ("skinnedhorizontalscrollview", horizontal_scroll_view),
    ("skinnedpaginatedcontainer", paginated_container),
    ("skinnedcontrol", skinned_control),
    ("skinnedimagedisplay", image_display),
    ("skinnedequalizerdisplay", equalizer_display),
    ("skinnedlabel", label),
    ("skinnedslider", slider),
    ("skinnedwaveformslider", waveform_slider),
    ("skinnedtabs", tabs),
    ("skinnededit", edit),
)


def write_bmp(path, pixels):
    """A 24-bit bottom-up BI_RGB bitmap, each row padded to four bytes."""
    stride = (SIZE * 3 + 3) // 4 * 4
    data = bytearray()
    for row in reversed(pixels):
        line = bytearray()
        for r, g, b in row:
            line += bytes((b, g, r))
        data += line + bytes(stride - len(line))
    header_size = 14 + 40
    file_header = struct.pack("<2sIHHI", b"BM", header_size + len(data), 0, 0, header_size)
    # 2835 pixels a metre: 72 dots an inch.
    info_header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    with open(path, "wb") as out:
        out.write(file_header + info_header + data)


def main():
    for name, draw in GLYPHS:
        g = Glyph()
        draw(g)
        write_bmp(os.path.join(HERE, name + ".bmp"), g.pixels)


if __name__ == "__main__":
    main()
