#!/usr/bin/env bash
# A video thumbnail as Dolphin gets it: KDE's preview job asks its resident thumbnail worker, which
# runs a thumbnail plugin inside itself. Peekora's plugin against ffmpegthumbs (KDE's own video
# plugin) on the same files in the same client, one job each in turn, the shared thumbnail cache
# emptied before every job so that the worker makes the picture each time. Peekora's second-level
# cache is told to make every picture again (ForceUpdateL2Cache) so that both decode every time;
# one more row gives the time when that cache answers. Then 1,000 requests of Peekora's plugin in
# one worker, with the worker's resident memory along the way.
#
#   bench/desktop/kde.sh [RUNS] [REQUESTS]     (default 11 and 1000; ${BUILD_DIR:-build}, built first)
#
# The build is installed at /usr/local in a private mount namespace and registered machine-wide,
# as in the KDE client test (tests/kde/kde_test.sh); needs kio-extras and ffmpegthumbs
# (scripts/setup.sh) and a built kde_preview_client. The videos are bench/desktop/run.sh's.
set -euo pipefail
root_dir=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=tests/desktop/desktop_env.sh
source "$root_dir/tests/desktop/desktop_env.sh"

runs=${1:-11}
requests=${2:-1000}
build=${BUILD_DIR:-build}
case "$build" in /*) ;; *) build="$root_dir/$build" ;; esac
client=$build/bin/kde_preview_client
media=$build/bench-desktop
size=256

if ! desktop_inside; then
  [ -x "$client" ] || { echo "kde.sh: $client is missing; build with the KDE plugin first" >&2; exit 2; }
  compgen -G "/usr/lib/*/qt5/plugins/ffmpegthumbs.so" >/dev/null ||
    { echo "kde.sh: ffmpegthumbs is not installed (scripts/setup.sh installs it)" >&2; exit 2; }
  [ -f "$media/camera-1080p.mp4" ] || { echo "kde.sh: run bench/desktop/run.sh once first: it makes the videos" >&2; exit 2; }
  desktop_enter "$build" "$0" "$@"
fi

desktop_session
desktop_register
# ffmpegthumbs is an older kind of plugin that KDE finds by its service description.
ln -sfn /usr/share/kservices5 "$work/system-data/kservices5"
ln -sfn /usr/share/kservicetypes5 "$work/system-data/kservicetypes5"
plugin=$(find "$prefix" -path '*/kf5/thumbcreator/peekorathumbnail.so' | head -n 1)
[ -n "$plugin" ] || desktop_fail "the install has no KDE plugin"
export QT_PLUGIN_PATH=${plugin%/kf5/thumbcreator/*} QT_QPA_PLATFORM=offscreen
engine='HKLM\Software\Orvane\Peekora'
# Both registry views: each handler reads its own, as the configuration tool writes them alike.
force_update() {
  local view
  for view in /reg:32 /reg:64; do
    "$prefix/bin/peekora-reg" add "$engine" /v ForceUpdateL2Cache /t REG_DWORD /d "$1" /f "$view" >/dev/null
  done
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# PLUGINS RUNS FILE: the client's lines, after one unmeasured round.
times() {
  dbus-run-session -- timeout 3000 "$client" time "$size" "$1" "$(($2 + 1))" "$3" 2>"$work/client.err" |
    tail -n +"$(($(tr ',' '\n' <<<"$1" | wc -l) + 1))" || { cat "$work/client.err" >&2; desktop_fail "the client failed on $3"; }
}

printf '%-20s %12s %15s %7s\n' file peekora_ms ffmpegthumbs_ms ratio
for file in "$media/phone-1080p.mp4" "$media/episode-720p.mkv" "$media/camera-1080p.mp4"; do
  force_update 1
  times peekorathumbnail,ffmpegthumbs "$runs" "$file" >"$work/pair.tsv"
  ours=$(awk -F'\t' '$1 == "peekorathumbnail" { print $2 }' "$work/pair.tsv" | median)
  peer=$(awk -F'\t' '$1 == "ffmpegthumbs" { print $2 }' "$work/pair.tsv" | median)
  force_update 0
  cached=$(times peekorathumbnail "$runs" "$file" | cut -f2 | median)
  ratio=$(awk -v a="$ours" -v b="$peer" 'BEGIN { printf "%.2f", a / b }')
  printf '%-20s %12s %15s %7s   (from the second-level cache: %s ms)\n' "$(basename "$file")" "$ours" "$peer" "$ratio" "$cached"
done
echo "medians of $runs jobs each"

# One worker, REQUESTS pictures made one after the other.
force_update 1
times peekorathumbnail "$requests" "$media/episode-720p.mkv" >"$work/long.tsv"
awk -F'\t' -v n="$requests" '
  NR == 1 || NR == 10 || NR == 100 || NR == int(n / 2) || NR == n { printf "after %5d requests: worker %s KiB, this job %s ms\n", NR, $3, $2 }
' "$work/long.tsv"
