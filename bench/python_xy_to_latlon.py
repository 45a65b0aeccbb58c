#!/usr/bin/python3
"""Times Chart.xy_to_latlon against pyproj's Transformer.transform on the same UTM points.

Usage: PYTHONPATH=build/python bench/python_xy_to_latlon.py [POINTS] [RUNS]
Both convert the same pixels of a UTM zone 33N chart (30 m pixels): ours through the chart
header's polynomial (polynomial=True) and through the file's exact model (the default, split over
the library's threads), and the exact model once more on one thread (TIFF60VL_THREADS=1, which
the library reads at every call), pyproj from the eastings and northings of those pixels. Prints
the median of alternating runs of each, the ratios ours / pyproj, the machine's load while it ran
(the load average, and the share of the CPUs idle between the first run and the last: the exact
path's ratio on all threads depends on the cores that are free, the one-thread ratio hardly) and
whether the exact results are pyproj's to the bit.
"""

import os
import pathlib
import statistics
import sys
import time

import numpy as np
import pyproj

import tiff60vl

CHART = pathlib.Path(__file__).resolve().parents[1] / "tests" / "data" / "sample_utm33n.tif"


def cpu_times():
    """(idle, total) jiffies of all CPUs so far."""
    with open("/proc/stat") as stat:
        fields = [int(v) for v in stat.readline().split()[1:9]]
    return fields[3] + fields[4], sum(fields)


def timed(call):
    start = time.perf_counter()
    result = call()
    return time.perf_counter() - start, result


def main():
    points = int(sys.argv[1]) if len(sys.argv) > 1 else 2_000_000
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 7
    chart = tiff60vl.open(CHART)
    rng = np.random.default_rng(1)
    x = rng.uniform(0, chart.width, points)
    y = rng.uniform(0, chart.height, points)
    # The chart's model: one tie point (0, 0) -> (500000, 5400000), 30 m pixels.
    from osgeo import gdal

    origin_e, step_e, _, origin_n, _, step_n = gdal.Open(str(CHART)).GetGeoTransform()
    easting, northing = origin_e + step_e * x, origin_n + step_n * y
    transformer = pyproj.Transformer.from_crs(32633, 4326)
    threads = os.environ.get("TIFF60VL_THREADS")

    def one_thread():
        os.environ["TIFF60VL_THREADS"] = "1"
        try:
            return chart.xy_to_latlon(x, y)
        finally:
            if threads is None:
                del os.environ["TIFF60VL_THREADS"]
            else:
                os.environ["TIFF60VL_THREADS"] = threads

    chart.xy_to_latlon(x[:100_000], y[:100_000])  # the workers' first PROJ objects are made outside the timing
    load_before = os.getloadavg()[0]
    idle_before = cpu_times()
    ours, exact, single, peer = [], [], [], []
    for _ in range(runs):
        seconds, (lat, lon) = timed(lambda: chart.xy_to_latlon(x, y, polynomial=True))
        ours.append(seconds)
        seconds, (elat, elon) = timed(lambda: chart.xy_to_latlon(x, y))
        exact.append(seconds)
        seconds, (slat, slon) = timed(one_thread)
        single.append(seconds)
        seconds, (plat, plon) = timed(lambda: transformer.transform(easting, northing))
        peer.append(seconds)
    idle_after = cpu_times()
    idle = (idle_after[0] - idle_before[0]) / max(1, idle_after[1] - idle_before[1])
    a, e, s, b = (statistics.median(v) for v in (ours, exact, single, peer))
    print(f"points: {points}, runs: {runs} each, alternating; {os.cpu_count()} cores, "
          f"load average {load_before:.1f} before, {os.getloadavg()[0]:.1f} after, {100 * idle:.0f}% idle meanwhile")
    print(f"ours, polynomial=True:        {a * 1e3:9.1f} ms  ({a / points * 1e9:.1f} ns/point)")
    print(f"ours, exact model:            {e * 1e3:9.1f} ms  ({e / points * 1e9:.1f} ns/point)")
    print(f"ours, exact model, 1 thread:  {s * 1e3:9.1f} ms  ({s / points * 1e9:.1f} ns/point)")
    print(f"peer, pyproj Transformer:     {b * 1e3:9.1f} ms  ({b / points * 1e9:.1f} ns/point)")
    print(f"ratio ours/peer: polynomial {a / b:.3f}, exact {e / b:.3f}, exact on 1 thread {s / b:.3f}")
    same = all(np.array_equal(u, v) for u, v in ((elat, plat), (elon, plon), (slat, plat), (slon, plon)))
    print(f"largest difference from pyproj: polynomial "
          f"{max(np.max(np.abs(lat - plat)), np.max(np.abs(lon - plon))):.2e}, exact "
          f"{max(np.max(np.abs(elat - plat)), np.max(np.abs(elon - plon))):.2e} degrees "
          f"(exact equals pyproj to the bit: {same})")


if __name__ == "__main__":
    main()
