#!/usr/bin/env python3
"""Prints the text keys of a PNG before its picture data, one "CHUNK KEY VALUE" line each, for
tEXt, zTXt (inflated) and iTXt (inflated when compressed) alike."""
import struct
import sys
import zlib

data = open(sys.argv[1], "rb").read(1 << 20)
at = 8
while at + 8 <= len(data):
    length, kind = struct.unpack(">I4s", data[at:at + 8])
    body = data[at + 8:at + 8 + length]
    if kind == b"IDAT":
        break
    if kind in (b"tEXt", b"zTXt", b"iTXt") and b"\0" in body:
        key, rest = body.split(b"\0", 1)
        if kind == b"zTXt":
            rest = zlib.decompress(rest[1:])
        elif kind == b"iTXt":
            compressed = rest[0]
            rest = rest[2:].split(b"\0", 2)[2]
            if compressed:
                rest = zlib.decompress(rest)
        print(kind.decode(), key.decode("latin-1"), rest.decode("utf-8", "replace"))
    at += 12 + length
