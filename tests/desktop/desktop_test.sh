#!/usr/bin/env bash
# Peekora as the desktop's thumbnailer, asked by the desktop's own clients, from an installed tree:
#   desktop_test.sh gnome BUILD_DIR CLIENT     GNOME's thumbnail factory, thumbnailers in its
#                                              bubblewrap sandbox (skipped where bubblewrap cannot run)
#   desktop_test.sh tumbler BUILD_DIR CLIENT   tumbler on a private session bus, its desktop
#                                              thumbnailer plugin raised above its other plugins
# The build is installed at /usr/local in a private mount namespace (desktop_env.sh), registered
# machine-wide with the installed peekora-regsvr; the system's other thumbnailer entries
# (ffmpegthumbnailer's, gdk-pixbuf's) are in sight after Peekora's folder, as /usr/share comes after
# /usr/local. For every test file the client must report a thumbnail, and then:
# - it lies in $XDG_CACHE_HOME/thumbnails/large, GLib's `gio info` finds it as the file's
#   thumbnail::path and says thumbnail::is-valid TRUE (see below for tumbler's MTime), and GNOME's
#   lookup accepts its URI and MTime;
# - its pixels are exactly those the installed entry's command makes of the file when run by hand,
#   so no other thumbnailer stood in, and its colours where the test media has known ones are right;
# - the session's user folders hold no Peekora registry or folder afterwards.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=desktop_env.sh
source "$here/desktop_env.sh"

mode=$1 build=$2 client=$3
case "$mode" in gnome | tumbler) ;; *) desktop_fail "unknown mode $mode" ;; esac
if ! desktop_inside; then
  [ "$mode" = gnome ] && desktop_require_bubblewrap
  desktop_enter "$build" "$0" "$@"
fi

desktop_session
# A sanitized build's programs run inside GNOME's sandbox too, where the seccomp filter denies
# ptrace: LeakSanitizer needs it to stop the threads before its scan and would fail every
# thumbnail. Leak checks stay on wherever else the sanitized programs run; address and
# undefined-behaviour checks stay on in the sandbox too.
if [ "$mode" = gnome ] && [[ "$(ldd "$prefix/bin/peekora-shell")" == *libasan* ]]; then
  export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0
fi
desktop_register
[ ! -e "$XDG_DATA_HOME/peekora" ] || desktop_fail "machine-wide registration wrote into the user's $XDG_DATA_HOME/peekora"

declare -A probes=()
files=()
while IFS='|' read -r file checks; do
  files+=("$file")
  probes[$file]=$checks
done < <(desktop_media)

# --- the client --------------------------------------------------------------------------------------
case "$mode" in
  gnome)
    status=0
    # GNOME's debug messages carry each sandboxed command and, when it fails, its stderr.
    G_MESSAGES_DEBUG=GnomeDesktop "$client" gnome "${files[@]}" >"$work/client.out" 2>"$work/client.err" || status=$?
    # GNOME removes the sandbox's /tmp afterwards and warns when the thumbnailer left files in it.
    if grep -q "left files" "$work/client.err"; then
      cat "$work/client.err" >&2
      desktop_fail "peekora-shell left files in the sandbox's /tmp"
    fi
    ;;
  tumbler)
    # tumbler takes its whole configuration from the user's tumbler.rc when there is one: the
    # system's, with the desktop thumbnailer plugin above the GStreamer, pixbuf and JPEG plugins.
    mkdir -p "$XDG_CONFIG_HOME/tumbler"
    if [ -f /etc/xdg/tumbler/tumbler.rc ]; then
      sed '/^\[DesktopThumbnailer\]/,/^\[/ s/^Priority=.*/Priority=9/' /etc/xdg/tumbler/tumbler.rc >"$XDG_CONFIG_HOME/tumbler/tumbler.rc"
    fi
    grep -q '^\[DesktopThumbnailer\]' "$XDG_CONFIG_HOME/tumbler/tumbler.rc" 2>/dev/null ||
      printf '[DesktopThumbnailer]\nDisabled=false\nPriority=9\n' >>"$XDG_CONFIG_HOME/tumbler/tumbler.rc"
    tumblerd=
    for candidate in /usr/lib/*/tumbler-1/tumblerd; do [ -x "$candidate" ] && tumblerd=$candidate; done
    [ -n "$tumblerd" ] || desktop_fail "tumblerd is not installed (scripts/setup.sh installs tumbler)"
    # The session bus is private; tumblerd is started on it directly, since its activation files
    # live in data dirs this session does not show. Debug messages name each plugin's attempt.
    # A first request, whose result is not judged, waits out tumblerd's start (its GStreamer plugin
    # scans every GStreamer plugin in a new home), which otherwise competes with the first
    # thumbnail for the processor and can push it past the request's time limit on a busy machine.
    mkdir -p "$work/warm-up"
    cp "${files[0]}" "$work/warm-up/warm-up.${files[0]##*.}"
    export PEEKORA_DESKTOP_WARM_UP="$work/warm-up/warm-up.${files[0]##*.}"
    cat >"$work/bus.sh" <<'EOF'
G_MESSAGES_DEBUG=all "$1" >"$2/tumblerd.log" 2>&1 &
tumbler=$!
shift 2
status=0
"$1" tumbler 120 "$PEEKORA_DESKTOP_WARM_UP" >/dev/null 2>&1 || true
timeout 300 "$@" || status=$?
kill "$tumbler" 2>/dev/null
wait "$tumbler" 2>/dev/null
exit "$status"
EOF
    status=0
    dbus-run-session -- bash "$work/bus.sh" "$tumblerd" "$work" "$client" tumbler 240 "${files[@]}" \
      >"$work/client.out" 2>"$work/client.err" || status=$?
    ;;
esac

failures=0
fail_file() {
  echo "FAIL: ${1#"$work/media/"}: $2" >&2
  failures=$((failures + 1))
}

# --- each file's thumbnail ---------------------------------------------------------------------------
for file in "${files[@]}"; do
  failed_before=$failures
  line=$(awk -v f="$file" '($1 == "ok" || $1 == "failed") && ($2 == f || $2 == f ":") { print; exit }' "$work/client.out")
  read -r verdict _ mime thumb _ <<<"$line" || true
  if [ "$verdict" != ok ]; then
    fail_file "$file" "${line:-the client reported nothing}"
    if [ "$mode" = tumbler ]; then
      uri=$(gio info -a standard::name "$file" | sed -n 's/^uri: //p')
      grep -F "'$uri'" "$work/tumblerd.log" | sed 's/^/    tumblerd: /' >&2 || true
    fi
    continue
  fi
  case "$thumb" in
    "$XDG_CACHE_HOME/thumbnails/large/"*.png) ;;
    *) fail_file "$file" "thumbnail $thumb is not in $XDG_CACHE_HOME/thumbnails/large" && continue ;;
  esac
  [ -f "$thumb" ] || { fail_file "$file" "thumbnail $thumb does not exist"; continue; }

  # GLib, as every GIO file manager asks it.
  info=$(gio info -a thumbnail::is-valid,thumbnail::path "$file")
  [ "$(sed -n 's/^ *thumbnail::path: //p' <<<"$info")" = "$thumb" ] ||
    fail_file "$file" "gio info does not name $thumb as its thumbnail: $info"
  valid=$(sed -n 's/^ *thumbnail::is-valid: //p' <<<"$info")
  # GNOME's factory, as Nautilus looks thumbnails up.
  lookup=$("$client" lookup "$file") || { fail_file "$file" "GNOME's lookup: $lookup"; continue; }
  read -r _ _ _ found mtime <<<"$lookup"
  [ "$found" = "$thumb" ] || fail_file "$file" "GNOME's lookup finds $found, not $thumb"
  if [ "$valid" != TRUE ]; then
    # tumbler 4.18 writes Thumb::MTime with microseconds ("1700000000.000000"), which GLib 2.74's
    # check (whole digits only) rejects for every tumbler plugin alike; GNOME's lookup above reads
    # the seconds and has accepted it. Any other refusal is a failure.
    if [ "$mode" = tumbler ] && [[ "$mtime" =~ ^[0-9]+\.[0-9]+$ ]]; then
      echo "note: ${file#"$work/media/"}: this GLib does not accept tumbler's Thumb::MTime $mtime; GNOME's lookup does" >&2
    else
      fail_file "$file" "gio info says thumbnail::is-valid ${valid:-(none)}"
    fi
  fi

  # The picture is Peekora's own: the same pixels as the installed entry's command makes of the
  # file when run by hand.
  reference=$work/reference-$(basename "$file").png
  if ! "$client" run "$prefix/share/thumbnailers/peekora.thumbnailer" 256 "$file" "$reference" >"$work/reference.out" 2>&1; then
    fail_file "$file" "the entry's command makes no thumbnail of it: $(cat "$work/reference.out")"
    continue
  fi
  size=$(desktop_size "$thumb")
  [ "$size" = "$(desktop_size "$reference")" ] ||
    fail_file "$file" "thumbnail is $size, Peekora's own is $(desktop_size "$reference")"
  [ "$(ffmpeg -v error -i "$thumb" -f rawvideo -pix_fmt rgb24 - | md5sum)" = \
    "$(ffmpeg -v error -i "$reference" -f rawvideo -pix_fmt rgb24 - | md5sum)" ] ||
    fail_file "$file" "its pixels differ from Peekora's own thumbnail: another thumbnailer made it"
  width=${size%x*} height=${size#*x}
  if ((width > 256 || height > 256 || (width < 256 && height < 256))); then
    fail_file "$file" "thumbnail is $size, not 256 on its longer side"
  fi

  while IFS= read -r mismatch; do
    fail_file "$file" "$mismatch"
  done < <(desktop_probe_mismatches "$thumb" "${probes[$file]}")
  ((failures > failed_before)) || echo "ok: ${file#"$work/media/"} ($mime) -> $size"
done

[ ! -e "$XDG_DATA_HOME/peekora" ] || fail_file "$XDG_DATA_HOME/peekora" "thumbnailing created the user's Peekora folder"
if ((failures)); then
  echo "--- client output" >&2
  cat "$work/client.out" "$work/client.err" >&2
  desktop_fail "$failures check(s) failed ($mode, client status $status)"
fi
[ "$status" -eq 0 ] || desktop_fail "the client exited with $status"
echo "desktop $mode: OK (${#files[@]} files)"
