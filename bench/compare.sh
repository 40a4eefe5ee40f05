#!/usr/bin/env bash
# Times vandrel-batch against its floors and universal-ctags, with hyperfine, on the medium set
# of shared/corpus.sh and on the larger inputs of bench/make-inputs.sh: x4 and x16 copies of it
# and 100 000 tiny files. The commands of an input are timed in SERIES hyperfine series, the
# order rotated from series to series, so that a load on the machine meets them alike; each
# figure is the min and the median over all runs, and its ratio to its floor and to ctags.
# Then the peak memory of each batch mode, and the bytes per prototype above a flat base.
# usage: bench/compare.sh CORPUS_DIR INPUTS_DIR [BUILD_DIR]
#   CORPUS_DIR: holds medium.files (paths relative to it); INPUTS_DIR: from bench/make-inputs.sh
#   env: SERIES (3), RUNS (10 for the medium set, fewer for the larger ones), INPUTS (the inputs
#   to time, of: medium x4 x16 tiny; all by default), BATCH (another vandrel-batch to time),
#   BEFORE (a vandrel-batch of an earlier build, timed beside it in the same series: its -j1
#   and default rows, each to its floor)
set -euo pipefail
usage="usage: bench/compare.sh CORPUS_DIR INPUTS_DIR [BUILD_DIR]"
corpus=$(cd "${1:?$usage}" && pwd)
inputs=$(cd "${2:?$usage}" && pwd)
bin=$(cd "${3:-build}/bin" && pwd)
batch=${BATCH:-$bin/vandrel-batch}
floor="$bin/vandrel-bench --floor"
series=${SERIES:-3}
cores=$(nproc)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
[ -x "$bin/vandrel-bench" ] || { echo "compare.sh: needs $bin/vandrel-bench (configure the build with -DVANDREL_BENCH=ON)" >&2; exit 1; }
command -v hyperfine >/dev/null || { echo "compare.sh: needs hyperfine (apt-get install hyperfine)" >&2; exit 1; }

accurate=
if "$batch" --help | grep -q -- --accurate; then accurate=yes; fi

# Absolute list files, so that every command can run in the scratch directory (the
# temporary-file mode writes its Proto000.$$$ there, the inputs stay clean).
absolute_list() {  # absolute_list DIR LIST NAME
  sed "s|^|$1/|" "$1/$2" > "$work/$3.list"
}
absolute_list "$corpus" medium.files medium
for i in x4 x16 tiny; do [ -f "$inputs/$i.files" ] && absolute_list "$inputs" "$i.files" "$i"; done

echo "machine: $cores cores,$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2-); load: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "batch: $batch"

# time_input NAME RUNS 'label|command' ...: hyperfine series, rotated; writes NAME.times
# (label TAB seconds, one run a line).
time_input() {
  local name=$1 runs=$2 s k
  shift 2
  local -a specs=("$@") args
  : > "$work/$name.times"
  for ((s = 0; s < series; s++)); do
    args=()
    for ((k = 0; k < ${#specs[@]}; k++)); do
      local entry=${specs[(k + s) % ${#specs[@]}]}
      args+=(-n "${entry%%|*}" "${entry#*|}")
    done
    (cd "$work" && hyperfine -N --style none --warmup 1 --runs "$runs" --export-json "$work/series.json" "${args[@]}" >/dev/null)
    jq -r '.results[] | .command as $c | .times[] | "\($c)\t\(.)"' "$work/series.json" >> "$work/$name.times"
  done
}

# stat LABEL FILE: "min median" in milliseconds
stat() {
  awk -F'\t' -v l="$1" '$1 == l {print $2 * 1000}' "$2" | sort -g |
    awk '{v[NR] = $1} END {m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.1f %.1f\n", v[1], m}'
}

# report NAME 'label|floor label' ...: one row a label, its min and median, the ratios to its
# floor and to ctags (min/min, median/median).
report() {
  local name=$1 row label base ctags_min= ctags_med=
  shift
  if grep -q "^ctags" "$work/$name.times"; then read -r ctags_min ctags_med < <(stat "ctags -x --kinds-C=f" "$work/$name.times"); fi
  printf '%-34s %9s %9s %17s %17s\n' "$name: command" "min ms" "median ms" "/ floor (min,med)" "ctags / this"
  for row in "$@"; do
    label=${row%%|*}
    base=${row#*|}
    read -r min med < <(stat "$label" "$work/$name.times")
    local to_floor="" to_ctags=""
    if [ -n "$base" ] && [ "$base" != "$label" ]; then
      read -r fmin fmed < <(stat "$base" "$work/$name.times")
      to_floor=$(awk -v a="$min" -v b="$fmin" -v c="$med" -v d="$fmed" 'BEGIN {printf "%.2f %.2f", a / b, c / d}')
    fi
    if [ -n "$ctags_min" ] && [[ $label != ctags* ]] && [[ $label != floor* ]]; then
      to_ctags=$(awk -v a="$ctags_min" -v b="$min" -v c="$ctags_med" -v d="$med" 'BEGIN {printf "%.1f %.1f", a / b, c / d}')
    fi
    printf '%-34s %9s %9s %17s %17s\n' "$label" "$min" "$med" "$to_floor" "$to_ctags"
  done
  echo
}

run_input() {  # run_input NAME RUNS WITH_CTAGS
  local name=$1 runs=$2 with_ctags=$3 list="$work/$1.list"
  [ -f "$list" ] || { echo "$name: no input (bench/make-inputs.sh)"; return; }
  local -a specs=(
    "floor read -j1|$floor read -j 1 @$list"
    "floor read -j$cores|$floor read -j $cores @$list"
    "batch -j1|$batch -j1 -o $work/$name.h @$list"
    "batch (default, -j$cores)|$batch -o $work/$name.h @$list"
  )
  local -a rows=("floor read -j1|" "floor read -j$cores|" "batch -j1|floor read -j1"
                 "batch (default, -j$cores)|floor read -j$cores")
  if [ -n "${BEFORE:-}" ]; then
    specs+=("before: batch -j1|$BEFORE -j1 -o $work/$name.before.h @$list"
            "before: batch (default)|$BEFORE -o $work/$name.before.h @$list")
    rows+=("before: batch -j1|floor read -j1" "before: batch (default)|floor read -j$cores")
  fi
  if [ -n "$accurate" ]; then
    specs+=("batch --accurate -j1|$batch --accurate -j1 -o $work/$name.a.h @$list"
            "batch --accurate (default)|$batch --accurate -o $work/$name.a.h @$list")
    rows+=("batch --accurate -j1|batch -j1" "batch --accurate (default)|batch (default, -j$cores)")
  fi
  if [ "$with_ctags" = yes ]; then
    specs+=("floor copy (temporary file)|$floor copy @$list"
            "batch --temp-file|$batch --temp-file -o $work/$name.t.h @$list"
            "ctags -x --kinds-C=f|ctags -x --kinds-C=f -L $list")
    rows+=("floor copy (temporary file)|" "batch --temp-file|floor copy (temporary file)" "ctags -x --kinds-C=f|")
  fi
  echo "$name: $(wc -l < "$list") files, $(xargs -a "$list" -d '\n' cat | wc -c) bytes; $series series of $runs runs"
  time_input "$name" "$runs" "${specs[@]}"
  report "$name" "${rows[@]}"
}

for i in ${INPUTS:-medium x4 x16 tiny}; do
  case $i in
    medium) run_input medium "${RUNS:-10}" yes ;;
    x4) run_input x4 "${RUNS:-5}" no ;;
    x16) run_input x16 "${RUNS:-3}" no ;;
    tiny) run_input tiny "${RUNS:-3}" yes ;;
  esac
done

# Peak memory: the maximum resident set size of one run, and per prototype above a flat base
# (the growth from the medium set to its x16 copies, over the prototypes added); once with the
# output already in place (a build's run again: the output is only compared) and once written
# anew.
peak() {  # peak LIST new|kept OPTIONS...: prints "KB prototypes"
  local list=$1 how=$2
  shift 2
  "$batch" "$@" -o "$work/peak.h" "@$list" 2>/dev/null || true
  [ "$how" = new ] && rm -f "$work/peak.h"
  /usr/bin/time -f %M -o "$work/time.txt" "$batch" "$@" -o "$work/peak.h" "@$list" 2>/dev/null || true
  echo "$(cat "$work/time.txt") $(grep -c ';.\?$' "$work/peak.h" || true)"
}
if [ -f "$work/x16.list" ]; then
  echo "peak memory (maximum resident set size, KB) and bytes per prototype above a flat base:"
  modes=("-j1" "-j$cores")
  [ -n "$accurate" ] && modes+=("--accurate -j1" "--accurate -j$cores")
  for mode in "${modes[@]}"; do
    for how in kept new; do
      # shellcheck disable=SC2086
      read -r kb1 p1 < <(peak "$work/medium.list" $how $mode)
      # shellcheck disable=SC2086
      read -r kb16 p16 < <(peak "$work/x16.list" $how $mode)
      printf '  batch %-16s output %-4s medium %7s KB (%d prototypes)  x16 %8s KB (%d)  %6.0f bytes/prototype\n' \
        "$mode" "$how" "$kb1" "$p1" "$kb16" "$p16" "$(awk -v a="$kb1" -v b="$kb16" -v p="$p1" -v q="$p16" 'BEGIN {print (b - a) * 1024 / (q - p)}')"
    done
  done
  (cd "$work" && /usr/bin/time -f %M -o "$work/time.txt" "$batch" --temp-file -o "$work/peak.h" "@$work/x16.list" 2>/dev/null || true)
  echo "  batch --temp-file x16 $(cat "$work/time.txt") KB"
fi
