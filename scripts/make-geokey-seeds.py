#!/usr/bin/env python3
"""Writes the seed inputs of fuzz/fuzz_geokey_crs.cpp: user-defined GeoKey sets as a file holds them."""
import struct
import sys
from pathlib import Path

DOUBLES = 34736
ASCII = 34737


def key_set(shorts, doubles, ascii=""):
    """shorts: {key: value}; doubles: {key: value}; the directory, its doubles and its text."""
    entries, values = [], []
    for key, value in sorted(shorts.items()):
        entries.append((key, 0, 1, value))
    for key, value in sorted(doubles.items()):
        entries.append((key, DOUBLES, 1, len(values)))
        values.append(value)
    if ascii:
        entries.append((1026, ASCII, len(ascii) + 1, 0))
    entries.sort()
    words = [1, 1, 1, len(entries)] + [w for e in entries for w in e]
    text = (ascii + "|") if ascii else ""
    return struct.pack("<HH", len(words), len(values)) + struct.pack(f"<{len(words)}H", *words) + \
        struct.pack(f"<{len(values)}d", *values) + text.encode()


PROJECTED = {1024: 1, 1025: 1, 2048: 32767, 2050: 32767, 2054: 9102, 2056: 32767, 3072: 32767, 3074: 32767,
             3076: 9001}
SEEDS = {
    "tmerc_paris.bin": key_set({**PROJECTED, 3075: 1}, {2057: 6378249.2, 2059: 293.466021293627, 2061: 2.33722917,
                                                        3080: 0.12345678, 3081: 46.8, 3082: 600000.0, 3083: 200000.0,
                                                        3092: 0.99987742}, "tmerc"),
    "hotine_b.bin": key_set({**PROJECTED, 3075: 9815}, {2057: 6377298.556, 2059: 300.8017, 3088: 115.1234567,
                                                        3089: 4.1234567, 3093: 0.99984, 3094: 53.31582047,
                                                        3096: 53.13010236, 3082: 590476.87, 3083: 442857.65}),
    "polar_a_hostile.bin": key_set({**PROJECTED, 3075: 15}, {2057: 6378137.0, 2059: 298.257223563, 3081: 90.0,
                                                             3095: -45.0, 3092: 1e300, 3082: float("nan")}),
    "geographic_grads.bin": key_set({1024: 2, 1025: 1, 2048: 32767, 2050: 32767, 2054: 9105, 2056: 32767},
                                    {2057: 6378249.2, 2059: 293.466021293627, 2061: 2.5969213}),
}

out = Path(sys.argv[1] if len(sys.argv) > 1 else "fuzz/corpus/fuzz_geokey_crs")
out.mkdir(parents=True, exist_ok=True)
for name, data in SEEDS.items():
    (out / name).write_bytes(data)
