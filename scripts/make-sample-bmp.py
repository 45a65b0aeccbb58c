#!/usr/bin/env python3
"""Writes the bundled chart sample: a 64 x 64 8-bit palette BMP and its georeference description."""
import json
import pathlib
import struct
import sys

SIZE = 64


def chart_pixels():
    # Water, a coast running diagonally, land, and a one-pixel grid every 16 pixels: a picture whose
    # orientation shows at a glance (rows are stored bottom-up, as BMP files keep them).
    rows = []
    for y in range(SIZE):
        row = bytearray()
        for x in range(SIZE):
            if x % 16 == 0 or y % 16 == 0:
                v = 0          # grid: black
            elif x + y < SIZE - 4:
                v = 1          # water
            elif x + y < SIZE + 4:
                v = 2          # coast
            else:
                v = 3          # land
            row.append(v)
        rows.append(bytes(row))
    return b"".join(reversed(rows))


def bmp():
    palette = [(0, 0, 0), (200, 120, 40), (40, 200, 240), (60, 160, 60)]  # B, G, R
    palette += [(i, i, i) for i in range(4, 256)]
    pal = b"".join(struct.pack("<BBBB", b, g, r, 0) for b, g, r in palette)
    pixels = chart_pixels()
    offset = 14 + 40 + len(pal)
    header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE, 1, 8, 0, len(pixels), 11811, 11811, 256, 0)
    return header + info + pal + pixels


def georef():
    return {
        "projection": "No Projection",
        "datum": "WGS84",
        "parameters": [],
        "scale": 80000,
        "unit": 9102,
        "model": 1,
        "points": [
            {"lat": 43.0, "lon": -70.0, "x": 0, "y": 0},
            {"lat": 42.936, "lon": -69.936, "x": 64, "y": 64},
        ],
    }


def main():
    out = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parent.parent / "tests" / "data")
    out.mkdir(parents=True, exist_ok=True)
    (out / "chart64.bmp").write_bytes(bmp())
    (out / "chart64.geo.json").write_text(json.dumps(georef(), indent=2) + "\n")


if __name__ == "__main__":
    main()
