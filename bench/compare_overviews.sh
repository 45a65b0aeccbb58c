#!/usr/bin/env bash
# Times tiff60vl overviews against gdaladdo -r average (GDAL_NUM_THREADS=ALL_CPUS) and tiff60vl preview of the
# result against gdal_translate -outsize 1024 0 -of PNG, on one large tiled RGB file, and prints the ratios
# (ours / peer, same run).
# Usage: bench/compare_overviews.sh [BUILD_DIR] [SIZE]   (BUILD_DIR defaults to build, SIZE to 16000)
# The machine should be otherwise idle.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-"$here/../build"}
size=${2:-16000}
tool="$build/tools/tiff60vl/tiff60vl"
[[ -x "$tool" ]] || { echo "no tiff60vl at $tool: build first" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A georeferenced RGB source in 256-pixel Deflate tiles with a pattern that compresses like a scan.
/usr/bin/python3 - "$work/src.tif" "$size" <<'PY'
import sys
import numpy as np
from osgeo import gdal
path, n = sys.argv[1], int(sys.argv[2])
ds = gdal.GetDriverByName("GTiff").Create(path, n, n, 3, gdal.GDT_Byte,
                                          ["TILED=YES", "COMPRESS=DEFLATE", "NUM_THREADS=ALL_CPUS"])
ds.SetGeoTransform((-70, 0.0001, 0, 43, 0, -0.0001))
ds.SetProjection("EPSG:4326")
x = np.arange(n)
for r0 in range(0, n, 1024):
    y = np.arange(r0, min(n, r0 + 1024))[:, None]
    for b in range(3):
        ds.GetRasterBand(b + 1).WriteArray(((x[None, :] * (b + 1) // 7 + y * (3 - b) // 5) % 256).astype(np.uint8), 0, r0)
ds = None
PY

seconds() { local t0 t1; t0=$(date +%s.%N); "$@" >/dev/null 2>&1; t1=$(date +%s.%N); echo "$t1 - $t0" | bc -l; }
cp "$work/src.tif" "$work/ours.tif"
cp "$work/src.tif" "$work/gdal.tif"
ours=$(seconds "$tool" overviews "$work/ours.tif" --resampling average)
factors=$("$tool" --json overviews "$work/ours.tif" --resampling average | /usr/bin/python3 -c \
  'import json,sys; print(" ".join(str(l["factor"]) for l in json.load(sys.stdin)["levels"]))')
gdal=$(GDAL_NUM_THREADS=ALL_CPUS seconds gdaladdo -r average "$work/gdal.tif" $factors)
printf 'overviews %s, levels %s: tiff60vl %.2f s, gdaladdo %.2f s, ratio %.2f\n' "${size}x${size}" "$factors" "$ours" "$gdal" \
  "$(echo "$ours / $gdal" | bc -l)"
p_ours=$(seconds "$tool" preview "$work/ours.tif" -o "$work/ours.png" --size 1024)
p_gdal=$(seconds gdal_translate -q -outsize 1024 0 -of PNG "$work/gdal.tif" "$work/gdal.png")
printf 'preview at 1024: tiff60vl %.2f s, gdal_translate %.2f s, ratio %.2f\n' "$p_ours" "$p_gdal" \
  "$(echo "$p_ours / $p_gdal" | bc -l)"
