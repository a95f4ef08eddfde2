#!/usr/bin/env bash
# ReelThumb against ffmpegthumbnailer, side by side on a generated set of videos.
#
#   bench/video/compare.sh [RUNS]        (default 7 runs per file and program)
#   REEL_SETTINGS="EntropyLowerLimit=10 Luminance=0" bench/video/compare.sh
#                                        (engine settings as REG_DWORD values; default: none)
#
# Each thumbnail is one process, the way a thumbnailer is started: `peekora-shell thumbnail -s 256`
# (ReelThumb through COM, default settings, the second-level cache forced to refresh so that
# every run decodes) and `ffmpegthumbnailer -s 256 -t 33%`. Runs alternate between the two
# programs; the table shows per file the median wall time of the whole process, the ratio
# ReelThumb / ffmpegthumbnailer, and the peak resident memory (largest of the runs).
#
# The videos are made once with the ffmpeg tool and kept in $PEEKORA_BENCH_CACHE (default
# ${XDG_CACHE_HOME:-~/.cache}/peekora-bench/video); the 4K HEVC clip takes a few minutes.
# Programs come from ${BUILD_DIR:-build}/bin (build them first: scripts/build.sh).
set -euo pipefail

runs=${1:-7}
root_dir=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-build}
case "$build" in /*) ;; *) build="$root_dir/$build" ;; esac
bin="$build/bin"
cache=${PEEKORA_BENCH_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/peekora-bench/video}
corpus="$cache/corpus"
mkdir -p "$corpus"

for tool in "$bin/peekora-shell" "$bin/peekora-regsvr" "$bin/ReelThumb.so"; do
  [ -e "$tool" ] || { echo "missing $tool: build first (scripts/build.sh)" >&2; exit 1; }
done
command -v ffmpegthumbnailer >/dev/null || { echo "ffmpegthumbnailer is not installed" >&2; exit 1; }

# --- the video set ---------------------------------------------------------------------------
ff() { ffmpeg -hide_banner -loglevel error -nostdin -y -filter_threads 1 "$@"; }
content() { echo "testsrc2=s=$1:r=$2:d=$3,noise=alls=8:allf=t+u:all_seed=$4"; }
x264=(-c:v libx264 -preset veryfast -threads 2 -pix_fmt yuv420p -profile:v high)
aac=(-c:a aac -b:a 128k -ac 2 -ar 48000)
make() { # NAME COMMAND...: runs the command into a temporary name, once
  local name=$1
  shift
  [ -s "$corpus/$name" ] && return
  echo "generating $name" >&2
  "$@" "$corpus/.tmp-$name"
  mv "$corpus/.tmp-$name" "$corpus/$name"
}
make h264-1080p-60s.mp4 ff -f lavfi -i "$(content 1920x1080 25 60 1)" -f lavfi -i "sine=d=60" \
  "${x264[@]}" -b:v 8M -g 250 -keyint_min 250 -sc_threshold 0 "${aac[@]}" -movflags +faststart -f mp4
make hevc-2160p-20s.mkv ff -f lavfi -i "$(content 3840x2160 25 20 2)" -f lavfi -i "sine=d=20" \
  -c:v libx265 -preset ultrafast -pix_fmt yuv420p -x265-params "log-level=error:keyint=50:min-keyint=50:scenecut=0" \
  -b:v 20M "${aac[@]}" -f matroska
make vp9-720p-30s.webm ff -f lavfi -i "$(content 1280x720 30 30 3)" -f lavfi -i "sine=d=30" \
  -c:v libvpx-vp9 -deadline good -cpu-used 5 -threads 2 -b:v 2500k -g 240 -c:a libopus -b:a 96k -f webm
make mpeg2-720p-30s.ts ff -f lavfi -i "$(content 1280x720 25 30 4)" -f lavfi -i "sine=d=30" \
  -c:v mpeg2video -b:v 8M -g 12 -bf 2 -pix_fmt yuv420p -c:a mp2 -b:a 192k -f mpegts
make h264-1080p-black16.mp4 ff -f lavfi -i "color=c=black:s=1920x1080:r=25:d=16" \
  -f lavfi -i "$(content 1920x1080 25 24 5)" -f lavfi -i "sine=d=40" \
  -filter_complex "[0][1]concat=n=2:v=1:a=0,format=yuv420p[v]" -map "[v]" -map 2 \
  "${x264[@]}" -b:v 5M -g 250 -keyint_min 25 "${aac[@]}" -movflags +faststart -f mp4
if [ ! -s "$corpus/h264-portrait.mp4" ]; then
  echo "generating h264-portrait.mp4" >&2
  ff -f lavfi -i "$(content 1280x720 30 15 6)" -f lavfi -i "sine=d=15" "${x264[@]}" -b:v 4M -g 30 "${aac[@]}" \
    -movflags +faststart "$cache/landscape.mp4"
  python3 "$root_dir/scripts/lib/turn-mp4-clockwise.py" "$cache/landscape.mp4" "$corpus/h264-portrait.mp4"
fi
if [ ! -s "$corpus/h264-720p-cover.mp4" ]; then
  echo "generating h264-720p-cover.mp4" >&2
  ff -f lavfi -i "mandelbrot=s=600x600:maxiter=512" -frames:v 1 -q:v 3 "$cache/cover.jpg"
  ff -f lavfi -i "$(content 1280x720 25 10 7)" -f lavfi -i "sine=d=10" -i "$cache/cover.jpg" \
    -map 0:v -map 1:a -map 2:v -c:v:0 libx264 -preset veryfast -threads 2 -pix_fmt:v:0 yuv420p -profile:v:0 high \
    -b:v:0 2M -g 50 "${aac[@]}" -c:v:1 copy -disposition:v:1 attached_pic "$cache/cover.mp4"
  mv "$cache/cover.mp4" "$corpus/h264-720p-cover.mp4"
fi

# --- a private machine root with ReelThumb registered ------------------------------------------
export PEEKORA_ROOT="$cache/root"
unset PEEKORA_DEBUG_OUTPUT
rm -rf "$PEEKORA_ROOT"
"$bin/peekora-regsvr" "$bin/ReelThumb.so" >/dev/null
if [ -x "$bin/peekora-reg" ]; then
  for setting in ForceUpdateL2Cache=1 ${REEL_SETTINGS:-}; do
    "$bin/peekora-reg" add 'HKLM\Software\Orvane\Peekora' /v "${setting%%=*}" /t REG_DWORD /d "${setting#*=}" \
      /reg:32 /f >/dev/null
  done
else
  echo "note: peekora-reg is missing; the second-level cache is cleared before every run instead" >&2
  [ -z "${REEL_SETTINGS:-}" ] || { echo "REEL_SETTINGS needs peekora-reg" >&2; exit 1; }
fi
[ -z "${REEL_SETTINGS:-}" ] || echo "ReelThumb settings: $REEL_SETTINGS"
out="$cache/out"
mkdir -p "$out"

# --- runs ------------------------------------------------------------------------------------
measure() { # OUTFILE COMMAND...: appends "seconds kilobytes" of one run
  local file=$1
  shift
  local start end
  start=$EPOCHREALTIME
  /usr/bin/time -f %M -o "$cache/rss" "$@" >/dev/null 2>&1 || echo "run failed: $*" >&2
  end=$EPOCHREALTIME
  echo "$(echo "$end - $start" | bc -l) $(tail -1 "$cache/rss")" >>"$file"
}
reel() {
  [ -x "$bin/peekora-reg" ] || rm -f "$PEEKORA_ROOT/drive_c/Peekora/Peekora.cache"
  measure "$1" "$bin/peekora-shell" thumbnail -s 256 --handler video "$2" "$out/reelthumb.png"
}
peer() { measure "$1" ffmpegthumbnailer -s 256 -t 33% -i "$2" -o "$out/ffmpegthumbnailer.png"; }

median() { sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }

printf '%-26s %10s %10s %7s %10s %10s\n' file reelthumb peer ratio "rss reel" "rss peer"
for path in "$corpus"/*; do
  name=$(basename "$path")
  rm -f "$cache/reel.txt" "$cache/peer.txt"
  reel "$cache/warm.txt" "$path"  # first touch of the file and the libraries, not counted
  peer "$cache/warm.txt" "$path"
  for ((i = 0; i < runs; i++)); do
    if ((i % 2)); then
      peer "$cache/peer.txt" "$path"
      reel "$cache/reel.txt" "$path"
    else
      reel "$cache/reel.txt" "$path"
      peer "$cache/peer.txt" "$path"
    fi
  done
  r=$(cut -d' ' -f1 "$cache/reel.txt" | median)
  p=$(cut -d' ' -f1 "$cache/peer.txt" | median)
  rm=$(cut -d' ' -f2 "$cache/reel.txt" | sort -n | tail -1)
  pm=$(cut -d' ' -f2 "$cache/peer.txt" | sort -n | tail -1)
  printf '%-26s %9.3fs %9.3fs %6.2fx %8d KB %8d KB\n' "$name" "$r" "$p" "$(echo "$r / $p" | bc -l)" "$rm" "$pm"
done
rm -f "$cache/warm.txt"
