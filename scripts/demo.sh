#!/usr/bin/env bash
# The thumbnail demo: builds Peekora, registers the handler libraries in the default
# $PEEKORA_ROOT, associates media extensions with them, and thumbnails the given files and
# folders (without arguments: a generated sample set) the way the desktop shell asks for them.
# Writes the PNGs and an index.html contact sheet into an output folder and prints the table.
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
if ((${#inputs[@]} == 0)); then
  rm -rf "$out/samples"
  mkdir -p "$out/samples"
  for script in "$root_dir"/scripts/samples/*.sh; do
    [ -f "$script" ] || continue
    name=$(basename "$script" .sh)
    echo "demo: generating $name samples"
    bash "$script" "$out/samples/$name" || note_missing "sample script $name.sh failed"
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

# --- contact sheet ----------------------------------------------------------------------------
python3 - "$table" "$out/index.html" "$out" "${missing[@]+"${missing[@]}"}" <<'PY'
import html, os, sys, urllib.parse

table, page, out, missing = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
rows = [line.rstrip("\n").split("\t") for line in open(table, encoding="utf-8") if line.strip()]
cells = []
for row in rows:
    row += ["-"] * (6 - len(row))
    file, handler, result, size, ms, png = row[:6]
    if png != "-" and os.path.exists(png):
        src = urllib.parse.quote(os.path.relpath(png, out))
        picture = f'<img src="{src}" alt="thumbnail of {html.escape(os.path.basename(file))}">'
    else:
        picture = '<div class="none">no picture</div>'
    ok = "ok" if result == "S_OK" else "failed"
    cells.append(
        f'<figure class="{ok}">{picture}<figcaption><b title="{html.escape(file)}">'
        f"{html.escape(os.path.basename(file))}</b><br>{html.escape(handler)} &middot; "
        f"{html.escape(result)} &middot; {html.escape(size)} &middot; {html.escape(ms)} ms</figcaption></figure>")
notes = "".join(f"<li>{html.escape(m)}</li>" for m in missing)
with open(page, "w", encoding="utf-8") as f:
    f.write(f"""<!doctype html>
<html><head><meta charset="utf-8"><title>Peekora thumbnails</title>
<style>
body {{ font-family: sans-serif; background: #f4f4f4; margin: 2em; }}
figure {{ display: inline-block; vertical-align: top; width: 272px; margin: 8px; padding: 8px;
         background: white; border: 1px solid #ccc; }}
figure.failed {{ border-color: #c33; }}
img, .none {{ display: block; margin: auto; max-width: 256px; max-height: 256px;
              background: repeating-conic-gradient(#ddd 0 25%, #fff 0 50%) 0 0 / 16px 16px; }}
.none {{ width: 256px; height: 144px; line-height: 144px; text-align: center; color: #888; }}
figcaption {{ font-size: 12px; margin-top: 6px; word-wrap: break-word; }}
</style></head><body>
<h1>Peekora thumbnails</h1>
<p>{len(rows)} files, {sum(r[2] == "S_OK" for r in rows)} thumbnails.</p>
{f"<ul>{notes}</ul>" if notes else ""}
{"".join(cells)}
</body></html>
""")
PY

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
echo "Contact sheet: $out/index.html"
