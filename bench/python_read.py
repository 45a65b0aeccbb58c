#!/usr/bin/python3
"""Times Chart.read against rasterio's DatasetReader.read on the same files, in one run.

Usage: PYTHONPATH=build/python bench/python_read.py [SIZE] [RUNS]
GDAL writes SIZE x SIZE grey LZW files (default 8000): 256 x 256 tiles, strips of one row, and a single
strip. On each, both read every 256 x 256 window of the image (row by row, as block_windows-style code
does) and the whole image; each figure is the median of alternating runs, printed with the ratio
ours / rasterio and the peak memory of a whole read beside the array's size.
"""

import os
import pathlib
import statistics
import subprocess
import sys
import tempfile
import time

import numpy as np
import rasterio
from rasterio.windows import Window

import tiff60vl


def make(folder, size, name, options):
    path = pathlib.Path(folder) / f"{name}.tif"
    subprocess.run(["gdal_create", "-q", "-of", "GTiff", "-outsize", str(size), str(size), "-bands", "1",
                    "-burn", "0", "-a_srs", "EPSG:32633", "-a_ullr", "500000", "5500000", str(500000 + 10 * size),
                    str(5500000 - 10 * size), str(path) + ".tmp.tif"], check=True)
    # Content that compresses like a chart: a pattern, not a constant.
    script = ("import numpy as np, sys; from osgeo import gdal; ds = gdal.Open(sys.argv[1], 1); n = ds.RasterXSize; "
              "y = np.arange(n)[:, None]; x = np.arange(n)[None, :]; "
              "ds.GetRasterBand(1).WriteArray(((x // 7 + y // 5) % 251).astype(np.uint8)); ds = None")
    subprocess.run(["/usr/bin/python3", "-c", script, str(path) + ".tmp.tif"], check=True)
    subprocess.run(["gdal_translate", "-q", "-co", "COMPRESS=LZW", *sum((["-co", o] for o in options), []),
                    str(path) + ".tmp.tif", str(path)], check=True)
    os.unlink(str(path) + ".tmp.tif")
    return path


def windows(size, step=256):
    return [((r, min(r + step, size)), (c, min(c + step, size))) for r in range(0, size, step)
            for c in range(0, size, step)]


def ours_windows(path, size):
    with tiff60vl.open(path) as chart:
        for w in windows(size):
            chart.read(window=w)


def theirs_windows(path, size):
    with rasterio.open(path) as ds:
        for (r0, r1), (c0, c1) in windows(size):
            ds.read(1, window=Window(c0, r0, c1 - c0, r1 - r0))


def ours_whole(path, size):
    with tiff60vl.open(path) as chart:
        return chart.read()


def theirs_whole(path, size):
    with rasterio.open(path) as ds:
        return ds.read(1)


def timed(runs, pair, path, size):
    a, b = [], []
    for _ in range(runs):
        for fn, out in ((pair[0], a), (pair[1], b)):
            t = time.perf_counter()
            fn(path, size)
            out.append(time.perf_counter() - t)
    return statistics.median(a), statistics.median(b)


def peak_of(reader, path):
    """Resident memory (bytes) a child process's whole read of path adds at its peak, imports done."""
    read = {"ours": "tiff60vl.open(path).read()", "rasterio": "rasterio.open(path).read(1)"}[reader]
    code = ("import resource, sys, numpy, rasterio, tiff60vl; path = sys.argv[1]; "
            "before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss; "
            f"pixels = {read}; "
            "print(resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - before)")
    done = subprocess.run(["/usr/bin/python3", "-c", code, str(path)], capture_output=True, text=True, check=True)
    return int(done.stdout.split()[-1]) * 1024


def main():
    size = int(sys.argv[1]) if len(sys.argv) > 1 else 8000
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    with tempfile.TemporaryDirectory() as folder:
        files = {"tiled 256": make(folder, size, "tiled", ["TILED=YES", "BLOCKXSIZE=256", "BLOCKYSIZE=256"]),
                 "strips of 1 row": make(folder, size, "rows", ["BLOCKYSIZE=1"]),
                 "one strip": make(folder, size, "single", [f"BLOCKYSIZE={size}"])}
        print(f"{size} x {size} grey LZW, {len(windows(size))} windows of 256 x 256; load {os.getloadavg()[0]:.1f}")
        for name, path in files.items():
            ours, theirs = timed(runs, (ours_windows, theirs_windows), path, size)
            print(f"windows  {name:16s} ours {ours:7.3f} s  rasterio {theirs:7.3f} s  ratio {ours / theirs:.2f}")
        for name, path in files.items():
            ours, theirs = timed(runs, (ours_whole, theirs_whole), path, size)
            print(f"whole    {name:16s} ours {ours:7.3f} s  rasterio {theirs:7.3f} s  ratio {ours / theirs:.2f}")
        path = files["tiled 256"]
        mine, rio = peak_of("ours", path), peak_of("rasterio", path)
        print(f"peak memory of a whole read beyond the interpreter: ours {mine / size / size:.2f}x the array, "
              f"rasterio {rio / size / size:.2f}x")


if __name__ == "__main__":
    main()
