#!/usr/bin/env python3
"""Writes the matrix of a phone held upright (turn 90 degrees clockwise) into the first track
header of an MPEG-4 file, or with --movie-header into the movie header instead (the format
applies the track's matrix, then the movie's):

    turn-mp4-clockwise.py [--movie-header] IN.mp4 OUT.mp4

ffmpeg 5.1 keeps a "rotate" tag as plain metadata without writing a track matrix, so sample and
benchmark clips get their matrix here (a=0 b=1 c=-1 d=0, the display size swapped)."""
import struct
import sys

args = sys.argv[1:]
movie_header = "--movie-header" in args
if movie_header:
    args.remove("--movie-header")
data = bytearray(open(args[0], "rb").read())


def boxes(start, end):
    while start + 8 <= end:
        size, kind = struct.unpack(">I4s", data[start:start + 8])
        if size < 8 or start + size > end:
            return
        yield kind, start, start + size
        start += size


def find(kind, start, end):
    return next((b for b in boxes(start, end) if b[0] == kind), None)


one, minus_one = 0x00010000, 0xFFFF0000
_, moov_start, moov_end = find(b"moov", 0, len(data))
if movie_header:
    # Version 0: 4 version and flags, 8 times, 4 time scale, 4 duration, 4 rate, 2 volume, 10 reserved.
    _, mvhd_start, _ = find(b"mvhd", moov_start + 8, moov_end)
    matrix = mvhd_start + 8 + 36
    data[matrix:matrix + 36] = struct.pack(">9I", 0, one, 0, minus_one, 0, 0, 0, 0, 0x40000000)
else:
    for kind, trak_start, trak_end in boxes(moov_start + 8, moov_end):
        if kind != b"trak":
            continue
        _, tkhd_start, _ = find(b"tkhd", trak_start + 8, trak_end)
        # Version 0: 4 version and flags, 8 times, 4 id, 4 reserved, 4 duration, 8 + 8 reserved.
        matrix = tkhd_start + 8 + 40
        height = struct.unpack(">I", data[matrix + 40:matrix + 44])[0]
        data[matrix:matrix + 36] = struct.pack(">9I", 0, one, 0, minus_one, 0, 0, height, 0, 0x40000000)
        break
open(args[1], "wb").write(data)
