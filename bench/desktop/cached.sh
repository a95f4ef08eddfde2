#!/usr/bin/env bash
# What a whole peekora-shell process costs when there is no decoding to do: a 256-pixel thumbnail
# that the second-level cache answers (the file was thumbnailed once before), and a listing of the
# handlers (start-up and a registry read). A throwaway registry root; wall-clock medians in ms.
#
#   bench/desktop/cached.sh [RUNS]     (default 21; programs from ${BUILD_DIR:-build})
set -euo pipefail
root_dir=$(cd "$(dirname "$0")/../.." && pwd)
runs=${1:-21}
build=${BUILD_DIR:-build}
case "$build" in /*) ;; *) build="$root_dir/$build" ;; esac
bin=$build/bin
[ -x "$bin/peekora-shell" ] || { echo "cached.sh: $bin/peekora-shell is missing; build first" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export PEEKORA_ROOT=$work/root PEEKORA_MACHINE_ROOT=$work/machine
mkdir -p "$PEEKORA_ROOT" "$PEEKORA_MACHINE_ROOT"
"$bin/peekora-regsvr" --associate video >/dev/null
clip=$work/clip.mkv
ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=1280x720:rate=25 -t 10 -c:v libx264 -preset veryfast \
  -pix_fmt yuv420p "$clip"
"$bin/peekora-shell" thumbnail -s 256 "$clip" "$work/first.png" >/dev/null

# COMMAND...: the median wall time of RUNS runs, after one unmeasured run.
median_ms() {
  "$@" >/dev/null
  for ((i = 0; i < runs; i++)); do
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null
    end=$(date +%s%N)
    echo $(((end - start) / 1000))
  done | sort -n | awk '{ v[NR] = $1 } END { printf "%.1f", ((NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) / 1000 }'
}

echo "thumbnail from the second-level cache: $(median_ms "$bin/peekora-shell" thumbnail -s 256 "$clip" "$work/cached.png") ms"
cmp -s "$work/first.png" "$work/cached.png" || { echo "cached.sh: the cached thumbnail differs from the first" >&2; exit 1; }
echo "handlers listed:                       $(median_ms "$bin/peekora-shell" handlers) ms"
echo "medians of $runs runs; load average now: $(cut -d' ' -f1-3 /proc/loadavg)"
