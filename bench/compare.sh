#!/usr/bin/env bash
# Times one of our commands against a peer doing the same work, alternating runs,
# and prints the median wall time of each and their ratio (ours / peer).
# Usage: bench/compare.sh [-n RUNS] 'OUR COMMAND' 'PEER COMMAND'
set -euo pipefail
runs=7
if [[ "${1:-}" == "-n" ]]; then runs=$2; shift 2; fi
[[ $# -eq 2 ]] || { echo "usage: $0 [-n RUNS] 'OUR COMMAND' 'PEER COMMAND'" >&2; exit 2; }
ours=$1 peer=$2

time_once() {
  local start end
  start=$(date +%s%N)
  bash -c "$1" >/dev/null 2>&1 || { echo "command failed: $1" >&2; exit 1; }
  end=$(date +%s%N)
  echo $(((end - start) / 1000))
}
median() { sort -n | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR+1)/2] : (v[NR/2] + v[NR/2+1]) / 2}'; }

time_once "$ours" >/dev/null  # warm the page cache for both
time_once "$peer" >/dev/null
a=() b=()
for ((i = 0; i < runs; i++)); do
  a+=("$(time_once "$ours")")
  b+=("$(time_once "$peer")")
done
ma=$(printf '%s\n' "${a[@]}" | median)
mb=$(printf '%s\n' "${b[@]}" | median)
awk -v a="$ma" -v b="$mb" -v n="$runs" -v ours="$ours" -v peer="$peer" 'BEGIN {
  printf "ours: %s\npeer: %s\nruns: %d each, alternating\n", ours, peer, n
  printf "median wall: ours %.1f ms, peer %.1f ms, ratio ours/peer %.2f\n", a / 1000, b / 1000, a / b }'
