#!/usr/bin/env python3
"""Crafted Flash movies for bench/limits: small files that make the Flash control do a great deal
of work or allocate a great deal of memory unless its limits hold.

    make_swf.py CASE OUT.swf [--plain] [options]

Each case writes one movie with a 20 x 20 px stage and one frame, zlib-compressed ("CWS") unless
--plain is given. The cases:

  style-lists      one shape that starts a new list of 65,535 fill styles again and again
  edgeless-shapes  many shapes of 65,535 fill styles each and no edges, all shown in one frame
  outline-join     one fill of ~250,000 edges going back and forth between two points a twip apart
  wide-curves      one fill of wide curves, placed 256 times enlarged
  video-16000      an embedded Sorenson H.263 key picture of 16000 x 16000
  jpeg-tables      a DefineBits picture (with JPEGTables) followed by zeros up to 90 MiB (--mib),
                   or with the zeros before its end marker (--inside)
"""
import argparse
import struct
import sys
import zlib

STAGE_TWIPS = 400  # 20 x 20 px


class Bits:
    """Bit fields written most significant bit first, as the movie format packs them (kept as a
    string of 0s and 1s, so that long runs of records can be repeated cheaply)."""

    def __init__(self):
        self.parts = []
        self.used = 0  # bits written since the last whole byte

    def put(self, value, count):
        if count:
            self.parts.append(format(value & ((1 << count) - 1), "0%db" % count))
            self.used = (self.used + count) % 8

    put_signed = put

    def repeat(self, other, times):
        text = "".join(other.parts)
        self.parts.append(text * times)
        self.used = (self.used + len(text) * times) % 8

    def align(self):
        if self.used:
            self.put(0, 8 - self.used)

    def data(self):
        self.align()
        text = "".join(self.parts)
        return int(text, 2).to_bytes(len(text) // 8, "big") if text else b""


def signed_width(*values):
    n = 1
    for v in values:
        while not -(1 << (n - 1)) <= v < (1 << (n - 1)):
            n += 1
    return n


def rect(x0, x1, y0, y1):
    b = Bits()
    n = signed_width(x0, x1, y0, y1)
    b.put(n, 5)
    for v in (x0, x1, y0, y1):
        b.put_signed(v, n)
    return b.data()


def matrix(scale=None, tx=0, ty=0):
    """A matrix with an optional uniform 16.16 scale and a translation."""
    b = Bits()
    b.put(scale is not None, 1)
    if scale is not None:
        n = signed_width(scale)
        b.put(n, 5)
        b.put_signed(scale, n)
        b.put_signed(scale, n)
    b.put(0, 1)
    n = signed_width(tx, ty)
    b.put(n, 5)
    b.put_signed(tx, n)
    b.put_signed(ty, n)
    return b.data()


def tag(code, data=b""):
    if len(data) < 63:
        return struct.pack("<H", (code << 6) | len(data)) + data
    return struct.pack("<HI", (code << 6) | 0x3F, len(data)) + data


def place(char_id, depth, scale=None, ratio=None):
    flags = 0x02 | 0x04 | (0x10 if ratio is not None else 0)
    data = struct.pack("<BHH", flags, depth, char_id) + matrix(scale)
    if ratio is not None:
        data += struct.pack("<H", ratio)
    return tag(26, data)


def movie(tags, compressed):
    body = rect(0, STAGE_TWIPS, 0, STAGE_TWIPS) + struct.pack("<HH", 25 << 8, 1) + b"".join(tags)
    body += tag(1) + tag(0)  # ShowFrame, End
    head = struct.pack("<I", len(body) + 8)
    if compressed:
        return b"CWS\x0a" + head + zlib.compress(body, 9)
    return b"FWS\x0a" + head + body


def solid_fills(count):
    """A DefineShape2 fill style list of `count` solid colours (count >= 255)."""
    return b"\xff" + struct.pack("<H", count) + b"\x00\x33\x66\x99" * count


def shape_tag(code, char_id, records):
    return tag(code, struct.pack("<H", char_id) + rect(0, STAGE_TWIPS, 0, STAGE_TWIPS) + records)


# --- the cases: each returns the movie's tags ---------------------------------------------------

def style_lists(args):
    # The first list, then `lists` style-change records that each start a new one (flag 0x10:
    # the record byte 0x40, the lists, and index bits of 0 for fills and lines), then the end.
    styles = solid_fills(65535) + b"\x00"  # no line styles
    records = styles + b"\x00" + (b"\x40" + styles + b"\x00") * args.lists + b"\x00"
    return [shape_tag(22, 1, records), place(1, 1)]


def edgeless_shapes(args):
    tags = []
    for i in range(1, args.shapes + 1):
        tags.append(shape_tag(22, i, solid_fills(65535) + b"\x00" + b"\x00" + b"\x00"))
    tags += [place(i, i) for i in range(1, args.shapes + 1)]
    return tags


def one_fill_shape(edges):
    """A DefineShape records block: one solid fill, the pen at (0, 0) with fill 1 on its right,
    then the edges written by `edges(bits)`."""
    b = Bits()
    b.put(1, 4)  # fill index bits
    b.put(0, 4)  # line index bits
    b.put(0, 1)
    b.put(0x01 | 0x04, 5)  # move to, fill 1
    b.put(0, 5)  # move to (0, 0) in 0 bits
    b.put(1, 1)  # fill 1
    edges(b)
    b.put(0, 6)  # end of shape
    return b"\x01\x00\x33\x66\x99\x00" + b.data()  # one fill, no line styles; records


def outline_join(args):
    def edges(b):
        pair = Bits()
        for d in (1, -1):  # there and back, a twip each way (so that drawing them costs little)
            pair.put(0b11, 2)  # edge, straight
            pair.put(2 - 2, 4)
            pair.put(1, 1)  # general line
            pair.put_signed(d, 2)
            pair.put_signed(d, 2)
        b.repeat(pair, args.edges // 2)

    return [shape_tag(2, 1, one_fill_shape(edges)), place(1, 1)]


def wide_curves(args):
    w, h = args.width, 20
    n = signed_width(w, h)

    def edges(b):
        pair = Bits()
        for dy in (h, -h):  # out to the right and back, down and up again
            pair.put(0b10, 2)  # edge, curve
            pair.put(n - 2, 4)
            for v in (w, dy, -w, dy):  # control point, then anchor, from the pen
                pair.put_signed(v, n)
        b.repeat(pair, args.curves // 2)

    return [shape_tag(2, 1, one_fill_shape(edges)), place(1, 1, scale=256 << 16)]


def sorenson_key_picture(width, height):
    """A Sorenson H.263 key picture: the picture head with 16-bit sizes, then every macroblock
    intra-coded with no coefficients (MCBPC '1', CBPY '0011', six DC levels)."""
    b = Bits()
    b.put(1, 17)  # start code
    b.put(0, 5)  # version
    b.put(0, 8)  # picture number
    b.put(1, 3)  # size code 1: 16-bit width and height follow
    b.put(width, 16)
    b.put(height, 16)
    b.put(0, 2)  # key picture
    b.put(0, 1)  # deblocking
    b.put(4, 5)  # quantiser
    b.put(0, 1)  # no extra information
    for _ in range(6):  # stuffing codes, so that the macroblocks start on a byte boundary
        b.put(1, 9)
    assert b.used == 0
    head = b.data()
    mb = Bits()
    for _ in range(8):  # eight macroblocks make whole bytes
        mb.put(1, 1)
        mb.put(0b0011, 4)
        for _ in range(6):
            mb.put(0x81, 8)
    count = ((width + 15) // 16) * ((height + 15) // 16)
    return head + mb.data() * ((count + 7) // 8)


def video_16000(args):
    # The stream's own head says 64 x 64; the picture says 16000 x 16000.
    stream = tag(60, struct.pack("<HHHHBB", 1, 1, 64, 64, 0, 2))
    frame = tag(61, struct.pack("<HH", 1, 0) + sorenson_key_picture(args.size, args.size))
    return [stream, frame, place(1, 1, ratio=0)]


def split_jpeg(jpeg):
    """The tables (quantisation and Huffman segments) and the rest, each between its own start
    and end markers, as a movie keeps a DefineBits picture."""
    tables, picture = bytearray(b"\xff\xd8"), bytearray(b"\xff\xd8")
    at = 2
    while at + 4 <= len(jpeg) and jpeg[at] == 0xFF:
        marker = jpeg[at + 1]
        length = struct.unpack(">H", jpeg[at + 2:at + 4])[0]
        if marker == 0xDA:
            break
        (tables if marker in (0xDB, 0xC4) else picture).extend(jpeg[at:at + 2 + length])
        at += 2 + length
    picture.extend(jpeg[at:])
    tables.extend(b"\xff\xd9")
    return bytes(tables), bytes(picture)


def jpeg_tables(args):
    tables, picture = split_jpeg(open(args.jpeg, "rb").read())
    zeros = bytes(args.mib * 1024 * 1024 - len(picture) - 2)
    if args.inside:  # in the entropy-coded data, before the end marker
        data = struct.pack("<H", 1) + picture[:-2] + zeros + picture[-2:]
    else:
        data = struct.pack("<H", 1) + picture + zeros
    # A bitmap fill of the whole stage, one bitmap pixel a stage pixel.
    fill = b"\x01\x41\x01\x00" + matrix(20 << 16)
    records = Bits()
    records.put(1, 4)
    records.put(0, 4)
    records.put(0, 1)
    records.put(0x01 | 0x04, 5)
    records.put(0, 5)
    records.put(1, 1)
    for dx, dy in ((STAGE_TWIPS, 0), (0, STAGE_TWIPS), (-STAGE_TWIPS, 0), (0, -STAGE_TWIPS)):
        records.put(0b11, 2)
        records.put(11 - 2, 4)
        records.put(1, 1)
        records.put_signed(dx, 11)
        records.put_signed(dy, 11)
    records.put(0, 6)
    return [tag(8, tables), tag(6, data), shape_tag(2, 2, fill + b"\x00" + records.data()), place(2, 1)]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = parser.add_subparsers(dest="case", required=True)
    cases = {}

    def add(name, fn, **options):
        p = sub.add_parser(name)
        p.add_argument("out")
        p.add_argument("--plain", action="store_true", help="write an uncompressed movie")
        for option, (kind, default) in options.items():
            p.add_argument("--" + option, type=kind, default=default, required=default is None)
        cases[name] = fn

    add("style-lists", style_lists, lists=(int, 120))
    add("edgeless-shapes", edgeless_shapes, shapes=(int, 40))
    add("outline-join", outline_join, edges=(int, 249998))
    add("wide-curves", wide_curves, curves=(int, 249998), width=(int, 8000))
    add("video-16000", video_16000, size=(int, 16000))
    add("jpeg-tables", jpeg_tables, jpeg=(str, None), mib=(int, 90))
    sub.choices["jpeg-tables"].add_argument("--inside", action="store_true",
                                            help="put the zeros before the picture's end marker")
    args = parser.parse_args()
    data = movie(cases[args.case](args), not args.plain)
    with open(args.out, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    sys.exit(main())
