#!/usr/bin/env bash
# Times "Prototype!" in the real window (vandrel on a private Xvfb display, the list loaded as
# its last fileset) against `vandrel-batch --temp-file` on the same list, from the same working
# directory, writing a new output each time. The two alternate, each round starting with the
# other one; printed: min and median of each, in milliseconds, and the ratios of the mins and
# of the medians.
#   A dialog run is timed from the Alt+P key (sent by xdotool) to the title that says what was
#   written (watched by window_tool, asleep until the title changes); a batch run is the whole
#   process. Each includes a process start of about the same cost (xdotool's, the batch's).
# usage: bench/dialog_compare.sh LIST [BUILD_DIR]
#   LIST: source paths, one a line, absolute or relative to the directory of LIST
#   env: RUNS (7), NAME (a label for the output)
set -euo pipefail
usage="usage: bench/dialog_compare.sh LIST [BUILD_DIR]"
list=${1:?$usage}
bin=$(cd "${2:-build}/bin" && pwd)
runs=${RUNS:-7}
listDir=$(cd "$(dirname "$list")" && pwd)
for tool in vandrel vandrel-batch window_tool; do
  [ -x "$bin/$tool" ] || { echo "dialog_compare.sh: needs $bin/$tool (a build with -DVANDREL_TESTS=ON)" >&2; exit 1; }
done
command -v Xvfb >/dev/null && command -v xdotool >/dev/null || { echo "dialog_compare.sh: needs Xvfb and xdotool" >&2; exit 1; }

work=$(mktemp -d)
pids=()
cleanup() {
  local i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; wait "${pids[i]}" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/home" "$work/config/vandrel" "$work/run"
export HOME="$work/home" XDG_CONFIG_HOME="$work/config"

# The list with absolute paths, as the dialog's list holds them, for both programs.
while IFS= read -r path; do
  [ -n "$path" ] || continue
  case $path in /*) echo "$path" ;; *) echo "$listDir/$path" ;; esac
done <"$list" >"$work/list"
count=$(wc -l <"$work/list")
{
  printf '[User Settings]\r\nLast Filelist=bench\r\n[FileLists]\r\nFileList 1=bench\r\n[bench]\r\n'
  printf 'Output=%s\r\nSort=Unsorted\r\nAlign=True\r\nFullPath=False\r\n' "$work/dialog.h"
  awk '{ printf "File %d=%s\r\n", NR, $0 }' "$work/list"
} >"$work/config/vandrel/vandrel.INI"

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
for _ in $(seq 200); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=":$(head -1 "$work/display")"
(cd "$work/run" && exec "$bin/vandrel") >"$work/vandrel.log" 2>&1 &
pids+=($!)
window=$(timeout 60 xdotool search --sync --onlyvisible --name '^Vandrel$' | head -1)
sleep 0.5
xdotool mousemove --window "$window" 5 5

now() { date +%s%N; }

dialog_run() {
  rm -f "$work/dialog.h"
  "$bin/window_tool" wait-name "$window" "written to" &
  local waiter=$!
  sleep 0.2   # the watcher is listening
  local start
  start=$(now)
  xdotool key alt+p
  wait "$waiter"
  echo $(($(now) - start)) >>"$work/dialog.times"
  xdotool key Escape   # a command: the title is its own again
  sleep 0.2
}

batch_run() {
  rm -f "$work/batch.h"
  local start
  start=$(now)
  (cd "$work/run" && "$bin/vandrel-batch" --temp-file -o "$work/batch.h" "@$work/list")
  echo $(($(now) - start)) >>"$work/batch.times"
}

dialog_run   # a warm-up of each, not counted
batch_run
: >"$work/dialog.times"
: >"$work/batch.times"
for ((r = 0; r < runs; r++)); do
  if ((r % 2 == 0)); then dialog_run; batch_run; else batch_run; dialog_run; fi
done
cmp -s "$work/dialog.h" "$work/batch.h" || { echo "dialog_compare.sh: the two outputs differ" >&2; exit 1; }

# min and median of a file of nanoseconds, in milliseconds
stats() { sort -n "$1" | awk '{ v[NR] = $1 } END { printf "%.1f %.1f\n", v[1] / 1e6, v[int((NR + 1) / 2)] / 1e6 }'; }
read -r dialogMin dialogMedian <<<"$(stats "$work/dialog.times")"
read -r batchMin batchMedian <<<"$(stats "$work/batch.times")"
printf '%s: %d files, %d runs each, alternated\n' "${NAME:-$(basename "$list")}" "$count" "$runs"
printf '  Prototype!              min %8.1f ms  median %8.1f ms\n' "$dialogMin" "$dialogMedian"
printf '  vandrel-batch --temp-file min %6.1f ms  median %8.1f ms\n' "$batchMin" "$batchMedian"
awk -v a="$dialogMin" -v b="$batchMin" -v c="$dialogMedian" -v d="$batchMedian" \
  'BEGIN { printf "  ratio: %.2f (min), %.2f (median)\n", a / b, c / d }'
