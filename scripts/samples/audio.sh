#!/usr/bin/env bash
# Writes the demo's audio samples into OUTDIR, each a short tone with the same cover picture
# (four quadrants: red, lime / blue, white) kept where its format keeps covers:
#   cover-id3v23.mp3     ID3v2.3 tag with an APIC frame (JPEG)
#   cover-block.flac     FLAC PICTURE metadata block (PNG)
#   cover-comment.opus   Ogg/Opus with a METADATA_BLOCK_PICTURE comment (JPEG)
#   cover-covr.m4a       MPEG-4 audio with a covr atom (JPEG)
#   cover-stub.wv        WavPack behind a 50,000-byte program stub, APEv2 binary cover (JPEG)
#   cover-apetag.ofr     OptimFROG-named file whose APEv2 tag holds a JPEG
#   no-cover.mp3         MP3 without any picture (its request must fail cleanly)
set -euo pipefail
# shellcheck source=../lib/samples.sh
source "$(dirname "$0")/../lib/samples.sh" "$@"

quadrants="color=red:s=160x160[a];color=lime:s=160x160[b];color=blue:s=160x160[c];color=white:s=160x160[d];\
[a][b]hstack[top];[c][d]hstack[bottom];[top][bottom]vstack"
ff -f lavfi -i "$quadrants" -frames:v 1 -q:v 2 "$work/cover.jpg"
ff -f lavfi -i "$quadrants" -frames:v 1 "$work/cover.png"
tone=(-f lavfi -i "sine=frequency=440:duration=2")

ff "${tone[@]}" -i "$work/cover.jpg" -map 0 -map 1 -c:a libmp3lame -b:a 64k -c:v copy -id3v2_version 3 \
  -metadata:s:v title="Album cover" -metadata:s:v comment="Cover (front)" "$out/cover-id3v23.mp3"
ff "${tone[@]}" -i "$work/cover.png" -map 0 -map 1 -c:a flac -c:v copy -disposition:v attached_pic \
  "$out/cover-block.flac"
ff "${tone[@]}" -i "$work/cover.jpg" -map 0 -map 1 -c:a aac -b:a 64k -c:v copy -disposition:v attached_pic \
  "$out/cover-covr.m4a"
ff "${tone[@]}" -c:a libmp3lame -b:a 64k "$out/no-cover.mp3"
ff "${tone[@]}" -c:a wavpack -fflags +bitexact -map_metadata -1 "$work/plain.wv"

# The comment of a FLAC picture block, Base64-encoded as Vorbis comments carry it.
block=$(python3 - "$work/cover.jpg" <<'PY'
import base64, struct, sys
data = open(sys.argv[1], "rb").read()
mime, description = b"image/jpeg", b"Cover"
block = struct.pack(">I", 3) + struct.pack(">I", len(mime)) + mime + struct.pack(">I", len(description)) + description
block += struct.pack(">IIII", 320, 320, 24, 0) + struct.pack(">I", len(data)) + data
print(base64.b64encode(block).decode())
PY
)
ff "${tone[@]}" -c:a libopus -b:a 32k -metadata:s:a:0 "METADATA_BLOCK_PICTURE=$block" "$out/cover-comment.opus"

# APEv2 tags with a binary cover item, appended behind the audio; the WavPack file also gets a
# program stub in front of its first block.
python3 - "$work/cover.jpg" "$work/plain.wv" "$out" <<'PY'
import struct, sys
cover, wavpack, out = sys.argv[1], sys.argv[2], sys.argv[3]
jpeg = open(cover, "rb").read()

def item(key, value, binary):
    return struct.pack("<II", len(value), 2 if binary else 0) + key + b"\0" + value

def ape_tag(items):
    body = b"".join(items)
    return body + b"APETAGEX" + struct.pack("<IIII", 2000, len(body) + 32, len(items), 0) + b"\0" * 8

tag = ape_tag([item(b"Title", b"Sample tone", False), item(b"Cover Art (Front)", b"cover.jpg\0" + jpeg, True)])
audio = open(wavpack, "rb").read()
if b"APETAGEX" in audio:
    sys.exit("the WavPack encoder wrote a tag of its own")
stub = bytearray(b"MZ" + bytes(49998))
stub[0x40:0x60] = b"This program plays its own tune."
with open(f"{out}/cover-stub.wv", "wb") as f:
    f.write(bytes(stub) + audio + tag)
with open(f"{out}/cover-apetag.ofr", "wb") as f:
    f.write(b"OFR " + struct.pack("<I", 15) + bytes(4088) + tag)
PY
