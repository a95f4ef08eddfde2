#!/usr/bin/env bash
# Writes the demo's video samples into OUTDIR, each made to show one behaviour of the video
# handler in its thumbnail, and about.tsv (file, what it shows, the right result) for the page:
#   dark-opening.mp4       24 s whose first 8 s are black, then a Mandelbrot zoom: the dark
#                          pictures at the seek position are rejected and a later one is taken
#   portrait-phone.mp4     an upright portrait scene stored sideways, whose track matrix turns it
#                          90 degrees clockwise, as a phone records portrait video
#   turned-in-movie-header.mp4  the same, with the turn in the movie header's matrix instead
#   with-cover.mp4         a cellular automaton with an attached cover picture (a Mandelbrot
#                          image): the cover is the thumbnail
#   life.mkv               six pictures of Conway's game of life
#   non-square-pixels.mkv  480x360 stored with 4:3 pixels: the thumbnail is 16:9, not 4:3
#   test-pattern.webm      VP9 in WebM
#   test-pattern.ts        MPEG-2 in an MPEG transport stream
#   flash-movie.swf        Flash movie as the ffmpeg tool writes it (Sorenson video), drawn by the Flash control
#   flash-poster.swf       Flash movie whose first frame has a title in an embedded font, a picture
#                          seen through a round mask and a card with a drop shadow
set -euo pipefail

source "$(dirname "$0")/../lib/samples.sh" "$@"

x264=(-c:v libx264 -preset veryfast -pix_fmt yuv420p)

# A moving colour gradient with a title on it, in the given size.
titled() { echo "gradients=s=$1:speed=0.02:r=25:d=$2,drawtext=fontfile=$font:text='$3':fontsize=$4:fontcolor=white:borderw=3:x=(w-text_w)/2:y=(h-text_h)/2"; }

# 24 s in all, so that the seek to a third of it lands a second before the zoom starts.
ff -f lavfi -i "color=black:s=640x360:r=10:d=8" -f lavfi -i "mandelbrot=s=640x360:r=10,trim=duration=16" \
  -filter_complex "[0][1]concat=n=2:v=1:a=0" "${x264[@]}" -g 10 "$out/dark-opening.mp4"
about dark-opening.mp4 "The first 8 s are black; a Mandelbrot zoom follows" \
  "A later frame is chosen: the colourful Mandelbrot set, not black"

# The upright scene is stored turned anticlockwise; the matrix turns it back.
ff -f lavfi -i "$(titled 360x640 4 'Peekora' 56),transpose=cclock" "${x264[@]}" "$work/portrait.mp4"
python3 "$(dirname "$0")/../lib/turn-mp4-clockwise.py" "$work/portrait.mp4" "$out/portrait-phone.mp4"
about portrait-phone.mp4 "Stored sideways; the track matrix turns it clockwise, as a phone records portrait video" \
  "Shown upright: a tall picture, the title reads left to right"
python3 "$(dirname "$0")/../lib/turn-mp4-clockwise.py" --movie-header "$work/portrait.mp4" \
  "$out/turned-in-movie-header.mp4"
about turned-in-movie-header.mp4 "Stored sideways; the turn is in the movie header's matrix, not the track's" \
  "Shown upright: a tall picture, the title reads left to right"

ff -f lavfi -i "mandelbrot=s=400x400:maxiter=200" -frames:v 1 -q:v 3 "$work/cover.jpg"
ff -f lavfi -i "cellauto=s=640x360:rule=110:r=25,trim=duration=4" -i "$work/cover.jpg" -map 0 -map 1 \
  "${x264[@]}" -c:v:1 copy -disposition:v:1 attached_pic "$out/with-cover.mp4"
about with-cover.mp4 "A cellular automaton with a cover picture attached" \
  "The cover is the thumbnail: the square Mandelbrot picture, not the black and white pattern"

ff -f lavfi -i "life=s=160x90:mold=10:r=25:ratio=0.2:death_color=#203040:life_color=#80ff80,trim=start_frame=40,\
scale=640:360:flags=neighbor" -frames:v 6 "${x264[@]}" "$out/life.mkv"
about life.mkv "Six pictures of Conway's game of life in Matroska" "A picture of the game, green cells on dark blue"

ff -f lavfi -i "$(titled 480x360 3 '4\:3 pixels' 40),drawbox=x=195:y=215:w=90:h=120:color=white:t=fill,setsar=4/3" \
  "${x264[@]}" "$out/non-square-pixels.mkv"
about non-square-pixels.mkv "480 x 360 stored with pixels a third wider than tall" \
  "A 16:9 thumbnail in which the white box (90 x 120 stored pixels) is square"
about test-pattern.webm "VP9 video in WebM" "The test pattern"
about test-pattern.ts "MPEG-2 video in an MPEG transport stream" "The test pattern"

ff -f lavfi -i "testsrc2=s=640x360:r=25:d=4" -c:v libvpx-vp9 -deadline realtime -cpu-used 8 -b:v 500k \
  "$out/test-pattern.webm"
ff -f lavfi -i "testsrc2=s=640x360:r=25:d=4" -c:v mpeg2video -q:v 4 "$out/test-pattern.ts"
ff -f lavfi -i "testsrc2=s=640x360:r=25:d=4" -f swf "$out/flash-movie.swf"
about flash-movie.swf "A Flash movie written by ffmpeg (FLV1 video frames), drawn by the Flash stand-in" \
  "A picture of the test pattern from a third of the way in"
python3 "$(dirname "$0")/flash_poster.py" "$out/flash-poster.swf"
about flash-poster.swf "A Flash movie of one frame: a title in an embedded font, four squares behind a round mask, an orange card with a drop shadow" \
  "The title PEEKORA in block letters, a circle of four colours, the card with its shadow below and to the right"
