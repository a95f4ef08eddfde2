#!/usr/bin/env bash
# Side-by-side still-picture thumbnail benchmark: PictThumb (through peekora-shell, one process
# per file, as the shell's thumbnail process would run it) against vipsthumbnail and
# gdk-pixbuf-thumbnailer, all at 256 pixels, on a generated 24 MP JPEG and 12 MP PNG.
# Prints the median wall time and the median peak resident memory of each tool and the ratios
# to vipsthumbnail, checked against the targets (JPEG <= 1.5x, PNG <= 1.3x, memory <= 2x).
#
#   bench/image/run.sh [BIN_DIR] [RUNS]     BIN_DIR defaults to build/bin, RUNS to 9
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
bin=$(cd "${1:-$here/../../build/bin}" && pwd)
runs=${2:-9}
for tool in peekora-shell peekora-regsvr PictThumb.so; do
  [ -e "$bin/$tool" ] || { echo "missing $bin/$tool: build it first" >&2; exit 2; }
done
for tool in vipsthumbnail gdk-pixbuf-thumbnailer ffmpeg /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing $tool" >&2; exit 2; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Photo-like content (noise and gradients compress like a real photo, not like flat colour).
ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc2=s=6000x4000,noise=alls=20:allf=t" \
  -frames:v 1 -q:v 3 "$work/photo-24mp.jpg"
ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc2=s=4240x2832,noise=alls=12:allf=t" \
  -frames:v 1 "$work/picture-12mp.png"

# A registered machine root, copied fresh for every PictThumb run so that each request misses
# the second-level cache and really decodes.
template="$work/root-template"
mkdir -p "$template"
PEEKORA_ROOT="$template" "$bin/peekora-regsvr" "$bin/PictThumb.so" >/dev/null

# measure OUT_FILE COMMAND...: appends "seconds kilobytes" of one run.
measure() {
  local out=$1
  shift
  /usr/bin/time -f "%e %M" -o "$work/time.txt" "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
  cat "$work/time.txt" >>"$out"
}

run_peekora() {
  rm -rf "$work/root" && cp -r "$template" "$work/root"
  PEEKORA_ROOT="$work/root" measure "$1" "$bin/peekora-shell" thumbnail -s 256 --handler image --protocol item \
    "$2" "$work/peekora.png"
}
run_vips() { measure "$1" vipsthumbnail -s 256 -o "$work/vips.png" "$2"; }
run_pixbuf() { measure "$1" gdk-pixbuf-thumbnailer -s 256 "$2" "$work/pixbuf.png"; }

# median FILE COLUMN
median() { awk -v c="$2" '{print $c}' "$1" | sort -g | awk '{v[NR]=$1} END {print (NR%2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }

printf "%-10s %-24s %10s %12s\n" file tool "median s" "median MiB"
status=0
declare -A s m
for input in photo-24mp.jpg picture-12mp.png; do
  for tool in peekora vips pixbuf; do
    : >"$work/$tool.txt"
    run_$tool "$work/$tool.txt" "$work/$input"  # warm the page cache
    : >"$work/$tool.txt"
    for _ in $(seq "$runs"); do run_$tool "$work/$tool.txt" "$work/$input"; done
  done
  for tool in peekora vips pixbuf; do
    s[$tool]=$(median "$work/$tool.txt" 1)
    m[$tool]=$(median "$work/$tool.txt" 2)
    printf "%-10s %-24s %10.3f %12.1f\n" "${input%%.*}" "$tool" "${s[$tool]}" "$(echo "${m[$tool]} / 1024" | bc -l)"
  done
  case $input in *.jpg) limit=1.5 ;; *) limit=1.3 ;; esac
  time_ratio=$(echo "${s[peekora]} / ${s[vips]}" | bc -l)
  memory_ratio=$(echo "${m[peekora]} / ${m[vips]}" | bc -l)
  time_ok=$(echo "$time_ratio <= $limit" | bc)
  memory_ok=$(echo "$memory_ratio <= 2" | bc)
  printf "%-10s time %.2fx vipsthumbnail (target <= %s): %s; memory %.2fx (target <= 2): %s\n" "${input%%.*}" \
    "$time_ratio" "$limit" "$([ "$time_ok" = 1 ] && echo met || echo MISSED)" "$memory_ratio" \
    "$([ "$memory_ok" = 1 ] && echo met || echo MISSED)"
  [ "$time_ok" = 1 ] && [ "$memory_ok" = 1 ] || status=1
done
exit $status
