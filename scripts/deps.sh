#!/usr/bin/env bash
# Installs the Debian packages the project needs, only those that are missing.
# Usage: scripts/deps.sh [--dev]   (--dev adds the fuzzing compiler)
set -euo pipefail

packages=(cmake ninja-build g++ pkg-config
          libtiff-dev libjpeg62-turbo-dev zlib1g-dev libinih-dev
          libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev nlohmann-json3-dev
          libproj-dev libgeotiff-dev libpng-dev
          pybind11-dev python3-dev python3-numpy python3-pytest python3-dask python3-distributed
          libgdal-dev gdal-bin geotiff-bin libtiff-tools proj-bin python3-gdal python3-pyproj python3-rasterio)
if [[ "${1:-}" == "--dev" ]]; then
  packages+=(clang libclang-rt-14-dev)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [[ $(id -u) -eq 0 ]] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
