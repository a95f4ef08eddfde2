#!/usr/bin/env bash
# Peekora's KDE thumbnail plugin, asked by KDE's own client from an installed tree:
#   kde_test.sh BUILD_DIR CLIENT QT_PLUGINDIR PEEKORA_SHELL
# The build is installed at /usr/local in a private mount namespace (../desktop/desktop_env.sh) and
# registered machine-wide with the installed peekora-regsvr (which registers the Flash control
# with the video handler). CLIENT runs KIO's preview job as Dolphin does, with only Peekora's
# plugin enabled, in a throwaway session on a private D-Bus session bus; KDE's thumbnail worker
# (kio-extras) finds the plugin through QT_PLUGIN_PATH=/usr/local/QT_PLUGINDIR. Checks:
# - KDE finds the plugin, and its MIME types are exactly those of `peekora-shell types`;
# - a video, an MP3 whose cover sits in an ID3 APIC frame, a JPEG with an Exif orientation and a
#   Flash movie each get a thumbnail that is Peekora's: the picture the job hands out and the one
#   KDE saved in $XDG_CACHE_HOME/thumbnails/large are pixel for pixel (RGBA) what the installed
#   peekora-shell makes at the size KDE asks the plugin for (256: KDE scales only larger
#   pictures, so nothing is scaled), and known colours sit where the media has them;
# - GLib takes KDE's cache entry as the file's valid thumbnail (gio info);
# - a damaged file, a crafted Flash movie that makes the Flash control work to its limits, and a
#   file whose extension the user gave to another class (in the user's own registry) get no
#   thumbnail, and the thumbnail worker that served them is the one that serves the next file:
#   the plugin failed them without taking the worker down.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../desktop/desktop_env.sh
source "$here/../desktop/desktop_env.sh"

build=$1 client=$2 qt_plugindir=$3 shell_built=$4
size=256
plugin_id=peekorathumbnail

if ! desktop_inside; then
  compgen -G "/usr/lib/*/qt5/plugins/kf5/kio/thumbnail.so" >/dev/null ||
    desktop_skip_because "KDE's thumbnail worker is not installed (kio-extras; scripts/setup.sh installs it)"
  command -v dbus-run-session >/dev/null || desktop_skip_because "dbus-run-session is not installed (package dbus)"
  # KDE's worker is no sanitized program: a sanitized plugin cannot be loaded into it.
  if [[ "$(ldd "$shell_built")" == *libasan* ]]; then
    desktop_skip_because "a sanitized build's plugin cannot be loaded into KDE's unsanitized thumbnail worker"
  fi
  desktop_enter "$build" "$0" "$@"
fi

desktop_session
desktop_register
export QT_PLUGIN_PATH=$prefix/$qt_plugindir QT_QPA_PLATFORM=offscreen
[ -f "$QT_PLUGIN_PATH/kf5/thumbcreator/$plugin_id.so" ] ||
  desktop_fail "the install has no $qt_plugindir/kf5/thumbcreator/$plugin_id.so"

failures=0
fail_file() {
  echo "FAIL: ${1#"$work/media/"}: $2" >&2
  failures=$((failures + 1))
}

# --- the plugin's metadata ---------------------------------------------------------------------------
"$client" plugins >"$work/plugins.out" 2>"$work/plugins.err" || { cat "$work/plugins.err" >&2; desktop_fail "$client plugins"; }
listed=$(awk -F'\t' -v id="$plugin_id" '$1 == id { print $2 }' "$work/plugins.out")
[ -n "$listed" ] || { cat "$work/plugins.out" >&2; desktop_fail "KDE does not find the plugin $plugin_id"; }
# The types peekora-shell names, plus the content-detected variants, which it prints as "-".
expected=$( { "$prefix/bin/peekora-shell" types | awk '$3 != "-" { print $3 }'; } | sort -u)
got=$(tr ';' '\n' <<<"$listed" | sed '/^$/d' | sort -u)
missing=$(comm -23 <(echo "$expected") <(echo "$got"))
[ -z "$missing" ] || fail_file plugin "metadata lacks $(echo $missing)"
if grep -q '\*' <<<"$got"; then fail_file plugin "metadata names a wildcard type: $(grep '\*' <<<"$got" | tr '\n' ' ')"; fi

# --- the media ---------------------------------------------------------------------------------------
mapfile -t stock < <(desktop_media)
m=$work/media
video=$m/clip.mkv song=$m/song.mp3
# A JPEG, red left of blue, with an Exif block saying "turn 90 degrees clockwise" (orientation 6):
# shown upright it is red above blue.
ffmpeg -v error -y -f lavfi -i "color=c=0xd02020:s=160x160[a];color=c=0x2040d0:s=160x160[b];[a][b]hstack" \
  -frames:v 1 -q:v 2 "$work/plain.jpg"
photo=$m/photo.jpg
{
  head -c 2 "$work/plain.jpg"
  printf '\377\341\000\042Exif\000\000MM\000\052\000\000\000\010\000\001\001\022\000\003\000\000\000\001\000\006\000\000\000\000\000\000'
  tail -c +3 "$work/plain.jpg"
} >"$photo"
movie=$m/movie.swf
python3 "$here/flash_movie.py" "$movie"
# Failures: a Matroska file whose EBML head is followed by noise; a crafted movie; a TGA picture
# whose extension the user's registry gives to another class.
damaged=$m/damaged.mkv
head -c 48 "$video" >"$damaged"
head -c 65536 /dev/urandom >>"$damaged"
crafted=$m/crafted.swf
python3 "$here/../../bench/limits/make_swf.py" wide-curves "$crafted"
other=$m/picture.tga
"$prefix/bin/peekora-reg" add 'HKCU\Software\Classes\.tga\ShellEx\{E357FCCD-A995-4576-B01F-234630154E96}' \
  /ve /d '{9C6E2BCB-4D2B-4C5C-9D6A-3C5A1E0F7B21}' /f >/dev/null ||
  desktop_fail "peekora-reg could not write the user's association of .tga"

# FILE|PROBES as desktop_media gives them: "X Y rrggbb" at percent of width and height.
declare -A probes=(
  [$video]=""
  [$song]="50 50 d02020"
  [$photo]="50 20 d02020,50 80 2040d0"
  [$movie]="20 50 d02020,80 50 2040d0"
)
good=("$video" "$song" "$photo" "$movie")
# Each failure is followed by a file that must be made by the same worker.
order=("$video" "$damaged" "$song" "$crafted" "$photo" "$other" "$movie")

# --- KDE's client, on a private session bus ------------------------------------------------------------
mkdir -p "$work/previews"
status=0
dbus-run-session -- timeout 500 "$client" previews "$size" "$work/previews" "$plugin_id" "${order[@]}" \
  >"$work/client.out" 2>"$work/client.err" || status=$?
[ "$status" -le 1 ] || { cat "$work/client.out" "$work/client.err" >&2; desktop_fail "the client ended with $status"; }

line_of() { awk -F'\t' -v f="$1" '$2 == f { print; exit }' "$work/client.out"; }
worker_of() { line_of "$1" | cut -f5; }

for file in "$damaged" "$crafted" "$other"; do
  line=$(line_of "$file")
  [[ "$line" == failed$'\t'* ]] || fail_file "$file" "expected no thumbnail, got: ${line:-nothing}"
done
for i in "${!order[@]}"; do
  file=${order[$i]}
  case "$file" in "$damaged" | "$crafted" | "$other") ;; *) continue ;; esac
  before=$(worker_of "${order[$((i - 1))]}") after=$(worker_of "${order[$((i + 1))]}")
  [ -n "$before" ] && [ "$before" != - ] && [ "$before" = "$after" ] ||
    fail_file "$file" "the thumbnail worker changed around it (before: ${before:-?}, after: ${after:-?})"
done

# --- each good file's thumbnail -------------------------------------------------------------------------
rgba() { ffmpeg -v error -i "$1" -f rawvideo -pix_fmt rgba - | md5sum; }
for file in "${good[@]}"; do
  failed_before=$failures
  line=$(line_of "$file")
  IFS=$'\t' read -r verdict _ mime handed _ <<<"$line" || true
  [ "$verdict" = ok ] || { fail_file "$file" "${line:-the client reported nothing}"; continue; }
  reference=$work/reference-$(basename "$file").png
  "$prefix/bin/peekora-shell" thumbnail -s "$size" "$file" "$reference" >/dev/null ||
    { fail_file "$file" "peekora-shell makes no thumbnail of it"; continue; }

  # The shared cache entry KDE wrote, as GLib finds it.
  info=$(gio info -a thumbnail::is-valid,thumbnail::path "$file")
  cached=$(sed -n 's/^ *thumbnail::path: //p' <<<"$info")
  case "$cached" in
    "$XDG_CACHE_HOME/thumbnails/large/"*.png) ;;
    *) fail_file "$file" "no thumbnail in $XDG_CACHE_HOME/thumbnails/large for it: $info" && continue ;;
  esac
  if [ "$(sed -n 's/^ *thumbnail::is-valid: //p' <<<"$info")" != TRUE ]; then
    # Qt compresses long texts (zTXt), and KDE's Thumb::URI is one for a long path; GLib 2.74 reads
    # only uncompressed keys and so refuses every such entry of KDE's, whoever made the picture.
    # That entry is still checked against the file as the freedesktop rules ask.
    keys=$(/usr/bin/python3 "$here/thumb_keys.py" "$cached")
    uri=$(gio info -a standard::name "$file" | sed -n 's/^uri: //p')
    if grep -qx "zTXt Thumb::URI $uri" <<<"$keys" && grep -qx "tEXt Thumb::MTime $(stat -c %Y "$file")" <<<"$keys"; then
      echo "note: ${file#"$work/media/"}: KDE stored Thumb::URI compressed, which this GLib does not read" >&2
    else
      fail_file "$file" "gio info does not take $cached as valid: $info; its keys: $keys"
    fi
  fi

  for picture in "$handed" "$cached"; do
    [ "$(desktop_size "$picture")" = "$(desktop_size "$reference")" ] ||
      fail_file "$file" "$(basename "$picture") is $(desktop_size "$picture"), peekora-shell's is $(desktop_size "$reference")"
    [ "$(rgba "$picture")" = "$(rgba "$reference")" ] ||
      fail_file "$file" "$(basename "$picture")'s pixels differ from peekora-shell's at $size"
  done
  while IFS= read -r mismatch; do
    fail_file "$file" "$mismatch"
  done < <(desktop_probe_mismatches "$cached" "${probes[$file]}")
  ((failures > failed_before)) || echo "ok: ${file#"$m/"} ($mime) -> $(desktop_size "$cached")"
done

# --- a HiDPI screen's size: KDE asks for 512, and gets the frame at 512, not a stretched 256 ----------
hidpi=$m/hidpi.mkv
cp "$video" "$hidpi"
dbus-run-session -- timeout 300 "$client" previews 512 "$work/previews" "$plugin_id" "$hidpi" \
  >"$work/hidpi.out" 2>"$work/hidpi.err" || true
IFS=$'\t' read -r verdict _ _ handed _ <"$work/hidpi.out" || true
"$prefix/bin/peekora-shell" thumbnail -s 512 "$hidpi" "$work/reference-hidpi.png" >/dev/null ||
  fail_file "$hidpi" "peekora-shell makes no thumbnail of it at 512"
if [ "$verdict" != ok ]; then
  fail_file "$hidpi" "$(cat "$work/hidpi.out" "$work/hidpi.err")"
elif [ "$(desktop_size "$handed")" != 512x288 ] || [ "$(rgba "$handed")" != "$(rgba "$work/reference-hidpi.png")" ]; then
  fail_file "$hidpi" "KDE's 512 thumbnail is $(desktop_size "$handed"), not peekora-shell's 512x288 picture"
else
  echo "ok: hidpi.mkv at 512 -> 512x288"
fi

# --- the user's adornment: the Advanced page's video reel, read by the plugin from the registry -----
"$prefix/bin/peekora-reg" add 'HKCR\SystemFileAssociations\video' /v Treatment /t REG_DWORD /d 3 /f >/dev/null ||
  desktop_fail "peekora-reg could not write the user's border style"
reel=$m/reel.mkv
cp "$video" "$reel"
dbus-run-session -- timeout 300 "$client" previews "$size" "$work/previews" "$plugin_id" "$reel" \
  >"$work/reel.out" 2>"$work/reel.err" || true
IFS=$'\t' read -r verdict _ _ handed _ <"$work/reel.out" || true
"$prefix/bin/peekora-shell" thumbnail -s "$size" --adornment reel "$reel" "$work/reference-reel.png" >/dev/null ||
  fail_file "$reel" "peekora-shell makes no thumbnail of it"
if [ "$verdict" != ok ]; then
  fail_file "$reel" "$(cat "$work/reel.out" "$work/reel.err")"
elif [ "$(rgba "$handed")" != "$(rgba "$work/reference-reel.png")" ]; then
  fail_file "$reel" "KDE's thumbnail is not peekora-shell's with the video reel"
else
  echo "ok: reel.mkv drawn in the user's video reel"
fi

if ((failures)); then
  echo "--- client output" >&2
  cat "$work/client.out" "$work/client.err" >&2
  desktop_fail "$failures check(s) failed"
fi
echo "desktop kde: OK (${#good[@]} thumbnails, 3 failures with the worker kept)"
