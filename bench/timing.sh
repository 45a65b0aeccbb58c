# Sourced by the comparison scripts: one way of timing a command and of taking the median, for all of them.
# Needs $work, the script's scratch folder.

# "seconds peak_kb" of one run of a command, its output thrown away.
measure() {
  local t0 t1
  t0=$(date +%s.%N)
  /usr/bin/time -o "$work/time" -f '%M' "$@" >/dev/null 2>&1
  t1=$(date +%s.%N)
  echo "$(echo "$t1 - $t0" | bc -l) $(tail -1 "$work/time")"
}
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
