# shellcheck shell=bash
# Sourced by the desktop client tests and the desktop benchmark: a build installed at /usr/local
# that only this process tree sees, a throwaway user session around it, and the test media.
#
# GNOME's thumbnail factory runs every thumbnailer inside bubblewrap, where only the host's /usr
# (read-only), a private /tmp and the input file exist; the entry's Exec is found through PATH
# inside that sandbox. An installed tree is therefore only usable there below /usr. Installing into
# the machine's own /usr/local would change the machine and race other runs, so the build is
# installed into a staging folder (DESTDIR) for the prefix /usr/local, and the caller runs again
# inside a private mount namespace where that folder is bind-mounted over /usr/local. Nothing
# outside sees it, and it disappears with the namespace.

desktop_skip=77

desktop_fail() {
  echo "FAIL: $*" >&2
  exit 1
}

desktop_skip_because() {
  echo "SKIPPED: $*" >&2
  exit "$desktop_skip"
}

# True inside the namespace that desktop_enter made.
desktop_inside() { [ -n "${PEEKORA_DESKTOP_WORK:-}" ]; }

# The command that gives this process tree a private mount namespace: as root a plain one, else a
# user namespace that maps the caller to root so that it may mount.
desktop_unshare() {
  if [ "$(id -u)" -eq 0 ]; then
    unshare --mount --propagation private "$@"
  else
    unshare --mount --propagation private --map-root-user "$@"
  fi
}

# Skips (status 77, with the reason) where bubblewrap cannot make the sandbox GNOME makes: every
# namespace unshared, /usr read-only, /proc and /dev of its own.
desktop_require_bubblewrap() {
  command -v bwrap >/dev/null || desktop_skip_because "bubblewrap (bwrap) is not installed"
  local out
  out=$(bwrap --ro-bind /usr /usr --symlink usr/lib /lib --symlink usr/lib64 /lib64 --symlink usr/bin /bin \
    --proc /proc --dev /dev --unshare-all --die-with-parent true 2>&1) ||
    desktop_skip_because "bubblewrap cannot make its sandbox here (user namespaces, mount or seccomp denied): $out"
}

# desktop_enter BUILD_DIR SCRIPT ARGS...: outside the namespace, installs BUILD_DIR into a staging
# folder, then runs `bash SCRIPT ARGS...` inside a private mount namespace with the installed tree at
# /usr/local and exits with its status, removing the work folder. Inside, returns at once.
desktop_enter() {
  desktop_inside && return 0
  local build=$1
  shift
  local out
  out=$(desktop_unshare true 2>&1) || desktop_skip_because "no private mount namespace can be made here: $out"
  PEEKORA_DESKTOP_WORK=$(mktemp -d)
  PEEKORA_DESKTOP_WORK=$(realpath "$PEEKORA_DESKTOP_WORK")
  # Every user may read the work folder: the sandbox and tumbler read the media from there.
  chmod 755 "$PEEKORA_DESKTOP_WORK"
  trap 'rm -rf "$PEEKORA_DESKTOP_WORK"' EXIT
  DESTDIR=$PEEKORA_DESKTOP_WORK/stage cmake --install "$build" --prefix /usr/local >"$PEEKORA_DESKTOP_WORK/install.log" 2>&1 ||
    { cat "$PEEKORA_DESKTOP_WORK/install.log" >&2; desktop_fail "cmake --install $build"; }
  local status=0
  PEEKORA_DESKTOP_WORK=$PEEKORA_DESKTOP_WORK desktop_unshare bash "$@" || status=$?
  exit "$status"
}

# Inside the namespace: mounts the installed tree over /usr/local and sets up an empty session: a
# home of its own, the XDG folders in it, and system data dirs that show the installed prefix, then
# the system's MIME database, settings schemas and its other thumbnailers (ffmpegthumbnailer's,
# gdk-pixbuf's), as on a desktop where /usr/local comes before /usr.
desktop_session() {
  work=$PEEKORA_DESKTOP_WORK
  mount --bind "$work/stage/usr/local" /usr/local || desktop_fail "cannot mount the installed tree over /usr/local"
  prefix=/usr/local
  mkdir -p "$work/home" "$work/runtime" "$work/system-data" "$work/media"
  chmod 700 "$work/runtime"
  ln -sfn /usr/share/mime "$work/system-data/mime"
  ln -sfn /usr/share/glib-2.0 "$work/system-data/glib-2.0"
  ln -sfn /usr/share/thumbnailers "$work/system-data/thumbnailers"
  export HOME=$work/home
  export XDG_CACHE_HOME=$HOME/.cache XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share
  export XDG_RUNTIME_DIR=$work/runtime
  export XDG_DATA_DIRS=$prefix/share:$work/system-data
  export PATH=$prefix/bin:/usr/bin:/bin
  # Settings from memory: no dconf database or daemon of the machine's user is read or written.
  export GSETTINGS_BACKEND=memory
  unset PEEKORA_ROOT PEEKORA_MACHINE_ROOT PEEKORA_DEBUG_OUTPUT DBUS_SESSION_BUS_ADDRESS
}

# Registers the installed handlers and associates every extension into the machine registry of the
# prefix, with the installed tool, as the package does.
desktop_register() {
  "$prefix/bin/peekora-regsvr" --associate --system all >"$work/register.log" 2>&1 ||
    { cat "$work/register.log" >&2; desktop_fail "$prefix/bin/peekora-regsvr --associate --system all"; }
}

# PNG PERCENT_X PERCENT_Y: the pixel there as rrggbb.
desktop_pixel() {
  ffmpeg -v error -i "$1" -vf "crop=1:1:trunc(iw*$2/100):trunc(ih*$3/100),format=rgb24" -f rawvideo - |
    od -An -tx1 | tr -d ' \n'
}

# PNG PROBES: one line for each probe whose colour is off by more than 40 in a channel; PROBES are
# "X Y rrggbb" triples (percent of width and height, expected colour) separated by commas.
desktop_probe_mismatches() {
  local point x y want got c diff
  local -a points
  IFS=, read -ra points <<<"$2"
  for point in "${points[@]}"; do
    read -r x y want <<<"$point"
    got=$(desktop_pixel "$1" "$x" "$y")
    for c in 0 2 4; do
      diff=$((16#${got:c:2} - 16#${want:c:2}))
      if ((diff > 40 || diff < -40)); then
        echo "pixel at $x%,$y% is #$got, expected about #$want"
        break
      fi
    done
  done
}

# PNG: its width and height as WxH.
desktop_size() {
  ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=s=x:p=0 "$1"
}

# The test media, made by ffmpeg into $work/media, as "FILE|PROBES" lines on stdout: PROBES are
# "X Y rrggbb" triples (percent of width and height, expected colour) separated by commas.
#   clip.mkv         Matroska video
#   holiday.MTS      MPEG transport stream with an upper-case extension
#   recording        MP4 without an extension: the handler is found from the content
#   song.mp3         MP3 with a front cover, red
#   picture.tga      TGA stored bottom-up: green over blue only when its origin flag is honoured
#   picture.pcx      PCX, yellow left of magenta, a format only Peekora reads here
desktop_media() {
  local m=$work/media
  ffmpeg -v error -y -f lavfi -i testsrc2=size=640x360:rate=25 -t 2 -pix_fmt yuv420p "$m/clip.mkv"
  ffmpeg -v error -y -f lavfi -i testsrc2=size=640x360:rate=25 -t 2 -pix_fmt yuv420p -f mpegts "$m/holiday.MTS"
  ffmpeg -v error -y -f lavfi -i testsrc2=size=480x360:rate=25 -t 2 -pix_fmt yuv420p -f mp4 "$m/recording"
  ffmpeg -v error -y -f lavfi -i color=c=0xd02020:s=320x320 -frames:v 1 "$work/cover.png"
  ffmpeg -v error -y -f lavfi -i sine=frequency=440:duration=2 -i "$work/cover.png" -map 0:a -map 1:v \
    -c:a libmp3lame -c:v copy -disposition:v:0 attached_pic -id3v2_version 3 "$m/song.mp3"
  # Rows are written flipped, then the descriptor's top-left origin bit is cleared: the file is a
  # bottom-up TGA that shows green over blue.
  ffmpeg -v error -y -f lavfi -i "color=c=0x20c040:s=320x120[a];color=c=0x2040d0:s=320x120[b];[a][b]vstack,vflip,format=bgr24" \
    -frames:v 1 -rle 0 "$m/picture.tga"
  printf '\000' | dd of="$m/picture.tga" bs=1 seek=17 conv=notrunc status=none
  ffmpeg -v error -y -f lavfi -i "color=c=0xe0c020:s=160x240[a];color=c=0xc020c0:s=160x240[b];[a][b]hstack,format=rgb24" \
    -frames:v 1 "$m/picture.pcx"
  printf '%s\n' "$m/clip.mkv|" "$m/holiday.MTS|" "$m/recording|" \
    "$m/song.mp3|50 50 d02020" \
    "$m/picture.tga|50 20 20c040,50 80 2040d0" \
    "$m/picture.pcx|20 50 e0c020,80 50 c020c0"
}
