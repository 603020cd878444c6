#!/usr/bin/env python3
"""Draws the annotation bitmaps: the sixteen 8x8 dither patterns of the
highlight burn-in, the notes' dotted shadow and the two 40x40 pictures of a
folded note and a folded label. Run it to remake the .bmp files."""
import struct
import os

HERE = os.path.dirname(os.path.abspath(__file__))

# One byte per row, top row first, most significant bit leftmost, set = white.
DITHER = [
    "00 00 00 00 00 00 00 00", "88 00 00 00 22 00 00 00", "00 22 00 00 00 88 00 00",
    "00 22 00 44 00 11 00 88", "00 22 00 44 00 11 00 88", "88 00 22 00 44 00 11 00",
    "88 00 22 00 44 00 11 00", "8A 00 21 00 54 00 21 00", "A8 00 52 00 25 00 8A 00",
    "AB 00 55 00 BA 00 55 00", "AB 00 55 00 BA 00 55 00", "AB 00 55 00 BA 00 55 00",
    "00 EE 00 77 00 DD 00 BB", "00 BB 00 DF 00 77 00 FD", "F7 00 FF 00 7F 00 FF 00",
    "FF FF FF FF FF FF FF FF",
]
SHADOW = "55 AA 55 AA 55 AA 55 AA"


def mono(rows_hex, path):
    rows = [int(b, 16) for b in rows_hex.split()]
    pixels = b"".join(struct.pack("<B3x", r) for r in reversed(rows))  # rows padded to 4 bytes
    header = struct.pack("<IiiHHIIiiII", 40, 8, 8, 1, 1, 0, len(pixels), 0, 0, 2, 2)
    table = bytes([0, 0, 0, 0, 255, 255, 255, 0])
    write(path, header + table, pixels)


def colour(picture, path):
    h, w = len(picture), len(picture[0])
    stride = (w * 3 + 3) & ~3
    data = b""
    for row in reversed(picture):
        line = b"".join(bytes([b, g, r]) for (r, g, b) in row)
        data += line + b"\0" * (stride - len(line))
    header = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(data), 0, 0, 0, 0)
    write(path, header, data)


def write(path, info, pixels):
    offset = 14 + len(info)
    with open(os.path.join(HERE, path), "wb") as f:
        f.write(b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset) + info + pixels)


def canvas(fill):
    return [[fill for _ in range(40)] for _ in range(40)]


def note_icon():
    white, yellow, dark, ink, fold = (255, 255, 255), (255, 240, 96), (128, 112, 32), (64, 64, 64), (224, 200, 64)
    p = canvas(white)
    for y in range(3, 37):
        for x in range(3, 37):
            if x + y < 62:  # the corner folded over at the bottom right
                p[y][x] = yellow
    for y in range(3, 37):
        p[y][3] = dark
    for x in range(3, 37):
        p[3][x] = dark
    for i in range(26, 37):  # the fold's edge and its back
        p[62 - i if 62 - i < 37 else 36][i] = dark
    for y in range(26, 37):
        for x in range(26, 37):
            if x + y >= 62 and x <= 36 and y <= 36 and (x == 26 + (36 - y) or x + y == 62):
                p[y][x] = dark
            elif x + y > 62 and x < 37 and y < 37 and x >= 26 and y >= 26 and x + y <= 72 and x <= 36 and y <= 36 and (x - 26) + (y - 26) <= 10:
                p[y][x] = fold
    for y in range(3, 26):
        p[y][36] = dark
    for x in range(3, 26):
        p[36][x] = dark
    for line_y in (10, 15, 20, 25):  # lines of writing
        end = 31 if line_y < 22 else 22
        for x in range(8, end):
            p[line_y][x] = ink
    return p


def label_icon():
    white, magenta, dark, ink = (255, 255, 255), (255, 0, 128), (96, 0, 48), (255, 255, 255)
    p = canvas(white)
    for y in range(10, 30):
        for x in range(2, 38):
            corner = (x in (2, 37)) and (y in (10, 29))
            p[y][x] = white if corner else magenta
    for x in range(3, 37):
        p[10][x] = p[29][x] = dark
    for y in range(11, 29):
        p[y][2] = p[y][37] = dark
    # A tag hole at the left and a bar of caption text.
    for y in range(18, 22):
        for x in range(6, 10):
            p[y][x] = white
    for y in (17, 18, 21, 22):
        for x in range(14, 33):
            if y in (17, 22) or x in (14, 32):
                p[y][x] = ink
    for x in range(16, 31, 3):
        for y in (19, 20):
            p[y][x] = ink
    return p


if __name__ == "__main__":
    for i, rows in enumerate(DITHER, start=1):
        mono(rows, f"dither{i}.bmp")
    mono(SHADOW, "shadow.bmp")
    colour(note_icon(), "note.bmp")
    colour(label_icon(), "label.bmp")
