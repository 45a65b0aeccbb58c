#!/usr/bin/python3
"""Writes a georeferenced N x N RGB chart in 256-pixel tiles with a pattern that compresses like a scan.

Usage: bench/scan_chart.py PATH N [COMPRESSION]   (COMPRESSION as GDAL's COMPRESS option, default DEFLATE)
The comparison scripts make their sources with it, so that every one times the same kind of image.
"""

import sys

import numpy as np
from osgeo import gdal

path, n = sys.argv[1], int(sys.argv[2])
compression = sys.argv[3] if len(sys.argv) > 3 else "DEFLATE"
ds = gdal.GetDriverByName("GTiff").Create(path, n, n, 3, gdal.GDT_Byte,
                                          ["TILED=YES", "COMPRESS=" + compression, "NUM_THREADS=ALL_CPUS",
                                           "BIGTIFF=IF_SAFER"])
ds.SetGeoTransform((-70, 0.0001, 0, 43, 0, -0.0001))
ds.SetProjection("EPSG:4326")
x = np.arange(n)
for r0 in range(0, n, 1024):
    y = np.arange(r0, min(n, r0 + 1024))[:, None]
    for b in range(3):
        ds.GetRasterBand(b + 1).WriteArray(((x[None, :] * (b + 1) // 7 + y * (3 - b) // 5) % 256).astype(np.uint8), 0, r0)
ds = None
