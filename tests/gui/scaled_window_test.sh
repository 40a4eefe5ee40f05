#!/usr/bin/env bash
# The dialog on a HiDPI desktop: the dialog font, and so every dialog unit, follows the
# desktop's scale. At "Xft.dpi: 192" in the X resources every control is twice its size at
# 96 dpi (within a pixel of rounding), its text twice as tall; VANDREL_SCALE overrides.
#   scaled_window_test.sh DIALOG_PROBE WINDOW_TOOL
set -euo pipefail
probe=$1 windowTool=$2
source "$(dirname "$0")/gui_session.sh"
source "$(dirname "$0")/probe_session.sh"

log="$GUI_WORK/probe.log"
cd "$GUI_WORK"

# Starts the probe with the environment given (NAME=VALUE...) and waits for its window.
start_probe() {
  : >"$log"
  gui_start env "$@" "$probe" >>"$log" 2>&1
  PROBE_PID=$GUI_LAST_PID
  gui_wait_line "$log" init
  WINDOW=$(gui_window Vandrel)
}

# What one start shows: the window's size, each control's place, the height of the ink of the
# Align check box (its mark and its text), the colour of the default button's corners.
survey() {
  gui_geometry "$WINDOW"
  size="${GUI_W}x$GUI_H"
  places=$(grep '^place ' "$log")
  local x y w h
  read -r x y w h <<<"$(place_of 114)"
  read -r _ _ _ inkHeight <<<"$("$windowTool" ink "$WINDOW" "$x" "$y" "$w" "$h")"
  read -r x y w h <<<"$(place_of 101)"
  corners="$("$windowTool" color "$WINDOW" "$x" "$y") $("$windowTool" color "$WINDOW" $((x + w - 1)) $((y + h - 1)))"
}

# "WxH" of the message box, with its icon, that "&Prototype!" shows in the probe (its text
# measured in the font of its own size, so only nearly twice as large).
message_box_size() {
  local box
  gui_keys "$WINDOW" alt+p
  box=$(gui_window Question)
  gui_geometry "$box"
  echo "${GUI_W}x$GUI_H"
  gui_keys "$box" n
  gui_window_gone Question
}
# large is twice small within 5 percent.
nearly_twice() {
  local small=$1 large=$2 what=$3
  [ $((100 * large)) -ge $((195 * small)) ] && [ $((100 * large)) -le $((205 * small)) ] ||
    gui_fail "$what: $large is not twice $small"
}

# Every number of the second survey is twice the first's, within one.
near_twice() {
  local small=$1 large=$2 what=$3
  [ $((large - 2 * small)) -ge -1 ] && [ $((large - 2 * small)) -le 1 ] ||
    gui_fail "$what: $large is not twice $small"
}

gui_note "96 dpi: no X resources"
gui_start_display 2048x1536 -noreset
start_probe
survey
size96=$size places96=$places ink96=$inkHeight
[ "$size96" = 410x387 ] || gui_fail "at 96 dpi the dialog is $size96"
[ "$corners" = "000000 000000" ] || gui_fail "the default button's frame is not at its place: $corners"
box96=$(message_box_size)
stop_probe

gui_note "Xft.dpi: 192"
xrdb -nocpp -merge <<<'Xft.dpi: 192'
start_probe
survey
near_twice "${size96%x*}" "${size%x*}" "the window's width"
near_twice "${size96#*x}" "${size#*x}" "the window's height"
[ "$(wc -l <<<"$places")" -eq "$(wc -l <<<"$places96")" ] || gui_fail "controls differ: $places"
while read -r _ id x y w h && read -r _ id2 x2 y2 w2 h2 <&3; do
  [ "$id" = "$id2" ] || gui_fail "control $id2 where $id was"
  near_twice "$x" "$x2" "x of $id"
  near_twice "$y" "$y2" "y of $id"
  near_twice "$w" "$w2" "width of $id"
  near_twice "$h" "$h2" "height of $id"
done <<<"$places96" 3<<<"$places"
[ "$corners" = "000000 000000" ] || gui_fail "the default button's frame is not at its place: $corners"
[ $((inkHeight - 2 * ink96)) -ge -2 ] && [ $((inkHeight - 2 * ink96)) -le 2 ] ||
  gui_fail "the Align check box shows $inkHeight pixels high, at 96 dpi $ink96"
box=$(message_box_size)
nearly_twice "${box96%x*}" "${box%x*}" "the message box's width"
nearly_twice "${box96#*x}" "${box#*x}" "the message box's height"
stop_probe

gui_note "VANDREL_SCALE overrides the desktop's setting; GDK_SCALE comes after Xft.dpi"
start_probe VANDREL_SCALE=1 GDK_SCALE=3
survey
[ "$size" = "$size96" ] || gui_fail "with VANDREL_SCALE=1 the dialog is $size"
stop_probe
start_probe GDK_SCALE=3
survey
near_twice "${size96%x*}" "${size%x*}" "the window's width with GDK_SCALE=3 under Xft.dpi 192"
stop_probe
gui_note "passed"
