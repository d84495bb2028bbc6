"""The app's window as the X server shows it, seen from outside (xwininfo, xwd): shared by the
benchmark scripts beside this file."""
import re
import struct
import subprocess


def window_of(name="Vondrel"):
    """The id of the viewable top-level window of that name, or None."""
    tree = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True).stdout
    for line in tree.splitlines():
        match = re.match(r'\s*(0x[0-9a-f]+) "%s": \("%s"' % (name, name), line)
        if match:
            info = subprocess.run(["xwininfo", "-id", match.group(1)], capture_output=True, text=True).stdout
            if "IsViewable" in info:
                return match.group(1)
    return None


class Dump:
    """An xwd dump of a window of 24 or 32 bits per pixel: pixel(x, y) gives its (r, g, b)."""

    def __init__(self, data):
        field = lambda i: struct.unpack(">I", data[4 * i:4 * i + 4])[0]
        header, self.width, self.height = field(0), field(4), field(5)
        bits, self.line, colours, self.byte_order = field(11), field(12), field(19), field(7)
        self.step, self.start, self.data = bits // 8, header + 12 * colours, data

    def raw(self, x, y):
        at = self.start + y * self.line + x * self.step
        return self.data[at:at + self.step]

    def pixel(self, x, y):
        p = self.raw(x, y)
        return (p[2], p[1], p[0]) if self.byte_order == 0 else (p[-1], p[-2], p[-3])


def dump(window):
    """The window's Dump, or None when it cannot be read in 24 or 32 bits."""
    data = subprocess.run(["xwd", "-silent", "-id", window], capture_output=True).stdout
    if len(data) < 100 or struct.unpack(">I", data[44:48])[0] not in (24, 32):
        return None
    return Dump(data)
