#!/usr/bin/env python3
"""Draws the tool's pictures (icon 128, banner 147, the testing panels' emblems 148, 152 and 153,
adornment sample 170) as PNG files into images/, and the launcher's icon in the desktop's standard
sizes into ../desktop/icons/. Run it again after changing a drawing; the PNGs are committed."""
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


def panes(x, y, colours, n=96):
    # A window: a dark frame with a title bar around four coloured panes.
    margin, frame, title, gap = 8, 3, 12, 4
    if not (margin <= x < n - margin and margin <= y < n - margin):
        return (0, 0, 0, 0)
    inner_left, inner_top = margin + frame, margin + title
    inner_right, inner_bottom = n - margin - frame, n - margin - frame
    if not (inner_left <= x < inner_right and inner_top <= y < inner_bottom):
        if margin + 3 <= y < margin + title - 3 and x >= n - margin - 14 and x < n - margin - 5:
            return (235, 240, 245, 255)  # the title bar's close box
        return (60, 72, 90, 255)
    mid_x, mid_y = (inner_left + inner_right) / 2, (inner_top + inner_bottom) / 2
    if abs(x + 0.5 - mid_x) < gap / 2 or abs(y + 0.5 - mid_y) < gap / 2:
        return (60, 72, 90, 255)
    colour = colours[(1 if x >= mid_x else 0) + (2 if y >= mid_y else 0)]
    # Each pane lighter towards its top-left corner, like glass.
    left = inner_left if x < mid_x else mid_x + gap / 2
    top = inner_top if y < mid_y else mid_y + gap / 2
    shine = max(0.0, 0.45 - ((x - left) + (y - top)) / 60)
    return mix(colour, (255, 255, 255), shine) + (255,)


def system_emblem(x, y):
    return panes(x, y, [(222, 74, 50), (96, 170, 56), (40, 120, 210), (250, 190, 40)])


def flat_system_emblem(x, y):
    blue = (30, 120, 210)
    return panes(x, y, [blue, blue, blue, blue])


def target(x, y, n=96):
    # Red and white rings around a red centre, edges smoothed over a pixel.
    r = ((x + 0.5 - n / 2) ** 2 + (y + 0.5 - n / 2) ** 2) ** 0.5
    outer = n / 2 - 4
    if r > outer + 0.5:
        return (0, 0, 0, 0)
    ring = int(r / (outer / 5))
    colour = (214, 36, 36) if ring % 2 == 0 else (255, 255, 255)
    alpha = 255 if r <= outer - 0.5 else int(255 * (outer + 0.5 - r))
    return colour + (alpha,)


def sample(x, y, n=64):
    sky = mix((120, 170, 230), (200, 225, 250), y / n)
    if y > n * 0.62:
        return mix((70, 140, 60), (40, 100, 40), (y - n * 0.62) / (n * 0.38)) + (255,)
    if (x - n * 0.72) ** 2 + (y - n * 0.3) ** 2 < (n * 0.12) ** 2:
        return (255, 214, 90, 255)
    return sky + (255,)


def scaled(draw, n, size):
    """`draw` (made for an n-pixel square) at `size` pixels, each pixel the mean of 4x4 samples of
    the drawing's own pixel grid."""
    def pixel(x, y):
        total = [0, 0, 0, 0]
        for sy in range(4):
            for sx in range(4):
                r, g, b, a = draw(int((x + (sx + 0.5) / 4) * n / size), int((y + (sy + 0.5) / 4) * n / size))
                total = [total[0] + r * a, total[1] + g * a, total[2] + b * a, total[3] + a]
        alpha = total[3]
        if alpha == 0:
            return (0, 0, 0, 0)
        return (int(total[0] / alpha), int(total[1] / alpha), int(total[2] / alpha), int(alpha / 16))
    return pixel


def main():
    out = os.path.join(HERE, "images")
    os.makedirs(out, exist_ok=True)
    write_png(os.path.join(out, "128.png"), 64, 64, icon)
    write_png(os.path.join(out, "147.png"), 672, 128, banner)
    write_png(os.path.join(out, "148.png"), 96, 96, target)
    write_png(os.path.join(out, "152.png"), 96, 96, system_emblem)
    write_png(os.path.join(out, "153.png"), 96, 96, flat_system_emblem)
    write_png(os.path.join(out, "170.png"), 64, 64, sample)
    icons = os.path.join(HERE, "..", "desktop", "icons")
    os.makedirs(icons, exist_ok=True)
    for size in (48, 64, 128, 256):
        write_png(os.path.join(icons, "%d.png" % size), size, size, scaled(icon, 64, size))


if __name__ == "__main__":
    main()
