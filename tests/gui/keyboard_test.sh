#!/usr/bin/env bash
# Keyboard details of the dialog and its open-file dialog, in the real window through
# dialog_probe: Enter in the source list presses the default button and leaves the selection;
# the default button's frame moves to the push button that has the focus, which Enter presses;
# typing in the dropped fileset list marks the first name starting with what was typed; in the
# file list Shift with Home, End and the arrows extends the selection, and the focus shows;
# a directory that cannot be read says why, and so does a name typed in it.
#   keyboard_test.sh DIALOG_PROBE WINDOW_TOOL
set -euo pipefail
probe=$1 windowTool=$2
source "$(dirname "$0")/gui_session.sh"
source "$(dirname "$0")/probe_session.sh"

picks="$GUI_WORK/picks"
mkdir -p "$picks/empty" "$picks/locked"
for name in a b c d; do printf 'int %s(void) { return 0; }\n' "$name" >"$picks/$name.c"; done
chmod 000 "$picks/locked"
trap 'status=$?; chmod 755 "$picks/locked"; set +e; (exit "$status"); gui_cleanup' EXIT   # so that it can be removed
log="$GUI_WORK/probe.log"
gui_start_display
cd "$GUI_WORK"

# Root reads any directory: the probe runs without that power, so that "locked" is locked.
asUser=()
[ "$(id -u)" -ne 0 ] || asUser=(setpriv --bounding-set=-dac_override,-dac_read_search)

start_probe() {
  : >"$log"
  gui_start env PROBE_DIR="$picks" "$@" "${asUser[@]}" "$probe" >>"$log" 2>&1
  PROBE_PID=$GUI_LAST_PID
  gui_wait_line "$log" init
  WINDOW=$(gui_window Vandrel)
}


# "framed" when a push button shows the black frame of the button that Enter presses.
frame_of() {
  local x y w h
  read -r x y w h <<<"$(place_of "$1")"
  if [ "$("$windowTool" color "$WINDOW" "$x" "$y") $("$windowTool" color "$WINDOW" $((x + w - 1)) $((y + h - 1)))" = \
    "000000 000000" ]; then
    echo framed
  else
    echo plain
  fi
}
# Checks the frames: "101=framed 113=plain ...", each waited for (up to 5 s: a loaded machine
# may draw late).
expect_frames() {
  local pair tries
  sleep 0.3
  for pair in "$@"; do
    for tries in $(seq 50); do
      [ "$(frame_of "${pair%=*}")" = "${pair#*=}" ] && break
      sleep 0.1
    done
    [ "$(frame_of "${pair%=*}")" = "${pair#*=}" ] || gui_fail "button ${pair%=*} is not ${pair#*=}"
  done
}

start_probe
gui_note "Enter in the source list presses the default button and leaves the selection"
expect 'command 107 1' gui_click_du "$WINDOW" 100 126            # "one" selected
sleep 1                                                        # no double click
expect 'command 107 1' gui_click_du "$WINDOW" 100 133            # and "two": the list focused on it
expect $'command 101 0' eval 'xdotool key Return; chooser=$(gui_window Open)'
expect 'cancelled' eval 'gui_open_cancel "$chooser"; gui_window_gone Open'
expect $'command 106 0\nstate combo=|-1 edit=| list=110 marks=10000' state

gui_note "the default frame moves to the push button that has the focus, and Enter presses that one"
gui_click_du "$WINDOW" 50 17
expect_frames 101=framed 113=plain 108=plain
gui_keys "$WINDOW" shift+Tab shift+Tab                        # the focus on "&Prototype!"
expect_frames 101=plain 113=framed 108=plain
expect $'command 113 0\nanswer 7' eval 'xdotool key Return; box=$(gui_window Question); gui_keys "$box" n'
gui_click_du "$WINDOW" 50 17                                  # back in the fileset box
expect_frames 101=framed 113=plain

gui_note "typing in the dropped fileset list marks the first name that starts with it"
drop_and_type() {
  gui_click_du "$WINDOW" 50 17
  gui_keys "$WINDOW" F4
  sleep 0.3
  xdotool type --delay 60 "$1"
  xdotool key Return
}
expect $'command 105 1\ncommand 105 9' drop_and_type g
expect $'command 106 0\nstate combo=gamma & delta|2 edit=| list=110 marks=10000' state
sleep 1.2   # a new word
expect $'command 105 1\ncommand 105 9' drop_and_type B
expect $'command 106 0\nstate combo=beta|1 edit=| list=110 marks=10000' state
stop_probe
PROBE_FILESETS=999 start_probe
expect $'command 105 1\ncommand 105 9' drop_and_type "set 5"
expect $'command 106 0\nstate combo=set 500|499 edit=| list=000 marks=10000' state
stop_probe

start_probe
gui_note "the file list: Shift with the arrows, Home and End extends the selection from the anchor"
with_chooser() {
  gui_click_du "$WINDOW" 40 126
  chooser=$(gui_window Open)
  "$@"
  gui_window_gone Open
}
shift_keys() {
  gui_open_click_row "$chooser" 1   # b.c: the anchor
  xdotool key --delay 60 "$@"
  sleep 0.2
  gui_open_ok "$chooser"
}
expect $'command 101 0\npicked '"$picks|b.c|c.c|d.c||" with_chooser shift_keys shift+End
expect $'command 101 0\npicked '"$picks|a.c|b.c||" with_chooser shift_keys shift+Down shift+Home
expect $'command 101 0\npicked '"$picks|b.c|c.c||" with_chooser shift_keys shift+Down shift+Down shift+Up
expect $'command 101 0\npicked '"$picks/c.c" with_chooser shift_keys shift+End Up

gui_note "the file list shows the focus when Tab gives it"
# Digest of the file list (276 by 134 dialog units: the list at 6,32, 96 by 68 of them).
file_list_pixels() {
  gui_geometry "$chooser"
  "$windowTool" pixels "$chooser" $((6 * GUI_W / 276 + 1)) $((32 * GUI_H / 134 + 1)) $((96 * GUI_W / 276 - 2)) \
    $((68 * GUI_H / 134 - 2))
}
tab_shows_focus() {
  local before after
  sleep 0.3
  before=$(file_list_pixels)
  xdotool mousemove --window "$chooser" 5 5 key Tab
  sleep 0.3
  after=$(file_list_pixels)
  [ "$before" != "$after" ] || gui_fail "the file list shows no focus"
  gui_open_cancel "$chooser"
}
expect $'command 101 0\ncancelled' with_chooser tab_shows_focus

gui_note "a directory that cannot be read says why, instead of empty lists"
list_of() {
  gui_open_type "$chooser" "$1"
  sleep 0.3
  file_list_pixels
}
# The size of the message box about a refused name, after typing it.
refusal_box() {
  local box tries
  gui_open_type "$chooser" "$1"
  for tries in $(seq 50); do
    box=$(xdotool search --onlyvisible --name '^Open$' 2>/dev/null | grep -vx "$chooser" | head -1) || true
    [ -n "$box" ] && break
    sleep 0.1
  done
  [ -n "$box" ] || gui_fail "no message about $1"
  sleep 0.3
  gui_geometry "$box"
  echo "${GUI_W}x$GUI_H"
  gui_keys "$box" Return
  sleep 0.3
}
unreadable() {
  local empty locked notFound refused
  empty=$(list_of "$picks/empty")
  notFound=$(refusal_box x.c)
  locked=$(list_of "$picks/locked")
  [ "$locked" != "$empty" ] || gui_fail "the directory that cannot be read shows an empty list"
  refused=$(refusal_box x.c)
  [ "${refused#*x}" -lt "${notFound#*x}" ] ||
    gui_fail "a name in the locked directory is said not to be found (box $refused, not found $notFound)"
  gui_open_cancel "$chooser"
}
expect $'command 101 0\ncancelled' with_chooser unreadable
stop_probe
gui_note "passed"
