#!/usr/bin/env bash
# Peekora against peer thumbnailers on the shared benchmark corpus, side by side.
#
#   bench/corpus/compare.sh CORPUS_DIR [RUNS]     (default 5 runs per file and program)
#
# CORPUS_DIR is made by the project's make-corpus.sh. Each thumbnail is one process at 256 px,
# the way a thumbnailer is started: Peekora through `peekora-shell thumbnail` (handler chosen by
# the file's family, second-level cache forced to refresh so every run decodes), videos and audio
# against `ffmpegthumbnailer -s 256 -t 33%`, images against `vipsthumbnail -s 256` and
# `gdk-pixbuf-thumbnailer -s 256`. Runs alternate between the programs; the table shows per file
# the median wall time, the ratio Peekora / first peer, and the peak resident memory.
set -euo pipefail

corpus=${1:?usage: $0 CORPUS_DIR [RUNS]}
runs=${2:-5}
root_dir=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-build}
case "$build" in /*) ;; *) build="$root_dir/$build" ;; esac
bin="$build/bin"
for tool in peekora-shell peekora-regsvr peekora-reg ReelThumb.so HarkThumb.so PictThumb.so; do
  [ -e "$bin/$tool" ] || { echo "missing $bin/$tool: build first (scripts/build.sh)" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/peekora-corpus.XXXXXX")
trap 'rm -rf "$work"' EXIT
export PEEKORA_ROOT="$work/root"
unset PEEKORA_DEBUG_OUTPUT
for lib in ReelThumb HarkThumb PictThumb; do "$bin/peekora-regsvr" "$bin/$lib.so" >/dev/null; done
for view in /reg:32 /reg:64; do
  "$bin/peekora-reg" add 'HKLM\Software\Orvane\Peekora' /v ForceUpdateL2Cache /t REG_DWORD /d 1 $view /f >/dev/null
done

# measure OUT_PREFIX COMMAND...: appends "seconds kilobytes" of one run to OUT_PREFIX.txt
measure() {
  local prefix=$1
  shift
  /usr/bin/time -f '%e %M' -o "$work/time.txt" "$@" >/dev/null 2>&1 || true
  # A program that fails makes time(1) add a status line first; the figures are the last line.
  tail -n 1 "$work/time.txt" >>"$prefix.txt"
}
median() { sort -n | awk '{a[NR]=$1} END {if (NR) print a[int((NR+1)/2)]; else print "nan"}'; }
peak() { sort -n | tail -1; }

printf '%-28s %-9s %9s %9s %7s %11s %11s %s\n' FILE PEER PEEKORA PEER RATIO "MEM(P) MiB" "MEM(X) MiB" SECOND_PEER
for f in "$corpus"/*; do
  name=$(basename "$f")
  case "$name" in
    v-* | x-*) family=video ;;
    a-*) family=audio ;;
    i-*) family=image ;;
    *) continue ;;
  esac
  out="$work/out.png"
  rm -f "$work"/p.txt "$work"/x.txt "$work"/g.txt
  for ((i = 0; i < runs; i++)); do
    measure "$work/p" "$bin/peekora-shell" thumbnail -s 256 --handler "$family" "$f" "$out"
    if [ "$family" = image ]; then
      measure "$work/x" vipsthumbnail "$f" -s 256 -o "$out"
      command -v gdk-pixbuf-thumbnailer >/dev/null && measure "$work/g" gdk-pixbuf-thumbnailer -s 256 "$f" "$out"
    else
      measure "$work/x" ffmpegthumbnailer -s 256 -t 33% -i "$f" -o "$out"
    fi
  done
  p=$(cut -d' ' -f1 "$work/p.txt" | median)
  x=$(cut -d' ' -f1 "$work/x.txt" | median)
  pm=$(cut -d' ' -f2 "$work/p.txt" | peak)
  xm=$(cut -d' ' -f2 "$work/x.txt" | peak)
  peer=$([ "$family" = image ] && echo vips || echo fft)
  second=""
  if [ -f "$work/g.txt" ]; then
    g=$(cut -d' ' -f1 "$work/g.txt" | median)
    second="gdk-pixbuf ${g}s"
  fi
  printf '%-28s %-9s %8ss %8ss %6.2fx %11.1f %11.1f %s\n' "$name" "$peer" "$p" "$x" \
    "$(awk -v a="$p" -v b="$x" 'BEGIN {print (b > 0 ? a / b : 0)}')" \
    "$(awk -v k="$pm" 'BEGIN {print k / 1024}')" "$(awk -v k="$xm" 'BEGIN {print k / 1024}')" "$second"
done
