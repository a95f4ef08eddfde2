#!/usr/bin/env bash
# Peekora's MIME definitions as the desktop reads them, from an installed tree:
#   mime_test.sh BUILD_DIR DATADIR   (DATADIR relative to the prefix)
# - update-mime-database builds the shared database's source plus the installed
#   share/mime/packages/peekora.xml into a private database without a warning;
# - GLib (gio) gives files of the formats Peekora defines its types, by name and, without an
#   extension, by content, while files of the neighbouring formats (AVI and WAV are RIFF files
#   too, ASF the container of DVR-MS) keep theirs;
# - the installed thumbnailer entry lists every type the definitions add.
# 77: gio, update-mime-database, ffmpeg or the shared database's source is missing.
set -euo pipefail

build=$1 datadir=$2

skip() {
  echo "SKIP: $*" >&2
  exit 77
}
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

shared=/usr/share/mime/packages/freedesktop.org.xml
for tool in gio update-mime-database ffmpeg; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/setup.sh installs it)"
done
[ -f "$shared" ] || skip "no $shared (shared-mime-info is not installed)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix data=$work/data fixtures=$work/fixtures
mkdir -p "$data/mime/packages" "$fixtures"

cmake --install "$build" --prefix "$prefix" >"$work/install.log" || { cat "$work/install.log" >&2; fail "cmake --install"; }
definitions=$prefix/$datadir/mime/packages/peekora.xml
entry=$prefix/$datadir/thumbnailers/peekora.thumbnailer
[ -f "$definitions" ] || fail "no $datadir/mime/packages/peekora.xml installed"

# A private database of the shared definitions and Peekora's, the only one the desktop's lookups
# below see.
cp "$shared" "$definitions" "$data/mime/packages/"
export XDG_DATA_HOME=$data XDG_DATA_DIRS=$data
update-mime-database "$data/mime" >"$work/update.log" 2>&1 || { cat "$work/update.log" >&2; fail "update-mime-database"; }
[ ! -s "$work/update.log" ] || { cat "$work/update.log" >&2; fail "update-mime-database warns about the definitions"; }

# Fixtures: small files of each format, written by ffmpeg or byte by byte (a header is all the
# content rules read).
media() { ffmpeg -v error -y "$@" </dev/null || fail "ffmpeg $*"; }
media -f lavfi -i testsrc2=s=160x120:r=15 -f lavfi -i sine=r=22050 -t 1 -c:v amv -pix_fmt yuvj420p \
  -c:a adpcm_ima_amv -ac 1 -block_size 1470 -strict -1 "$fixtures/clip.amv"
media -f lavfi -i testsrc2=s=160x120 -t 1 -c:v mpeg2video "$fixtures/show.wtv"
media -f lavfi -i testsrc2=s=160x120 -t 1 -c:v wmv2 -f asf "$fixtures/recording.dvr-ms"
media -f lavfi -i testsrc2=s=160x120 -t 1 -c:v mpeg4 -f avi "$fixtures/movie.avi"
media -f lavfi -i sine -t 0.2 -f wav "$fixtures/tone.wav"
media -f lavfi -i testsrc2=s=160x120 -frames:v 1 -c:v mpeg2video -f mpeg2video "$fixtures/stream.m2v"
printf 'tBaK\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00' >"$fixtures/song.tak"
printf 'OFR \x0f\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00' >"$fixtures/song.ofr"
cp "$fixtures/song.ofr" "$fixtures/song.ofs"
for name in clip.amv show.wtv song.tak song.ofr movie.avi tone.wav recording.dvr-ms; do
  cp "$fixtures/$name" "$fixtures/${name%.*}-${name##*.}"  # the same bytes without an extension
done

content_type() {
  local out
  out=$(gio info -a standard::content-type "$1" 2>&1) || fail "gio info $1: $out"
  sed -n 's/^ *standard::content-type: //p' <<<"$out"
}

# file, then the type the desktop must give it.
cases=(
  clip.amv video/x-amv        clip-amv video/x-amv
  show.wtv video/x-wtv        show-wtv video/x-wtv
  song.tak audio/x-tak        song-tak audio/x-tak
  song.ofr audio/x-optimfrog  song-ofr audio/x-optimfrog
  song.ofs audio/x-optimfrog
  recording.dvr-ms video/x-ms-dvr
  stream.m2v video/mpeg
  movie-avi video/x-msvideo   tone-wav audio/x-wav   recording-dvr-ms application/vnd.ms-asf
)
errors=0
for ((i = 0; i < ${#cases[@]}; i += 2)); do
  file=${cases[i]} want=${cases[i + 1]}
  got=$(content_type "$fixtures/$file")
  if [ "$got" != "$want" ]; then
    echo "FAIL: $file is $got, not $want" >&2
    errors=$((errors + 1))
  fi
done
((errors == 0)) || fail "$errors files got the wrong type"

# The installed entry names every type the definitions add (those with a comment of their own).
listed=$(sed -n 's/^MimeType=//p' "$entry")
[ -n "$listed" ] || fail "the installed entry has no MimeType list"
defined=$(awk '/<mime-type type="/ { match($0, /type="[^"]+"/); type = substr($0, RSTART + 6, RLENGTH - 7) }
               /<comment>/ && type != "" { print type; type = "" }' "$definitions")
[ -n "$defined" ] || fail "no types defined in peekora.xml"
for type in $defined; do
  [[ ";$listed" == *";$type;"* ]] || fail "the installed entry does not list $type"
done

echo "MIME definitions: OK ($(wc -w <<<"$defined") types of Peekora's own)"
