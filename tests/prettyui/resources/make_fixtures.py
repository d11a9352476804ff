#!/usr/bin/env python3
"""Writes the picture the prettyui tests embed beside the skin: PNG/9001.png,
3x1 pixels with alpha (opaque red, white at alpha 128, transparent green), to
check that pictures decode opaque over black."""
import pathlib
import struct
import zlib


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def main():
    pixels = bytes([255, 0, 0, 255, 255, 255, 255, 128, 0, 255, 0, 0])
    header = struct.pack(">IIBBBBB", 3, 1, 8, 6, 0, 0, 0)  # 8-bit RGBA
    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(b"\x00" + pixels)) +
           chunk(b"IEND", b""))
    (pathlib.Path(__file__).parent / "PNG" / "9001.png").write_bytes(png)


if __name__ == "__main__":
    main()
