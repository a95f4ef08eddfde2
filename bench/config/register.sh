#!/usr/bin/env bash
# Times `PeekoraConf /register all` (no display, the whole process) on a registry where the handler
# classes are registered and nothing is associated yet, and `/unregister` after it.
#   bench/config/register.sh [BUILD_DIR] [RUNS]
set -euo pipefail
build=${1:-build} runs=${2:-11}
cd "$(dirname "$0")/../.."
tool=$build/bin/PeekoraConf
[ -x "$tool" ] || { echo "register.sh: $tool is missing; build first" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
export PEEKORA_MACHINE_ROOT=

milliseconds() { echo $((($(date +%s%N) - $1) / 1000000)); }
median() { printf '%s\n' "$@" | sort -n | sed -n "$((($# + 1) / 2))p"; }

register=() unregister=()
for ((i = 0; i < runs; i++)); do
  export PEEKORA_ROOT=$work/root$i
  # Classes registered beforehand, as after an installation; the run only associates.
  for library in ReelThumb HarkThumb PictThumb; do "$build/bin/peekora-regsvr" "$build/bin/$library.so" >/dev/null; done
  start=$(date +%s%N)
  "$tool" /register all
  register+=("$(milliseconds "$start")")
  start=$(date +%s%N)
  "$tool" /unregister
  unregister+=("$(milliseconds "$start")")
done
echo "/register all: median $(median "${register[@]}") ms over $runs runs (goal: 200 ms)"
echo "/unregister:   median $(median "${unregister[@]}") ms over $runs runs"
