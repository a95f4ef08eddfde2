#!/usr/bin/env bash
# Times the configuration tool from start to a shown window (Qt's offscreen platform, the whole
# process, a private registry), then a language switch with config_bench.
#   bench/config/run.sh [BUILD_DIR] [RUNS]
set -euo pipefail
build=${1:-build} runs=${2:-20}
cd "$(dirname "$0")/../.."
tool=$build/bin/PeekoraConf
[ -x "$tool" ] || { echo "run.sh: $tool is missing; build first" >&2; exit 2; }
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
export PEEKORA_ROOT=$root QT_QPA_PLATFORM=offscreen

QT_QPA_PLATFORM=offscreen "$tool" --exit-when-shown 2>/dev/null  # warm the file cache once
times=()
for ((i = 0; i < runs; i++)); do
  start=$(date +%s%N)
  "$tool" --exit-when-shown 2>/dev/null
  end=$(date +%s%N)
  times+=($(((end - start) / 1000000)))
done
sorted=$(printf '%s\n' "${times[@]}" | sort -n)
median=$(sed -n "$(((runs + 1) / 2))p" <<<"$sorted")
worst=$(tail -1 <<<"$sorted")
echo "start to shown window: median ${median} ms, worst ${worst} ms over $runs runs (goal: 300 ms)"

if [ -x "$build/bin/config_bench" ]; then
  "$build/bin/config_bench" --benchmark_min_time=1 2>/dev/null | grep -E "^(Benchmark|BM_|-)"
  echo "(goals: 150 ms for a language switch, 2 s for a page's scan of 100,000 files)"
fi
