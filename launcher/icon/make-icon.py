#!/usr/bin/env python3
"""Draws the padlock icon of the launcher and of the tuner's windows: one .ico
with 16, 20, 24, 32, 48 and 256 pixel images in 32-bit colour with alpha (the
256 one as PNG). Run: python3 make-icon.py ../lumaset.ico"""
import struct
import sys
import zlib

SUPERSAMPLE = 4


def padlock(u, v):
    """Colour (r, g, b) or None for transparent at u, v in [0, 1)."""
    # Shackle: a half ring above the body.
    cx, cy, outer, inner = 0.5, 0.42, 0.30, 0.19
    d = ((u - cx) ** 2 + (v - cy) ** 2) ** 0.5
    in_body = 0.14 <= u <= 0.86 and 0.42 <= v <= 0.94
    if in_body:
        # Keyhole: a round head and a slot below it.
        if ((u - 0.5) ** 2 + (v - 0.62) ** 2) ** 0.5 < 0.075 or (abs(u - 0.5) < 0.035 and 0.62 <= v <= 0.80):
            return (40, 30, 10)
        edge = min(u - 0.14, 0.86 - u, v - 0.42, 0.94 - v)
        if edge < 0.04:
            return (150, 100, 10)
        shade = 1.0 - 0.45 * (v - 0.42) / 0.52
        return (int(250 * shade), int(200 * shade), int(40 * shade))
    if v < cy + 0.02 and inner <= d <= outer:
        light = 1.0 - 0.5 * abs(u - 0.42)
        return (int(190 * light), int(195 * light), int(205 * light))
    if cy <= v < 0.42 and (abs(u - (cx - (outer + inner) / 2)) <= (outer - inner) / 2
                            or abs(u - (cx + (outer + inner) / 2)) <= (outer - inner) / 2):
        return (150, 155, 165)
    return None


SIZES = (16, 20, 24, 32, 48, 256)


def render(size):
    """Rows of (b, g, r, a) from top to bottom: the average colour of the
    covered samples, and the covered share as alpha (smooth edges)."""
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            solid = []
            for sy in range(SUPERSAMPLE):
                for sx in range(SUPERSAMPLE):
                    c = padlock((x + (sx + 0.5) / SUPERSAMPLE) / size, (y + (sy + 0.5) / SUPERSAMPLE) / size)
                    if c is not None:
                        solid.append(c)
            if not solid:
                row.append((0, 0, 0, 0))
                continue
            r, g, b = (sum(c[k] for c in solid) // len(solid) for k in range(3))
            row.append((b, g, r, 255 * len(solid) // (SUPERSAMPLE * SUPERSAMPLE)))
        rows.append(row)
    return rows


def dib(size):
    """A 32-bit image as an icon entry holds it: header (twice the height),
    bottom-up BGRA rows, then the AND mask (set where fully transparent)."""
    rows = render(size)
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    xor = b''.join(bytes(v for px in rows[y] for v in px) for y in reversed(range(size)))
    stride = ((size + 31) // 32) * 4
    and_rows = []
    for y in reversed(range(size)):
        bits = bytearray(stride)
        for x, px in enumerate(rows[y]):
            if px[3] == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        and_rows.append(bytes(bits))
    return header + xor + b''.join(and_rows)


def png(size):
    """The 256-pixel image as PNG (RGBA), as icons store their largest size."""
    rows = render(size)
    raw = b''.join(b'\0' + bytes(v for b, g, r, a in row for v in (r, g, b, a)) for row in rows)

    def chunk(kind, body):
        return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body))

    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', size, size, 8, 6, 0, 0, 0))
            + chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))


def main(out):
    images = [png(size) if size == 256 else dib(size) for size in SIZES]
    data = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, image in zip(SIZES, images):
        # A width or height of 256 is written as 0.
        data += struct.pack('<BBBBHHII', size % 256, size % 256, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    data += b''.join(images)
    with open(out, 'wb') as f:
        f.write(data)


if __name__ == '__main__':
    main(sys.argv[1] if len(sys.argv) > 1 else 'lumaset.ico')
