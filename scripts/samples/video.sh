#!/usr/bin/env bash
# Writes the demo's video samples into OUTDIR, each made to show one behaviour of the video
# handler in its thumbnail:
#   black-first-half.mp4   10 s whose first 5 s are black: the dark pictures at the seek position
#                          are rejected and a picture of the moving test pattern is taken
#   portrait-phone.mp4     landscape-coded clip whose track matrix turns it 90 degrees clockwise,
#                          as a phone records portrait video: the thumbnail is upright portrait
#   with-cover.mp4         clip with an attached cover picture (a Mandelbrot image): the cover
#                          is the thumbnail
#   short.mkv              a clip of six pictures
#   non-square-pixels.mkv  480x360 stored with 4:3 pixels: the thumbnail is 16:9, not 4:3
#   test-pattern.webm      VP9 in WebM
#   test-pattern.ts        MPEG-2 in an MPEG transport stream
#   flash-movie.swf        Flash movie as the ffmpeg tool writes it (Sorenson video), drawn by the Flash control
set -euo pipefail

if [ $# -ne 1 ]; then
  echo "usage: $0 OUTDIR" >&2
  exit 2
fi
out=$1
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

ff() { ffmpeg -hide_banner -loglevel error -nostdin -y "$@"; }
x264=(-c:v libx264 -preset veryfast -pix_fmt yuv420p)

ff -f lavfi -i "color=black:s=640x360:r=25:d=5" -f lavfi -i "testsrc2=s=640x360:r=25:d=5" \
  -filter_complex "[0][1]concat=n=2:v=1:a=0" "${x264[@]}" -g 25 "$out/black-first-half.mp4"

ff -f lavfi -i "testsrc2=s=640x360:r=25:d=4" "${x264[@]}" "$work/portrait.mp4"
python3 "$(dirname "$0")/../lib/turn-mp4-clockwise.py" "$work/portrait.mp4" "$out/portrait-phone.mp4"

ff -f lavfi -i "mandelbrot=s=400x400:maxiter=200" -frames:v 1 -q:v 3 "$work/cover.jpg"
ff -f lavfi -i "testsrc2=s=640x360:r=25:d=4" -i "$work/cover.jpg" -map 0 -map 1 \
  "${x264[@]}" -c:v:1 copy -disposition:v:1 attached_pic "$out/with-cover.mp4"

ff -f lavfi -i "testsrc2=s=640x360:r=25" -frames:v 6 "${x264[@]}" "$out/short.mkv"

ff -f lavfi -i "testsrc2=s=480x360:r=25:d=3,setsar=4/3" "${x264[@]}" "$out/non-square-pixels.mkv"

ff -f lavfi -i "testsrc2=s=640x360:r=25:d=4" -c:v libvpx-vp9 -deadline realtime -cpu-used 8 -b:v 500k \
  "$out/test-pattern.webm"
ff -f lavfi -i "testsrc2=s=640x360:r=25:d=4" -c:v mpeg2video -q:v 4 "$out/test-pattern.ts"
ff -f lavfi -i "testsrc2=s=640x360:r=25:d=4" -f swf "$out/flash-movie.swf"
