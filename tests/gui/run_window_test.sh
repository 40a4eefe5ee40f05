#!/usr/bin/env bash
# "Prototype!" in the real window, started on a saved fileset: the reason below a message's
# text (read with Ctrl+C from the box), a working directory that takes no temporary file, a
# run that reads no source; the title after a run, and a long run's progress in it, stopped by
# Escape and by the close request.
#   run_window_test.sh VANDREL FIXTURES WINDOW_TOOL
set -euo pipefail
vandrel=$1 fixtures=$2 windowTool=$3
source "$(dirname "$0")/gui_session.sh"

src="$GUI_WORK/src" out="$GUI_WORK/out" run="$GUI_WORK/run"
mkdir -p "$src" "$out" "$run" "$XDG_CONFIG_HOME/vandrel"
cp "$fixtures/Counter.c" "$fixtures/report lines.c" "$src/"
settings="$XDG_CONFIG_HOME/vandrel/vandrel.INI"
output="$out/protos.h"
gui_start_display

# A settings file whose last fileset holds OUTPUT and the sources given after it.
write_fileset() {
  local output=$1 i=0 file
  shift
  {
    printf '[User Settings]\r\nLast Filelist=run\r\n[FileLists]\r\nFileList 1=run\r\n[run]\r\n'
    printf 'Output=%s\r\nSort=Unsorted\r\nAlign=True\r\nFullPath=False\r\n' "$output"
    for file in "$@"; do
      i=$((i + 1))
      printf 'File %d=%s\r\n' "$i" "$file"
    done
  } >"$settings"
}

start_vandrel() {
  (cd "$run" && exec "$vandrel") >>"$GUI_WORK/vandrel.log" 2>&1 &
  GUI_LAST_PID=$!
  GUI_PIDS+=("$GUI_LAST_PID")
  VANDREL_PID=$GUI_LAST_PID
  WINDOW=$(gui_window Vandrel)
}

stop_vandrel() {
  gui_keys "$WINDOW" alt+e
  gui_wait_exit "$VANDREL_PID"
}

# The text of the message box with this caption, copied with Ctrl+C; the box is then closed
# (the next one may have the same caption).
box_text() {
  local box tries
  box=$(gui_window "$1")
  gui_keys "$box" ctrl+c
  "$windowTool" clipboard
  gui_keys "$box" Return
  for tries in $(seq 50); do
    xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | grep -qx "$box" || return 0
    sleep 0.1
  done
  gui_fail "the box \"$1\" did not close"
}

# Fails when a message box with this caption shows within a second and a half.
no_box() {
  if timeout 1.5 xdotool search --sync --onlyvisible --name "^$1\$" >/dev/null 2>&1; then
    gui_fail "a message box \"$1\" showed: $2"
  fi
}

# Waits up to 10 s for the window's title to match a regular expression (whole).
wait_title() {
  local tries name
  for tries in $(seq 100); do
    name=$(xdotool getwindowname "$WINDOW" 2>/dev/null) || true
    [[ $name =~ ^$1$ ]] && return 0
    sleep 0.1
  done
  gui_fail "the title is \"$name\", not /$1/"
}

gui_note "the title says what a run wrote, until the next command"
write_fileset "$output" "$src/Counter.c" "$src/report lines.c"
start_vandrel
gui_keys "$WINDOW" alt+p
gui_wait_same_bytes "$output" "$fixtures/expected.txt"
wait_title "Vandrel – 4 prototypes written to protos.h"
gui_click_du "$WINDOW" 20 88   # Align
wait_title "Vandrel"
stop_vandrel

gui_note "a message box gives the system's reason below the text"
write_fileset "$GUI_WORK/no such dir/y.h" "$src/Counter.c"
start_vandrel
gui_keys "$WINDOW" alt+p
text=$(box_text Error)
[ "$text" = "Unable to write to file $GUI_WORK/no such dir/y.h
No such file or directory" ] || gui_fail "the box says: $text"
stop_vandrel

gui_note "a working directory that is gone: no temporary file, the run in memory, no message"
write_fileset "$output" "$src/Counter.c" "$src/report lines.c"
start_vandrel
rmdir "$run"
gui_keys "$WINDOW" alt+p
no_box Error "the run could not use its temporary file"
gui_wait_same_bytes "$output" "$fixtures/expected.txt"

gui_note "a run that reads no source: one message each, the output left as it was"
mv "$src/Counter.c" "$src/Counter.c.away"
mv "$src/report lines.c" "$src/report lines.c.away"
gui_keys "$WINDOW" alt+p
question=$(gui_window Warning)
gui_keys "$question" y
for name in Counter.c "report lines.c"; do
  text=$(box_text Error)
  [ "$text" = "Unable to open $src/$name
No such file or directory" ] || gui_fail "the box says: $text"
done
no_box Error "more than one message for each source"
cmp -s "$output" "$fixtures/expected.txt" || gui_fail "the output was replaced"
stop_vandrel

gui_note "a long run shows its progress in the title; Escape stops it, the output as it was"
mkdir -p "$run"
{
  echo "int big(void)"
  echo "{"
  for ((i = 0; i < 20000; i++)); do echo "  total += step(total, $i, \"a string { that is long enough\");"; done
  echo "}"
} >"$src/big.c"
big=()
for ((i = 0; i < 3000; i++)); do big+=("$src/big.c"); done
write_fileset "$output" "${big[@]}"
printf 'old\r\n' >"$output"
start_vandrel
# Starts the run, answers the question, and waits for its progress in the title.
start_long_run() {
  gui_keys "$WINDOW" alt+p
  question=$(gui_window Warning)
  gui_keys "$question" y
  wait_title "Vandrel – [0-9]+ of 3000 files"
}
start_long_run
gui_keys "$WINDOW" Escape
wait_title "Vandrel"
[ "$(cat "$output")" = $'old\r' ] || gui_fail "a stopped run changed the output"
[ -z "$(ls "$run")" ] || gui_fail "a stopped run left files: $(ls "$run")"
[ "$(ls "$out")" = protos.h ] || gui_fail "a stopped run left files beside the output: $(ls "$out")"

gui_note "clicks during a run are dropped; the close request stops it and leaves the dialog open"
start_long_run
gui_click_du "$WINDOW" 91 65   # Clear
"$windowTool" close "$WINDOW"
wait_title "Vandrel"
kill -0 "$VANDREL_PID" 2>/dev/null || gui_fail "the close request during a run ended the program"
[ "$(cat "$output")" = $'old\r' ] || gui_fail "a stopped run changed the output"
start_long_run   # the list is still there
gui_keys "$WINDOW" Escape
wait_title "Vandrel"
stop_vandrel
[ ! -s "$GUI_WORK/vandrel.log" ] || gui_fail "vandrel wrote: $(cat "$GUI_WORK/vandrel.log")"
gui_note "passed"
