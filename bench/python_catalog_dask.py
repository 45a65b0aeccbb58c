#!/usr/bin/python3
"""Times tiff60vl.catalog on a 4-worker Dask LocalCluster against the same catalogue on local threads.

Usage: PYTHONPATH=build/python bench/python_catalog_dask.py [CHARTS] [RUNS]
Copies the bundled 64 x 64 UTM chart CHARTS times (default 3000) into a temporary folder, then alternates
catalog(folder) on this process's threads and catalog(folder, client=...) on a LocalCluster of 4 worker
processes; prints the medians and the ratio cluster / threads, and checks both catalogues are the same bytes.
"""

import os
import pathlib
import shutil
import statistics
import sys
import tempfile
import time

import tiff60vl

CHART = pathlib.Path(__file__).resolve().parents[1] / "tests" / "data" / "sample_utm33n.tif"


def main():
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 3000
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    from dask.distributed import Client, LocalCluster

    with tempfile.TemporaryDirectory() as folder:
        for k in range(count):
            shutil.copyfile(CHART, os.path.join(folder, f"chart{k:05d}.tif"))
        out_threads, out_cluster = os.path.join(folder, "t.geojson"), os.path.join(folder, "c.geojson")
        with LocalCluster(n_workers=4, threads_per_worker=1, processes=True, dashboard_address=None) as cluster, \
                Client(cluster) as client:
            client.run(lambda: __import__("tiff60vl"))
            threads, dask = [], []
            for _ in range(runs):
                t = time.perf_counter()
                tiff60vl.catalog([folder], output=out_threads)
                threads.append(time.perf_counter() - t)
                t = time.perf_counter()
                tiff60vl.catalog([folder], client=client, output=out_cluster)
                dask.append(time.perf_counter() - t)
        same = pathlib.Path(out_threads).read_bytes() == pathlib.Path(out_cluster).read_bytes()
    a, b = statistics.median(threads), statistics.median(dask)
    print(f"{count} charts; load {os.getloadavg()[0]:.1f}; threads {a:.3f} s, 4-worker cluster {b:.3f} s, "
          f"ratio {b / a:.2f}; same catalogue: {same}")


if __name__ == "__main__":
    main()
