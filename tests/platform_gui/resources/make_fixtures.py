#!/usr/bin/env python3
"""Writes the pictures the platform_gui tests embed: program resources
(PNG, BITMAP, ICON, CURSOR) and a small icon theme. Run from this folder;
the tests' expectations name the same colours."""
import os
import struct
import zlib


def png(path, width, height, pixel):
    """pixel(x, y) -> (r, g, b, a); written as 8-bit RGBA."""
    rows = b"".join(b"\0" + b"".join(bytes(pixel(x, y)) for x in range(width)) for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def icon_file(path, images, cursor_hotspot=None):
    """images: list of (size, pixel(x, y) -> (r, g, b) or None for masked)."""
    header = struct.pack("<HHH", 0, 2 if cursor_hotspot else 1, len(images))
    entries, bodies = b"", b""
    offset = 6 + 16 * len(images)
    for size, pixel in images:
        mask_row = (size + 31) // 32 * 4
        colour, mask = b"", b""
        for y in reversed(range(size)):
            bits = bytearray(mask_row)
            for x in range(size):
                p = pixel(x, y)
                colour += bytes((0, 0, 0, 0)) if p is None else bytes((p[2], p[1], p[0], 255))
                if p is None:
                    bits[x // 8] |= 0x80 >> (x % 8)
            mask += bytes(bits)
        body = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 32, 0, len(colour) + len(mask), 0, 0, 0, 0)
        body += colour + mask
        planes, bits = cursor_hotspot if cursor_hotspot else (1, 32)
        entries += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, planes, bits, len(body), offset)
        bodies += body
        offset += len(body)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(header + entries + bodies)


def bordered(colour, border):
    def pixel(size):
        return lambda x, y: None if min(x, y) < border or max(x, y) >= size - border else colour
    return pixel


# res://.../PNG/4022 and a BITMAP of the same id (which res:// must not serve).
png("program/PNG/4022.png", 2, 2, lambda x, y: [(255, 0, 0, 255), (0, 255, 0, 255), (0, 0, 255, 255), (1, 2, 3, 4)][y * 2 + x])
png("program/BITMAP/4022.png", 3, 2, lambda x, y: (10 * x, 20 * y, 30, 128 if x == 0 else 255))
# A strip of four 16x16 check images on white, with one more column (red).
strip = [(200, 0, 0), (0, 200, 0), (0, 0, 200), (0, 0, 0)]
png("program/BITMAP/4058.png", 65, 16, lambda x, y: (255, 0, 0, 255) if x == 64 else
    (strip[x // 16] + (255,) if 4 <= x % 16 < 12 and 4 <= y < 12 else (255, 255, 255, 255)))
# Icon 4110: orange at 16x16 with a 2-pixel masked border, blue at 32x32 with 4.
icon_file("program/ICON/4110.ico", [(16, bordered((255, 128, 0), 2)(16)), (32, bordered((0, 128, 255), 4)(32))])
# A cursor: a black 8x8 square in the corner, hot spot (3, 5).
icon_file("program/CURSOR/100.cur", [(32, lambda x, y: (0, 0, 0) if x < 8 and y < 8 else None)], (3, 5))

# The icon theme "brimveltest": a 1-pixel transparent border, a half-covered
# black pixel at (8, 8) (alpha 192) and a faint one at (9, 8) (alpha 100).
theme = {
    "places/folder": (48, 96, 192),
    "mimetypes/text-plain": (128, 128, 128),
    "mimetypes/image-png": (32, 160, 32),
    "devices/drive-harddisk": (160, 32, 32),
}


def theme_pixel(colour, size):
    def pixel(x, y):
        if min(x, y) < 1 or max(x, y) >= size - 1:
            return (0, 0, 0, 0)
        if (x, y) == (8, 8):
            return (0, 0, 0, 192)
        if (x, y) == (9, 8):
            return (0, 0, 0, 100)
        return colour + (255,)
    return pixel


for size in (16, 32):
    for name, colour in theme.items():
        png(f"icons/brimveltest/{size}x{size}/{name}.png", size, size, theme_pixel(colour, size))
folders = [f"{s}x{s}/{c}" for s in (16, 32) for c in ("places", "mimetypes", "devices")]
with open("icons/brimveltest/index.theme", "w") as f:
    f.write("[Icon Theme]\nName=brimveltest\nComment=Icons of the platform_gui tests\n")
    f.write("Directories=" + ",".join(folders) + "\n")
    for folder in folders:
        f.write(f"\n[{folder}]\nSize={folder.split('x')[0]}\nType=Fixed\n")
