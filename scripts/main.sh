#!/usr/bin/env bash
# The main job: builds the library and the tool, then describes a bundled GeoTIFF
# (its chart header synthesized from the GeoTIFF tags, and its corner coordinates).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DTIFF60VL_BUILD_TESTS=OFF >/dev/null
cmake --build build -j"$(nproc)"
tool=./build/tools/tiff60vl/tiff60vl
"$tool" --version
"$tool" info tests/data/sample_utm33n.tif
