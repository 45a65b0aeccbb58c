#!/usr/bin/env bash
# Times tiff60vl save and tiff60vl jpeg against gdal_translate and tiffcp doing the same work, and measures the
# peak memory of a file-to-file re-encode of a 16000 x 16000 chart.
# Usage: bench/compare_writer.sh [BUILD_DIR] [-n RUNS]   (BUILD_DIR defaults to build-test)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-"$here/../build-test"}
runs=${3:-5}
tool="$build/tools/tiff60vl/tiff60vl"
[[ -x "$tool" ]] || { echo "no tiff60vl at $tool: build first" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A chart-like RGB source: tiled, LZW, tied to the globe by one point and a pixel size (the writer makes charts
# only of georeferenced images), with the colour map the palette display needs to open a true-colour chart.
cat > "$work/make_chart.c" <<'C'
#include <stdint.h>
#include <stdlib.h>
#include <tiffio.h>
int main(int argc, char** argv) {
  const uint32_t n = (uint32_t)atoi(argv[2]), t = 256;
  TIFF* tif = TIFFOpen(argv[1], "w8");
  if (!tif) return 1;
  static const TIFFFieldInfo geotiff[] = {
      {33550, -1, -1, TIFF_DOUBLE, FIELD_CUSTOM, 1, 1, "ModelPixelScale"},
      {33922, -1, -1, TIFF_DOUBLE, FIELD_CUSTOM, 1, 1, "ModelTiepoint"},
      {34735, -1, -1, TIFF_SHORT, FIELD_CUSTOM, 1, 1, "GeoKeyDirectory"},
  };
  TIFFMergeFieldInfo(tif, geotiff, 3);
  static double scale[3] = {0.0001, 0.0001, 0.0}, tie[6] = {0, 0, 0, -70.5, 42.0, 0};
  static uint16_t keys[] = {1, 1, 0, 3, 1024, 0, 1, 2, 1025, 0, 1, 1, 2048, 0, 1, 4326};
  TIFFSetField(tif, 33550, 3, scale);
  TIFFSetField(tif, 33922, 6, tie);
  TIFFSetField(tif, 34735, 16, keys);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, n);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, n);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
  TIFFSetField(tif, TIFFTAG_TILEWIDTH, t);
  TIFFSetField(tif, TIFFTAG_TILELENGTH, t);
  static uint16_t map[3 * 256];
  for (int i = 0; i < 256; ++i) map[i] = map[256 + i] = map[512 + i] = (uint16_t)(i * 257);
  TIFFSetField(tif, TIFFTAG_COLORMAP, map, map + 256, map + 512);
  uint8_t* tile = malloc(t * t * 3);
  for (uint32_t y = 0; y < n; y += t)
    for (uint32_t x = 0; x < n; x += t) {
      for (uint32_t j = 0; j < t; ++j)
        for (uint32_t i = 0; i < t; ++i) {
          uint8_t* p = tile + 3 * (j * t + i);
          const uint32_t X = x + i, Y = y + j;
          p[0] = (uint8_t)(X / 7 + Y / 13); p[1] = (uint8_t)((X ^ Y) >> 3); p[2] = (uint8_t)(((X / 64 + Y / 64) & 1) * 120 + 60);
        }
      TIFFWriteTile(tif, tile, x, y, 0, 0);
    }
  TIFFClose(tif);
  return 0;
}
C
cc -O2 -o "$work/make_chart" "$work/make_chart.c" -ltiff

# A 6000 x 6000 24-bit BMP and its georeference.
python3 - "$work/big.bmp" <<'PY'
import struct, sys
n = 6000
row = bytes((x * 3 + k) & 255 for x in range(n) for k in range(3))
stride = (n * 3 + 3) // 4 * 4
pad = b"\0" * (stride - n * 3)
with open(sys.argv[1], "wb") as f:
    f.write(struct.pack("<2sIHHI", b"BM", 54 + stride * n, 0, 0, 54))
    f.write(struct.pack("<IiiHHIIiiII", 40, n, n, 1, 24, 0, stride * n, 0, 0, 0, 0))
    for y in range(n):
        f.write(row[y % 7 * 3:] + row[: y % 7 * 3] + pad)
PY
cat > "$work/geo.json" <<'JSON'
{"projection": "No Projection", "datum": "WGS84", "scale": 80000, "unit": 9102, "model": 1,
 "points": [{"lat": 43.0, "lon": -70.0, "x": 0, "y": 0}, {"lat": 42.4, "lon": -69.4, "x": 6000, "y": 6000}]}
JSON

echo "== save: 6000 x 6000 24-bit BMP to a stripped TIFF =="
for c in none lzw; do
  gdal=$([[ $c == lzw ]] && echo "-co COMPRESS=LZW" || echo "")
  "$here/compare.sh" -n "$runs" "$tool save $work/big.bmp --georef $work/geo.json -o $work/ours.tif --compression $c" \
    "gdal_translate -q -of GTiff $gdal $work/big.bmp $work/peer.tif"
done

echo "== jpeg: 4000 x 4000 tiled RGB chart re-encoded to JPEG =="
"$work/make_chart" "$work/chart4k.tif" 4000
"$here/compare.sh" -n "$runs" "$tool jpeg $work/chart4k.tif $work/ours_j.tif" \
  "tiffcp -c jpeg -t -w 256 -l 256 $work/chart4k.tif $work/peer_j.tif"

echo "== peak memory: 16000 x 16000 chart re-encoded file to file =="
"$work/make_chart" "$work/chart16k.tif" 16000
/usr/bin/time -v "$tool" jpeg "$work/chart16k.tif" "$work/ours16k.tif" 2>&1 | awk -F': ' '/Maximum resident/ {
  printf "tiff60vl jpeg peak RSS: %.1f MiB (limit 64 MiB)\n", $2 / 1024 }'
/usr/bin/time -v tiffcp -c jpeg -t -w 256 -l 256 "$work/chart16k.tif" "$work/peer16k.tif" 2>&1 | awk -F': ' '/Maximum resident/ {
  printf "tiffcp peak RSS: %.1f MiB\n", $2 / 1024 }'
