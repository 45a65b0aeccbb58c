#!/usr/bin/env bash
# Builds the C and the C++ program of docs/api.md against the headers and the shared library and runs
# them on a GeoTIFF chart. Arguments: api.md, include folder, shared library, GeoTIFF, work folder.
set -euo pipefail
doc=$1 include=$2 library=$3 chart=$4 work=$5
mkdir -p "$work"
# The first fenced block of each language.
awk -v lang=c '$0 == "```" lang {on = 1; next} on && $0 == "```" {exit} on' "$doc" >"$work/example.c"
awk -v lang=cpp '$0 == "```" lang {on = 1; next} on && $0 == "```" {exit} on' "$doc" >"$work/example.cpp"
[[ -s "$work/example.c" && -s "$work/example.cpp" ]] || { echo "no C or C++ program in $doc"; exit 1; }
libdir=$(dirname "$library")
tiff_flags=$(pkg-config --cflags --libs libtiff-4)
cc -std=c11 -Wall -Wextra -pedantic -Werror -I"$include" "$work/example.c" -L"$libdir" -ltiff60vl $tiff_flags \
  -Wl,-rpath,"$libdir" -o "$work/example-c"
c++ -std=c++20 -Wall -Wextra -pedantic -Werror -I"$include" "$work/example.cpp" -L"$libdir" -ltiff60vl $tiff_flags \
  -Wl,-rpath,"$libdir" -o "$work/example-cpp"
out_c=$("$work/example-c" "$chart" "$work/written.tif")
echo "$out_c"
grep -q "^centre: 48\.7" <<<"$out_c"
grep -q "^wrote " <<<"$out_c"
tiffinfo "$work/written.tif" >/dev/null
# The same chart as RGB, without a palette, as GDAL writes it.
if command -v gdal_translate >/dev/null; then
  gdal_translate -q -b 1 -b 1 -b 1 -co PHOTOMETRIC=RGB "$chart" "$work/rgb.tif"
  out_rgb=$("$work/example-c" "$work/rgb.tif" "$work/written_rgb.tif")
  echo "$out_rgb"
  grep -q "^centre: 48\.7" <<<"$out_rgb"
fi
out_cpp=$("$work/example-cpp" "$chart")
echo "$out_cpp"
grep -q "^centre: 48\.7" <<<"$out_cpp"
[[ $(grep -c "^corner: " <<<"$out_cpp") == 4 ]]
