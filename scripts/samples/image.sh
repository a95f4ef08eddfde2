#!/usr/bin/env bash
# Writes the demo's still-picture samples into OUTDIR: JPEGs carrying each Exif orientation in
# both byte orders, an animated GIF whose first frame is smaller than its logical screen, and
# PCX, TGA (with and without the 2.0 footer), BMP, PNG and TIFF pictures.
set -euo pipefail

if [ $# -ne 1 ]; then
  echo "usage: $0 OUTDIR" >&2
  exit 2
fi
out=$1
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

ff() { ffmpeg -hide_banner -loglevel error -y "$@"; }

# Four coloured quadrants (red, green / blue, white) make every turn and mirror visible.
quadrants="color=red:s=160x90[a];color=green:s=160x90[b];color=blue:s=160x90[c];color=white:s=160x90[d];\
[a][b]hstack[top];[c][d]hstack[bottom];[top][bottom]vstack"

ff -f lavfi -i "$quadrants" -frames:v 1 -q:v 2 "$work/quadrants.jpg"
python3 - "$work/quadrants.jpg" "$out" <<'PY'
import struct, sys

source, out = sys.argv[1], sys.argv[2]
jpeg = open(source, "rb").read()

def exif_app1(orientation, big_endian):
    e = ">" if big_endian else "<"
    tiff = (b"MM" if big_endian else b"II") + struct.pack(e + "HI", 42, 8)
    tiff += struct.pack(e + "H", 1) + struct.pack(e + "HHIHH", 0x0112, 3, 1, orientation, 0) + struct.pack(e + "I", 0)
    body = b"Exif\0\0" + tiff
    return b"\xff\xe1" + struct.pack(">H", len(body) + 2) + body

for order, big in (("motorola", True), ("intel", False)):
    for orientation in range(1, 9):
        with open(f"{out}/orientation-{orientation}-{order}.jpg", "wb") as f:
            f.write(jpeg[:2] + exif_app1(orientation, big) + jpeg[2:])
PY

# Animated GIF: frames of 80x60 on a logical screen widened to 200x150 by patching the screen
# descriptor, so the first frame covers only the top-left part of the screen.
ff -f lavfi -i "testsrc2=s=80x60:r=5:d=1" -vf "split[a][b];[a]palettegen[p];[b][p]paletteuse" "$work/small.gif"
python3 - "$work/small.gif" "$out/animated-small-first-frame.gif" <<'PY'
import struct, sys
data = bytearray(open(sys.argv[1], "rb").read())
data[6:10] = struct.pack("<HH", 200, 150)
open(sys.argv[2], "wb").write(data)
PY

picture="testsrc2=s=320x240"
ff -f lavfi -i "$picture" -frames:v 1 "$out/picture.pcx"
ff -f lavfi -i "$picture" -frames:v 1 "$out/picture.bmp"
ff -f lavfi -i "$picture" -frames:v 1 "$out/picture.png"
ff -f lavfi -i "$picture" -frames:v 1 "$out/picture.tif"
ff -f lavfi -i "$picture" -frames:v 1 "$out/picture-footer.tga"
# The encoder ends the file with the 26-byte TGA 2.0 footer; without it only the name tells.
python3 - "$out/picture-footer.tga" "$out/picture-no-footer.tga" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
assert data.endswith(b"TRUEVISION-XFILE.\0"), "the TGA encoder wrote no 2.0 footer"
open(sys.argv[2], "wb").write(data[:-26])
PY

echo "image samples written to $out"
