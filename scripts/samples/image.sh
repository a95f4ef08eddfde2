#!/usr/bin/env bash
# Writes the demo's still-picture samples into OUTDIR, and about.tsv (file, what it shows, the
# right result) for the demo page. Most are one scene, a Mandelbrot picture under a title, so
# that a turned, mirrored or stretched thumbnail shows at a glance:
#   orientation-N.jpg          the scene stored as a camera held each of the eight ways would
#                              store it, with Exif orientation N (Motorola byte order; two more in
#                              Intel order): every thumbnail is upright
#   orientation-N.tif          the same with the TIFF Orientation entry
#   cga-screen.pcx             a 320 x 200 picture whose resolution fields say 320 x 200
#   cut-short.jpg              the scene's JPEG cut in the middle of its scan data
#   animated-small-first-frame.gif  frames of 80 x 60 on a 200 x 150 logical screen
#   scene.png, .bmp, .tga, -no-footer.tga  the scene in other formats
set -euo pipefail

source "$(dirname "$0")/../lib/samples.sh" "$@"

scene="mandelbrot=s=480x320:maxiter=300:start_scale=2.2:start_x=-0.6,\
drawtext=fontfile=$font:text='Peekora':fontsize=44:fontcolor=white:borderw=3:x=18:y=14"
ff -f lavfi -i "$scene" -frames:v 1 -pix_fmt rgb24 "$work/scene.png"

# What a camera stores for each orientation: the upright scene turned back, so that the tag
# turns it upright again.
stored=("" "hflip" "hflip,vflip" "vflip" "transpose=cclock_flip" "transpose=cclock" "transpose=clock_flip"
        "transpose=clock")
names=("stored upright" "stored mirrored" "stored upside down" "stored upside down and mirrored"
       "stored turned and mirrored" "stored sideways" "stored turned and mirrored" "stored sideways")
for o in 1 2 3 4 5 6 7 8; do
  filter=${stored[o - 1]:-null}
  ff -i "$work/scene.png" -vf "$filter" -q:v 2 "$work/stored-$o.jpg"
  ff -i "$work/scene.png" -vf "$filter" -pix_fmt rgb24 -f rawvideo "$work/stored-$o.rgb"
done
python3 - "$work" "$out" <<'PY'
import struct, sys

work, out = sys.argv[1], sys.argv[2]

def exif_app1(orientation, big_endian):
    e = ">" if big_endian else "<"
    tiff = (b"MM" if big_endian else b"II") + struct.pack(e + "HI", 42, 8)
    tiff += struct.pack(e + "H", 1) + struct.pack(e + "HHIHH", 0x0112, 3, 1, orientation, 0) + struct.pack(e + "I", 0)
    body = b"Exif\0\0" + tiff
    return b"\xff\xe1" + struct.pack(">H", len(body) + 2) + body

def tiff(width, height, rgb, orientation, big_endian):
    e = ">" if big_endian else "<"
    entries = [(256, 4, 1, width), (257, 4, 1, height), (258, 3, 3, None), (259, 3, 1, 1), (262, 3, 1, 2),
               (273, 4, 1, None), (274, 3, 1, orientation), (277, 3, 1, 3), (278, 4, 1, height),
               (279, 4, 1, len(rgb))]
    bits_at = 8 + 2 + 12 * len(entries) + 4
    pixels_at = bits_at + 6
    directory = struct.pack(e + "H", len(entries))
    for tag, kind, count, value in entries:
        value = bits_at if tag == 258 else pixels_at if tag == 273 else value
        directory += struct.pack(e + "HHI", tag, kind, count)
        directory += struct.pack(e + "HH", value, 0) if kind == 3 and count == 1 else struct.pack(e + "I", value)
    header = (b"MM" if big_endian else b"II") + struct.pack(e + "HI", 42, 8)
    return header + directory + struct.pack(e + "I", 0) + struct.pack(e + "HHH", 8, 8, 8) + rgb

for orientation in range(1, 9):
    jpeg = open(f"{work}/stored-{orientation}.jpg", "rb").read()
    with open(f"{out}/orientation-{orientation}.jpg", "wb") as f:
        f.write(jpeg[:2] + exif_app1(orientation, True) + jpeg[2:])
    if orientation in (6, 8):
        with open(f"{out}/orientation-{orientation}-intel.jpg", "wb") as f:
            f.write(jpeg[:2] + exif_app1(orientation, False) + jpeg[2:])
    if orientation in (3, 6, 7):
        turned = orientation >= 5
        width, height = (320, 480) if turned else (480, 320)
        rgb = open(f"{work}/stored-{orientation}.rgb", "rb").read()
        with open(f"{out}/orientation-{orientation}.tif", "wb") as f:
            f.write(tiff(width, height, rgb, orientation, orientation != 7))
PY
for o in 1 2 3 4 5 6 7 8; do
  about "orientation-$o.jpg" "Exif orientation $o: ${names[o - 1]}, as a camera saves it" \
    "Shown upright: the title reads normally at the top left"
done
about orientation-6-intel.jpg "Exif orientation 6 in Intel byte order" "Shown upright, like orientation-6.jpg"
about orientation-8-intel.jpg "Exif orientation 8 in Intel byte order" "Shown upright, like orientation-8.jpg"
about orientation-3.tif "Uncompressed TIFF stored upside down, Orientation entry 3 (Motorola order)" \
  "Shown upright: the title reads normally at the top left"
about orientation-6.tif "TIFF stored sideways with orientation 6 (Motorola order)" \
  "Shown upright: a wide picture, the title at the top left"
about orientation-7.tif "TIFF stored mirrored and turned, orientation 7 (Intel order)" \
  "Shown upright: a wide picture, the title reads normally"

# A CGA-mode picture whose resolution fields hold the screen size, not dots per inch.
ff -f lavfi -i "cellauto=s=320x200:rule=30,format=rgb24,lutrgb=r=val*0.3:g=val*0.8:b=val" -frames:v 1 \
  "$work/cga.pcx"
python3 - "$work/cga.pcx" "$out/cga-screen.pcx" <<'PY'
import struct, sys
data = bytearray(open(sys.argv[1], "rb").read())
data[12:16] = struct.pack("<HH", 320, 200)
open(sys.argv[2], "wb").write(data)
PY
about cga-screen.pcx "A 320 x 200 PCX whose resolution fields say 320 x 200 (a screen size, not dots per inch)" \
  "Square pixels: 256 x 160, the triangle pattern not stretched sideways"

ff -i "$work/scene.png" -q:v 2 "$work/scene.jpg"
head -c "$(($(stat -c %s "$work/scene.jpg") / 2))" "$work/scene.jpg" >"$out/cut-short.jpg"
about cut-short.jpg "A JPEG cut off half way through its picture data" \
  "The top of the scene, the missing rest neutral grey (not green)"

# Animated GIF: frames of 80x60 on a logical screen widened to 200x150 by patching the screen
# descriptor, so the first frame covers only the top-left part of the screen.
ff -f lavfi -i "testsrc2=s=80x60:r=5:d=1" -vf "split[a][b];[a]palettegen[p];[b][p]paletteuse" "$work/small.gif"
python3 - "$work/small.gif" "$out/animated-small-first-frame.gif" <<'PY'
import struct, sys
data = bytearray(open(sys.argv[1], "rb").read())
data[6:10] = struct.pack("<HH", 200, 150)
open(sys.argv[2], "wb").write(data)
PY
about animated-small-first-frame.gif "Animated GIF: 80 x 60 frames on a 200 x 150 logical screen" \
  "200 x 150: the first frame in the top-left corner of the screen"

for ext in png bmp; do
  ff -i "$work/scene.png" "$out/scene.$ext"
  about "scene.$ext" "The scene as ${ext^^}" "The scene, upright"
done
ff -i "$work/scene.png" "$out/scene.tga"
about scene.tga "The scene as TGA with the 2.0 footer (found by its contents)" "The scene, upright"
# The encoder ends the file with the 26-byte TGA 2.0 footer; without it only the name tells.
python3 - "$out/scene.tga" "$out/scene-no-footer.tga" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
assert data.endswith(b"TRUEVISION-XFILE.\0"), "the TGA encoder wrote no 2.0 footer"
open(sys.argv[2], "wb").write(data[:-26])
PY
about scene-no-footer.tga "TGA without the 2.0 footer: only its name says TGA" "The scene, upright"

echo "image samples written to $out"
