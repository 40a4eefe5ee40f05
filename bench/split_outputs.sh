#!/usr/bin/env bash
# Times --split=DIR against one output (-o one.h) over the same files, side by side: each round
# runs every command once, in turn, the order reversed every other round, so that a load meets
# them alike. The files are copied (real files, not links) into one scratch directory under
# unique names NNNN_NAME.c, so that no two sources share an output.
#   up to date: every output written once before the rounds, so each run only compares;
#   new: the outputs taken away before each run (not timed), so each run writes them all.
# Each at the default thread count and at -j1. Prints min and median in ms and each --split
# line's ratio to the one-output line above it.
# usage: bench/split_outputs.sh VANDREL_BATCH CORPUS_DIR FILE_LIST [ROUNDS]
#   e.g. bench/split_outputs.sh build/bin/vandrel-batch corpus corpus/medium.files 30
# (FILE_LIST: one path a line, relative to CORPUS_DIR, as corpus.sh writes them.)
set -euo pipefail
usage="usage: bench/split_outputs.sh VANDREL_BATCH CORPUS_DIR FILE_LIST [ROUNDS]"
batch=$(realpath "${1:?$usage}")
corpus=${2:?$usage}
list=${3:?$usage}
rounds=${4:-30}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir "$work/src"
n=0
while IFS= read -r file; do
  n=$((n + 1))
  copy=$(printf '%s/src/%04d_%s' "$work" "$n" "$(basename "$file")")
  cp -L "$corpus/$file" "$copy"
  echo "$copy" >>"$work/list"
done <"$list"
cd "$work"

# time_run INDEX PREPARE COMMAND: one timed run (microseconds appended to times/INDEX),
# PREPARE run before it untimed.
time_run() {
  bash -c "$2"
  local start=$EPOCHREALTIME
  bash -c "$3" >/dev/null
  local end=$EPOCHREALTIME
  echo "$(( ${end/./} - ${start/./} ))" >>"times/$1"
}

min_median() {
  sort -n "$1" | awk '{t[NR] = $1} END {m = NR % 2 ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2
                                        printf "%.2f %.2f\n", t[1] / 1000, m / 1000}'
}

mkdir times
names=() prepares=() commands=()
add() { names+=("$1") prepares+=("$2") commands+=("$3"); }
for jobs in "" "-j1 "; do
  add "up to date, ${jobs:-default }--split" "true" "$batch $jobs--split=split @list"
  add "up to date, ${jobs:-default }-o one.h" "true" "$batch $jobs-o one.h @list"
  add "new, ${jobs:-default }--split" "rm -rf new-split && mkdir new-split" "$batch $jobs--split=new-split @list"
  add "new, ${jobs:-default }-o one.h" "rm -f new-one.h" "$batch $jobs-o new-one.h @list"
done
mkdir split
"$batch" --split=split @list
"$batch" -o one.h @list
for ((round = 0; round < rounds; round++)); do
  order=("${!names[@]}")
  if ((round % 2)); then
    order=()
    for ((i = ${#names[@]} - 1; i >= 0; i--)); do order+=("$i"); done
  fi
  for i in "${order[@]}"; do time_run "$i" "${prepares[$i]}" "${commands[$i]}"; done
done

printf '%-30s %9s %9s  %s\n' command "min ms" "median ms" "ratio to one output (min, median)"
for i in "${!names[@]}"; do
  read -r min median < <(min_median "times/$i")
  ratio=""
  if ((i % 2 == 0)); then
    read -r oneMin oneMedian < <(min_median "times/$((i + 1))")
    ratio=$(awk -v a="$min" -v b="$median" -v c="$oneMin" -v d="$oneMedian" 'BEGIN {printf "%.2f, %.2f", a / c, b / d}')
  fi
  printf '%-30s %9s %9s  %s\n' "${names[$i]}" "$min" "$median" "$ratio"
done
