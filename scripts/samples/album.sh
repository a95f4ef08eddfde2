#!/usr/bin/env bash
# Writes the demo's album samples into OUTDIR, and about.tsv (file, what it shows, the right
# result) for the demo page: a song whose tag carries a cover drawn like a record sleeve (a sun
# over stripes with a title), in MP3 and in MPEG-4 audio.
set -euo pipefail

source "$(dirname "$0")/../lib/samples.sh" "$@"

sun="lt(hypot(X-250,Y-270),130)"
sleeve="color=0x1a1040:s=500x500,format=rgb24,\
geq=r='if($sun,255,40+Y/5)':g='if($sun,120+Y/6,20+Y/12)':b='if($sun,60,90+Y/4)',\
drawbox=x=0:y=300:w=500:h=6:color=0x1a1040:t=fill,drawbox=x=0:y=325:w=500:h=8:color=0x1a1040:t=fill,\
drawbox=x=0:y=352:w=500:h=10:color=0x1a1040:t=fill,drawbox=x=0:y=385:w=500:h=115:color=0x101024:t=fill,\
drawtext=fontfile=$font:text='NIGHT DRIVE':fontsize=58:fontcolor=white:x=(w-text_w)/2:y=40,\
drawtext=fontfile=$font:text='Peekora Ensemble':fontsize=28:fontcolor=0xffb060:x=(w-text_w)/2:y=430"
ff -f lavfi -i "$sleeve" -frames:v 1 -q:v 2 "$work/sleeve.jpg"
tune=(-f lavfi -i "sine=frequency=220:beep_factor=4:duration=3")

ff "${tune[@]}" -i "$work/sleeve.jpg" -map 0 -map 1 -c:a libmp3lame -b:a 64k -c:v copy -id3v2_version 3 \
  -metadata title="Night Drive" -metadata artist="Peekora Ensemble" -metadata:s:v comment="Cover (front)" \
  "$out/night-drive.mp3"
about night-drive.mp3 "A song whose ID3 tag holds its record sleeve" "The sleeve: a sun over stripes under the title"
ff "${tune[@]}" -i "$work/sleeve.jpg" -map 0 -map 1 -c:a aac -b:a 64k -c:v copy -disposition:v attached_pic \
  -metadata title="Night Drive" "$out/night-drive.m4a"
about night-drive.m4a "The same song as MPEG-4 audio, the sleeve in its covr atom" "The sleeve, as for the MP3"
