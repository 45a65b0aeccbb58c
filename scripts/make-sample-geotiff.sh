#!/usr/bin/env bash
# Makes tests/data/sample_utm33n.tif: a 64 x 64 8-bit GeoTIFF in UTM zone 33N on WGS 84, 30 m pixels,
# 72 pixels per inch, with a diagonal gradient so that the image is not blank.
set -euo pipefail
cd "$(dirname "$0")/.."
out=tests/data/sample_utm33n.tif
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# The pixels as raw bytes (row-major), described to GDAL by a small VRT.
python3 - "$tmp/pixels.raw" <<'PY'
import sys
with open(sys.argv[1], "wb") as f:
    f.write(bytes((2 * (x + y)) & 0xFF for y in range(64) for x in range(64)))
PY
cat > "$tmp/pixels.vrt" <<VRT
<VRTDataset rasterXSize="64" rasterYSize="64">
  <VRTRasterBand dataType="Byte" band="1" subClass="VRTRawRasterBand">
    <SourceFilename relativeToVRT="1">pixels.raw</SourceFilename>
    <ImageOffset>0</ImageOffset><PixelOffset>1</PixelOffset><LineOffset>64</LineOffset>
  </VRTRasterBand>
</VRTDataset>
VRT

gdal_translate -q -of GTiff -a_srs EPSG:32633 -a_ullr 500000 5400000 501920 5398080 \
  -mo TIFFTAG_XRESOLUTION=72 -mo TIFFTAG_YRESOLUTION=72 -mo TIFFTAG_RESOLUTIONUNIT=2 \
  -co PROFILE=GeoTIFF -co TILED=NO "$tmp/pixels.vrt" "$tmp/sample.tif"
mv "$tmp/sample.tif" "$out"
echo "wrote $out ($(stat -c %s "$out") bytes)"
