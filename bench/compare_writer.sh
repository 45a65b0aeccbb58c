#!/usr/bin/env bash
# Times tiff60vl save, translate and jpeg against gdal_translate, rgb2pct.py and tiffcp doing the same work, on all
# threads and on one, and prints a table of wall time and peak memory of file-to-file re-encodes from 2000 to
# 16000 pixels square on one thread and on all.
# Usage: bench/compare_writer.sh [BUILD_DIR] [-n RUNS]   (BUILD_DIR defaults to build-test)
# The machine should be otherwise idle: the ratios compare wall times of alternating runs.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-"$here/../build-test"}
runs=5
# -n RUNS may follow the build folder.
if [[ "${2:-}" == "-n" ]]; then runs=${3:?"-n takes a number of runs"}; fi
threads=$(nproc)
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

# A 24-bit BMP of n x n pixels and its georeference.
make_bmp() {
  /usr/bin/python3 - "$1" "$2" <<'PY'
import struct, sys
n = int(sys.argv[2])
row = bytes((x * 3 + k) & 255 for x in range(n) for k in range(3))
stride = (n * 3 + 3) // 4 * 4
pad = b"\0" * (stride - n * 3)
with open(sys.argv[1], "wb") as f:
    f.write(struct.pack("<2sIHHI", b"BM", 54 + stride * n, 0, 0, 54))
    f.write(struct.pack("<IiiHHIIiiII", 40, n, n, 1, 24, 0, stride * n, 0, 0, 0, 0))
    for y in range(n):
        f.write(row[y % 7 * 3:] + row[: y % 7 * 3] + pad)
PY
}
make_bmp "$work/big.bmp" 8000
cat > "$work/geo.json" <<'JSON'
{"projection": "No Projection", "datum": "WGS84", "scale": 80000, "unit": 9102, "model": 1,
 "points": [{"lat": 43.0, "lon": -70.0, "x": 0, "y": 0}, {"lat": 42.4, "lon": -69.4, "x": 8000, "y": 8000}]}
JSON

for c in lzw deflate; do
  echo "== save: 8000 x 8000 24-bit BMP to 256 x 256 tiles, $c, all $threads threads =="
  "$here/compare.sh" -n "$runs" \
    "$tool save $work/big.bmp --georef $work/geo.json -o $work/ours.tif --tiled 256 256 --compression $c" \
    "gdal_translate -q -co TILED=YES -co COMPRESS=${c^^} -co NUM_THREADS=ALL_CPUS $work/big.bmp $work/peer.tif"
  echo "== the same on one thread =="
  "$here/compare.sh" -n "$runs" \
    "$tool save $work/big.bmp --georef $work/geo.json -o $work/ours.tif --tiled 256 256 --compression $c --threads 1" \
    "gdal_translate -q -co TILED=YES -co COMPRESS=${c^^} $work/big.bmp $work/peer.tif"
done

# GDAL's default layout (strips) as the source of a re-encode: ours keeps strips.
gdal_translate -q -a_srs EPSG:4326 -a_ullr -70 43 -69.4 42.4 -co COMPRESS=LZW "$work/big.bmp" "$work/strips.tif"
echo "== translate: 8000 x 8000 RGB LZW strips (GDAL's default layout) to Deflate, all threads =="
"$here/compare.sh" -n "$runs" "$tool translate $work/strips.tif $work/ours_s.tif --compression deflate" \
  "gdal_translate -q -co COMPRESS=DEFLATE -co NUM_THREADS=ALL_CPUS $work/strips.tif $work/peer_s.tif"

# Strips into the cloud-optimised layout's 512 x 512 tiles: each strip goes into every tile of its row.
echo "== translate --layout cog: the same strips to 512 x 512 Deflate tiles with averaged overviews, all threads =="
"$here/compare.sh" -n "$runs" "$tool translate --layout cog $work/strips.tif $work/ours_c.tif --compression deflate" \
  "gdal_translate -q -of COG -co NUM_THREADS=ALL_CPUS -co COMPRESS=DEFLATE -co BLOCKSIZE=512 -co RESAMPLING=AVERAGE $work/strips.tif $work/peer_c.tif"

# The palette the peer maps to: the chart's own ColorMap, as an 8-bit file of ours.
"$work/make_chart" "$work/chart4k.tif" 4000
"$tool" translate "$work/chart4k.tif" "$work/pct.tif" --palette --compression lzw >/dev/null
echo "== translate --palette: 4000 x 4000 tiled RGB chart with a ColorMap to 8-bit indices, all threads =="
"$here/compare.sh" -n "$runs" "$tool translate $work/chart4k.tif $work/ours_p.tif --palette --compression none" \
  "/usr/bin/python3 /usr/bin/rgb2pct.py -pct $work/pct.tif $work/chart4k.tif $work/peer_p.tif"
echo "== jpeg: 4000 x 4000 tiled RGB chart re-encoded to JPEG, all threads =="
"$here/compare.sh" -n "$runs" "$tool jpeg $work/chart4k.tif $work/ours_j.tif" \
  "tiffcp -c jpeg -t -w 256 -l 256 $work/chart4k.tif $work/peer_j.tif"

echo "== file-to-file re-encode to JPEG: wall time and peak memory (limit 64 MiB + 4 MiB per worker) =="
printf "%-8s %-8s %10s %12s %10s %12s\n" side pixels "1 thread" "peak MiB" "$threads thr" "peak MiB"
for n in 2000 4000 8000 16000; do
  "$work/make_chart" "$work/chart.tif" "$n"
  row=$(printf "%-8s %-8s" "$n" "$((n * n / 1000000))M")
  for t in 1 "$threads"; do
    /usr/bin/time -f "%e %M" -o "$work/time.txt" "$tool" jpeg "$work/chart.tif" "$work/out.tif" --threads "$t" >/dev/null
    read -r wall kib <"$work/time.txt"
    row+=$(printf " %9ss %12.1f" "$wall" "$(awk -v k="$kib" 'BEGIN {print k / 1024}')")
  done
  echo "$row"
done

# Codecs with large contexts (ZSTD, LZMA, WebP) compress on fewer workers at once so that the limit holds; the
# peers run beside them: gdal_translate on all threads, tiffcp on one. The chart is LZW already: our lzw row
# copies its tiles raw, the peers code them again.
peak() { # command... -> "wall_seconds peak_MiB"
  /usr/bin/time -f "%e %M" -o "$work/time.txt" "$@" >/dev/null 2>&1
  awk '{printf "%s %.1f", $1, $2 / 1024}' "$work/time.txt"
}
"$work/make_chart" "$work/chart.tif" 4000
limit=$((64 + 4 * threads))
echo "== file-to-file re-encode of a 4000 x 4000 chart by compression: wall s / peak MiB (limit $limit MiB) =="
printf "%-8s %16s %16s %18s %16s\n" codec "ours 1 thread" "ours $threads thr" "gdal_translate all" "tiffcp"
for c in lzw deflate jpeg zstd lzma webp; do
  gdal_co="-co COMPRESS=${c^^}" tiffcp_c=$c
  [[ $c == webp ]] && gdal_co+=" -co WEBP_LOSSLESS=YES" tiffcp_c=""
  [[ $c == deflate ]] && tiffcp_c=zip
  row=$(printf "%-8s" "$c")
  for t in 1 "$threads"; do
    row+=$(printf " %16s" "$(peak "$tool" jpeg "$work/chart.tif" "$work/out.tif" --compression "$c" --threads "$t" |
      tr ' ' /)")
  done
  # shellcheck disable=SC2086
  row+=$(printf " %18s" "$(peak gdal_translate -q -co TILED=YES $gdal_co -co NUM_THREADS=ALL_CPUS \
    "$work/chart.tif" "$work/peer.tif" | tr ' ' /)")
  if [[ -n $tiffcp_c ]]; then
    row+=$(printf " %16s" "$(peak tiffcp -c "$tiffcp_c" -t -w 256 -l 256 "$work/chart.tif" "$work/peer.tif" | tr ' ' /)")
  else
    row+=$(printf " %16s" "-")
  fi
  echo "$row"
done
