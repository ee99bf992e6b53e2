#!/usr/bin/env python3
"""Draws the amp matcher's 256 x 256 mark and writes it as PNG bytes into a C++ source.

The picture: a faint cyan ring and, inside it, a plucked string's decaying wave with a
soft glow and a fainter echo above it, on a transparent ground. Usage:
    tools/marks/drelmax_mark.py panels/devices/dolvek/drelmax_mark_png.cpp
"""
import math
import struct
import sys
import zlib

SIZE = 256
ACCENT = (0x9C, 0xE6, 0xEE)


def wave_points(n, cx, cy, r):
    pts = []
    for i in range(n + 1):
        t = i / n
        env = min(6 * t, 1) * (1 - t) ** 0.7
        pts.append((cx - 0.62 * r + 1.24 * r * t, cy + 6 + math.sin(-3 * math.pi * t) * env * 0.48 * r))
    return pts


def segment_distance(px, py, a, b):
    ax, ay = a
    bx, by = b
    dx, dy = bx - ax, by - ay
    length = dx * dx + dy * dy
    t = 0.0 if length == 0 else max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / length))
    qx, qy = ax + t * dx - px, ay + t * dy - py
    return math.sqrt(qx * qx + qy * qy)


def coverage(distance, half_width):
    return max(0.0, min(1.0, half_width + 0.5 - distance))


def draw():
    c = SIZE / 2
    ring_r = SIZE / 2 - 6
    wave = wave_points(96, c, c, ring_r)
    echo = [(x, y - 12) for x, y in wave]
    segs = list(zip(wave, wave[1:]))
    echo_segs = list(zip(echo, echo[1:]))
    pixels = bytearray()
    for y in range(SIZE):
        pixels.append(0)  # filter: none
        for x in range(SIZE):
            px, py = x + 0.5, y + 0.5
            alpha = 0.0
            ring = abs(math.hypot(px - c, py - c) - ring_r)
            alpha = max(alpha, 0.32 * coverage(ring, 2.0), 0.10 * math.exp(-ring * ring / 60.0))
            if abs(py - c) < 80:
                d = min(segment_distance(px, py, a, b) for a, b in segs)
                de = min(segment_distance(px, py, a, b) for a, b in echo_segs)
                alpha = max(alpha, coverage(d, 2.6), 0.22 * math.exp(-d * d / 40.0), 0.28 * coverage(de, 1.6))
            a8 = int(round(255 * min(alpha, 1.0)))
            pixels.extend((ACCENT[0], ACCENT[1], ACCENT[2], a8) if a8 else (0, 0, 0, 0))
    return bytes(pixels)


def png(raw):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def main():
    data = png(draw())
    lines = []
    for i in range(0, len(data), 20):
        lines.append("    " + ", ".join(f"0x{b:02x}" for b in data[i:i + 20]) + ",")
    source = (
        "// The amp matcher's mark, 256 x 256 RGBA PNG, drawn by tools/marks/drelmax_mark.py.\n"
        '#include "panels/devices/dolvek/dolvek_mark.hpp"\n\n'
        "namespace brovane {\n\nnamespace {\n\n"
        f"constexpr std::uint8_t kDrelmaxMarkPng[{len(data)}] = {{\n" + "\n".join(lines) + "\n};\n\n"
        "}  // namespace\n\n"
        "std::span<const std::uint8_t> drelmax_mark_png() { return kDrelmaxMarkPng; }\n\n"
        "}  // namespace brovane\n"
    )
    with open(sys.argv[1], "w") as out:
        out.write(source)


if __name__ == "__main__":
    main()
