#!/usr/bin/env python3
# Run from this folder: python3 make_icon.py
# Draws the window's 256x256 icon: a rounded blue tile with a white "V" and an orange dot.
import math, struct, zlib

N, S = 256, 4  # size, supersampling per axis

def rounded_square(x, y, margin=12, radius=48):
    lo, hi = margin + radius, N - margin - radius
    cx, cy = min(max(x, lo), hi), min(max(y, lo), hi)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2 and margin <= x <= N - margin and margin <= y <= N - margin

def seg_dist(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))

def color_at(x, y):
    if not rounded_square(x, y):
        return None
    # The "V": two strokes meeting at the bottom.
    if min(seg_dist(x, y, 70, 72, 128, 192), seg_dist(x, y, 186, 72, 128, 192)) <= 17:
        return (255, 255, 255)
    if math.hypot(x - 190, y - 188) <= 20:
        return (255, 152, 0)
    t = (x + y) / (2 * N)  # diagonal gradient
    return (int(25 + 20 * t), int(118 - 40 * t), int(210 - 50 * t))

rows = []
for py in range(N):
    row = bytearray([0])
    for px in range(N):
        r = g = b = a = 0
        for sy in range(S):
            for sx in range(S):
                c = color_at(px + (sx + 0.5) / S, py + (sy + 0.5) / S)
                if c:
                    r += c[0]; g += c[1]; b += c[2]; a += 1
        if a:
            row += bytes((r // a, g // a, b // a, a * 255 // (S * S)))
        else:
            row += bytes(4)
    rows.append(bytes(row))

def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", N, N, 8, 6, 0, 0, 0))
png += chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b"")
open("veltosdk-stavro.png", "wb").write(png)
