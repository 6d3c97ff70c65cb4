"""Writes a picture drawn by a sample function as an 8-bit straight RGBA PNG, with only the
standard library (zlib for the image data), shared by the scripts that draw our images.

`sample(x, y)` gives the straight RGBA colour (channels 0..1) at a point of the picture; every
pixel is the average of 4 x 4 samples, which smooths the edges. Nothing in the file changes from
run to run, so drawing the same picture again gives the same bytes.
"""

import struct
import zlib

SAMPLES = 4


def average(sample, x, y):
    total = [0.0, 0.0, 0.0, 0.0]
    for sy in range(SAMPLES):
        for sx in range(SAMPLES):
            r, g, b, a = sample(x + (sx + 0.5) / SAMPLES, y + (sy + 0.5) / SAMPLES)
            # Averaged premultiplied, so that transparent samples add no colour.
            total[0] += r * a
            total[1] += g * a
            total[2] += b * a
            total[3] += a
    n = SAMPLES * SAMPLES
    a = total[3] / n
    if a == 0:
        return (0, 0, 0, 0)
    return tuple(round(min(1.0, c / n / a) * 255) for c in total[:3]) + (round(a * 255),)


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def write_png(path, width, height, sample):
    rows = bytearray()
    for y in range(height):
        rows.append(0)  # filter: none
        for x in range(width):
            rows.extend(average(sample, x, y))
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(rows), 9))
           + chunk(b"IEND", b""))
    with open(path, "wb") as f:
        f.write(png)
