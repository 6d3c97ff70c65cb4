#!/usr/bin/env python3
"""Draws the textures of the built-in light and dark themes into resources/themes/art/<theme>/<ID>/:
one PNG strip of frames per DPI size (96.png, 120.png, ...) and image.txt with the geometry the
build packs with them (frame count, layout, margins at 96 DPI, the DPI sizes). Frames of one
texture differ visibly by state (normal, hover, pressed, disabled, focused) and by part, so that
pictures of the controls show every state change. Run it again after changing it; it writes the
same bytes every time."""

import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "resources"))

from sampled_png import write_png  # noqa: E402

ART = os.path.join(ROOT, "resources", "themes", "art")

FOUR = (96, 120, 144, 192)
THREE = (96, 144, 192)

# ID: (drawing, frames, frame width, frame height at 96 DPI, layout, margins L, T, R, B, DPI sizes)
LIGHT = {
    "Buttons.Textures.Button": ("button", 15, 20, 21, "vertical", (4, 4, 4, 4), (96,)),
    "Buttons.Textures.CheckBox": ("check", 15, 13, 13, "vertical", (0, 0, 0, 0), FOUR),
    "Buttons.Textures.RadioBox": ("radio", 10, 13, 13, "vertical", (0, 0, 0, 0), FOUR),
    "Buttons.Textures.ToolButton": ("button", 5, 16, 21, "vertical", (2, 2, 2, 2), (96,)),
    "Labels.Textures.Icons": ("glyph", 5, 16, 16, "vertical", (0, 0, 0, 0), FOUR),
    "ProgressBar.Texture": ("plain", 3, 8, 8, "vertical", (3, 3, 3, 3), (96,)),
    "Slider.Textures.Background": ("plain", 2, 4, 4, "vertical", (1, 1, 1, 1), (96,)),
    "Slider.Textures.Thumb": ("radio", 4, 13, 13, "vertical", (3, 2, 3, 3), (96,)),
    "Tabs.Textures.Header": ("button", 4, 8, 18, "vertical", (2, 2, 2, 2), (96,)),
    "Popup.Textures.Gutter": ("plain", 1, 24, 2, "horizontal", (0, 0, 0, 0), (96,)),
    "Popup.Textures.Separator": ("line", 1, 8, 9, "vertical", (0, 0, 0, 0), (96,)),
    "ScrollBox.Textures.Horz.Background": ("plain", 1, 8, 8, "vertical", (0, 0, 0, 0), (96,)),
    "ScrollBox.Textures.Horz.Thumb": ("plain", 4, 16, 1, "vertical", (0, 0, 0, 0), (96,)),
    "ScrollBox.Textures.SizeGrip": ("grip", 1, 8, 8, "vertical", (0, 0, 0, 0), (96,)),
    "ScrollBox.Textures.Vert.Thumb": ("plain", 4, 1, 16, "horizontal", (0, 0, 0, 0), (96,)),
    "EditBox.Textures.Button": ("button", 10, 17, 17, "vertical", (1, 1, 1, 1), FOUR),
    "EditBox.Textures.Cancel": ("glyph", 2, 16, 16, "vertical", (0, 0, 0, 0), FOUR),
    "EditBox.Textures.SpinButton": ("button", 10, 20, 17, "vertical", (1, 1, 1, 1), FOUR),
    "TreeList.Textures.ColumnHeader": ("plain", 1, 4, 4, "vertical", (0, 0, 1, 1), (96,)),
    "TreeList.Textures.ColumnHeaderSortingArrow": ("arrow", 4, 11, 15, "vertical", (1, 1, 1, 1), (96,)),
    "TreeList.Textures.GroupHeaderExpandButton": ("expand", 2, 10, 10, "vertical", (0, 0, 0, 0), FOUR),
    "TreeList.Textures.RowExpandButton": ("expand", 2, 10, 10, "vertical", (0, 0, 0, 0), THREE),
    "Docking.Textures.HeaderButton": ("button", 6, 16, 16, "vertical", (4, 4, 4, 4), (96,)),
    "Docking.Textures.HeaderButtonGlyphs": ("glyph", 3, 9, 9, "vertical", (0, 0, 0, 0), THREE),
    "Form.Textures.Glyphs": ("glyph", 4, 10, 10, "vertical", (0, 0, 0, 0), THREE),
}

# The dark theme: its own pixels in the same geometry, except where the dark look has its own;
# the icons and the form glyphs are the light ones, and the horizontal scroll background follows
# the size grip there.
DARK = dict(LIGHT)
del DARK["Labels.Textures.Icons"]
del DARK["Form.Textures.Glyphs"]
del DARK["ScrollBox.Textures.Horz.Background"]
DARK["Slider.Textures.Thumb"] = ("radio", 4, 12, 12, "vertical", (3, 3, 3, 3), (96,))
DARK["TreeList.Textures.ColumnHeader"] = ("plain", 1, 2, 2, "vertical", (0, 0, 1, 1), (96,))
DARK["TreeList.Textures.GroupHeaderExpandButton"] = ("expand", 2, 9, 10, "vertical", (0, 0, 0, 0), THREE)

# Colours (straight RGB, 0..1) of each theme: the ground of a state, the border, the marks.
PALETTES = {
    "light": {
        "states": [(0.96, 0.96, 0.96), (0.86, 0.92, 0.98), (0.74, 0.84, 0.95), (0.93, 0.93, 0.93),
                   (0.96, 0.96, 0.96)],
        "border": [(0.70, 0.70, 0.70), (0.40, 0.60, 0.85), (0.25, 0.45, 0.75), (0.82, 0.82, 0.82),
                   (0.13, 0.47, 0.77)],
        "mark": (0.10, 0.10, 0.10),
        "mark_off": (0.60, 0.60, 0.60),
        "accent": (0.13, 0.47, 0.77),
        "ground": (0.98, 0.98, 0.98),
    },
    "dark": {
        "states": [(0.20, 0.20, 0.20), (0.26, 0.30, 0.36), (0.16, 0.26, 0.40), (0.15, 0.15, 0.15),
                   (0.20, 0.20, 0.20)],
        "border": [(0.35, 0.35, 0.35), (0.45, 0.55, 0.70), (0.55, 0.70, 0.90), (0.25, 0.25, 0.25),
                   (0.86, 0.53, 0.16)],
        "mark": (0.95, 0.95, 0.95),
        "mark_off": (0.45, 0.45, 0.45),
        "accent": (0.86, 0.53, 0.16),
        "ground": (0.10, 0.10, 0.10),
    },
}


def scaled(value, dpi):
    return (value * dpi + 48) // 96


def rounded_box(x, y, w, h, r):
    """Signed distance-ish test: True inside a rectangle of w x h with corners of radius r."""
    cx = min(max(x, r), w - r)
    cy = min(max(y, r), h - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def shade(colour, amount):
    return tuple(min(1.0, max(0.0, c + amount)) for c in colour)


def frame_sampler(kind, index, count, w, h, s, pal):
    """The sample function of one frame: (x, y) in frame pixels -> straight RGBA."""
    state = index % 5
    group = index // 5
    fill = pal["states"][state]
    edge = pal["border"][state]
    mark = pal["mark_off"] if state == 3 else pal["mark"]

    def button(x, y):
        if not rounded_box(x, y, w, h, 2.5 * s):
            return (0, 0, 0, 0)
        if not rounded_box(x - s, y - s, w - 2 * s, h - 2 * s, 1.5 * s):
            return edge + (1,)
        # Pressed frames are lit from below, the others from above.
        t = y / h
        lift = (t - 0.5) * 0.06 if state == 2 else (0.5 - t) * 0.06
        colour = shade(fill, lift)
        # The part of a split button: a small triangle for the drop-down part, a bar for the main.
        if group == 2 and abs(x - w / 2) < (h * 0.45 - y) * 0.7 and y > h * 0.35:
            return mark + (1,)
        if group == 1 and h * 0.45 < y < h * 0.55 and w * 0.3 < x < w * 0.7:
            return mark + (1,)
        if state == 4 and (x < 2.5 * s or x > w - 2.5 * s):
            return pal["accent"] + (1,)
        return colour + (1,)

    def check(x, y):
        if not (0.5 * s <= x <= w - 0.5 * s and 0.5 * s <= y <= h - 0.5 * s):
            return (0, 0, 0, 0)
        if x < 1.5 * s or x > w - 1.5 * s or y < 1.5 * s or y > h - 1.5 * s:
            return edge + (1,)
        u, v = x / w, y / h
        if group == 1 and (abs(v - (0.55 + (u - 0.4))) < 0.09 and u > 0.4 or
                           abs(v - (0.55 - (u - 0.4) * 0.9)) < 0.09 and 0.2 < u <= 0.4):
            return mark + (1,)
        if group == 2 and 0.3 < u < 0.7 and 0.3 < v < 0.7:
            return mark + (1,)
        return fill + (1,)

    def radio(x, y):
        r = min(w, h) / 2 - 0.5 * s
        d = math.hypot(x - w / 2, y - h / 2)
        if d > r:
            return (0, 0, 0, 0)
        if d > r - s:
            return edge + (1,)
        if (group == 1 or kind == "thumb") and d < r * 0.45:
            return mark + (1,)
        return fill + (1,)

    def glyph(x, y):
        u, v = x / w - 0.5, y / h - 0.5
        shape = index % 6
        inside = {
            0: math.hypot(u, v) < 0.35,
            1: abs(abs(u) - abs(v)) < 0.09 and max(abs(u), abs(v)) < 0.36,
            2: v > -0.3 and v < 0.3 and abs(u) < (v + 0.3) * 0.6,
            3: max(abs(u), abs(v)) < 0.32 and max(abs(u), abs(v)) > 0.2,
            4: abs(u) + abs(v) < 0.36,
            5: abs(v) < 0.09 and abs(u) < 0.36,
        }[shape]
        colour = pal["accent"] if index in (1, 3) and count > 2 else pal["mark"]
        if count == 2 and index == 1:
            colour = pal["accent"]
        return colour + (1,) if inside else (0, 0, 0, 0)

    def expand(x, y):
        u, v = x / w - 0.5, y / h - 0.5
        if max(abs(u), abs(v)) > 0.45:
            return (0, 0, 0, 0)
        if max(abs(u), abs(v)) > 0.45 - 1 / max(w, h):
            return edge + (1,)
        if abs(v) < 0.06 and abs(u) < 0.28 or index == 0 and abs(u) < 0.06 and abs(v) < 0.28:
            return mark + (1,)
        return fill + (1,)

    def arrow(x, y):
        u, v = x / w - 0.5, y / h - 0.5
        up = index % 2 == 0
        t = (v + 0.2) if up else (0.2 - v)
        if 0 <= t <= 0.4 and abs(u) < t * 0.9:
            return (pal["accent"] if index >= 2 else mark) + (1,)
        return (0, 0, 0, 0)

    def plain(x, y):
        step = index / max(1, count - 1) if count > 1 else 0
        colour = shade(pal["states"][0], -0.12 - 0.25 * step) if pal is PALETTES["light"] else \
            shade(pal["states"][0], 0.08 + 0.25 * step)
        if w > 3 * s and h > 3 * s and (x < s or y < s or x > w - s or y > h - s):
            return edge + (1,)
        return colour + (1,)

    def line(x, y):
        if abs(y - h / 2) < 0.5 * s:
            return pal["border"][0] + (1,)
        return (0, 0, 0, 0)

    def grip(x, y):
        # Three rows of dots along the diagonal.
        gx, gy = int(x // (2 * s)), int(y // (2 * s))
        if gx + gy >= 3 and (x % (2 * s)) < s and (y % (2 * s)) < s:
            return pal["border"][0] + (1,)
        return pal["ground"] + (1,)

    return {"button": button, "check": check, "radio": radio, "thumb": radio, "glyph": glyph,
            "expand": expand, "arrow": arrow, "plain": plain, "line": line, "grip": grip}[kind]


def draw(theme, ident, geometry):
    kind, count, fw, fh, layout, margins, dpis = geometry
    pal = PALETTES[theme]
    folder = os.path.join(ART, theme, ident)
    os.makedirs(folder, exist_ok=True)
    for name in os.listdir(folder):
        os.remove(os.path.join(folder, name))
    for dpi in dpis:
        w, h = scaled(fw, dpi), scaled(fh, dpi)
        s = dpi / 96
        samplers = [frame_sampler(kind, i, count, w, h, s, pal) for i in range(count)]
        if layout == "vertical":
            width, height = w, h * count

            def sample(x, y):
                i = min(count - 1, int(y // h))
                return samplers[i](x, y - i * h)
        else:
            width, height = w * count, h

            def sample(x, y):
                i = min(count - 1, int(x // w))
                return samplers[i](x - i * w, y)
        write_png(os.path.join(folder, "%d.png" % dpi), width, height, sample)
    with open(os.path.join(folder, "image.txt"), "w") as f:
        f.write("frames = %d\nlayout = %s\nmargins = %s\ndpis = %s\n" %
                (count, layout, ",".join(map(str, margins)), ",".join(map(str, dpis))))


def main():
    for theme, table in (("light", LIGHT), ("dark", DARK)):
        for ident, geometry in table.items():
            draw(theme, ident, geometry)


if __name__ == "__main__":
    main()
