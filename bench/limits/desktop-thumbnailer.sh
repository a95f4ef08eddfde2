#!/bin/sh
# Installs a stand-in desktop thumbnailer into the data folder DATA: a MIME glob that gives
# *.peekora-desktop files the type application/x-peekora-desktop, and a .thumbnailer entry whose
# program writes PICTURE as its output, whatever file it is asked about. Point XDG_DATA_HOME or
# XDG_DATA_DIRS at DATA and ask the system's media extractor for a *.peekora-desktop file.
#
#   bench/limits/desktop-thumbnailer.sh DATA PICTURE
set -eu
[ $# -eq 2 ] || { echo "usage: $0 DATA PICTURE" >&2; exit 2; }
data=$(realpath -m "$1")
picture=$(realpath "$2")
mkdir -p "$data/mime" "$data/thumbnailers" "$data/bin"
printf '50:application/x-peekora-desktop:*.peekora-desktop\n' >"$data/mime/globs2"
program="$data/bin/peekora-bench-thumbnailer"
cat >"$program" <<PROGRAM
#!/bin/sh
out=
while [ \$# -gt 0 ]; do [ "\$1" = -o ] && out=\$2; shift; done
exec cp '$picture' "\$out"
PROGRAM
chmod 755 "$program"
printf '[Thumbnailer Entry]\nExec=%s -o %%o %%i\nMimeType=application/x-peekora-desktop;\n' "$program" \
  >"$data/thumbnailers/peekora-bench.thumbnailer"
