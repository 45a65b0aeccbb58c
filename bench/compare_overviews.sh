#!/usr/bin/env bash
# Times tiff60vl overviews against gdaladdo -r average (GDAL_NUM_THREADS=ALL_CPUS) and tiff60vl preview of the
# result against gdal_translate -outsize 1024 0 -of PNG, on one large tiled RGB file, and prints the ratios
# (ours / peer, same run): each pair is run RUNS times, one after the other, and the medians are compared; the
# load average is printed with them, since a shared machine moves both.
# Usage: bench/compare_overviews.sh [BUILD_DIR] [SIZE] [RUNS]   (build, 16000, 5)
# The machine should be otherwise idle. The peak resident memory of each command is printed beside its time.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-"$here/../build"}
size=${2:-16000}
runs=${3:-5}
tool="$build/tools/tiff60vl/tiff60vl"
[[ -x "$tool" ]] || { echo "no tiff60vl at $tool: build first" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A georeferenced RGB source in 256-pixel Deflate tiles with a pattern that compresses like a scan.
/usr/bin/python3 "$here/scan_chart.py" "$work/src.tif" "$size" DEFLATE
# The same image in strips (GDAL's default layout), for the overviews of a file in strips.
gdal_translate -q -co COMPRESS=DEFLATE -co NUM_THREADS=ALL_CPUS "$work/src.tif" "$work/strips.tif"

. "$here/timing.sh"
# compare NAME "OURS..." "PEER..." [OUR_SETUP PEER_SETUP]: RUNS alternating runs of each (its setup before each),
# medians and ratio.
compare() {
  local name=$1 ours=$2 peer=$3 our_setup=${4:-true} peer_setup=${5:-true} a=() b=() ka=0 kb=0 r
  for ((i = 0; i < runs; i++)); do
    eval "$our_setup"
    r=$(eval measure "$ours"); a+=("${r% *}"); ka=$(( ${r#* } > ka ? ${r#* } : ka ))
    eval "$peer_setup"
    r=$(eval measure "$peer"); b+=("${r% *}"); kb=$(( ${r#* } > kb ? ${r#* } : kb ))
  done
  local ma mb
  ma=$(printf '%s\n' "${a[@]}" | median); mb=$(printf '%s\n' "${b[@]}" | median)
  printf '%s: tiff60vl %.3f s (%d MB), peer %.3f s (%d MB), ratio %.2f (median of %d, load %s)\n' "$name" "$ma" \
    $((ka / 1024)) "$mb" $((kb / 1024)) "$(echo "$ma / $mb" | bc -l)" "$runs" "$(cut -d' ' -f1-3 /proc/loadavg)"
}

cp "$work/src.tif" "$work/ours.tif"
factors=$("$tool" --json overviews "$work/ours.tif" --resampling average | /usr/bin/python3 -c \
  'import json,sys; print(" ".join(str(l["factor"]) for l in json.load(sys.stdin)["levels"]))')
echo "levels $factors of ${size}x${size}"
compare "overviews" "'$tool' overviews '$work/ours.tif' --resampling average" \
  "env GDAL_NUM_THREADS=ALL_CPUS gdaladdo -r average '$work/gdal.tif' $factors" \
  "cp '$work/src.tif' '$work/ours.tif'" "cp '$work/src.tif' '$work/gdal.tif'"
compare "preview at 1024 through the overviews" "'$tool' preview '$work/ours.tif' -o '$work/ours.png' --size 1024" \
  "gdal_translate -q -outsize 1024 0 -of PNG '$work/gdal.tif' '$work/gdal.png'"
compare "preview at 1024 without overviews" "'$tool' preview '$work/src.tif' -o '$work/ours.png' --size 1024" \
  "env GDAL_NUM_THREADS=ALL_CPUS gdal_translate -q -outsize 1024 0 -of PNG '$work/src.tif' '$work/gdal.png'"
compare "overviews of the image in strips" "'$tool' overviews '$work/ours_strips.tif' --resampling average" \
  "env GDAL_NUM_THREADS=ALL_CPUS gdaladdo -r average '$work/gdal_strips.tif' $factors" \
  "cp '$work/strips.tif' '$work/ours_strips.tif'" "cp '$work/strips.tif' '$work/gdal_strips.tif'"
