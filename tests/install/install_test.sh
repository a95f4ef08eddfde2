#!/usr/bin/env bash
# Installs a build into an empty temporary prefix and checks the installed tree on its own:
#   install_test.sh BUILD_DIR BINDIR LIBDIR DATADIR [KDE_PLUGIN]   (relative to the prefix; the KDE
#                                                                   plugin's file where it was built)
# - the prefix holds exactly the programs, the runtime with its stand-in servers, the handler
#   libraries, the thumbnailer entry, the MIME definitions, the programs' manual pages, the
#   configuration tool's satellites and its launcher (desktop entry, icons, metainfo, which pass
#   desktop-file-validate and appstreamcli where installed), so no test library, test server, fuzz
#   target, benchmark or Debian-only document (copyright, changelog) is installed;
# - with LD_LIBRARY_PATH unset, every installed program and library finds the runtime library
#   inside the prefix, not in the build tree;
# - the installed peekora-regsvr registers the installed ReelThumb.so under its installed path,
#   and the installed peekora-shell lists the handlers and gets a thumbnail through it, and one
#   through the system's media extractor where the desktop's video thumbnailer is installed;
# - the installed PeekoraConf finds its satellites in share/peekora.
set -euo pipefail

build=$1 bindir=$2 libdir=$3 datadir=$4 kde_plugin=${5:-}
unset LD_LIBRARY_PATH

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
work=$(realpath "$work")
prefix=$work/prefix root=$work/root
mkdir -p "$prefix" "$root"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

cmake --install "$build" --prefix "$prefix" >"$work/install.log" || { cat "$work/install.log" >&2; fail "cmake --install"; }

# The layout, file for file.
expected=$(printf '%s\n' \
  "$bindir/PeekoraConf" "$bindir/peekora-reg" "$bindir/peekora-regsvr" "$bindir/peekora-shell" \
  "$datadir/peekora/PeekoraConfDEU.rcc" "$datadir/peekora/PeekoraConfFRA.rcc" \
  "$libdir/HarkThumb.so" "$libdir/PictThumb.so" "$libdir/ReelThumb.so" "$libdir/SwfControl.so" "$libdir/libpeekora_platform.so" \
  "$libdir/ThumbnailCache.so" "$libdir/ThumbnailCacheCleaner.so" "$libdir/ThumbnailDiskCache.so" \
  "$libdir/DesktopThumbnailers.so" \
  "$datadir/thumbnailers/peekora.thumbnailer" "$datadir/mime/packages/peekora.xml" \
  "$datadir/applications/example.peekora.PeekoraConf.desktop" "$datadir/metainfo/example.peekora.PeekoraConf.metainfo.xml" \
  "$datadir/icons/hicolor/48x48/apps/example.peekora.PeekoraConf.png" \
  "$datadir/icons/hicolor/64x64/apps/example.peekora.PeekoraConf.png" \
  "$datadir/icons/hicolor/128x128/apps/example.peekora.PeekoraConf.png" \
  "$datadir/icons/hicolor/256x256/apps/example.peekora.PeekoraConf.png" \
  "$datadir/man/man1/PeekoraConf.1.gz" "$datadir/man/man1/peekora-reg.1.gz" "$datadir/man/man1/peekora-regsvr.1.gz" \
  "$datadir/man/man1/peekora-shell.1.gz" ${kde_plugin:+"$kde_plugin"} | LC_ALL=C sort)
actual=$(cd "$prefix" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort)
if [ "$actual" != "$expected" ]; then
  diff <(echo "$expected") <(echo "$actual") >&2 || true
  fail "installed files differ from the expected layout (< expected, > installed)"
fi
for program in PeekoraConf peekora-reg peekora-regsvr peekora-shell; do
  [ -x "$prefix/$bindir/$program" ] || fail "$bindir/$program is not executable"
done

# Every installed program and library resolves the runtime library inside the prefix.
runtime=$prefix/$libdir/libpeekora_platform.so
for elf in "$prefix/$bindir"/* "$prefix/$libdir"/*Thumb*.so "$prefix/$libdir/SwfControl.so"; do
  deps=$(ldd "$elf") || fail "ldd ${elf#"$prefix"/}"
  if grep -q "not found" <<<"$deps"; then
    echo "$deps" >&2
    fail "${elf#"$prefix"/} has unresolved libraries"
  fi
  resolved=$(awk '$1 == "libpeekora_platform.so" { print $3 }' <<<"$deps")
  [ -n "$resolved" ] || fail "${elf#"$prefix"/} does not link libpeekora_platform.so"
  [ "$(realpath "$resolved")" = "$runtime" ] || fail "${elf#"$prefix"/} resolves libpeekora_platform.so to $resolved"
done

export PEEKORA_ROOT=$root
bin=$prefix/$bindir

# peekora-shell handlers: one line per handler; the video line gives ReelThumb's class identifier.
handlers=$("$bin/peekora-shell" handlers) || fail "peekora-shell handlers"
clsid=$(awk '$1 == "video" && $3 == "ReelThumb.so" { print $2 }' <<<"$handlers")
[ -n "$clsid" ] || { echo "$handlers" >&2; fail "peekora-shell handlers lists no video handler in ReelThumb.so"; }

# Registration from the installed tree records the installed library.
"$bin/peekora-regsvr" "$prefix/$libdir/ReelThumb.so" || fail "peekora-regsvr $libdir/ReelThumb.so"
server=$("$bin/peekora-reg" query "HKCR\\CLSID\\$clsid\\InprocServer32" /ve) || fail "peekora-reg query InprocServer32"
grep -qF "$prefix/$libdir/ReelThumb.so" <<<"$server" || { echo "$server" >&2; fail "InprocServer32 is not the installed ReelThumb.so"; }

# A thumbnail through the installed handler.
if command -v ffmpeg >/dev/null; then
  ffmpeg -v error -f lavfi -i testsrc2=size=320x240:rate=10 -t 1 -pix_fmt yuv420p "$work/clip.mp4"
  "$bin/peekora-shell" thumbnail -s 64 --handler video "$work/clip.mp4" "$work/clip.png" ||
    fail "peekora-shell thumbnail through the installed ReelThumb.so"
  [ "$(head -c 8 "$work/clip.png" | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ] || fail "the thumbnail is no PNG"
  # The system's media extractor, unregistered: the installed runtime finds its stand-in beside
  # itself, which runs the desktop's installed video thumbnailer.
  if [ -f /usr/share/thumbnailers/ffmpegthumbnailer.thumbnailer ]; then
    XDG_DATA_HOME=$work/xdg-home XDG_DATA_DIRS=/usr/share "$bin/peekora-shell" thumbnail -s 64 --protocol item \
      --handler '{9DBD2C50-62AD-11D0-B806-00C04FD706EC}' "$work/clip.mp4" "$work/system.png" ||
      fail "peekora-shell thumbnail through the installed DesktopThumbnailers.so"
  fi
fi
# The installed configuration tool finds its satellites in share/peekora: it can show German pages.
QT_QPA_PLATFORM=offscreen "$bin/PeekoraConf" --screenshot "$work/shots" --language Deutsch >"$work/conf.log" 2>&1 ||
  { cat "$work/conf.log" >&2; fail "installed PeekoraConf --language Deutsch"; }
[ -s "$work/shots/1-settings.png" ] || fail "installed PeekoraConf wrote no screenshot of the Settings page"

# The launcher and its description pass the desktop's own validators where they are installed.
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$prefix/$datadir/applications/example.peekora.PeekoraConf.desktop" ||
    fail "desktop-file-validate"
fi
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "$prefix/$datadir/metainfo/example.peekora.PeekoraConf.metainfo.xml" >"$work/appstream.log" ||
    { cat "$work/appstream.log" >&2; fail "appstreamcli validate"; }
fi

echo "install tree: OK"
