#!/usr/bin/env python3
"""Draws the mail program's icons (standard library only): the four 32x32
window icons as icon files into penwick/ (the program, the mailbox, the viewer
and the editor), or, with --size N FILE, the program's icon drawn at N x N
pixels as a PNG file for the desktop's icon theme. Every shape is given on the 32-pixel
grid and scaled, so each size is the same drawing, not an enlarged bitmap."""
import os
import struct
import sys
import zlib

GRID = 32
INK = (40, 48, 72, 255)
PAPER = (250, 250, 246, 255)
BLUE = (52, 112, 196, 255)
GOLD = (236, 176, 48, 255)
RED = (196, 64, 52, 255)
CLEAR = (0, 0, 0, 0)


class Canvas:
    def __init__(self, size=GRID):
        self.size = size
        self.scale = size / GRID
        self.px = [[CLEAR] * size for _ in range(size)]

    def put(self, x, y, c):
        if 0 <= x < self.size and 0 <= y < self.size:
            self.px[y][x] = c

    def span(self, a0, a1):
        """The pixels that grid cells a0..a1 cover."""
        return round(a0 * self.scale), max(round((a1 + 1) * self.scale) - 1, round(a0 * self.scale))

    def rect(self, x0, y0, x1, y1, fill, edge=None):
        px0, px1 = self.span(x0, x1)
        py0, py1 = self.span(y0, y1)
        bw = max(1, round(self.scale))
        for y in range(py0, py1 + 1):
            for x in range(px0, px1 + 1):
                border = min(x - px0, px1 - x, y - py0, py1 - y) < bw
                self.put(x, y, edge if (edge and border) else fill)

    def line(self, x0, y0, x1, y1, c, width=1):
        s = self.scale
        steps = max(round(abs(x1 - x0) * s), round(abs(y1 - y0) * s), 1)
        w = max(1, round(width * s))
        pen = max(1, round(s))
        for i in range(steps + 1):
            x = round((x0 + (x1 - x0) * i / steps) * s)
            y = round((y0 + (y1 - y0) * i / steps) * s)
            for dy in range(w):
                for dx in range(pen):
                    self.put(x + dx, y + dy, c)

    def disc(self, cx, cy, r, c):
        s = self.scale
        for y in range(self.size):
            for x in range(self.size):
                gx, gy = (x + 0.5) / s - 0.5, (y + 0.5) / s - 0.5
                if (gx - cx) ** 2 + (gy - cy) ** 2 <= r * r:
                    self.put(x, y, c)

    def png(self):
        raw = b"".join(b"\0" + b"".join(struct.pack("4B", *p) for p in row) for row in self.px)

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

        header = struct.pack(">IIBBBBB", self.size, self.size, 8, 6, 0, 0, 0)
        return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")

    def ico(self):
        """One image of 32-bit colour with its alpha, in the icon file format
        that both resource compilers take: the colour rows bottom up as
        blue, green, red, alpha, then the one-bit mask (set = transparent)."""
        n = self.size
        rows = list(reversed(self.px))
        colour = b"".join(struct.pack("4B", p[2], p[1], p[0], p[3]) for row in rows for p in row)
        stride = (n + 31) // 32 * 4
        mask = b""
        for row in rows:
            bits = bytearray(stride)
            for x, p in enumerate(row):
                if p[3] == 0:
                    bits[x // 8] |= 0x80 >> (x % 8)
            mask += bytes(bits)
        info = struct.pack("<IiiHHIIiiII", 40, n, 2 * n, 1, 32, 0, len(colour) + len(mask), 0, 0, 0, 0)
        image = info + colour + mask
        entry = struct.pack("<BBBBHHII", n % 256, n % 256, 0, 0, 1, 32, len(image), 6 + 16)
        return struct.pack("<HHH", 0, 1, 1) + entry + image


def envelope(c, x0, y0, x1, y1):
    c.rect(x0, y0, x1, y1, PAPER, INK)
    mx = (x0 + x1) // 2
    c.line(x0, y0, mx, (y0 + y1) // 2 + 1, INK)
    c.line(x1, y0, mx, (y0 + y1) // 2 + 1, INK)


def app_icon(size=GRID):
    c = Canvas(size)
    c.disc(15.5, 15.5, 15, BLUE)
    envelope(c, 5, 9, 26, 23)
    c.disc(24, 9, 4, GOLD)
    return c


def mailbox_icon():
    c = Canvas()
    envelope(c, 7, 3, 24, 14)
    envelope(c, 4, 8, 21, 19)
    c.rect(2, 17, 29, 28, BLUE, INK)
    c.rect(9, 17, 22, 21, (84, 148, 220, 255), INK)
    return c


def page(c):
    c.rect(6, 2, 25, 29, PAPER, INK)
    for y in range(7, 27, 4):
        c.line(9, y, 22, y, (140, 148, 170, 255))


def viewer_icon():
    c = Canvas()
    page(c)
    c.disc(19, 18, 6, INK)
    c.disc(19, 18, 4, (200, 224, 250, 255))
    c.line(23, 22, 29, 28, INK, 2)
    return c


def editor_icon():
    c = Canvas()
    page(c)
    c.line(12, 27, 27, 8, GOLD, 3)
    c.line(26, 7, 28, 5, RED, 3)
    c.line(11, 28, 12, 26, INK, 2)
    return c


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "--size":
        with open(sys.argv[3], "wb") as f:
            f.write(app_icon(int(sys.argv[2])).png())
        return
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "penwick")
    for name, draw in (("penwick", app_icon), ("mailbox", mailbox_icon), ("viewer", viewer_icon),
                       ("editor", editor_icon)):
        with open(os.path.join(out, name + ".ico"), "wb") as f:
            f.write(draw().ico())


if __name__ == "__main__":
    main()
