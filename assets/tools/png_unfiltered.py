#!/usr/bin/env python3
"""Writes an opaque 8-bit RGB picture, read as raw bytes on standard input, as a PNG whose rows carry no filter.

The splash art is the first picture the program decodes, before its window first shows. Undoing PNG's per-row
filters (the Paeth and average filters that encoders pick for a smooth picture) took half of that decoding; a
smooth wash compresses about as well without them. The file holds only the picture: no gamma, colour, time or
text chunk.

Usage: ... rgb:- | png_unfiltered.py WIDTH HEIGHT OUT.png   (session_images.sh)
"""
import struct
import sys
import zlib

width, height, out = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
stride = width * 3
pixels = sys.stdin.buffer.read()
if len(pixels) != stride * height:
    sys.exit(f"expected {stride * height} bytes of RGB, got {len(pixels)}")

# Each row starts with its filter type: 0, none.
rows = b"".join(b"\0" + pixels[y * stride:(y + 1) * stride] for y in range(height))


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)  # 8 bits a channel, RGB, not interlaced
with open(out, "wb") as file:
    file.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9))
               + chunk(b"IEND", b""))
