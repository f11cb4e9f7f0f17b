#!/usr/bin/env python3
"""Draws the news program's three 32x32 icons as icon files (standard library
only) into talebin/: the program, the group window and the article window;
or, with --size N FILE, the program's icon drawn at N x N pixels as a PNG file
for the desktop's icon theme. The canvas and colours are the mail program's
(penwick-icons.py)."""
import importlib.util
import os
import sys

_spec = importlib.util.spec_from_file_location(
    "penwick_icons", os.path.join(os.path.dirname(os.path.abspath(__file__)), "penwick-icons.py"))
_icons = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(_icons)
Canvas, INK, PAPER, BLUE, GOLD, RED = (_icons.Canvas, _icons.INK, _icons.PAPER, _icons.BLUE, _icons.GOLD,
                                       _icons.RED)
GREEN = (64, 152, 96, 255)
GREY = (140, 148, 170, 255)


def newspaper(c, x0, y0, x1, y1):
    c.rect(x0, y0, x1, y1, PAPER, INK)
    c.rect(x0 + 3, y0 + 3, x1 - 3, y0 + 6, INK)  # the masthead
    mid = (x0 + x1) // 2
    for y in range(y0 + 10, y1 - 1, 3):
        c.line(x0 + 3, y, mid - 2, y, GREY)
        c.line(mid + 2, y, x1 - 3, y, GREY)


def app_icon(size=32):
    c = Canvas(size)
    c.disc(15.5, 15.5, 15, GREEN)
    newspaper(c, 6, 6, 25, 26)
    c.disc(24, 7, 4, GOLD)
    return c


def group_icon():
    c = Canvas()
    newspaper(c, 9, 2, 28, 20)
    newspaper(c, 3, 10, 22, 29)
    return c


def article_icon():
    c = Canvas()
    newspaper(c, 5, 2, 26, 29)
    c.disc(21, 21, 6, INK)
    c.disc(21, 21, 4, (200, 224, 250, 255))
    c.line(25, 25, 30, 30, RED, 2)
    return c


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "--size":
        with open(sys.argv[3], "wb") as f:
            f.write(app_icon(int(sys.argv[2])).png())
        return
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "talebin")
    for name, draw in (("talebin", app_icon), ("group", group_icon), ("article", article_icon)):
        with open(os.path.join(out, name + ".ico"), "wb") as f:
            f.write(draw().ico())


if __name__ == "__main__":
    main()
