#!/usr/bin/env python3
"""Draws the tool's pictures (icon 128, banner 147, testing panels 148 and 152, adornment sample
170) as PNG files into images/. Run it again after changing a drawing; the PNGs are committed."""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def write_png(path, width, height, pixel):
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            rows.extend(pixel(x, y))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(rows), 9)) +
                  chunk(b"IEND", b""))


def mix(a, b, t):
    return tuple(int(a[i] + (b[i] - a[i]) * t) for i in range(3))


TOP, BOTTOM = (38, 92, 168), (18, 40, 92)


def in_play_triangle(x, y, cx, cy, r):
    # A right-pointing triangle centred at (cx, cy).
    dx, dy = x - (cx - r * 0.5), y - cy
    return 0 <= dx <= r * 1.3 and abs(dy) <= (r * 1.3 - dx) * 0.62


def icon(x, y, n=64):
    margin = 4
    if not (margin <= x < n - margin and margin <= y < n - margin):
        return (0, 0, 0, 0)
    # Rounded corners.
    corner = 8
    for cx, cy in ((margin + corner, margin + corner), (n - margin - corner - 1, margin + corner),
                   (margin + corner, n - margin - corner - 1), (n - margin - corner - 1, n - margin - corner - 1)):
        if abs(x - cx) >= 0 and ((x < margin + corner) == (cx < n / 2)) and ((y < margin + corner) == (cy < n / 2)):
            if (x < margin + corner or x >= n - margin - corner) and (y < margin + corner or y >= n - margin - corner):
                if (x - cx) ** 2 + (y - cy) ** 2 > corner ** 2:
                    return (0, 0, 0, 0)
    base = mix(TOP, BOTTOM, (y - margin) / (n - 2 * margin))
    # Sprocket holes along the top and bottom.
    if (margin + 3 <= y < margin + 8 or n - margin - 8 <= y < n - margin - 3) and (x - margin) % 9 in (3, 4, 5, 6):
        return (235, 240, 250, 255)
    if in_play_triangle(x, y, n / 2, n / 2, 14):
        return (255, 196, 60, 255)
    return base + (255,)


def banner(x, y, w=672, h=128):
    base = mix(TOP, BOTTOM, y / h)
    glow = max(0.0, 1 - abs(x - w * 0.5) / (w * 0.5))
    base = mix(base, (70, 140, 220), glow * 0.35)
    if (6 <= y < 16 or h - 16 <= y < h - 6) and x % 24 in range(6, 16):
        return (235, 240, 250, 255)
    if in_play_triangle(x, y, w / 2, h / 2, 30):
        return (255, 196, 60, 255)
    return base + (255,)


def panel(x, y, w=292, h=116):
    checker = ((x // 12) + (y // 12)) % 2
    shade = 236 if checker else 246
    return (shade, shade, shade, 255)


def sample(x, y, n=64):
    sky = mix((120, 170, 230), (200, 225, 250), y / n)
    if y > n * 0.62:
        return mix((70, 140, 60), (40, 100, 40), (y - n * 0.62) / (n * 0.38)) + (255,)
    if (x - n * 0.72) ** 2 + (y - n * 0.3) ** 2 < (n * 0.12) ** 2:
        return (255, 214, 90, 255)
    return sky + (255,)


def main():
    out = os.path.join(HERE, "images")
    os.makedirs(out, exist_ok=True)
    write_png(os.path.join(out, "128.png"), 64, 64, icon)
    write_png(os.path.join(out, "147.png"), 672, 128, banner)
    write_png(os.path.join(out, "148.png"), 292, 116, panel)
    write_png(os.path.join(out, "152.png"), 292, 116, panel)
    write_png(os.path.join(out, "170.png"), 64, 64, sample)


if __name__ == "__main__":
    main()
