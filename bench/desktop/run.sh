#!/usr/bin/env bash
# A video thumbnail as GNOME's file manager gets it: GNOME's thumbnail factory (large, 256 px) runs
# the thumbnailer entry inside its bubblewrap sandbox and loads the PNG it writes. Peekora's
# installed entry against ffmpegthumbnailer's entry (/usr/share/thumbnailers) on the same videos,
# each alone in sight of the factory. Runs alternate between the two; the table shows each file's
# median time of the factory's generate call (sandbox start, thumbnailer, PNG load) and the ratio
# Peekora / ffmpegthumbnailer.
#
#   bench/desktop/run.sh [RUNS]     (default 11; programs from ${BUILD_DIR:-build}, built first)
#
# The build is installed at /usr/local in a private mount namespace and registered machine-wide,
# as the desktop client tests do (tests/desktop/desktop_env.sh). The videos are made once with
# ffmpeg and kept in $BUILD_DIR/bench-desktop.
set -euo pipefail
root_dir=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=tests/desktop/desktop_env.sh
source "$root_dir/tests/desktop/desktop_env.sh"

runs=${1:-11}
build=${BUILD_DIR:-build}
case "$build" in /*) ;; *) build="$root_dir/$build" ;; esac
client=$build/bin/desktop_client
media=$build/bench-desktop
stock=/usr/share/thumbnailers

if ! desktop_inside; then
  [ -x "$client" ] || { echo "run.sh: $client is missing; build first (scripts/build.sh)" >&2; exit 2; }
  [ -f "$stock/ffmpegthumbnailer.thumbnailer" ] ||
    { echo "run.sh: $stock/ffmpegthumbnailer.thumbnailer is missing (scripts/setup.sh installs it)" >&2; exit 2; }
  desktop_require_bubblewrap
  if [ ! -f "$media/.done" ] || [ ! -f "$media/camera-1080p.mp4" ]; then
    rm -rf "$media"
    mkdir -p "$media"
    ff() { ffmpeg -nostdin -v error -y "$@"; }
    # A phone clip (1080p H.264 in MP4) and a 720p H.264 Matroska file, 20 s each.
    ff -f lavfi -i testsrc2=size=1920x1080:rate=30 -f lavfi -i sine=duration=20 -t 20 -c:v libx264 -preset veryfast \
      -pix_fmt yuv420p -c:a aac "$media/phone-1080p.mp4"
    ff -f lavfi -i testsrc2=size=1280x720:rate=25 -t 20 -c:v libx264 -preset veryfast -pix_fmt yuv420p \
      "$media/episode-720p.mkv"
    # A camera clip: the pattern under sensor-like noise, so that its frames are as busy as filmed
    # ones are (the flat test pattern fails Peekora's quality gate, which then tries 50 frames).
    ff -f lavfi -i testsrc2=size=1920x1080:rate=30 -t 10 -vf noise=alls=12:allf=t+u -c:v libx264 -preset veryfast \
      -pix_fmt yuv420p "$media/camera-1080p.mp4"
    touch "$media/.done"
  fi
  desktop_enter "$build" "$0" "$@"
fi

desktop_session
desktop_register
# Each side's data dirs show its own entry and the system's MIME database, nothing else.
declare -A data_dirs=([peekora]=$XDG_DATA_DIRS)
for entry in ffmpegthumbnailer; do
  mkdir -p "$work/$entry-data/thumbnailers"
  cp "$stock/$entry.thumbnailer" "$work/$entry-data/thumbnailers/"
  data_dirs[$entry]=$work/$entry-data:$work/system-data
done

# SIDE FILE RUNS: the factory's generate times in ms, one a line.
timed() {
  XDG_DATA_DIRS=${data_dirs[$1]} "$client" time "$3" "$2" 2>"$work/$1.err" ||
    { cat "$work/$1.err" >&2; desktop_fail "$1 made no thumbnail of $2 through the factory"; }
}
median() { sort -n "$1" | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

printf '%-20s %-24s %10s %9s %7s\n' file stock peekora_ms stock_ms ratio
for pair in phone-1080p.mp4:ffmpegthumbnailer episode-720p.mkv:ffmpegthumbnailer camera-1080p.mp4:ffmpegthumbnailer; do
  file=$media/${pair%%:*} peer=${pair#*:}
  : >"$work/peekora.ms"
  : >"$work/$peer.ms"
  # One run each first, unmeasured: both read the file and their libraries from a warm cache.
  timed peekora "$file" 1 >/dev/null
  timed "$peer" "$file" 1 >/dev/null
  for ((i = 0; i < runs; i++)); do
    timed peekora "$file" 1 >>"$work/peekora.ms"
    timed "$peer" "$file" 1 >>"$work/$peer.ms"
  done
  ours=$(median "$work/peekora.ms")
  theirs=$(median "$work/$peer.ms")
  ratio=$(awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "%.2f", a / b }')
  printf '%-20s %-24s %10s %9s %7s\n' "${pair%%:*}" "$peer" "$ours" "$theirs" "$ratio"
done
echo "medians of $runs runs each"
