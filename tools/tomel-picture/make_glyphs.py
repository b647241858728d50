#!/usr/bin/env python3
"""Draws the reader's three toolbar glyphs as PPM files.

Usage: make_glyphs.py OUTDIR
Then: tomel-picture encode OUTDIR/<name>.ppm -o <name>.txt --style 2
and paste the texts into src/pictures/glyphs.cpp.

Each glyph is 19 x 19 pixels on the key colour (fuchsia), which the reader
makes transparent: the bottom-left pixel names it, as with button glyphs of old.
The shapes are a mid blue with a dark rim and a lighter top, so that they read
on light and on dark window colours alike.
"""
import os
import sys

SIZE = 19
KEY = (255, 0, 255)
RIM = (24, 52, 110)
LIGHT = (120, 170, 240)
MID = (62, 122, 217)
DARK = (40, 92, 180)


def arrow_left(x, y):
    if 1 <= x <= 9:
        return abs(y - 9) <= x - 1
    return 10 <= x <= 17 and 6 <= y <= 12


def arrow_right(x, y):
    return arrow_left(SIZE - 1 - x, y)


def bars(x, y):
    for top in (1, 7, 13):
        if top <= y <= top + 3:
            # Rounded ends: the corner pixels stay clear.
            corner = y in (top, top + 3) and x in (2, 16)
            return 2 <= x <= 16 and not corner
    return False


def render(inside):
    rows = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            if not inside(x, y):
                row.append(KEY)
                continue
            rim = any(
                not (0 <= nx < SIZE and 0 <= ny < SIZE and inside(nx, ny))
                for nx, ny in ((x - 1, y), (x + 1, y), (x, y - 1), (x, y + 1))
            )
            if rim:
                row.append(RIM)
            elif not inside(x, y - 2):
                row.append(LIGHT)
            elif not inside(x, y + 2):
                row.append(DARK)
            else:
                row.append(MID)
        rows.append(row)
    return rows


def save(path, rows):
    with open(path, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (SIZE, SIZE))
        for row in rows:
            for pixel in row:
                f.write(bytes(pixel))


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "."
    save(os.path.join(out, "previous.ppm"), render(arrow_left))
    save(os.path.join(out, "next.ppm"), render(arrow_right))
    save(os.path.join(out, "options.ppm"), render(bars))


if __name__ == "__main__":
    main()
