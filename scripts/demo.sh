#!/usr/bin/env bash
# The thumbnail demo: builds Peekora, registers the handler libraries in the default
# $PEEKORA_ROOT, associates media extensions with them, and thumbnails the given files and
# folders (without arguments: a generated sample set) the way the desktop shell asks for them.
# Writes the PNGs and an index.html page (Peekora's thumbnails beside the desktop's own
# thumbnailers' pictures) into an output folder and prints the table.
#
#   scripts/demo.sh [FILE|FOLDER ...]       (DEMO_OUT=folder, default ./demo-out)
set -euo pipefail

root_dir=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "${DEMO_OUT:-demo-out}")
build=${BUILD_DIR:-build}
case "$build" in /*) ;; *) build="$root_dir/$build" ;; esac
bin="$build/bin"

# Inputs are resolved before anything changes the working folder.
inputs=()
for arg in "$@"; do
  if [ -d "$arg" ]; then
    inputs+=("$(realpath "$arg")")
  elif [ -f "$arg" ]; then
    inputs+=("$(realpath "$arg")")
  else
    echo "demo: no such file or folder: $arg" >&2
    exit 2
  fi
done

missing=()
note_missing() { missing+=("$1"); echo "demo: $1" >&2; }

"$root_dir/scripts/setup.sh"
# A part of the tree that does not build yet must not stop the demo of the parts that do.
BUILD_DIR="$build" "$root_dir/scripts/build.sh" ||
  note_missing "the build did not finish: the demo uses the programs and libraries that were built"

# --- registration and associations --------------------------------------------------------------
# peekora-regsvr registers the handler libraries beside the runtime and associates every extension
# they read, in the user's registry below $PEEKORA_ROOT; peekora-shell lists those extensions.
declare -A family_of_extension=()
if [ -x "$bin/peekora-shell" ]; then
  while read -r ext family _mime; do family_of_extension[${ext#.}]=$family; done < <("$bin/peekora-shell" types)
fi
associated=0
if [ ! -x "$bin/peekora-regsvr" ] || [ ! -x "$bin/peekora-shell" ]; then
  note_missing "peekora-regsvr or peekora-shell is not built yet: nothing registered"
else
  for family in video audio image; do
    if "$bin/peekora-regsvr" --associate "$family"; then
      associated=1
    else
      note_missing "registering or associating the $family handler failed"
    fi
  done
fi

# --- inputs -----------------------------------------------------------------------------------
mkdir -p "$out"
rm -rf "$out/thumbnails"
files=()
abouts=()
if ((${#inputs[@]} == 0)); then
  rm -rf "$out/samples"
  mkdir -p "$out/samples"
  for script in "$root_dir"/scripts/samples/*.sh; do
    [ -f "$script" ] || continue
    name=$(basename "$script" .sh)
    echo "demo: generating $name samples"
    bash "$script" "$out/samples/$name" || note_missing "sample script $name.sh failed"
    # Descriptions written by the script beside its samples, or kept beside the script.
    abouts+=(--about "$out/samples/$name/about.tsv" "$out/samples/$name"
             --about "$root_dir/scripts/samples/$name.about.tsv" "$out/samples/$name")
  done
  inputs=("$out/samples")
fi
for input in "${inputs[@]}"; do
  if [ -d "$input" ]; then
    while IFS= read -r -d '' f; do
      ext=${f##*.}
      ext=${ext,,}
      [ -n "${family_of_extension[$ext]:-}" ] || [ "$ext" = swf ] && files+=("$f")
    done < <(find "$input" -type f -print0 | sort -z)
  else
    files+=("$input")
  fi
done
if ((${#files[@]} == 0)); then
  echo "demo: no media files to thumbnail" >&2
  exit 0
fi

# --- thumbnails -------------------------------------------------------------------------------
table="$out/results.tsv"
: >"$table"
if [ -x "$bin/peekora-shell" ] && ((associated)); then
  status=0
  # One batch, each file's handler found through its extension as the shell finds it.
  "$bin/peekora-shell" thumbnail -s 256 --out-dir "$out/thumbnails" "${files[@]}" >"$table" || status=$?
  [ "$status" -le 2 ] || note_missing "peekora-shell ended with status $status"
else
  note_missing "no handler is registered: no thumbnails requested"
  for f in "${files[@]}"; do printf '%s\t-\tnot requested\t-\t0.0\t-\n' "$f" >>"$table"; done
fi

# --- the page -----------------------------------------------------------------------------------
# Sections for video, audio and images; each card says what its sample shows and what the right
# result looks like, and puts the desktop's own thumbnailer's picture beside Peekora's.
notes=()
for m in "${missing[@]+"${missing[@]}"}"; do notes+=(--note "$m"); done
python3 "$root_dir/scripts/lib/demo-page.py" "$table" "$out" "${abouts[@]+"${abouts[@]}"}" "${notes[@]+"${notes[@]}"}"

echo
{
  printf 'FILE\tHANDLER\tRESULT\tSIZE\tMS\n'
  while IFS=$'\t' read -r file handler result size ms png; do
    printf '%s\t%s\t%s\t%s\t%s\n' "${file#"$out"/}" "$handler" "$result" "$size" "$ms"
  done <"$table"
} | column -t -s $'\t'
echo
if ((${#missing[@]})); then
  echo "Missing or failed:"
  for m in "${missing[@]}"; do echo "  - $m"; done
fi
echo "Demo page: $out/index.html"
