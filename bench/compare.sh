#!/usr/bin/env bash
# Times vandrel-batch against universal-ctags on a corpus's file list (default: the medium set
# of shared/corpus.sh), with hyperfine, and reports the peak memory of each batch mode.
# usage: bench/compare.sh CORPUS_DIR [BUILD_DIR] [LIST]     (LIST: medium.files)
set -euo pipefail
corpus=$(cd "${1:?usage: bench/compare.sh CORPUS_DIR [BUILD_DIR] [LIST]}" && pwd)
batch=$(cd "${2:-build}/bin" && pwd)/vandrel-batch
list=${3:-medium.files}
cores=$(nproc)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cd "$corpus"
mapfile -t files < "$list"
quoted=$(printf '%q ' "${files[@]}")
echo "input: ${#files[@]} files, $(cat "${files[@]}" | wc -c) bytes; $cores cores: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2-)"

# The temporary-file mode writes its Proto000.$$$ in the current directory: the corpus stays clean.
hyperfine --warmup 2 --runs 10 --export-markdown "$work/times.md" \
  -n "ctags -x --kinds-C=f" "ctags -x --kinds-C=f $quoted > /dev/null" \
  -n "vandrel-batch -j1" "$batch -j1 -o $work/out.h $quoted" \
  -n "vandrel-batch (default, -j$cores)" "$batch -o $work/out.h $quoted" \
  -n "vandrel-batch --temp-file" "cd $work && $batch --temp-file -o $work/out.h $(printf '%q ' "${files[@]/#/$corpus/}")"
cat "$work/times.md"

peak() {  # peak LABEL COMMAND...: maximum resident set size of one run
  local label=$1 kb
  shift
  /usr/bin/time -v -o "$work/time.txt" "$@" >/dev/null 2>&1 || true
  kb=$(awk -F': ' '/Maximum resident/ {print $2}' "$work/time.txt")
  printf '%-42s %8s KB\n' "$label" "$kb"
}
echo "peak memory (maximum resident set size):"
mapfile -t first < <(head -n $(( ${#files[@]} / 8 )) "$list")
for jobs in 1 "$cores"; do
  peak "batch -j$jobs, first eighth of the files" "$batch" -j"$jobs" -o "$work/out.h" "${first[@]}"
  peak "batch -j$jobs, all files" "$batch" -j"$jobs" -o "$work/out.h" "${files[@]}"
done
(cd "$work" && peak "batch --temp-file, all files" "$batch" --temp-file -o "$work/out.h" "${files[@]/#/$corpus/}")
