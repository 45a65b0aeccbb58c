#!/usr/bin/env bash
# Times `tiff60vl index` over N small charts on 1, 2, 4, 8 threads and one per core (or the THREADS
# given): the cost of one chart and the speed-up over one thread, from medians of alternating runs.
# Usage: bench/index_scaling.sh [TOOL] [N] [RUNS] [THREADS...]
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
  "$tool" index "${2:-$work/charts}" -o "$work/${3:-catalog}.geojson" -j "$1" >/dev/null
  end=$(date +%s%N)
  echo $(((end - start) / 1000))
}
median() { sort -n | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR+1)/2] : (v[NR/2] + v[NR/2+1]) / 2}'; }
cores=$(nproc)
shift $(($# < 3 ? $# : 3))
if (($# > 0)); then counts=("$@"); else counts=(1 2 4 8 "$cores"); fi
time_once 1 >/dev/null
load=$(cut -d' ' -f1 /proc/loadavg)
declare -A times
# One chart alone: the process's start-up (libraries, PROJ's database), which the per-chart figures
# beyond start-up leave out.
for ((r = 0; r < runs; r++)); do
  for j in "${counts[@]}"; do times[$j]+="$(time_once "$j") "; done
  times[single]+="$(time_once 1 "$work/charts/0/chart0.tif" single) "
done
features=$(grep -c '"type":"Feature"' "$work/catalog.geojson")
echo "charts: $count ($features features), runs: $runs each, alternating; load average at the start: $load"
m1=$(printf '%s\n' ${times[1]:-} | median)
ms=$(printf '%s\n' ${times[single]} | median)
awk -v s="$ms" 'BEGIN { printf "one chart alone (start-up): %.1f ms\n", s / 1000 }'
for j in "${counts[@]}"; do
  m=$(printf '%s\n' ${times[$j]} | median)
  awk -v m="$m" -v one="$m1" -v s="$ms" -v n="$count" -v j="$j" 'BEGIN {
    printf "%3d threads: %8.1f ms  (%6.1f us per chart; %6.1f beyond start-up)", j, m / 1000, m / n, (m - s) / n
    if (one != "") printf "  speed-up %.2f, beyond start-up %.2f", one / m, (one - s) / (m - s)
    printf "\n"
  }'
done
