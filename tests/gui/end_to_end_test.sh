#!/usr/bin/env bash
# The whole job in the real window: a copy of vandrel in a fresh directory, with no settings
# file yet, run in a working directory of its own, adds two fixture files by typing their names
# in the open-file dialog, writes their prototypes, saves a fileset (into the configuration
# directory, not beside the program) and exits; started again, it reopens the fileset and
# writes the same bytes.
#   end_to_end_test.sh VANDREL FIXTURES WINDOW_TOOL SCREENSHOT
set -euo pipefail
vandrel=$1 fixtures=$2 windowTool=$3 screenshot=$4
source "$(dirname "$0")/gui_session.sh"

bin="$GUI_WORK/bin" src="$GUI_WORK/src" out="$GUI_WORK/out" run="$GUI_WORK/run"
mkdir -p "$bin" "$src" "$out" "$run"
cp "$vandrel" "$bin/vandrel"
cp "$fixtures/Counter.c" "$fixtures/report lines.c" "$src/"
settings="$XDG_CONFIG_HOME/vandrel/vandrel.INI"
output="$out/protos.h"
gui_start_display

start_vandrel() {
  (cd "$run" && exec "$bin/vandrel") >>"$GUI_WORK/vandrel.log" 2>&1 &
  GUI_LAST_PID=$!
  GUI_PIDS+=("$GUI_LAST_PID")
  VANDREL_PID=$GUI_LAST_PID
  WINDOW=$(gui_window Vandrel)
}

# The dialog is centred on the 1024 by 768 screen.
check_centred() {
  gui_geometry "$WINDOW"
  gui_note "dialog ${GUI_W}x${GUI_H} at $GUI_X,$GUI_Y"
  [ "$GUI_X" -eq $(((1024 - GUI_W) / 2)) ] && [ "$GUI_Y" -eq $(((768 - GUI_H) / 2)) ] ||
    gui_fail "dialog not centred: ${GUI_W}x${GUI_H} at $GUI_X,$GUI_Y"
}

# A disabled "Prototype!" ignores its Alt key: no run starts, so no message box appears (an
# enabled one would at least say "Unable to write to file").
check_prototype_disabled() {
  gui_keys "$WINDOW" alt+p
  if timeout 1.5 xdotool search --sync --onlyvisible --name '^(Error|Warning)$' >/dev/null 2>&1; then
    gui_fail "\"Prototype!\" ran although $1"
  fi
}

gui_note "first start: no settings file"
start_vandrel
check_centred
[ "$("$windowTool" icon-size "$WINDOW")" = 32x32 ] || gui_fail "the window has no 32x32 icon"

gui_note "Add file: a typed absolute path (the dialog shows the working directory)"
gui_keys "$WINDOW" alt+a
chooser=$(gui_window Open)
gui_open_type "$chooser" "$src/Counter.c"
gui_window_gone Open
gui_note "Add file: a typed name, in the source directory remembered (not the working directory)"
gui_keys "$WINDOW" alt+a
chooser=$(gui_window Open)
gui_open_type "$chooser" "report lines.c"
gui_window_gone Open

gui_note "Prototype! stays disabled while the output name has no name part"
gui_click_du "$WINDOW" 160 192
gui_keys "$WINDOW" ctrl+a
check_prototype_disabled "the output name is empty"
gui_type "$out/"
check_prototype_disabled "the output name is a directory"

gui_note "output name, Prototype!"
gui_keys "$WINDOW" ctrl+a
gui_type "$output"
gui_keys "$WINDOW" alt+p
gui_wait_same_bytes "$output" "$fixtures/expected.txt"

gui_note "Save stays disabled while the fileset box is empty"
gui_keys "$WINDOW" alt+s
sleep 1
! grep -q "FileList" "$settings" 2>/dev/null || gui_fail "Save ran with an empty fileset name"

gui_note "Save as \"gui fileset\", Exit"
gui_click_du "$WINDOW" 50 17
gui_type "gui fileset"
gui_keys "$WINDOW" alt+s
gui_wait_line "$settings" $'FileList 1=gui fileset\r'
[ ! -e "$bin/vandrel.INI" ] || gui_fail "the settings file was made beside the program"
[ "$(stat -c %a "$(dirname "$settings")")" = 700 ] || gui_fail "the settings directory is not private"
gui_keys "$WINDOW" alt+e
gui_wait_exit "$VANDREL_PID"
[ "$GUI_EXIT_CODE" -eq 1 ] || gui_fail "vandrel ended with $GUI_EXIT_CODE, not 1"
for line in "Last Filelist=gui fileset" "Output=$output" "Sort=Unsorted" "Align=True" "FullPath=False" \
            "File 1=$src/Counter.c" "File 2=$src/report lines.c"; do
  grep -qxF "$line"$'\r' "$settings" || gui_fail "settings file lacks \"$line\": $(cat "$settings")"
done

gui_note "second start: the fileset is open again"
printf 'stale' >"$output"
start_vandrel
check_centred
sleep 0.5
import -window "$WINDOW" "$screenshot"
gui_keys "$WINDOW" alt+p
question=$(gui_window Warning)
gui_keys "$question" y
gui_wait_same_bytes "$output" "$fixtures/expected.txt"

gui_note "the close box ends the dialog like Exit"
"$windowTool" close "$WINDOW"
gui_wait_exit "$VANDREL_PID"
[ "$GUI_EXIT_CODE" -eq 1 ] || gui_fail "vandrel ended with $GUI_EXIT_CODE after the close box, not 1"
[ ! -s "$GUI_WORK/vandrel.log" ] || gui_fail "vandrel wrote: $(cat "$GUI_WORK/vandrel.log")"
gui_note "passed"
