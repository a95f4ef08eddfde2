#!/usr/bin/env bash
# The Testing page's refresh of 1,000 short clips spread over a folder tree, in-process, against one
# peekora-shell process per file; the cache fill of that tree (scan and refresh); then the window's
# responsiveness during a drop of 100,000 files.
# A private registry (ReelThumb associated with .mkv) and a private freedesktop cache.
#   bench/config/refresh.sh [BUILD_DIR] [CLIPS]
# Goals: the in-process refresh and the fill at least 1.5x faster; the event loop never waits 100 ms
# or more.
set -euo pipefail
build=${1:-build} count=${2:-1000}
cd "$(dirname "$0")/../.."
bin=$(realpath "$build/bin")
[ -x "$bin/refresh_bench" ] || { echo "refresh.sh: $bin/refresh_bench is missing; build first" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export PEEKORA_ROOT=$work/root XDG_CACHE_HOME=$work/cache QT_QPA_PLATFORM=offscreen PEEKORA_MACHINE_ROOT=

"$bin/PeekoraConf" /register video
# A clip whose first pictures pass the quality gate, as most real clips do.
ffmpeg -hide_banner -loglevel error -nostdin -f lavfi -i "mandelbrot=s=320x240:r=25" -t 1 -c:v libx264 \
  -preset veryfast -pix_fmt yuv420p "$work/clip.mkv"
# Ten folders of clips, each a copy with its own name (the caches key on the path).
for ((i = 0; i < count; i++)); do
  dir=$work/clips/folder$((i % 10))
  mkdir -p "$dir"
  cp "$work/clip.mkv" "$dir/clip$i.mkv"
done
"$bin/refresh_bench" "$work/clips" "$bin/peekora-shell" "$count"
