#!/usr/bin/env bash
# The source list's tooltip and its cut rows, in the real window through dialog_probe: the tip
# shows only for an item the list cuts, covers no other row, takes no click, and goes when the
# pointer leaves the item, on a click or a key, and when the list changes; a path wider than
# the screen is wrapped within it. A cut row still shows its file name.
#   list_tooltip_test.sh DIALOG_PROBE WINDOW_TOOL
set -euo pipefail
probe=$1 windowTool=$2
source "$(dirname "$0")/gui_session.sh"
source "$(dirname "$0")/probe_session.sh"

log="$GUI_WORK/probe.log"
gui_start_display
cd "$GUI_WORK"

start_probe() {
  : >"$log"
  gui_start env PROBE_LONG_PATHS=1 "$@" "$probe" >>"$log" 2>&1
  PROBE_PID=$GUI_LAST_PID
  gui_wait_line "$log" init
  WINDOW=$(gui_window Vandrel)
  read -r listX listY listW listH <<<"$(place_of 107)"
  gui_geometry "$WINDOW"
}

# The rows: one, two, @three/.../edge.c (cut), a path wider than the screen, edge.c. Rows are
# one line of the dialog font high (13 pixels) under the list's 2-pixel frame.
rowHeight=13
row_top() { echo $((listY + 2 + rowHeight * $1)); }
point_at_row() { xdotool mousemove --window "$WINDOW" $((listX + ${2:-40})) $(($(row_top "$1") + rowHeight / 2)); }

# "X Y W H" (in the window) of the shown window without a name, the tooltip; "none".
tip_now() {
  local id info x y w h
  for id in $(xwininfo -root -children | sed -n 's/^ *\(0x[0-9a-f]*\) (has no name).*/\1/p'); do
    info=$(xwininfo -id "$id")
    grep -q "Map State: IsViewable" <<<"$info" || continue
    read -r x y w h <<<"$(sed -n 's/^ *Absolute upper-left [XY]: *//p; s/^ *Width: //p; s/^ *Height: //p' <<<"$info" | xargs)"
    [ "$h" -gt 1 ] || continue
    echo "$((x - GUI_X)) $((y - GUI_Y)) $w $h"
    return 0
  done
  echo none
}
# Waits up to 3 s for the tip (TIP: its place), or fails.
wait_tip() {
  local tries
  for tries in $(seq 30); do
    sleep 0.1
    TIP=$(tip_now)
    [ "$TIP" != none ] && return 0
  done
  gui_fail "no tooltip: $1"
}
# Waits up to 1.5 s for the tip to go (a tip of FLTK's own stayed for seconds), or fails.
wait_no_tip() {
  local tries
  for tries in $(seq 15); do
    sleep 0.1
    [ "$(tip_now)" = none ] && return 0
  done
  gui_fail "the tooltip stays $1: $(tip_now)"
}

# The tip covers no row of the list but its own (-1: none).
check_covers_only_row() {
  local own=$1 x y w h row top
  read -r x y w h <<<"$TIP"
  for row in 0 1 2 3 4 5; do
    [ "$row" = "$own" ] && continue
    top=$(row_top "$row")
    [ "$top" -ge $((listY + listH - 2)) ] && break
    if [ "$x" -lt $((listX + listW)) ] && [ $((x + w)) -gt "$listX" ] && [ "$y" -lt $((top + rowHeight)) ] &&
      [ $((y + h)) -gt "$top" ]; then
      gui_fail "the tooltip at $TIP covers row $row"
    fi
  done
}


start_probe
gui_note "an item the list shows whole has no tip"
point_at_row 1
sleep 1.2
[ "$(tip_now)" = none ] || gui_fail "\"two\" shows a tooltip: $(tip_now)"

gui_note "a cut item: a tip over its own row, which a click goes through"
point_at_row 2
wait_tip "for the cut item"
check_covers_only_row 2
read -r tipX tipY tipW tipH <<<"$TIP"
[ "$tipW" -gt "$listW" ] || gui_fail "the tooltip is $tipW pixels wide, the list $listW"
expect 'command 107 1' eval 'xdotool click 1'
wait_no_tip "after a click"
expect $'command 106 0\nstate combo=|-1 edit=| list=00100 marks=10000' state
gui_note "a click on the next row goes to that row while the tip shows"
point_at_row 2 60
wait_tip "after the pointer came back"
expect 'command 107 1' eval 'point_at_row 3 60; xdotool click 1'
expect $'command 106 0\nstate combo=|-1 edit=| list=00110 marks=10000' state

gui_note "the tip goes when the pointer leaves the item, and on a key"
sleep 1   # no double click
expect 'command 107 1' eval 'point_at_row 2 80; xdotool click 1'   # row 2 back off
point_at_row 1
sleep 0.3
[ "$(tip_now)" = none ] || gui_fail "a tip that a click took away came back"
point_at_row 2 40   # a click took the tip away: it comes back when the pointer comes back
wait_tip "for the cut item again"
point_at_row 0
wait_no_tip "after the pointer left the item"
point_at_row 2 50
wait_tip "once more"
xdotool key shift
wait_no_tip "after a key"

gui_note "a path wider than the screen: wrapped at / within the screen, over no row"
point_at_row 3 30
wait_tip "for the path wider than the screen"
check_covers_only_row -1
read -r tipX tipY tipW tipH <<<"$TIP"
[ "$tipH" -ge $((3 * rowHeight)) ] || gui_fail "the wrapped tooltip is $tipH pixels high"
[ $((GUI_X + tipX)) -ge 0 ] && [ $((GUI_X + tipX + tipW)) -le 1024 ] ||
  gui_fail "the wrapped tooltip at $TIP leaves the screen"
point_at_row 0
wait_no_tip "after the pointer left the long path"

gui_note "a cut row ends with its file name, as a row of the name alone shows it"
gui_click_du "$WINDOW" 50 17   # the focus (and its box on a row) out of the list
sleep 0.5
# (The 3-D list's frame is 3 pixels wide at its sides.)
ink_of_row() { "$windowTool" ink "$WINDOW" $((listX + 3)) "$(row_top "$1")" $((listW - 6)) "$rowHeight"; }
read -r nameX _ nameW _ <<<"$(ink_of_row 4)"
read -r cutX _ cutW _ <<<"$(ink_of_row 2)"
cutEnd=$((cutX + cutW)) nameEnd=$((nameX + nameW))
end_of_row() { "$windowTool" pixels "$WINDOW" $((listX + 3 + $2 - nameW + 2)) "$(row_top "$1")" $((nameW - 2)) "$rowHeight"; }
[ "$(end_of_row 2 "$cutEnd")" = "$(end_of_row 4 "$nameEnd")" ] || gui_fail "the cut row does not end with edge.c"
stop_probe

gui_note "the tip goes when the list changes"
start_probe PROBE_EMPTY_LIST_AFTER=2
point_at_row 2
wait_tip "before the list changes"
gui_wait_line "$log" emptied
wait_no_tip "after the list was emptied"
stop_probe
gui_note "passed"
