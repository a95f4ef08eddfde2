#!/usr/bin/env python3
"""A Flash movie whose first frame shows what a Flash player draws beyond plain shapes:

    flash_poster.py OUT.swf

a title in an embedded font (DefineFont3 glyph outlines, DefineText), a picture of four coloured
squares seen through a round mask (a placement with a clip depth) and an orange card with a drop
shadow (PlaceObject3 with a filter), on a 640 x 360 light stage."""
import math
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "bench", "limits"))
from make_swf import Bits, matrix, rect, signed_width, tag  # noqa: E402

WIDTH, HEIGHT = 640 * 20, 360 * 20

# Block letters on a 5 x 7 grid; the title is made of these.
LETTERS = {
    "P": ["####.", "#...#", "#...#", "####.", "#....", "#....", "#...."],
    "E": ["#####", "#....", "#....", "####.", "#....", "#....", "#####"],
    "K": ["#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"],
    "O": [".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
    "R": ["####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"],
    "A": [".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"],
}
TITLE = "PEEKORA"
CELL = 120 * 20  # DefineFont3 glyphs are drawn on an em square of 1024 * 20 units
ADVANCE = 6 * CELL


def put_move(b, x, y, fill=None):
    """A style-change record: move to (x, y), and select fill style 1 `fill` when given."""
    b.put(0, 1)
    b.put(0x01 | (0x04 if fill is not None else 0), 5)
    n = signed_width(x, y)
    b.put(n, 5)
    b.put(x, n)
    b.put(y, n)
    return n


def put_line(b, dx, dy):
    n = max(2, signed_width(dx, dy))
    b.put(0b11, 2)  # edge, straight
    b.put(n - 2, 4)
    b.put(1, 1)  # general line
    b.put(dx, n)
    b.put(dy, n)


def put_polygon(b, points, fill_bits=None, fill=None):
    x, y = points[0]
    put_move(b, x, y, fill)
    if fill is not None:
        b.put(fill, fill_bits)
    for nx, ny in points[1:] + points[:1]:
        put_line(b, nx - x, ny - y)
        x, y = nx, ny


def box(x0, y0, x1, y1):
    return [(x0, y0), (x1, y0), (x1, y1), (x0, y1)]


def glyph_shape(rows):
    """A glyph's SHAPE: one fill, the letter's cells as boxes (shared sides cancel out)."""
    b = Bits()
    b.put(1, 4)
    b.put(0, 4)
    first = True
    top = -len(rows) * CELL
    for r, row in enumerate(rows):
        for c, cell in enumerate(row):
            if cell == "#":
                x0, y0 = c * CELL, top + r * CELL
                put_polygon(b, box(x0, y0, x0 + CELL, y0 + CELL), 1, 1 if first else None)
                first = False
    b.put(0, 6)
    return b.data()


def font_tag(font_id, letters):
    glyphs = [glyph_shape(LETTERS[ch]) for ch in letters]
    name = b"Blocks"
    data = struct.pack("<HBBB", font_id, 0x80, 0, len(name)) + name + struct.pack("<H", len(glyphs))
    offset = (len(glyphs) + 1) * 2
    for g in glyphs:
        data += struct.pack("<H", offset)
        offset += len(g)
    data += struct.pack("<H", offset)  # the code table
    data += b"".join(glyphs) + letters.encode("ascii")
    data += struct.pack("<hhh", 7 * CELL, 0, 0)  # ascent, descent, leading
    data += b"".join(struct.pack("<h", ADVANCE) for _ in letters)
    data += b"".join(rect(0, 5 * CELL, -7 * CELL, 0) for _ in letters)
    return tag(75, data + struct.pack("<H", 0))  # no kerning


def text_tag(text_id, font_id, letters, word, height, x, y, color):
    advance = round(ADVANCE / (1024 * 20) * height)
    b = Bits()
    for ch in word:
        b.put(letters.index(ch), 8)
        b.put(advance, 16)
    record = struct.pack("<BHBBBhhHB", 0x8F, font_id, *color, x, y, height, len(word)) + b.data()
    data = struct.pack("<H", text_id) + rect(0, WIDTH, 0, HEIGHT) + matrix() + bytes([8, 16]) + record + b"\x00"
    return tag(11, data)


def shape_tag(shape_id, fills, polygons):
    """A DefineShape of solid `fills` (RGB) and `polygons` as (fill index, points)."""
    styles = bytes([len(fills)]) + b"".join(b"\x00" + bytes(c) for c in fills) + b"\x00"
    b = Bits()
    bits = signed_width(len(fills)) if len(fills) > 1 else 1
    b.put(bits, 4)
    b.put(0, 4)
    for fill, points in polygons:
        put_polygon(b, points, bits, fill)
    b.put(0, 6)
    return tag(2, struct.pack("<H", shape_id) + rect(0, WIDTH, 0, HEIGHT) + styles + b.data())


def place2(char_id, depth, tx, ty, clip_depth=None):
    flags = 0x02 | 0x04 | (0x40 if clip_depth else 0)
    data = struct.pack("<BHH", flags, depth, char_id) + matrix(None, tx, ty)
    if clip_depth:
        data += struct.pack("<H", clip_depth)
    return tag(26, data)


def place_with_shadow(char_id, depth, tx, ty):
    """PlaceObject3 with one drop shadow: black at 60 %, 8 px blur, 8 px away at 45 degrees."""
    fixed = lambda v: struct.pack("<I", int(round(v * 65536)) & 0xFFFFFFFF)  # noqa: E731
    shadow = b"\x00" + bytes([0, 0, 0, 153]) + fixed(8) + fixed(8) + fixed(math.pi / 4) + fixed(8)
    shadow += struct.pack("<H", 256) + bytes([0x20 | 1])  # strength 1.0; composite source, one pass
    data = struct.pack("<BBHH", 0x06, 0x01, depth, char_id) + matrix(None, tx, ty) + b"\x01" + shadow
    return tag(70, data)


def main():
    out = sys.argv[1]
    letters = "".join(sorted(set(TITLE)))
    # The picture: four squares of 100 px, 200 x 200 px in all; the mask: a circle inside it.
    s = 100 * 20
    picture = shape_tag(1, [(220, 40, 40), (40, 170, 60), (40, 80, 210), (240, 200, 30)],
                        [(1, box(0, 0, s, s)), (2, box(s, 0, 2 * s, s)),
                         (3, box(0, s, s, 2 * s)), (4, box(s, s, 2 * s, 2 * s))])
    circle = [(s + round(s * 0.95 * math.cos(2 * math.pi * i / 48)),
               s + round(s * 0.95 * math.sin(2 * math.pi * i / 48))) for i in range(48)]
    mask = shape_tag(2, [(255, 255, 255)], [(1, circle)])
    card = shape_tag(3, [(245, 140, 30)], [(1, box(0, 0, 180 * 20, 120 * 20))])
    tags = [
        tag(9, bytes([236, 240, 246])),  # the stage's colour
        picture, mask, card,
        font_tag(10, letters),
        text_tag(11, 10, letters, TITLE, 60 * 20, 40 * 20, 90 * 20, (30, 40, 90)),
        place2(2, 1, 60 * 20, 130 * 20, clip_depth=2),  # the mask clips depth 2
        place2(1, 2, 60 * 20, 130 * 20),
        place_with_shadow(3, 3, 380 * 20, 160 * 20),
        place2(11, 4, 0, 0),
        tag(1), tag(0),
    ]
    body = rect(0, WIDTH, 0, HEIGHT) + struct.pack("<HH", 24 << 8, 1) + b"".join(tags)
    with open(out, "wb") as f:
        f.write(b"FWS\x0a" + struct.pack("<I", len(body) + 8) + body)


if __name__ == "__main__":
    main()
