#!/usr/bin/env python3
"""Draws TypeSwap's icon and writes src/res/typeswap.ico.

The icon is drawn from geometry (a rounded paper tile with an ink frame and a red
"T") so that it needs no image tools and the output is the same on every machine. Each size is stored as a PNG inside the ICO container.
Run: python3 tools/make_icon.py
"""
import os
import struct
import zlib

INK = (0x16, 0x13, 0x0F)
PAPER = (0xF6, 0xF2, 0xEA)
RED = (0xE2, 0x41, 0x2B)
SIZES = (16, 24, 32, 48, 64, 256)
SAMPLES = 4  # supersampling per axis, for smooth edges


def inside_rounded(x, y, x0, y0, x1, y1, r):
    if x < x0 or x > x1 or y < y0 or y > y1:
        return False
    cx = min(max(x, x0 + r), x1 - r)
    cy = min(max(y, y0 + r), y1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def shade(u, v):
    """Colour and alpha at a point of the unit square."""
    if not inside_rounded(u, v, 0.02, 0.02, 0.98, 0.98, 0.2):
        return None
    if not inside_rounded(u, v, 0.09, 0.09, 0.91, 0.91, 0.14):
        return INK
    # A bold "T": the bar and the stem.
    if 0.22 <= u <= 0.78 and 0.22 <= v <= 0.37:
        return RED
    if 0.415 <= u <= 0.585 and 0.22 <= v <= 0.78:
        return RED
    return PAPER


def render(size):
    rows = []
    for py in range(size):
        row = bytearray([0])  # PNG filter type: none
        for px in range(size):
            acc = [0, 0, 0, 0]
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    c = shade((px + (sx + 0.5) / SAMPLES) / size, (py + (sy + 0.5) / SAMPLES) / size)
                    if c is not None:
                        acc[0] += c[0]
                        acc[1] += c[1]
                        acc[2] += c[2]
                        acc[3] += 1
            n = SAMPLES * SAMPLES
            if acc[3]:
                row += bytes([acc[0] // acc[3], acc[1] // acc[3], acc[2] // acc[3], acc[3] * 255 // n])
            else:
                row += bytes(4)
        rows.append(bytes(row))
    return png(size, b"".join(rows))


def png(size, raw):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def ico(images):
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in images:
        dim = 0 if size >= 256 else size
        out += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return out + b"".join(data for _, data in images)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    target = os.path.join(here, "..", "src", "res", "typeswap.ico")
    with open(target, "wb") as f:
        f.write(ico([(s, render(s)) for s in SIZES]))


if __name__ == "__main__":
    main()
