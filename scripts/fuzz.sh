#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (in build-fuzz, or the directory given) and runs each
# for a fixed share of a bounded time (FUZZ_SECONDS, default 120) on a seed corpus: the engine's
# whole run (three eighths of the time; seeds: the test fixtures' .c files), the settings-file
# layer (three sixteenths; seeds: the settings fixtures and tests/fuzz/seeds/ini), the batch
# command's argument parser (three sixteenths; seeds: tests/fuzz/seeds/argv and the fixtures'
# option files), the output file's text (a sixteenth; seeds: tests/fuzz/seeds/output), the
# dependency file's writer (a sixteenth; seeds: tests/fuzz/seeds/depfile) and the accurate
# path's declaration builder on token sequences (an eighth; seeds: tests/fuzz/seeds/declarations).
# Exits non-zero when a target finds a crash, a sanitizer error or a disagreement between two
# ways that must agree, or did not run its seeds.
#
# scripts/fuzz.sh --coverage [DIR] builds the targets with source-based coverage instead (in
# build-fuzz-coverage), runs each once over its seeds and prints llvm-cov's report of the
# sources under test.
set -euo pipefail
cd "$(dirname "$0")/.."
coverage=false
if [ "${1:-}" = --coverage ]; then
  coverage=true
  shift
fi
dir=${1:-build-fuzz}
$coverage && dir=${1:-build-fuzz-coverage}
seconds=${FUZZ_SECONDS:-120}
targets=(fuzz_engine fuzz_ini fuzz_batch_options fuzz_output fuzz_depfile fuzz_declarations)

CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DVANDREL_FUZZ=ON -DVANDREL_GUI=OFF -DVANDREL_TESTS=OFF \
  -DVANDREL_WERROR=ON -DVANDREL_FUZZ_COVERAGE="$($coverage && echo ON || echo OFF)" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$dir" --target "${targets[@]}"

# Absolute paths only: the targets change into a scratch directory of their own at their first
# input, before libFuzzer reads the seed files, so a relative corpus path would find no seeds.
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)

# copy_seeds CORPUS SUFFIX FILE...: each file as a seed of its own.
copy_seeds() {
  local corpus=$1 suffix=$2 n
  shift 2
  n=$(find "$corpus" -type f | wc -l)
  for source in "$@"; do
    cp "$source" "$corpus/seed-$n$suffix"
    n=$((n + 1))
  done
}

# An options file of the golden cases as argument words: "file PATH" gives PATH, any other line
# LINE gives --LINE (a blank before a value made "=").
options_as_arguments() {
  sed -E 's/^file (.*)$/\1/; t; s/^([^ ]*) (.*)$/--\1=\2/; t; s/^/--/' "$1"
}

make_corpora() {
  local corpus
  for target in "${targets[@]}"; do
    corpus="$dir/corpus-$target"
    rm -rf "$corpus"
    mkdir -p "$corpus"
  done
  local files=()
  mapfile -d '' files < <(find tests/fixtures -name '*.c' -print0 | sort -z)
  copy_seeds "$dir/corpus-fuzz_engine" .c "${files[@]}"
  # The engine target takes its options from the first two bytes: each fixture once more behind
  # two bytes of other choices (path style, static filter, the list's make-up, guard, ...).
  local n=0 first second
  for source in "${files[@]}"; do
    first=$(((n * 37 + 16) % 256)) second=$(((n * 53 + 5) % 128))
    { printf "\\x$(printf %02x $first)\\x$(printf %02x $second)"; cat "$source"; } \
      >"$dir/corpus-fuzz_engine/options-$n.c"
    n=$((n + 1))
  done
  mapfile -d '' files < <(find tests/fixtures/settings tests/fuzz/seeds/ini -type f -name '*.ini' -print0 | sort -z)
  copy_seeds "$dir/corpus-fuzz_ini" .ini "${files[@]}"
  mapfile -d '' files < <(find tests/fuzz/seeds/argv -type f -print0 | sort -z)
  copy_seeds "$dir/corpus-fuzz_batch_options" .args "${files[@]}"
  mapfile -d '' files < <(find tests/fuzz/seeds/output -type f -print0 | sort -z)
  copy_seeds "$dir/corpus-fuzz_output" .records "${files[@]}"
  mapfile -d '' files < <(find tests/fuzz/seeds/depfile -type f -print0 | sort -z)
  copy_seeds "$dir/corpus-fuzz_depfile" .paths "${files[@]}"
  mapfile -d '' files < <(find tests/fuzz/seeds/declarations -type f -print0 | sort -z)
  copy_seeds "$dir/corpus-fuzz_declarations" .tokens "${files[@]}"
  n=0
  while IFS= read -r -d '' options; do
    options_as_arguments "$options" >"$dir/corpus-fuzz_batch_options/options-$n.args"
    n=$((n + 1))
  done < <(find tests/fixtures -name options -print0 | sort -z)
}

# The settings target replaces its file (with fsync) at every input: a file system in memory,
# where there is one, # keeps that from the disk. What a target leaves there when it stops at a failure goes too.
scratch=${TMPDIR:-/tmp}
if [ -d /dev/shm ] && [ -w /dev/shm ]; then scratch=/dev/shm; fi
scratch=$(mktemp -d "$scratch/vandrel-fuzz.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

make_corpora

if $coverage; then
  profiles=()
  for target in "${targets[@]}"; do
    rm -f "$dir/$target.profraw"
    LLVM_PROFILE_FILE="$dir/$target.profraw" TMPDIR=$scratch "$dir/bin/$target" -runs=0 -max_len=24576 \
      "$dir/corpus-$target" >"$dir/$target-coverage.log" 2>&1
    profiles+=("$dir/$target.profraw")
  done
  llvm-profdata merge -o "$dir/fuzz.profdata" "${profiles[@]}"
  objects=("$dir/bin/fuzz_engine")
  for target in "${targets[@]:1}"; do objects+=(-object "$dir/bin/$target"); done
  llvm-cov report "${objects[@]}" -instr-profile="$dir/fuzz.profdata" \
    engine/generation.cpp engine/run_table.cpp engine/source_passes.cpp platform/dos/path.cpp \
    filesets/ini_document.cpp filesets/ini_line.cpp filesets/profile.cpp cli/batch_options.cpp \
    engine/output_writer.cpp cli/dependency_file.cpp
  exit 0
fi

# run_target TARGET SECONDS MAX_LEN: -max_len leaves the engine room for inputs that shift the
# scanner's window; crashes go to $dir/TARGET-*. The run is bounded twice: by libFuzzer's own
# clock and, should it hang, by timeout.
status=0
summary=""
failures=""
run_target() {
  local target=$1 share=$2 max_len=$3 log="$dir/$1.log" result=0 runs
  echo "fuzz.sh: $target for $share s"
  rm -f "$dir/$target-"crash-* "$dir/$target-"timeout-* "$dir/$target-"oom-* "$dir/$target-"leak-*
  TMPDIR=$scratch timeout --kill-after=10 $((share + 60)) "$dir/bin/$target" -max_total_time="$share" \
    -max_len="$max_len" -timeout=20 -rss_limit_mb=2048 -artifact_prefix="$dir/$target-" -print_final_stats=1 \
    "$dir/corpus-$target" 2>&1 | tee "$log" || result=$?
  if ! grep -q "INITED cov:" "$log"; then
    echo "fuzz.sh: $target did not run its seed corpus ($dir/corpus-$target)" | tee -a "$log" >&2
    result=1
  fi
  runs=$(sed -nE 's/^Done ([0-9]+) runs.*/\1/p' "$log" | tail -1)
  summary+="${summary:+, }${target#fuzz_} ${runs:-FAILED}"
  if [ "$result" != 0 ]; then
    status=1
    # The target's own words (or the sanitizer's, or libFuzzer's) and the input that shows it.
    failures+="  $target: $(grep -a -m1 -E '^fuzz check failed: |^SUMMARY: |^fuzz.sh: ' "$log" | tr -d '\0')"$'\n'
    failures+="    input: $(ls "$dir/$target-"* 2>/dev/null | head -1)"$'\n'
  fi
}

# A share of 0 would be no bound at all to libFuzzer.
share() { echo $(($1 > 0 ? $1 : 1)); }
run_target fuzz_engine "$(share $((seconds * 3 / 8)))" 24576
run_target fuzz_ini "$(share $((seconds * 3 / 16)))" 4096
run_target fuzz_batch_options "$(share $((seconds * 3 / 16)))" 2048
run_target fuzz_output "$(share $((seconds / 16)))" 2048
run_target fuzz_depfile "$(share $((seconds / 16)))" 1024
run_target fuzz_declarations "$(share $((seconds / 8)))" 4096
echo "fuzz.sh: inputs run: $summary"
if [ "$status" != 0 ]; then
  printf 'fuzz.sh: failed (rerun a target on the input to see it whole):\n%s' "$failures" >&2
fi
exit "$status"
