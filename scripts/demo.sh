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

# --- registration ------------------------------------------------------------------------------
# The handlers' class identifiers and libraries, as peekora-shell knows them.
declare -A family_clsid=()
declare -A family_library=()
if [ -x "$bin/peekora-shell" ]; then
  while read -r family clsid library; do
    family_clsid[$family]=$clsid
    family_library[$family]=$library
  done < <("$bin/peekora-shell" handlers)
fi
declare -A family_extensions=(
  [video]="mp4 mkv mov avi webm ts m4v"
  [audio]="mp3 flac ogg opus m4a wv ofr ape"
  [image]="jpg jpeg png gif bmp tif tiff pcx tga"
)
registered=()
for family in video audio image; do
  if [ -z "${family_library[$family]:-}" ]; then
    note_missing "peekora-shell is not built yet: the $family handler is not known"
    continue
  fi
  library="$bin/${family_library[$family]}"
  if [ ! -f "$library" ]; then
    note_missing "${family_library[$family]} is not built yet: no $family thumbnails"
    continue
  fi
  if [ ! -x "$bin/peekora-regsvr" ]; then
    note_missing "peekora-regsvr is not built yet: cannot register ${family_library[$family]}"
    continue
  fi
  if "$bin/peekora-regsvr" "$library"; then
    registered+=("$family")
  else
    note_missing "registering ${family_library[$family]} failed"
  fi
done

# --- associations: the ShellEx handler keys the shell looks up, for both system generations ---
associated=0
if [ ! -x "$bin/peekora-reg" ]; then
  ((${#registered[@]} == 0)) ||
    note_missing "peekora-reg is not built yet: extensions not associated, handlers named by family instead"
else
  associated=1
  for family in "${registered[@]}"; do
    for ext in ${family_extensions[$family]}; do
      for key in "{E357FCCD-A995-4576-B01F-234630154E96}" "{BB2E617C-0920-11D1-9A0B-00C04FC2D6C1}"; do
        "$bin/peekora-reg" add "HKCR\\.$ext\\ShellEx\\$key" /ve /t REG_SZ /d "${family_clsid[$family]}" /f >/dev/null ||
          note_missing "could not associate .$ext"
      done
    done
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
all_extensions=" ${family_extensions[video]} ${family_extensions[audio]} ${family_extensions[image]} swf "
for input in "${inputs[@]}"; do
  if [ -d "$input" ]; then
    while IFS= read -r -d '' f; do
      ext=${f##*.}
      ext=${ext,,}
      [[ "$all_extensions" == *" $ext "* ]] && files+=("$f")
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
family_of() {
  local ext=${1##*.}
  ext=${ext,,}
  for family in video audio image; do
    [[ " ${family_extensions[$family]} " == *" $ext "* ]] && { echo "$family"; return; }
  done
  echo video
}
if [ -x "$bin/peekora-shell" ]; then
  status=0
  if ((associated)); then
    # One batch, each file's handler found through its extension as the shell finds it.
    "$bin/peekora-shell" thumbnail -s 256 --out-dir "$out/thumbnails" "${files[@]}" >"$table" || status=$?
  else
    for family in video audio image; do
      batch=()
      for f in "${files[@]}"; do [ "$(family_of "$f")" = "$family" ] && batch+=("$f"); done
      ((${#batch[@]})) || continue
      "$bin/peekora-shell" thumbnail -s 256 --handler "$family" --out-dir "$out/thumbnails/$family" "${batch[@]}" \
        >>"$table" || status=$?
    done
  fi
  [ "$status" -le 2 ] || note_missing "peekora-shell ended with status $status"
else
  note_missing "peekora-shell is not built yet: no thumbnails requested"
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
