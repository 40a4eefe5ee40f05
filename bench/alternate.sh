#!/usr/bin/env bash
# Times commands side by side on a shared, noisy machine: each round runs every command once,
# in turn, so that a load meets them alike; then each command's min and median wall time in
# ms over the rounds, and both as ratios to the first command's.
# usage: bench/alternate.sh ROUNDS NAME=COMMAND...
#   e.g. bench/alternate.sh 20 "sse2=build/bin/vandrel-batch -j1 -o /tmp/a.h @list" \
#                              "portable=build-portable/bin/vandrel-batch -j1 -o /tmp/b.h @list"
# Each command runs once before the rounds (the files then in the page cache); its output
# goes to /dev/null, and a command that fails stops the run.
set -euo pipefail
usage="usage: bench/alternate.sh ROUNDS NAME=COMMAND..."
rounds=${1:?$usage}
shift
[ $# -ge 1 ] || { echo "$usage" >&2; exit 2; }
names=() commands=()
for pair in "$@"; do
  names+=("${pair%%=*}") commands+=("${pair#*=}")
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for i in "${!commands[@]}"; do
  bash -c "${commands[$i]}" >/dev/null 2>&1 || { echo "alternate.sh: failed: ${commands[$i]}" >&2; exit 1; }
done
for ((round = 0; round < rounds; round++)); do
  for i in "${!commands[@]}"; do
    start=$EPOCHREALTIME
    bash -c "${commands[$i]}" >/dev/null 2>&1
    end=$EPOCHREALTIME
    echo "$(( (${end/./} - ${start/./}) ))" >>"$work/$i"   # microseconds
  done
done

# "MIN MEDIAN" in ms of a file of microsecond times.
min_median() {
  sort -n "$1" | awk '{t[NR] = $1} END {m = NR % 2 ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2
                                        printf "%.1f %.1f\n", t[1] / 1000, m / 1000}'
}
read -r baseMin baseMedian < <(min_median "$work/0")
printf '%-24s %9s %9s  %s\n' command "min ms" "median ms" "ratio to ${names[0]} (min, median)"
for i in "${!commands[@]}"; do
  read -r min median < <(min_median "$work/$i")
  printf '%-24s %9s %9s  %s\n' "${names[$i]}" "$min" "$median" \
    "$(awk -v a="$min" -v b="$median" -v c="$baseMin" -v d="$baseMedian" 'BEGIN {printf "%.3f %.3f", a / c, b / d}')"
done
