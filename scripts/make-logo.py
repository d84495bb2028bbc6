#!/usr/bin/env python3
"""Draws the maker's logo, resources/TamberlowLogo.png: a 512 x 512 PNG with a transparent
background, a charcoal disc with an amber rim and an amber "V" whose arms end in jack sockets.
The disc leaves a margin, so the white badge the editor draws behind the logo shows as a ring.

Shapes are signed distance functions; each pixel's coverage is 0.5 minus the distance (in pixels),
limited to 0..1, which anti-aliases the edges without supersampling. Needs only the standard
library. Run it from anywhere: python3 scripts/make-logo.py
"""

import math
import os
import struct
import zlib

SIZE = 512
CHARCOAL = (0x1C, 0x1C, 0x1F)
AMBER = (0xFF, 0xA6, 0x3D)
STEEL = (0xD8, 0xD9, 0xDC)
HOLE = (0x05, 0x05, 0x06)


def circle(x, y, cx, cy, r):
    return math.hypot(x - cx, y - cy) - r


def ring(x, y, cx, cy, r, half_width):
    return abs(math.hypot(x - cx, y - cy) - r) - half_width


def segment(x, y, ax, ay, bx, by, half_width):
    px, py = x - ax, y - ay
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, (px * dx + py * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - t * dx, py - t * dy) - half_width


def coverage(d):
    return max(0.0, min(1.0, 0.5 - d))


def over(dst, colour, alpha):
    """Source-over compositing of an opaque colour at coverage alpha onto a straight-alpha pixel."""
    r, g, b, a = dst
    out_a = alpha + a * (1.0 - alpha)
    if out_a <= 0.0:
        return (0.0, 0.0, 0.0, 0.0)
    mix = lambda s, d: (s * alpha + d * a * (1.0 - alpha)) / out_a
    return (mix(colour[0], r), mix(colour[1], g), mix(colour[2], b), out_a)


def pixel(x, y):
    # Drawn on a 512-unit design and scaled into a disc of radius 200.
    c = SIZE / 2.0
    k = 200.0 / 246.0
    u, v = c + (x - c) / k, c + (y - c) / k   # design coordinates
    d = lambda distance: distance * k              # design distances in pixels

    p = (0.0, 0.0, 0.0, 0.0)
    p = over(p, CHARCOAL, coverage(d(circle(u, v, c, c, 246.0))))
    p = over(p, AMBER, coverage(d(ring(u, v, c, c, 226.0, 7.0))))

    # The V: two arms meeting low in the disc.
    tip = (c, 392.0)
    left, right = (150.0, 150.0), (362.0, 150.0)
    arms = min(segment(u, v, left[0], left[1], tip[0], tip[1], 30.0),
               segment(u, v, right[0], right[1], tip[0], tip[1], 30.0))
    p = over(p, AMBER, coverage(d(arms)))

    # A jack socket at the top of each arm: steel collar, dark hole.
    for jx, jy in (left, right):
        p = over(p, STEEL, coverage(d(circle(u, v, jx, jy, 40.0))))
        p = over(p, HOLE, coverage(d(circle(u, v, jx, jy, 22.0))))
    return p


def png(width, height, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + bytes(row) for row in rows)
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)   # 8-bit RGBA
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def main():
    rows = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            r, g, b, a = pixel(x + 0.5, y + 0.5)
            row += [round(r), round(g), round(b), round(a * 255.0)]
        rows.append(row)

    here = os.path.dirname(os.path.abspath(__file__))
    target = os.path.join(here, "..", "resources", "TamberlowLogo.png")
    with open(target, "wb") as f:
        f.write(png(SIZE, SIZE, rows))


if __name__ == "__main__":
    main()
