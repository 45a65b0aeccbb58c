#!/usr/bin/python3
"""Times tiff60vl.save against rasterio's write of the same arrays, in one run, with the peak memory of each.

Usage: PYTHONPATH=build/python bench/python_save.py [SIZE] [RUNS]
For SIZE x SIZE arrays (default 6000) of uint8 RGB, uint16 grey and float32 grey, both write a tiled
(256 x 256) Deflate GeoTIFF with the same transform, crs and no-data value. Each time is the median of
alternating runs; the ratio is ours / rasterio. The peak memory a save adds to its process (measured in a
process of its own, ru_maxrss) is printed beside the array's size.
"""

import os
import statistics
import subprocess
import sys
import tempfile
import textwrap
import time

import numpy as np

SAVE = {
    "ours": """
        import tiff60vl
        def write(array, path):
            tiff60vl.save(array, path, transform=(500000, 10, 0, 5500000, 0, -10), crs=32633, nodata=0,
                          compression="deflate", tile=(256, 256))
    """,
    "rasterio": """
        import rasterio
        from affine import Affine
        def write(array, path):
            bands = array.reshape(array.shape[0], array.shape[1], -1)
            with rasterio.open(path, "w", driver="GTiff", width=array.shape[1], height=array.shape[0],
                               count=bands.shape[2], dtype=array.dtype, crs="EPSG:32633", nodata=0,
                               transform=Affine(10, 0, 500000, 0, -10, 5500000), compress="deflate", tiled=True,
                               blockxsize=256, blockysize=256) as ds:
                ds.write(np.moveaxis(bands, -1, 0))
    """,
}

# Filled band by band, so that no temporary the size of the image raises the peak before the saves.
ARRAY = """
    import numpy as np
    shape = {{"rgb8": ({size}, {size}, 3), "grey16": ({size}, {size}), "float32": ({size}, {size})}}["{kind}"]
    dtype = {{"rgb8": np.uint8, "grey16": np.uint16, "float32": np.float32}}["{kind}"]
    array = np.empty(shape, dtype)
    x = np.arange({size})[None, :]
    for r in range(0, {size}, 64):
        y = np.arange(r, min(r + 64, {size}))[:, None]
        grey = (x // 7 + y // 5) % 251
        band = {{"rgb8": lambda g: np.stack([g, g // 2, 250 - g], axis=-1), "grey16": lambda g: g * 257,
                 "float32": lambda g: g / 7.0}}["{kind}"](grey)
        array[r:r + 64] = band
"""


def run(peer, kind, size, path, runs):
    """Seconds of each save and the peak memory it added, in a process of its own."""
    script = textwrap.dedent(ARRAY.format(size=size, kind=kind)) + textwrap.dedent(SAVE[peer]) + textwrap.dedent(f"""
        import resource, time
        before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
        times = []
        for _ in range({runs}):
            start = time.perf_counter(); write(array, {path!r}); times.append(time.perf_counter() - start)
        after = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
        print(array.nbytes, (after - before) * 1024, *times)
    """)
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, env=os.environ)
    if done.returncode != 0:
        sys.exit(done.stderr)
    nbytes, added, *times = done.stdout.split()
    return int(nbytes), int(added), [float(t) for t in times]


def main():
    size = int(sys.argv[1]) if len(sys.argv) > 1 else 6000
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    print(f"{'array':<10} {'ours s':>8} {'rasterio s':>11} {'ratio':>6}  {'ours +peak':>11} {'rasterio +peak':>15}")
    with tempfile.TemporaryDirectory() as folder:
        for kind in ("rgb8", "grey16", "float32"):
            results = {}
            for peer in ("ours", "rasterio"):
                results[peer] = run(peer, kind, size, os.path.join(folder, f"{peer}.tif"), runs)
            nbytes = results["ours"][0]
            ours, theirs = (statistics.median(results[p][2]) for p in ("ours", "rasterio"))
            print(f"{kind:<10} {ours:8.3f} {theirs:11.3f} {ours / theirs:6.2f}  "
                  f"{results['ours'][1] / nbytes:10.2f}x {results['rasterio'][1] / nbytes:14.2f}x")


if __name__ == "__main__":
    main()
