#!/usr/bin/env bash
# Builds everything (Release, warnings as errors, benchmarks included) and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Release -DTIFF60VL_WERROR=ON -DTIFF60VL_BUILD_BENCH=ON >/dev/null
cmake --build build-test -j"$(nproc)"
ctest --test-dir build-test --output-on-failure -j"$(nproc)"
