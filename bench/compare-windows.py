#!/usr/bin/env python3
"""Whether two builds of the app show the same window: pixel by pixel, as a user sees it.

Usage (on an X display; xvfb-run gives one):
    xvfb-run -a -s "-noreset -screen 0 1920x1200x24" python3 bench/compare-windows.py BEFORE_APP AFTER_APP [OUT_DIR]

Each app starts with a fresh HOME (the starter patch, a first start's window), one after the other
on the same display. Once its window is painted and has not changed for a second, the window is
dumped with xwd and the app is stopped. Prints how many pixels differ, by how much at most and
where; writes before.png, after.png and diff.png (differing pixels in red, the rest dimmed) to
OUT_DIR (default: a new temporary folder). Exits 1 when the windows differ in size or in any pixel.
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zlib

import xwindow


def rgb_rows(window):
    """(width, height, rows of (r, g, b) byte triples) of the window, or None."""
    image = xwindow.dump(window)
    if image is None:
        return None
    rows = [bytes(c for x in range(image.width) for c in image.pixel(x, y)) for y in range(image.height)]
    return image.width, image.height, rows


def steady_dump(app, limit=60.0):
    home = tempfile.mkdtemp(prefix="vondrel-compare-")
    try:
        process = subprocess.Popen([app], env=dict(os.environ, HOME=home),
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            started, last, since = time.monotonic(), None, None
            while time.monotonic() - started < limit and process.poll() is None:
                window = xwindow.window_of()
                image = rgb_rows(window) if window else None
                if image and len(set(image[2][image[1] // 2])) > 16:
                    if image != last:
                        last, since = image, time.monotonic()
                    elif time.monotonic() - since >= 1.0:
                        return image
                time.sleep(0.2)
            return None
        finally:
            process.terminate()
            process.wait()
    finally:
        shutil.rmtree(home, ignore_errors=True)


def write_png(path, width, height, rows):
    raw = b"".join(b"\0" + row for row in rows)
    chunk = lambda kind, body: (struct.pack(">I", len(body)) + kind + body
                                + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    out = sys.argv[3] if len(sys.argv) > 3 else tempfile.mkdtemp(prefix="vondrel-windows-")
    os.makedirs(out, exist_ok=True)
    images = []
    for app, name in ((sys.argv[1], "before"), (sys.argv[2], "after")):
        image = steady_dump(app)
        if image is None:
            print("%s: no painted window" % app)
            return 1
        write_png(os.path.join(out, name + ".png"), *image)
        images.append(image)

    (w1, h1, a), (w2, h2, b) = images
    if (w1, h1) != (w2, h2):
        print("windows differ in size: %dx%d and %dx%d (%s)" % (w1, h1, w2, h2, out))
        return 1
    differing, largest, box = 0, 0, None
    diff_rows = []
    for y in range(h1):
        row = bytearray()
        for x in range(0, 3 * w1, 3):
            d = max(abs(a[y][x + i] - b[y][x + i]) for i in range(3))
            if d:
                differing += 1
                largest = max(largest, d)
                px = x // 3
                box = (px, y, px, y) if box is None else (min(box[0], px), min(box[1], y), max(box[2], px), max(box[3], y))
                row += bytes((255, 0, 0))
            else:
                row += bytes(v // 4 for v in a[y][x:x + 3])
        diff_rows.append(bytes(row))
    write_png(os.path.join(out, "diff.png"), w1, h1, diff_rows)
    if differing == 0:
        print("identical: %dx%d, every pixel the same (%s)" % (w1, h1, out))
        return 0
    print("%d of %d pixels differ, by at most %d of 255, within x %d..%d, y %d..%d (%s)"
          % (differing, w1 * h1, largest, box[0], box[2], box[1], box[3], out))
    return 1


if __name__ == "__main__":
    sys.exit(main())
