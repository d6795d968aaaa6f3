#!/usr/bin/env python3
"""Rule 30 from a single live cell, saved as rule30.png: with matplotlib when
it is installed, else as a plain black-and-white PNG written here."""

import struct
import sys
import zlib

import numpy as np

import tivra


def write_png(path, rows):
    """A greyscale PNG of `rows` (0 white, 1 black)."""
    pixels = np.where(rows > 0, 0, 255).astype(np.uint8)
    raw = b"".join(b"\0" + line.tobytes() for line in pixels)

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(
            ">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    height, width = pixels.shape
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def main():
    path = sys.argv[1] if len(sys.argv) > 1 else "rule30.png"
    ca = tivra.CA.from_rule(30, width=802)
    row = np.zeros(len(ca.row), np.uint8)
    row[len(row) // 2] = 1
    ca.row = row
    rows = np.vstack([row, ca.step(399)])
    try:
        import matplotlib

        matplotlib.use("Agg")
        import matplotlib.pyplot as plt

        plt.imsave(path, rows, cmap="binary")
    except ImportError:
        write_png(path, rows)
    print(f"{path}: {rows.shape[0]} rows of {rows.shape[1]} cells")


if __name__ == "__main__":
    main()
