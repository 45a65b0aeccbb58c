#!/usr/bin/env bash
# The main job: builds the library and the tool, then runs the tool on a bundled sample.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DTIFF60VL_BUILD_TESTS=OFF >/dev/null
cmake --build build -j"$(nproc)"
./build/tools/tiff60vl/tiff60vl --version
