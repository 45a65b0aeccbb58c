#!/usr/bin/env bash
# Times `tiff60vl index` over N small charts with 1 thread and with one per core: the cost of one
# chart and the speed-up. Usage: bench/index_scaling.sh [TOOL] [N] [RUNS]
set -euo pipefail
tool=${1:-build/tools/tiff60vl/tiff60vl}
count=${2:-1000}
runs=${3:-5}
data=$(cd "$(dirname "$0")/../tests/data" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Charts of our own writing, each with its own georeference, in a few folders.
for ((i = 0; i < count; i++)); do
  folder="$work/charts/$((i % 10))"
  mkdir -p "$folder"
  if ((i < 10)); then
    lat=$(awk -v i="$i" 'BEGIN { printf "%.3f", 40 + i }')
    sed "s/43.0,/$lat,/; s/42.936/$(awk -v l="$lat" 'BEGIN { printf "%.3f", l - 0.064 }')/" \
      "$data/chart64.gcp.geo.json" >"$work/geo$i.json"
    "$tool" save "$data/chart64.bmp" --georef "$work/geo$i.json" -o "$folder/chart$i.tif" >/dev/null
  else
    cp "$work/charts/$((i % 10))/chart$((i % 10)).tif" "$folder/chart$i.tif"
  fi
done

time_once() {
  local start end
  start=$(date +%s%N)
  "$tool" index "$work/charts" -o "$work/catalog.geojson" -j "$1" >/dev/null
  end=$(date +%s%N)
  echo $(((end - start) / 1000))
}
median() { sort -n | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR+1)/2] : (v[NR/2] + v[NR/2+1]) / 2}'; }
cores=$(nproc)
time_once 1 >/dev/null
one=() all=()
for ((r = 0; r < runs; r++)); do
  one+=("$(time_once 1)")
  all+=("$(time_once "$cores")")
done
m1=$(printf '%s\n' "${one[@]}" | median)
mn=$(printf '%s\n' "${all[@]}" | median)
features=$(grep -c '"type":"Feature"' "$work/catalog.geojson")
awk -v a="$m1" -v b="$mn" -v n="$count" -v c="$cores" -v r="$runs" -v f="$features" 'BEGIN {
  printf "charts: %d (%d features), runs: %d each, alternating\n", n, f, r
  printf "1 thread:   %8.1f ms  (%.1f us per chart)\n", a / 1000, a / n
  printf "%d threads: %8.1f ms  (%.1f us per chart)\n", c, b / 1000, b / n
  printf "speed-up: %.2f\n", a / b
}'
