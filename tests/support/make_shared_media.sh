#!/bin/sh
# Makes the test media listed in LIST into FOLDER with the ffmpeg tool, once per build: the build
# runs this again only when the list or this script changes. Each line of the list is
#   NAME  FFMPEG-ARGUMENTS
# with the arguments in shell quoting; "$MEDIA" in them names the folder, so a clip can take a
# picture made on an earlier line. Blank lines and lines starting with # are skipped.
# Usage: make_shared_media.sh LIST FOLDER STAMP
set -eu
list=$1 MEDIA=$2 stamp=$3
rm -rf "$MEDIA"
mkdir -p "$MEDIA/.partial"
while read -r name args; do
  case $name in '' | '#'*) continue ;; esac
  # A file appears under its name only when ffmpeg finished it.
  eval "set -- $args"
  if ! ffmpeg -nostdin -hide_banner -loglevel error -y "$@" "$MEDIA/.partial/$name" </dev/null; then
    echo "make_shared_media.sh: ffmpeg failed on $name: $args" >&2
    exit 1
  fi
  mv "$MEDIA/.partial/$name" "$MEDIA/$name"
done <"$list"
rmdir "$MEDIA/.partial"
touch "$stamp"
