#!/usr/bin/env python3
"""A small Flash movie for the KDE test: flash_movie.py OUT.swf

A 200 x 200 px stage with a blue background and a red rectangle over its left half, one frame,
uncompressed. Built with the movie writer of bench/limits/make_swf.py.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "bench", "limits"))
import make_swf as swf  # noqa: E402

swf.STAGE_TWIPS = 4000  # 200 px
HALF = swf.STAGE_TWIPS // 2


def left_half_shape():
    b = swf.Bits()
    b.put(1, 4)  # fill index bits
    b.put(0, 4)  # line index bits
    # Style change: fill style 1, move to the origin.
    b.put(0b000101, 6)
    b.put(1, 5)
    b.put(0, 1)
    b.put(0, 1)
    b.put(1, 1)
    n = swf.signed_width(HALF, swf.STAGE_TWIPS, -HALF, -swf.STAGE_TWIPS)
    for dx, dy in ((HALF, 0), (0, swf.STAGE_TWIPS), (-HALF, 0), (0, -swf.STAGE_TWIPS)):
        b.put(0b11, 2)  # edge record, straight
        b.put(n - 2, 4)
        b.put(1, 1)  # general line
        b.put_signed(dx, n)
        b.put_signed(dy, n)
    b.put(0, 6)  # end of shape
    styles = b"\x01\x00\xd0\x20\x20" + b"\x00"  # one solid red fill, no line styles
    return swf.shape_tag(2, 1, styles + b.data())


with open(sys.argv[1], "wb") as out:
    out.write(swf.movie([swf.tag(9, b"\x20\x40\xd0"), left_half_shape(), swf.place(1, 1)], compressed=False))
