#!/usr/bin/env bash
# The main job: builds the library and the tool; describes a bundled GeoTIFF (its chart
# header synthesized from the GeoTIFF tags, and its corner coordinates); saves a bundled
# chart bitmap with its georeference as a chart TIFF, re-encodes that file, and describes both.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DTIFF60VL_BUILD_TESTS=OFF >/dev/null
cmake --build build -j"$(nproc)"
tool=./build/tools/tiff60vl/tiff60vl
"$tool" --version
"$tool" info tests/data/sample_utm33n.tif
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
"$tool" save tests/data/chart64.bmp --georef tests/data/chart64.gcp.geo.json -o "$out/chart64.tif" --tiled 32 32
"$tool" jpeg "$out/chart64.tif" "$out/chart64-lzw.tif" --compression lzw
"$tool" info "$out/chart64.tif"
"$tool" info "$out/chart64-lzw.tif"
