#!/usr/bin/env bash
# Times tiff60vl translate --layout cog against gdal_translate -of COG (NUM_THREADS=ALL_CPUS) on one large
# tiled RGB chart, same codec, tile size and resampling on both sides, and prints the ratio (ours / peer, same
# run): each is run RUNS times, one after the other, and the medians are compared; the load average is printed
# with them, since a shared machine moves both. The peak resident memory of each command is printed beside its
# time; with MEMORY_SIZES (say "16000 32000") each of those sizes is also written once by each side for its
# peak memory alone, which is to follow the tiles and workers, not the image.
# Usage: bench/compare_cog.sh [BUILD_DIR] [SIZE] [RUNS]   (build, 16000, 3)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-"$here/../build"}
size=${2:-16000}
runs=${3:-3}
tool="$build/tools/tiff60vl/tiff60vl"
[[ -x "$tool" ]] || { echo "no tiff60vl at $tool: build first" >&2; exit 2; }
work=$(mktemp -d "${TMPDIR:-/tmp}/compare_cog.XXXXXX")
trap 'rm -rf "$work"' EXIT

# make PATH N: a georeferenced N x N RGB source in 256-pixel tiles with a pattern that compresses like a scan, in
# LZW (SOURCE_COMPRESSION), so that both sides decode and code every tile (from Deflate, translate copies the
# tiles as they are coded).
make_source() { /usr/bin/python3 "$here/scan_chart.py" "$1" "$2" "${SOURCE_COMPRESSION:-LZW}"; }

. "$here/timing.sh"

ours() { echo "'$tool' translate --layout cog --compression deflate '$1' '$work/ours.tif'"; }
# The same work on GDAL's side: Deflate, 256-pixel tiles as the source's (which translate keeps), averaged
# overviews down to one tile, as ours.
peer() {
  echo "gdal_translate -q -of COG -co NUM_THREADS=ALL_CPUS -co COMPRESS=DEFLATE -co BLOCKSIZE=256" \
       "-co RESAMPLING=AVERAGE -co BIGTIFF=IF_SAFER '$1' '$work/gdal.tif'"
}

make_source "$work/src.tif" "$size"
a=() b=() ka=0 kb=0
for ((i = 0; i < runs; i++)); do
  rm -f "$work/ours.tif" "$work/gdal.tif"
  r=$(eval measure "$(ours "$work/src.tif")"); a+=("${r% *}"); ka=$(( ${r#* } > ka ? ${r#* } : ka ))
  r=$(eval measure "$(peer "$work/src.tif")"); b+=("${r% *}"); kb=$(( ${r#* } > kb ? ${r#* } : kb ))
done
valid=$(/usr/bin/python3 -c "from osgeo_utils.samples import validate_cloud_optimized_geotiff as v; \
w, e, d = v.validate('$work/ours.tif'); print('valid' if not e else e)")
ma=$(printf '%s\n' "${a[@]}" | median); mb=$(printf '%s\n' "${b[@]}" | median)
printf 'COG of %dx%d RGB from '"${SOURCE_COMPRESSION:-LZW}"': tiff60vl %.3f s (%d MB), gdal_translate %.3f s (%d MB), ratio %.2f (median of %d, load %s; ours %s)\n' \
  "$size" "$size" "$ma" $((ka / 1024)) "$mb" $((kb / 1024)) "$(echo "$ma / $mb" | bc -l)" "$runs" \
  "$(cut -d' ' -f1-3 /proc/loadavg)" "$valid"

for n in ${MEMORY_SIZES:-}; do
  [[ "$n" == "$size" ]] || { rm -f "$work/src.tif"; make_source "$work/src.tif" "$n"; }
  rm -f "$work/ours.tif" "$work/gdal.tif"
  r=$(eval measure "$(ours "$work/src.tif")")
  rm -f "$work/ours.tif"
  s=$(eval measure "$(peer "$work/src.tif")")
  rm -f "$work/gdal.tif"
  printf 'peak memory at %dx%d RGB: tiff60vl %d MB in %.1f s, gdal_translate %d MB in %.1f s\n' "$n" "$n" \
    $(( ${r#* } / 1024 )) "${r% *}" $(( ${s#* } / 1024 )) "${s% *}"
done
