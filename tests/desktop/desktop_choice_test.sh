#!/usr/bin/env bash
# The user's associations and settings decide what the desktop's thumbnail service runs, with the
# stock thumbnailers installed and read before Peekora's entry (the worst case of the arbitrary
# order within one folder):
#   desktop_choice_test.sh gnome BUILD_DIR CLIENT     GNOME's thumbnail factory and its sandbox
#   desktop_choice_test.sh tumbler BUILD_DIR CLIENT   tumbler, its desktop-thumbnailer plugin ranked
#                                                     first as the README tells
# 1. registered machine-wide only: ffmpegthumbnailer's entry makes the Matroska thumbnail;
# 2. the user associates video: Peekora's picture, and the saved thumbnail of step 1 is gone;
# 3. the user's PositionSeek 90 reaches the sandbox: the entry's command carries it and the
#    thumbnail is the late frame, not step 2's;
# 4. the user chooses the video reel border for video (the value the Advanced page writes): the
#    thumbnail is drawn in a film strip by an entry of its own, the former thumbnail gone;
# 5. the user unregisters: ffmpegthumbnailer's picture again.
# Steps 2 and 3 are plain: as installed, thumbnails have no border and no type icon.
# Each picture is compared with the one the deciding entry's command makes of the file by hand.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=desktop_env.sh
source "$here/desktop_env.sh"

mode=$1 build=$2 client=$3
case "$mode" in gnome | tumbler) ;; *) desktop_fail "unknown mode $mode" ;; esac
stock=/usr/share/thumbnailers/ffmpegthumbnailer.thumbnailer
if ! desktop_inside; then
  [ "$mode" = gnome ] && desktop_require_bubblewrap
  [ -f "$stock" ] || desktop_skip_because "ffmpegthumbnailer is not installed (scripts/setup.sh installs it)"
  desktop_enter "$build" "$0" "$@"
fi

desktop_session
if [ "$mode" = gnome ] && [[ "$(ldd "$prefix/bin/peekora-shell")" == *libasan* ]]; then
  export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0
fi
# The stock entries, read before Peekora's folder.
export XDG_DATA_DIRS=$work/system-data:$prefix/share
desktop_register

ffmpeg -v error -y -f lavfi -i testsrc2=size=640x360:rate=25 -t 4 -pix_fmt yuv420p -g 10 "$work/media/clip.mkv"
file=$work/media/clip.mkv
uri=$(gio info -a standard::name "$file" | sed -n 's/^uri: //p')
saved=$XDG_CACHE_HOME/thumbnails/large/$(printf '%s' "$uri" | md5sum | cut -d' ' -f1).png
pixels() { ffmpeg -v error -i "$1" -f rawvideo -pix_fmt rgb24 - | md5sum | cut -d' ' -f1; }

if [ "$mode" = tumbler ]; then
  mkdir -p "$XDG_CONFIG_HOME/tumbler"
  sed '/^\[DesktopThumbnailer\]/,/^\[/ s/^Priority=.*/Priority=4/' /etc/xdg/tumbler/tumbler.rc >"$XDG_CONFIG_HOME/tumbler/tumbler.rc"
  tumblerd=
  for candidate in /usr/lib/*/tumbler-1/tumblerd; do [ -x "$candidate" ] && tumblerd=$candidate; done
  [ -n "$tumblerd" ] || desktop_fail "tumblerd is not installed (scripts/setup.sh installs tumbler)"
  # A tumblerd of its own for each request, on a private bus, so that it reads the entries anew.
  cat >"$work/bus.sh" <<'EOF'
"$1" >"$2/tumblerd.log" 2>&1 &
tumbler=$!
shift 2
status=0
timeout 300 "$@" || status=$?
kill "$tumbler" 2>/dev/null
wait "$tumbler" 2>/dev/null
exit "$status"
EOF
fi

# The service's thumbnail of the file.
thumbnail() {
  case "$mode" in
    gnome) "$client" gnome "$file" ;;
    tumbler) dbus-run-session -- bash "$work/bus.sh" "$tumblerd" "$work" "$client" tumbler 240 "$file" ;;
  esac
}

# The thumbnail must be the picture ENTRY's command makes of the file.
check() {
  local step=$1 entry=$2
  thumbnail >"$work/client.out" 2>&1 || { cat "$work/client.out" >&2; desktop_fail "$step: no thumbnail"; }
  [ -f "$saved" ] || desktop_fail "$step: GNOME saved no thumbnail at $saved"
  # By hand, on a copy: the engine's own cache outside the sandbox must not answer for the file.
  cp "$file" "$work/media/$step.mkv"
  "$client" run "$entry" 256 "$work/media/$step.mkv" "$work/reference.png" >"$work/reference.out" 2>&1 ||
    { cat "$work/reference.out" >&2; desktop_fail "$step: $entry makes no thumbnail"; }
  [ "$(pixels "$saved")" = "$(pixels "$work/reference.png")" ] ||
    desktop_fail "$step: the thumbnail is not the picture of $(basename "$entry")"
  cp "$saved" "$work/$step.png"
  echo "ok: $step ($(basename "$entry"))"
}

check machine-only "$stock"

peekora-regsvr --associate video >"$work/associate.log" 2>&1 || { cat "$work/associate.log" >&2; desktop_fail "peekora-regsvr --associate video"; }
own=$XDG_DATA_HOME/thumbnailers/peekora.thumbnailer
grep -q '^MimeType=.*video/x-matroska;' "$own" || desktop_fail "the user's entry does not claim Matroska: $(cat "$own")"
[ ! -e "$saved" ] || desktop_fail "the thumbnail ffmpegthumbnailer made was kept after the association"
check associated "$own"

peekora-reg add 'HKLM\Software\Orvane\Peekora' /v PositionSeek /t REG_DWORD /d 90 /f >/dev/null
peekora-regsvr --associate video >"$work/associate.log" 2>&1 || { cat "$work/associate.log" >&2; desktop_fail "peekora-regsvr --associate video"; }
grep -q '^Exec=.* --setting PositionSeek=90 ' "$own" || desktop_fail "the entry's command lacks the setting: $(cat "$own")"
[ ! -e "$saved" ] || desktop_fail "the thumbnail made with the former settings was kept"
check late-frame "$own"
[ "$(pixels "$work/late-frame.png")" != "$(pixels "$work/associated.png")" ] ||
  desktop_fail "PositionSeek 90 gave the same picture as the default"

peekora-reg add 'HKCR\SystemFileAssociations\video' /v Treatment /t REG_DWORD /d 3 /f >/dev/null
peekora-regsvr --sync-desktop >"$work/sync.log" 2>&1 || { cat "$work/sync.log" >&2; desktop_fail "peekora-regsvr --sync-desktop"; }
reel=$XDG_DATA_HOME/thumbnailers/peekora-adorned-reel.thumbnailer
[ -f "$reel" ] || desktop_fail "no entry draws the reel: $(ls "$XDG_DATA_HOME/thumbnailers")"
grep -q '^MimeType=.*video/x-matroska;' "$reel" || desktop_fail "the reel's entry does not claim Matroska: $(cat "$reel")"
grep -q '^Exec=.* --adornment reel ' "$reel" || desktop_fail "the reel's entry does not draw it: $(cat "$reel")"
[ ! -e "$saved" ] || desktop_fail "the thumbnail made without the border was kept"
check video-reel "$reel"
mismatch=$(desktop_probe_mismatches "$work/video-reel.png" "1 50 191919")
[ -z "$mismatch" ] || desktop_fail "the thumbnail has no film strip at its left edge: $mismatch"

QT_QPA_PLATFORM=offscreen PeekoraConf /unregister >"$work/unregister.log" 2>&1 ||
  { cat "$work/unregister.log" >&2; desktop_fail "PeekoraConf /unregister"; }
grep -q '^MimeType=.*video/x-matroska;' "$XDG_DATA_HOME/thumbnailers/peekora-yield-ffmpegthumbnailer.thumbnailer" ||
  desktop_fail "Matroska was not given back to ffmpegthumbnailer"
[ ! -e "$saved" ] || desktop_fail "Peekora's thumbnail was kept after the type was given back"
check given-back "$stock"
echo "desktop choice $mode: OK"
