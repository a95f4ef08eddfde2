#!/usr/bin/env python3
"""Writes the demo's page: demo-page.py RESULTS.tsv OUTDIR [--about TABLE FOLDER ...] [--note TEXT ...]

RESULTS.tsv holds peekora-shell's rows (file, handler, result, size, milliseconds, PNG). Each
--about names a table of sample descriptions (file name, what it shows, the right result) whose
names are relative to FOLDER. For every file whose type the desktop has a thumbnailer for (the
freedesktop .thumbnailer entries), that thumbnailer is run too and its picture is shown beside
Peekora's. The page goes to OUTDIR/index.html, the desktop's pictures to OUTDIR/desktop/."""
import configparser
import html
import os
import shlex
import shutil
import subprocess
import sys
import urllib.parse

SIZE = 256
TIME_LIMIT = 30  # seconds for one desktop thumbnailer run
SECTIONS = [("video", "Video"), ("audio", "Audio"), ("image", "Images")]
RESULT_WORDS = {
    "S_OK": "thumbnail",
    "E_NOTIMPL": "no picture",
    "not requested": "not requested",
}


def parse_arguments(argv):
    table, out = argv[0], argv[1]
    abouts, notes = [], []
    rest = argv[2:]
    while len(rest) >= 2:
        if rest[0] == "--about" and len(rest) >= 3:
            abouts.append((rest[1], rest[2]))
            rest = rest[3:]
        else:
            notes.append(rest[1])
            rest = rest[2:]
    return table, out, abouts, notes


def read_descriptions(abouts):
    """{absolute sample path: (what it shows, the right result)}"""
    descriptions = {}
    for table, folder in abouts:
        if not os.path.isfile(table):
            continue
        for line in open(table, encoding="utf-8"):
            fields = line.rstrip("\n").split("\t")
            if len(fields) >= 3:
                descriptions[os.path.realpath(os.path.join(folder, fields[0]))] = (fields[1], fields[2])
    return descriptions


def thumbnailer_entries():
    """The desktop's thumbnailers: [(name, exec words, mime types)], Peekora's own left out."""
    home = os.environ.get("XDG_DATA_HOME") or os.path.expanduser("~/.local/share")
    folders = [home] + (os.environ.get("XDG_DATA_DIRS") or "/usr/local/share:/usr/share").split(":")
    entries, seen = [], set()
    for folder in folders:
        directory = os.path.join(folder, "thumbnailers")
        if not os.path.isdir(directory):
            continue
        for name in sorted(os.listdir(directory)):
            if not name.endswith(".thumbnailer") or name in seen or name.startswith("peekora"):
                continue
            seen.add(name)  # an entry of a folder earlier in the list hides later ones of that name
            parser = configparser.ConfigParser(interpolation=None, strict=False)
            try:
                parser.read(os.path.join(directory, name), encoding="utf-8")
                entry = parser["Thumbnailer Entry"]
            except (configparser.Error, KeyError, UnicodeDecodeError):
                continue
            try_exec = entry.get("TryExec", "")
            if try_exec and not shutil.which(try_exec):
                continue
            words = shlex.split(entry.get("Exec", ""))
            mimes = {m.strip() for m in entry.get("MimeType", "").split(";") if m.strip()}
            if words and mimes:
                entries.append((name[: -len(".thumbnailer")], words, mimes))
    return entries


def mime_type(path):
    """The file's type as the desktop sees it (shared-mime-info through gio, else file)."""
    for command in (["gio", "info", "-a", "standard::content-type", path], ["file", "-b", "--mime-type", path]):
        if not shutil.which(command[0]):
            continue
        try:
            output = subprocess.run(command, capture_output=True, text=True, timeout=10).stdout
        except subprocess.SubprocessError:
            continue
        for line in output.splitlines():
            if command[0] == "gio":
                if "standard::content-type:" not in line:
                    continue
                line = line.split("standard::content-type:", 1)[1]
            if "/" in line.strip():
                return line.strip()
    return ""


def run_thumbnailer(words, path, output):
    """Runs one entry's Exec line with the freedesktop field codes filled in; True with a picture."""
    codes = {"i": path, "u": "file://" + urllib.parse.quote(path), "o": output, "s": str(SIZE), "%": "%"}
    command = []
    for word in words:
        filled, i = "", 0
        while i < len(word):
            if word[i] == "%" and i + 1 < len(word) and word[i + 1] in codes:
                filled += codes[word[i + 1]]
                i += 2
            else:
                filled += word[i]
                i += 1
        command.append(filled)
    try:
        subprocess.run(command, capture_output=True, timeout=TIME_LIMIT)
    except (subprocess.SubprocessError, OSError):
        return False
    return os.path.isfile(output) and os.path.getsize(output) > 0


def desktop_pictures(files, out):
    """({file: [(thumbnailer name, PNG path or None)]} for the files the desktop has a thumbnailer
    for, {file: its type})"""
    entries = thumbnailer_entries()
    folder = os.path.join(out, "desktop")
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder, exist_ok=True)
    pictures, types = {}, {}
    for index, path in enumerate(files):
        mime = types[path] = mime_type(path)
        for name, words, mimes in entries:
            if mime not in mimes:
                continue
            output = os.path.join(folder, f"{index:03d}-{os.path.basename(path)}.{name}.png")
            made = run_thumbnailer(words, path, output)
            pictures.setdefault(path, []).append((name, output if made else None))
    return pictures, types


def picture_cell(label, png, out, alt, anchor):
    """One picture with its label; a click opens it at its own size."""
    if png and os.path.exists(png):
        src = html.escape(urllib.parse.quote(os.path.relpath(png, out)))
        body = (f'<a href="#{anchor}"><img src="{src}" alt="{html.escape(alt)}"></a>'
                f'<a class="full" id="{anchor}" href="#_"><img src="{src}" alt="{html.escape(alt)} at full size">'
                f"<span>{html.escape(alt)} &middot; click anywhere to close</span></a>")
    else:
        body = '<div class="none">no picture</div>'
    return f'<div class="pane"><div class="frame">{body}</div><div class="label">{html.escape(label)}</div></div>'


def result_words(result, expected):
    words = RESULT_WORDS.get(result, "failed")
    if words == "no picture":
        reason = expected.split(":", 1)[1].strip() if expected.lower().startswith("no picture:") else ""
        return f"no picture: {reason}" if reason else "no picture: the handler made none"
    return words


def card(row, index, out, descriptions, desktop, types):
    file, handler, result, size, ms, png = row[:6]
    name = os.path.basename(file)
    shows, expected = descriptions.get(os.path.realpath(file), ("", ""))
    words = result_words(result, expected)
    ok = result == "S_OK"
    detail = f"{result}" + (f", {size} pixels" if size not in ("-", "") else "") + (
        f", {ms} ms" if ms not in ("-", "") else "")
    panes = [picture_cell("Peekora", png, out, f"Peekora's thumbnail of {name}", f"p{index}")]
    for number, (thumbnailer, picture) in enumerate(desktop.get(file, [])):
        panes.append(picture_cell(f"Desktop: {thumbnailer}", picture, out, f"{thumbnailer}'s thumbnail of {name}",
                                  f"d{index}-{number}"))
    about = ""
    if not desktop.get(file):
        about += f'<p class="peer">The desktop has no thumbnailer for {html.escape(types.get(file) or "this type")}.</p>'
    if shows:
        about += f'<p class="shows">{html.escape(shows)}</p>'
    if expected:
        about += f'<p class="expected"><b>Right result:</b> {html.escape(expected)}</p>'
    return (f'<article class="{"ok" if ok else "none-made"}"><h3 title="{html.escape(file)}">{html.escape(name)}</h3>'
            f'<div class="panes">{"".join(panes)}</div>{about}'
            f'<p class="result"><span class="badge" title="{html.escape(detail)}">{html.escape(words)}</span></p>'
            f"</article>")


STYLE = """
body { font-family: "DejaVu Sans", sans-serif; background: #eef0f3; color: #222; margin: 0; }
header { background: #1f2a44; color: white; padding: 20px 32px; }
header h1 { margin: 0 0 6px; font-size: 26px; }
header p { margin: 4px 0; max-width: 980px; line-height: 1.4; color: #d8def0; }
main { padding: 8px 32px 32px; }
h2 { margin: 26px 0 10px; font-size: 20px; border-bottom: 2px solid #c9cfdb; padding-bottom: 4px; }
h2 small { font-weight: normal; color: #667; font-size: 14px; }
.grid { display: grid; grid-template-columns: repeat(auto-fill, minmax(370px, 1fr)); gap: 14px; }
article { background: white; border-radius: 8px; padding: 12px 14px; box-shadow: 0 1px 3px #0002;
          border-top: 4px solid #3a8f4e; }
article.none-made { border-top-color: #b08a2e; }
h3 { margin: 0 0 8px; font-size: 14px; font-family: "DejaVu Sans Mono", monospace; word-break: break-all; }
.panes { display: flex; gap: 10px; }
.pane { flex: 1; min-width: 0; }
.frame { height: 170px; display: flex; align-items: center; justify-content: center; border-radius: 4px;
         background: repeating-conic-gradient(#e4e4e4 0 25%, #fafafa 0 50%) 0 0 / 14px 14px; }
.frame img { display: block; max-width: 100%; max-height: 170px; }
.label { font-size: 11px; color: #667; text-align: center; margin-top: 3px; }
.none { color: #999; font-size: 13px; }
p { margin: 6px 0 0; font-size: 13px; line-height: 1.35; }
.expected b { color: #1f2a44; }
.peer { color: #889; font-size: 11px; text-align: center; margin-top: 2px; }
.badge { display: inline-block; padding: 2px 9px; border-radius: 10px; font-size: 12px; cursor: help;
         background: #dff0e2; color: #24633a; }
.none-made .badge { background: #f6ecd2; color: #7a5a10; }
a.full { display: none; }
a.full:target { display: flex; flex-direction: column; position: fixed; inset: 0; z-index: 10;
                background: #000c; align-items: center; justify-content: center; text-decoration: none; }
a.full img { max-width: none; max-height: none; box-shadow: 0 0 0 1px #fff4; }
a.full span { color: #ddd; margin-top: 10px; font-size: 13px; }
.notes { background: #fff4d6; border-radius: 6px; padding: 8px 24px; }
"""


def main():
    table, out, abouts, notes = parse_arguments(sys.argv[1:])
    rows = []
    for line in open(table, encoding="utf-8"):
        if line.strip():
            row = line.rstrip("\n").split("\t")
            rows.append(row + ["-"] * (6 - len(row)))
    descriptions = read_descriptions(abouts)
    desktop, types = desktop_pictures([row[0] for row in rows], out)
    thumbnails = sum(row[2] == "S_OK" for row in rows)
    compared = sum(1 for row in rows if desktop.get(row[0]))
    sections = []
    known = {family for family, _ in SECTIONS}
    for family, title in SECTIONS + [("other", "Other files")]:
        members = [(i, row) for i, row in enumerate(rows) if (row[1] if row[1] in known else "other") == family]
        if not members:
            continue
        cards = "".join(card(row, i, out, descriptions, desktop, types) for i, row in members)
        made = sum(row[2] == "S_OK" for _, row in members)
        sections.append(f'<section><h2>{title} <small>{made} of {len(members)} with a thumbnail</small></h2>'
                        f'<div class="grid">{cards}</div></section>')
    note_list = "".join(f"<li>{html.escape(n)}</li>" for n in notes)
    page = f"""<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>Peekora thumbnails</title><style>{STYLE}</style></head>
<body><header><h1>Peekora thumbnails</h1>
<p>Each card is one sample file, thumbnailed by Peekora the way the desktop shell asks for it. Under the
pictures: what the sample demonstrates, and what the right result looks like. Where the desktop has a
thumbnailer of its own for the file's type, its picture stands beside Peekora's. Click a picture to see
it at full size; hover over a result for its code.</p>
<p>{len(rows)} files, {thumbnails} thumbnails; the desktop's own thumbnailer shown for {compared}.</p></header>
<main>{f'<ul class="notes">{note_list}</ul>' if note_list else ""}{"".join(sections)}</main></body></html>
"""
    with open(os.path.join(out, "index.html"), "w", encoding="utf-8") as f:
        f.write(page)


if __name__ == "__main__":
    main()
