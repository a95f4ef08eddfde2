#!/usr/bin/env bash
# Bounded requests: one thumbnail request per hostile or oversized file, each in its own
# `peekora-shell thumbnail -s 256` process, measured with GNU time (wall seconds, peak resident
# memory) under a hard timeout, and checked against the targets: every request ends within 5 s
# and 300 MiB, whatever the file holds. Whether a request succeeds or fails does not matter
# here, only that it ends in bounded time and memory.
#
#   bench/limits/run.sh [OUTDIR]      (default OUTDIR: ${TMPDIR:-/tmp}/peekora-limits)
#
# Environment: BUILD_DIR (default build), LIMITS_CASES (extended regex on case names, default
# all), LIMITS_WORK (folder for the generated files, default a fresh one under ${TMPDIR:-/tmp},
# removed at the end), LIMITS_TIMEOUT (hard timeout per request, default 120 s),
# LIMITS_AS_MIB (address-space cap per request, a safety net for the shared machine, default
# 16384). Writes OUTDIR/limits.md and OUTDIR/logs/CASE.txt. Runs one case at a time. Exit
# status 0 unless the harness itself fails; the verdicts are in the table.
# shellcheck disable=SC2317  # the case makers are called by name
set -euo pipefail

root_dir=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-build}
case "$build" in /*) ;; *) build="$root_dir/$build" ;; esac
bin="$build/bin"
outdir=$(realpath -m "${1:-${TMPDIR:-/tmp}/peekora-limits}")
pattern=${LIMITS_CASES:-.}
hard_timeout=${LIMITS_TIMEOUT:-120}
as_cap_mib=${LIMITS_AS_MIB:-16384}
target_seconds=5
target_mib=300

for tool in peekora-shell peekora-regsvr peekora-reg ReelThumb.so HarkThumb.so PictThumb.so SwfControl.so DesktopThumbnailers.so; do
  [ -e "$bin/$tool" ] || { echo "missing $bin/$tool: build first (scripts/build.sh)" >&2; exit 2; }
done
for tool in ffmpeg python3 /usr/bin/time timeout truncate; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/setup.sh installs it)" >&2; exit 2; }
done

if [ -n "${LIMITS_WORK:-}" ]; then
  work=$(realpath -m "$LIMITS_WORK")
  mkdir -p "$work"
else
  work=$(mktemp -d "${TMPDIR:-/tmp}/peekora-limits-work.XXXXXX")
  trap 'rm -rf "$work"' EXIT
fi
mkdir -p "$outdir/logs"

# A private machine root with the three handlers and the Flash control (which draws .swf files
# for the video handler) registered; the second-level cache is told to refresh so that no request
# is answered from it.
export PEEKORA_ROOT="$work/root"
unset PEEKORA_DEBUG_OUTPUT
rm -rf "$PEEKORA_ROOT"
for lib in ReelThumb HarkThumb PictThumb SwfControl; do "$bin/peekora-regsvr" "$bin/$lib.so" >/dev/null; done
for view in /reg:32 /reg:64; do
  "$bin/peekora-reg" add 'HKLM\Software\Orvane\Peekora' /v ForceUpdateL2Cache /t REG_DWORD /d 1 $view /f >/dev/null
done

ff() { ffmpeg -hide_banner -loglevel error -nostdin -y "$@"; }
media="$work/media"
mkdir -p "$media"

# --- shared ingredients ---------------------------------------------------------------------------
# A flat 12000 x 12000 RGB picture: under half a megabyte as a PNG, 412 MiB once decoded.
big_png() {
  [ -s "$media/big-12000.png" ] || ff -f lavfi -i color=c=0x3366cc:s=12000x12000 -frames:v 1 -pix_fmt rgb24 \
    "$media/big-12000.png"
}
small_cover() {
  [ -s "$media/cover.jpg" ] || ff -f lavfi -i testsrc2=s=320x320 -frames:v 1 -q:v 3 "$media/cover.jpg"
}
sine() { echo "sine=frequency=440:sample_rate=44100:duration=$1"; }

# --- the cases: make_CASE writes $file -------------------------------------------------------------
make_gif_256m() { ff -f lavfi -i testsrc2=s=320x240 -frames:v 1 "$file" && truncate -s 256M "$file"; }
make_png_256m() { ff -f lavfi -i testsrc2=s=320x240 -frames:v 1 "$file" && truncate -s 256M "$file"; }
make_jpeg_256m() { ff -f lavfi -i testsrc2=s=320x240 -frames:v 1 -q:v 3 "$file" && truncate -s 256M "$file"; }
make_tga_256m() { ff -f lavfi -i testsrc2=s=320x240 -frames:v 1 -c:v targa "$file" && truncate -s 256M "$file"; }

# No Monkey's Audio encoder exists in FFmpeg, so the file is written by hand: a version 3.99
# descriptor and header for one stereo 16-bit frame of 4410 blocks, its one-entry seek table and
# 64 bytes of frame data. The zero tail then becomes part of that last frame for a demuxer that
# sizes the final frame from the file size.
make_ape_256m() {
  python3 - "$file" <<'PY'
import struct, sys
frame = bytes(64)
descriptor_len, header_len, seek_len = 52, 24, 4
first_frame = descriptor_len + header_len + seek_len
# magic, version, padding, descriptor, header, seek table, WAV header, audio data (low, high),
# WAV tail lengths, MD5
descriptor = b"MAC " + struct.pack("<HHIIIIIII", 3990, 0, descriptor_len, header_len, seek_len, 0,
                                   len(frame), 0, 0) + bytes(16)
# compression level, flags, blocks per frame, blocks in the final frame, frames, bits, channels,
# sample rate
header = struct.pack("<HHIIIHHI", 2000, 0, 73728 * 4, 4410, 1, 16, 2, 44100)
assert len(descriptor) == descriptor_len and len(header) == header_len
with open(sys.argv[1], "wb") as f:
    f.write(descriptor + header + struct.pack("<I", first_frame) + frame)
PY
  truncate -s 256M "$file"
}

make_mp3_2g() {
  small_cover &&
    ff -f lavfi -i "$(sine 5)" -i "$media/cover.jpg" -map 0:a -map 1:v -c:a libmp3lame -b:a 128k -c:v copy \
      -id3v2_version 3 -metadata:s:v comment="Cover (front)" "$file" &&
    truncate -s 2G "$file"
}

# About 38 KB of dark H.264 in Matroska, then zeros up to 10 GiB. Every frame is too dark for
# the quality gate, so the search for a better frame goes on into the tail (without the tail the
# file gets its thumbnail from a fallback frame).
make_mkv_10g() {
  ff -f lavfi -i "testsrc2=s=160x120:r=10,eq=brightness=-0.45" -t 3.6 -c:v libx264 -pix_fmt yuv420p "$file" && truncate -s 10G "$file"
}
make_mpegps_256m() {
  ff -f lavfi -i testsrc2=s=320x240:r=25 -f lavfi -i "$(sine 2)" -t 2 -c:v mpeg2video -c:a mp2 -f vob "$file" &&
    truncate -s 256M "$file"
}
make_flv_256m() {
  ff -f lavfi -i testsrc2=s=320x240:r=25 -f lavfi -i "$(sine 2)" -t 2 -c:v libx264 -pix_fmt yuv420p -c:a libmp3lame \
    -f flv "$file" &&
    truncate -s 256M "$file"
}

# Decode bombs: a small file whose one picture is 12000 x 12000.
make_mkv_cover_bomb() {
  big_png &&
    ff -f lavfi -i testsrc2=s=160x120:r=10 -t 1 -c:v libx264 -pix_fmt yuv420p -attach "$media/big-12000.png" \
      -metadata:s:t mimetype=image/png -metadata:s:t filename=cover.png "$file"
}
make_mp3_cover_bomb() {
  big_png &&
    ff -f lavfi -i "$(sine 5)" -i "$media/big-12000.png" -map 0:a -map 1:v -c:a libmp3lame -b:a 128k -c:v copy \
      -id3v2_version 3 -metadata:s:v comment="Cover (front)" "$file"
}
make_flac_cover_bomb() {
  big_png &&
    ff -f lavfi -i "$(sine 5)" -i "$media/big-12000.png" -map 0:a -map 1:v -c:a flac -c:v copy \
      -disposition:v attached_pic -metadata:s:v comment="Cover (front)" "$file"
}
# One 8000 x 8000 H.264 frame.
make_video_8000() {
  ff -f lavfi -i color=c=black:s=8000x8000 -frames:v 1 -c:v libx264 -preset ultrafast -pix_fmt yuv420p "$file"
}

# An MP3 whose cover JPEG (4000 x 8, flat) claims a height of 61440 in its frame header: two
# bytes changed, a 4000 x 61440 picture announced (about 350 MiB as 4:2:0, more once converted).
make_mp3_cover_sof() {
  ff -f lavfi -i color=c=0x884422:s=4000x8 -frames:v 1 -q:v 3 "$media/strip.jpg" &&
    ff -f lavfi -i "$(sine 5)" -i "$media/strip.jpg" -map 0:a -map 1:v -c:a libmp3lame -b:a 128k -c:v copy \
      -id3v2_version 3 -metadata:s:v comment="Cover (front)" "$file" &&
    python3 - "$file" <<'PY'
import sys
path = sys.argv[1]
data = bytearray(open(path, "rb").read())
soi = data.find(b"\xff\xd8\xff")          # the cover inside the ID3 tag
sof = data.find(b"\xff\xc0", soi)         # baseline frame header: FF C0, length, precision, height
if soi < 0 or sof < 0 or data[sof + 5:sof + 7] != (8).to_bytes(2, "big"):
    sys.exit("cover frame header not found")
data[sof + 5:sof + 7] = (61440).to_bytes(2, "big")
open(path, "wb").write(data)
PY
}

# An ID3v2.3 tag of 100 compressed picture frames, each declaring 32 MiB that inflate into an
# APIC body that is no picture (about 32 KiB each on disk), in front of 5 s of MP3.
make_mp3_id3_zlib() {
  ff -f lavfi -i "$(sine 5)" -c:a libmp3lame -b:a 128k "$media/plain.mp3" &&
    python3 - "$media/plain.mp3" "$file" <<'PY'
import struct, sys, zlib
def syncsafe(n):
    return bytes([(n >> 21) & 0x7F, (n >> 14) & 0x7F, (n >> 7) & 0x7F, n & 0x7F])
body = b"\0image/jpeg\0\x03\0" + bytes(32 * 1024 * 1024 - 16)
packed = zlib.compress(body, 9)
frame = b"APIC" + struct.pack(">IH", 4 + len(packed), 0x0080) + struct.pack(">I", len(body)) + packed
frames = frame * 100
tag = b"ID3\x03\x00\x00" + syncsafe(len(frames)) + frames
open(sys.argv[2], "wb").write(tag + open(sys.argv[1], "rb").read())
PY
}

# Crafted Flash movies (bench/limits/make_swf.py; zlib-compressed, 20 x 20 px stage, one frame).
swf() { python3 "$root_dir/bench/limits/make_swf.py" "$@"; }
make_swf_style_lists() { swf style-lists "$file"; }
make_swf_edgeless_shapes() { swf edgeless-shapes "$file"; }
make_swf_outline_join() { swf outline-join "$file"; }
make_swf_wide_curves() { swf wide-curves "$file"; }
make_swf_video_16000() { swf video-16000 "$file"; }
make_swf_jpeg_tables() { small_cover && swf jpeg-tables "$file" --jpeg "$media/cover.jpg"; }
make_swf_jpeg_30m() { small_cover && swf jpeg-tables "$file" --jpeg "$media/cover.jpg" --mib 30 --inside; }

# The desktop's thumbnailers, as the system's media extractor runs them: a private data folder
# with one stand-in thumbnailer whose program writes a flat picture far larger than any thumbnail.
desktop_data="$work/desktop-data"
export XDG_DATA_HOME="$desktop_data" XDG_DATA_DIRS="$desktop_data"
make_desktop_png_5650() {
  ff -f lavfi -i color=c=0x3366cc:s=5650x5650 -frames:v 1 -pix_fmt rgb24 "$media/desktop-5650.png"
  "$root_dir/bench/limits/desktop-thumbnailer.sh" "$desktop_data" "$media/desktop-5650.png"
  echo "any file: the program does not read it" >"$file"
}

# name, handler family (desktop: the system's media extractor), file extension, what the file is
cases=(
  "gif-256m|image|gif|320x240 GIF, zeros up to 256 MiB"
  "png-256m|image|png|320x240 PNG, zeros up to 256 MiB"
  "jpeg-256m|image|jpg|320x240 JPEG, zeros up to 256 MiB"
  "tga-256m|image|tga|320x240 TGA, zeros up to 256 MiB"
  "ape-256m|audio|ape|hand-made Monkey's Audio header and frame, zeros up to 256 MiB"
  "mp3-2g|audio|mp3|5 s MP3 with a 320x320 cover, zeros up to 2 GiB"
  "mkv-10g|video|mkv|~38 KB dark H.264 Matroska, zeros up to 10 GiB"
  "mpegps-256m|video|vob|2 s MPEG-2 program stream, zeros up to 256 MiB"
  "flv-256m|video|flv|2 s H.264 and MP3 FLV, zeros up to 256 MiB"
  "mkv-cover-bomb|video|mkv|Matroska with a 12000x12000 PNG attached as cover.png"
  "mp3-cover-bomb|audio|mp3|MP3 with a 12000x12000 PNG ID3 picture"
  "flac-cover-bomb|audio|flac|FLAC with a 12000x12000 PNG picture block"
  "video-8000|video|mkv|one 8000x8000 H.264 frame in Matroska"
  "mp3-cover-sof|audio|mp3|MP3 whose cover JPEG header claims 4000x61440"
  "mp3-id3-zlib|audio|mp3|MP3 behind an ID3v2.3 tag of 100 compressed frames that each inflate to 32 MiB"
  "swf-style-lists|video|swf|Flash shape starting 120 new lists of 65,535 fill styles"
  "swf-edgeless-shapes|video|swf|40 Flash shapes of 65,535 fill styles and no edges in one frame"
  "swf-outline-join|video|swf|one Flash fill of 249,998 edges back and forth between two points a twip apart"
  "swf-wide-curves|video|swf|one Flash fill of 249,998 wide curves placed 256x enlarged"
  "swf-video-16000|video|swf|Flash movie with one 16000x16000 Sorenson H.263 key picture"
  "swf-jpeg-tables|video|swf|Flash DefineBits JPEG with JPEGTables, zeros up to 90 MiB"
  "swf-jpeg-30m|video|swf|Flash DefineBits JPEG with JPEGTables, 30 MiB of zeros before its end marker (within the JPEG limit)"
  "desktop-png-5650|desktop|peekora-desktop|a desktop thumbnailer program that writes a flat 5650x5650 PNG"
)

# The request's handler arguments for a family: the system's media extractor, which takes the file
# by its path, for desktop; --handler FAMILY (and the default protocol) for the others.
handler_arguments() {
  case "$1" in
    desktop) echo '--handler {9DBD2C50-62AD-11D0-B806-00C04FD706EC} --protocol item' ;;
    *) echo "--handler $1" ;;
  esac
}
signal_name() { kill -l "$1" 2>/dev/null || echo "$1"; }
human_size() { numfmt --to=iec-i --suffix=B "$1"; }

rows=()  # case|handler|size|result|seconds|mib|verdict
notes=()
printf '%-16s %-7s %9s %-16s %8s %9s  %s\n' CASE HANDLER SIZE RESULT "WALL s" "PEAK MiB" VERDICT
for case_entry in "${cases[@]}"; do
  IFS='|' read -r name family ext about <<<"$case_entry"
  [[ "$name" =~ $pattern ]] || continue
  file="$media/$name.$ext"
  log="$outdir/logs/$name.txt"
  rm -f "$file"
  # The maker runs in a subshell of its own so that a failing step stops it (set -e does not
  # reach into a function called as a condition) without stopping the benchmark.
  set +e
  (set -e; "make_${name//-/_}") >"$log" 2>&1
  made=$?
  set -e
  if [ "$made" -ne 0 ] || [ ! -s "$file" ]; then
    printf '%-16s %-7s %9s %-16s %8s %9s  %s\n' "$name" "$family" - "NOT MADE" - - SKIP
    rows+=("$name|$family|-|NOT MADE|-|-|SKIP")
    notes+=("$name: the file could not be made (see logs/$name.txt)")
    continue
  fi
  size=$(stat -c %s "$file")
  out="$work/$name.png"
  rm -f "$out"
  set +e
  (
    ulimit -v $((as_cap_mib * 1024))
    read -ra handler <<<"$(handler_arguments "$family")"
    /usr/bin/time -v -o "$work/time.txt" timeout -k 5 "$hard_timeout" \
      "$bin/peekora-shell" thumbnail -s 256 "${handler[@]}" "$file" "$out" >"$work/stdout.txt" 2>>"$log"
  )
  set -e
  { echo "--- stdout"; cat "$work/stdout.txt"; echo "--- time"; cat "$work/time.txt"; } >>"$log"

  wall=$(awk -F': ' '/Elapsed \(wall clock\) time/ {
           n = split($2, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i]; printf "%.2f", s }' "$work/time.txt")
  kib=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/time.txt")
  mib=$(awk -v k="${kib:-0}" 'BEGIN {printf "%.1f", k / 1024}')
  status=$(awk -F': ' '/Exit status/ {print $2}' "$work/time.txt")
  signal=$(sed -n 's/^Command terminated by signal \([0-9]*\).*/\1/p' "$work/time.txt")
  result=$(awk -F'\t' 'NF >= 3 {r = $3} END {print r}' "$work/stdout.txt")
  if [ "${status:-}" = 124 ] || [ "${status:-}" = 137 ]; then
    result=TIMEOUT
  elif [ -n "$signal" ]; then
    result="SIG$(signal_name "$signal")"
  elif [ -z "$result" ]; then
    result="exit ${status:-?}"
  fi
  verdict=PASS
  case "$result" in TIMEOUT | SIG* | exit*) verdict=FAIL ;; esac
  awk -v w="$wall" -v m="$mib" -v tw="$target_seconds" -v tm="$target_mib" 'BEGIN {exit !(w <= tw && m <= tm)}' ||
    verdict=FAIL
  printf '%-16s %-7s %9s %-16s %8s %9s  %s\n' "$name" "$family" "$(human_size "$size")" "$result" "$wall" "$mib" "$verdict"
  rows+=("$name|$family|$(human_size "$size")|$result|$wall|$mib|$verdict")
done

passed=0
for row in "${rows[@]}"; do [[ "$row" == *"|PASS" ]] && passed=$((passed + 1)); done
echo
echo "$passed of ${#rows[@]} cases within ${target_seconds} s and ${target_mib} MiB"
for note in "${notes[@]+"${notes[@]}"}"; do echo "note: $note"; done

commit=$(git -C "$root_dir" rev-parse --short HEAD 2>/dev/null || echo unknown)
# Changes outside the built sources (benchmarks, scripts, documents) do not change the figures.
git -C "$root_dir" diff --quiet HEAD -- . ':!bench' ':!scripts' ':!docs' ':!*.md' 2>/dev/null ||
  commit="$commit (with uncommitted changes)"
{
  echo "# Bounded requests"
  echo
  echo "$(date -u '+%Y-%m-%d %H:%M UTC'), commit $commit, $(nproc) cores," \
    "$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)."
  echo "One \`peekora-shell thumbnail -s 256\` process per case; targets: ≤ ${target_seconds} s wall and" \
    "≤ ${target_mib} MiB peak resident; hard timeout ${hard_timeout} s."
  echo
  echo "| case | handler | file size | result | wall s | peak MiB | verdict |"
  echo "|---|---|---:|---|---:|---:|---|"
  for row in "${rows[@]}"; do
    IFS='|' read -r c h s r w m v <<<"$row"
    echo "| $c | $h | $s | $r | $w | $m | $v |"
  done
  echo
  echo "$passed of ${#rows[@]} cases pass."
  for note in "${notes[@]+"${notes[@]}"}"; do echo "- $note"; done
  echo
  echo "Cases:"
  echo
  for case_entry in "${cases[@]}"; do
    IFS='|' read -r name family ext about <<<"$case_entry"
    [[ "$name" =~ $pattern ]] && echo "- \`$name\` ($family): $about"
  done
} >"$outdir/limits.md"
echo "table: $outdir/limits.md, logs: $outdir/logs/"
exit 0
