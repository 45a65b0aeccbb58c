#!/usr/bin/env bash
# Times `tiff60vl index` against `gdaltindex -t_srs EPSG:4326` (both writing a WGS 84 GeoJSON footprint per
# chart) over N GeoTIFFs made by gdal_create: NAD27 UTM charts (a datum shift each), polar stereographic
# charts round the pole and geographic charts across the antimeridian. Medians of alternating runs, and
# the ratio ours / gdaltindex of the same run. Usage: bench/index_vs_gdaltindex.sh [TOOL] [N] [RUNS]
set -euo pipefail
tool=${1:-build/tools/tiff60vl/tiff60vl}
count=${2:-300}
runs=${3:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/charts"
kinds=("EPSG:26711|440720 3751320 446720 3745320" "EPSG:3413|-3000000 3000000 3000000 -3000000"
       "EPSG:4326|170 5 190 -5")
for ((i = 0; i < count; i++)); do
  IFS='|' read -r srs ullr <<<"${kinds[$((i % 3))]}"
  if ((i < 3)); then
    gdal_create -q -of GTiff -outsize 256 256 -bands 1 -ot Byte -a_srs "$srs" -a_ullr $ullr "$work/charts/c$i.tif"
  else
    cp "$work/charts/c$((i % 3)).tif" "$work/charts/c$i.tif"
  fi
done

median() { sort -n | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR+1)/2] : (v[NR/2] + v[NR/2+1]) / 2}'; }
elapsed() {
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s%N)
  echo $(((end - start) / 1000))
}
ours=() peer=()
for ((r = 0; r < runs; r++)); do
  rm -f "$work/ours.geojson" "$work/peer.geojson"
  ours+=("$(elapsed "$tool" index "$work/charts" -o "$work/ours.geojson" -j 1)")
  peer+=("$(elapsed gdaltindex -f GeoJSON -t_srs EPSG:4326 "$work/peer.geojson" "$work"/charts/*.tif)")
done
mo=$(printf '%s\n' "${ours[@]}" | median)
mp=$(printf '%s\n' "${peer[@]}" | median)
echo "charts: $count (NAD27 UTM, north polar, across 180), runs: $runs, one thread each"
awk -v o="$mo" -v p="$mp" -v n="$count" 'BEGIN {
  printf "tiff60vl index:  %8.1f ms (%6.1f us a chart, 16 points an edge)\n", o / 1000, o / n
  printf "gdaltindex:      %8.1f ms (%6.1f us a chart, 4 corners)\n", p / 1000, p / n
  printf "ratio ours/gdaltindex: %.2f\n", o / p
}'
