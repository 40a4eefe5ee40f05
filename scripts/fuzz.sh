#!/usr/bin/env bash
# Builds the engine's libFuzzer target with clang (in build-fuzz, or the directory given) and
# runs it for a bounded time on a seed corpus made from the test fixtures. Exits non-zero when
# the fuzzer finds a crash, a sanitizer error or a disagreement between the engine's paths.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-fuzz}
seconds=${FUZZ_SECONDS:-45}

CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DVANDREL_FUZZ=ON -DVANDREL_GUI=OFF -DVANDREL_WERROR=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$dir" --target fuzz_engine

# Absolute paths only: the fuzz target changes into a scratch directory of its own at its first
# input, before libFuzzer reads the seed files, so a relative corpus path would find no seeds.
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
corpus="$dir/fuzz-corpus"
rm -rf "$corpus"
mkdir -p "$corpus"
n=0
while IFS= read -r -d '' source; do
  cp "$source" "$corpus/seed-$n.c"
  n=$((n + 1))
done < <(find tests/fixtures -name '*.c' -print0)

# -max_len leaves room for inputs that shift the scanner's window; crashes go to $dir. The run
# is bounded twice: by libFuzzer's own clock and, should it hang, by timeout.
log="$dir/fuzz.log"
status=0
timeout --kill-after=10 $((seconds + 60)) "$dir/bin/fuzz_engine" -max_total_time="$seconds" -max_len=24576 \
  -timeout=20 -rss_limit_mb=2048 -artifact_prefix="$dir/" -print_final_stats=1 "$corpus" 2>&1 | tee "$log" ||
  status=$?
if ! grep -q "INITED cov:" "$log"; then
  echo "fuzz.sh: the fuzzer did not run its seed corpus ($n seeds in $corpus)" >&2
  exit 1
fi
exit "$status"
