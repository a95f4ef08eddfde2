#!/usr/bin/env bash
# Side by side: HarkThumb (through peekora-shell, one process per file) against
# `ffmpegthumbnailer -s 256` (which also extracts embedded covers) on audio files with covers.
# Alternating runs, medians of wall time, peak resident memory. Writes a table to stdout.
#   bench/audio/run.sh [RUNS]      (BUILD_DIR defaults to build; samples cached in $BUILD_DIR/bench-audio)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${BUILD_DIR:-build}
runs=${1:-15}
bin=$build/bin
for tool in "$bin/peekora-shell" "$bin/peekora-regsvr" "$bin/HarkThumb.so"; do
  [ -e "$tool" ] || { echo "run.sh: $tool is missing; build first" >&2; exit 2; }
done
command -v ffmpegthumbnailer >/dev/null || { echo "run.sh: ffmpegthumbnailer is not installed" >&2; exit 2; }

cache=$build/bench-audio
if [ ! -f "$cache/.done" ]; then
  rm -rf "$cache"
  scripts/samples/audio.sh "$cache"
  # The peer reads WavPack only from its first block: give it the same file without the stub.
  tail -c +50001 "$cache/cover-stub.wv" > "$cache/cover-plain.wv"
  # A cover of the size music stores ship: a detailed 1200 x 1200 JPEG.
  ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }
  ff -f lavfi -i testsrc2=s=1200x1200 -frames:v 1 -q:v 2 "$cache/large.jpg"
  ff -f lavfi -i sine=duration=2 -i "$cache/large.jpg" -map 0 -map 1 -c:a libmp3lame -c:v copy -id3v2_version 3 \
    "$cache/large-cover.mp3"
  touch "$cache/.done"
fi

root=$(mktemp -d)
out=$(mktemp -d)
trap 'rm -rf "$root" "$out"' EXIT
export PEEKORA_ROOT=$root
"$bin/peekora-regsvr" "$bin/HarkThumb.so" >/dev/null

# Milliseconds and peak kilobytes of one command, as "ms kb".
measure() {
  local start end
  start=$(date +%s%N)
  /usr/bin/time -f %M -o "$out/mem" "$@" >/dev/null 2>&1 || echo "run.sh: failed: $*" >&2
  end=$(date +%s%N)
  echo "$(( (end - start) / 1000 )) $(cat "$out/mem")"
}

files=(cover-id3v23.mp3 cover-block.flac cover-covr.m4a cover-comment.opus cover-plain.wv large-cover.mp3)
printf '%-20s %12s %12s %7s %12s %12s\n' file harkthumb_ms peer_ms ratio hark_kb peer_kb
for f in "${files[@]}"; do
  : >"$out/hark" ; : >"$out/peer"
  for ((i = 0; i < runs; i++)); do
    # nameless: no second-level cache, every run finds and scales the cover anew
    measure "$bin/peekora-shell" thumbnail -s 256 --protocol nameless --handler audio "$cache/$f" "$out/h.png" >>"$out/hark"
    measure ffmpegthumbnailer -s 256 -m -i "$cache/$f" -o "$out/p.png" >>"$out/peer"
  done
  python3 - "$f" "$out/hark" "$out/peer" <<'PY'
import statistics, sys
name, hark, peer = sys.argv[1:]
def load(path):
    rows = [tuple(map(int, line.split())) for line in open(path) if line.strip()]
    return statistics.median(r[0] for r in rows) / 1000, max(r[1] for r in rows)
h, hk = load(hark)
p, pk = load(peer)
print(f"{name:<20} {h:12.1f} {p:12.1f} {h / p:7.2f} {hk:12d} {pk:12d}")
PY
done
