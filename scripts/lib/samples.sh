# The shared start of the demo's sample scripts, sourced with the script's arguments:
#   source "$(dirname "$0")/../lib/samples.sh" "$@"
# Checks the one OUTDIR argument and makes the folder; gives $out, a scratch folder $work removed
# at exit, ff (the ffmpeg tool, quiet and overwriting), about (appends a line to
# OUTDIR/about.tsv: file, what it shows, the right result) and $font (a bold face for titles).
if [ $# -ne 1 ]; then
  echo "usage: $0 OUTDIR" >&2
  exit 2
fi
out=$1
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }
about() { printf '%s\t%s\t%s\n' "$@" >>"$out/about.tsv"; }
font=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
