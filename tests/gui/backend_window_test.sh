#!/usr/bin/env bash
# The FLTK back end in a real window, on the program's dialog template, through dialog_probe:
# what each mouse and keyboard action delivers to the dialog procedure, what the program's
# changes show, the message boxes and the open-file dialog.
#   backend_window_test.sh DIALOG_PROBE WINDOW_TOOL PART
# PART is one of lists, buttons, open-file, messages: each on a display and a probe of its own,
# so that ctest runs them side by side.
set -euo pipefail
probe=$1 windowTool=$2 part=$3
source "$(dirname "$0")/gui_session.sh"
source "$(dirname "$0")/probe_session.sh"

picks="$GUI_WORK/picks"
mkdir -p "$picks/sub dir"
printf 'int a(void) { return 1; }\n' >"$picks/a.c"
printf 'int b(void) { return 2; }\n' >"$picks/b c.c"
printf 'not a source\n' >"$picks/x.h"
log="$GUI_WORK/probe.log"
gui_start_display
cd "$GUI_WORK"   # the working directory is not the one the open-file dialog shows

start_probe() {
  : >"$log"
  PROBE_DIR="$picks" gui_start "$probe" >>"$log" 2>&1
  PROBE_PID=$GUI_LAST_PID
  gui_wait_line "$log" init
  WINDOW=$(gui_window Vandrel)
}



# A digest of what a check box or radio button shows at its left end (its mark, inside the
# focus frame), from the place the probe printed for it.
mark_of() {
  local x y w h
  read -r x y w h <<<"$(sed -n "s/^place $1 //p" "$log" | tail -1)"
  "$windowTool" pixels "$WINDOW" $((x + 2)) $((y + 2)) 11 $((h - 4))
}

# True when control ID shows its mark WANTED (on or off).
shows_mark() {
  local id=$1 wanted=$2 shown
  shown=$(mark_of "$id")
  case $id:$wanted in
    11[012]:on) [ "$shown" = "$radioOn" ] ;;
    11[012]:off) [ "$shown" = "$radioOff" ] ;;
    11[45]:on) [ "$shown" = "$checkOn" ] ;;
    11[45]:off) [ "$shown" = "$checkOff" ] ;;
  esac
}
# Checks what the window shows against the marks seen after clicks: "114=on 111=off ...". A
# loaded machine may draw late: each mark is waited for, up to 5 s.
expect_shown() {
  local pair tries
  sleep 0.4   # longer than FLTK's keyboard press shows a button down
  for pair in "$@"; do
    for tries in $(seq 50); do
      shows_mark "${pair%=*}" "${pair#*=}" && break
      sleep 0.1
    done
    shows_mark "${pair%=*}" "${pair#*=}" || gui_fail "control ${pair%=*} does not show its mark ${pair#*=}"
  done
}

# "X Y W H" of the window without a name that is shown (a dropped-down list),
# waiting up to 3 s; "0 0 0 0" when none shows.
unnamed_window() {
  local tries id info
  for tries in $(seq 30); do
    sleep 0.1
    for id in $(xwininfo -root -children | sed -n 's/^ *\(0x[0-9a-f]*\) (has no name).*/\1/p'); do
      info=$(xwininfo -id "$id")
      grep -q "Map State: IsViewable" <<<"$info" || continue
      [ "$(sed -n 's/^ *Height: //p' <<<"$info")" -gt 1 ] || continue
      sed -n 's/^ *Absolute upper-left [XY]: *//p; s/^ *Width: //p; s/^ *Height: //p' <<<"$info" | xargs
      return 0
    done
  done
  echo 0 0 0 0
}

# The fileset list dropped down with F4: where it shows, then the keys given to it.
drop_down() {
  gui_click_du "$WINDOW" 50 17
  gui_keys "$WINDOW" F4
  read -r dropX dropY dropW dropH <<<"$(unnamed_window)"
  xdotool key "$@"
}
# The dropped list and the box make the template's height together, under the box, as wide.
check_drop_place() {
  local x y w h
  read -r x y w h <<<"$(sed -n 's/^place 105 //p' "$log" | tail -1)"
  gui_geometry "$WINDOW"
  [ "$dropX $dropY $dropW $dropH" = "$((GUI_X + x)) $((GUI_Y + y + 20)) $w $((h - 20))" ] ||
    gui_fail "the list dropped down at $dropX,$dropY size ${dropW}x$dropH, the box at $x,$y size ${w}x$h"
}


# Opens the dialog with "&Add file", runs the rest of the arguments on it ($chooser), and
# waits for it to close.
with_chooser() {
  gui_click_du "$WINDOW" 40 126
  chooser=$(gui_window Open)
  "$@"
  gui_window_gone Open
}
pick_shift_range() {
  gui_open_click_row "$chooser" 0
  xdotool keydown shift
  gui_open_click_row "$chooser" 1
  xdotool keyup shift
  gui_open_ok "$chooser"
}

complain_and_cancel() {
  gui_open_type "$chooser" nos
  local box tries
  for tries in $(seq 50); do
    box=$(xdotool search --onlyvisible --name '^Open$' 2>/dev/null | grep -vx "$chooser" | head -1) || true
    [ -n "$box" ] && break
    sleep 0.1
  done
  [ -n "$box" ] || gui_fail "no message about the missing file"
  gui_keys "$box" Return
  sleep 0.3
  gui_open_click_du "$chooser" 240 100
  xdotool key Escape
}

part_lists() {
  gui_note "size and place: dialog units from the font, centred by the probe"
  grep -qx "screen 1024x768 dialog 410x387" "$log" || gui_fail "unexpected size: $(head -1 "$log")"
  gui_geometry "$WINDOW"
  [ "$GUI_X,$GUI_Y,$GUI_W,$GUI_H" = "307,190,410,387" ] || gui_fail "window at $GUI_X,$GUI_Y size ${GUI_W}x$GUI_H"
  [ "$("$windowTool" icon-size "$WINDOW")" = 32x32 ] || gui_fail "the window has no 32x32 icon"

  gui_note "the focus starts in the combo box; typing notifies CBN_EDITCHANGE"
  expect $'command 105 5\ncommand 105 5' gui_keys "$WINDOW" q r
  gui_note "the drop-down list is sorted; a pick notifies CBN_SELCHANGE and CBN_SELENDOK"
  expect $'command 105 1\ncommand 105 9' eval 'gui_click_du "$WINDOW" 104 17; sleep 0.3; xdotool key Down Down Return'
  expect $'command 106 0\nstate combo=beta|1 edit=| list=000 marks=10000' state

  gui_note "the list box: a click toggles; a double click toggles once, then notifies LBN_DBLCLK"
  expect 'command 107 1' gui_click_du "$WINDOW" 100 133
  expect $'command 106 0\nstate combo=beta|1 edit=| list=010 marks=10000' state
  expect $'command 107 1\ncommand 107 2' eval 'gui_geometry "$WINDOW"; xdotool mousemove --window "$WINDOW" 150 203 click --repeat 2 --delay 80 1'
  sleep 1   # no double click with the next one
  expect $'command 106 0\nstate combo=beta|1 edit=| list=110 marks=10000' state
}

part_buttons() {
  gui_note "check boxes and radio buttons by mouse and by Alt+letter; Escape sends IDCANCEL"
  radioOn=$(mark_of 110) radioOff=$(mark_of 111) checkOff=$(mark_of 114)
  [ "$radioOn" != "$radioOff" ] || gui_fail "a marked radio button looks like an unmarked one"
  expect_shown 112=off 115=off
  expect 'command 114 0' gui_click_du "$WINDOW" 20 88
  checkOn=$(mark_of 114)
  [ "$checkOn" != "$checkOff" ] || gui_fail "a marked check box looks like an unmarked one"
  expect 'command 111 0' gui_click_du "$WINDOW" 140 42
  expect_shown 110=off 111=on 112=off
  expect 'command 2 0' gui_keys "$WINDOW" Escape
  expect 'command 112 0' gui_keys "$WINDOW" alt+t
  expect_shown 110=off 111=off 112=on
  expect 'command 115 0' gui_keys "$WINDOW" alt+f
  expect_shown 114=on 115=on
  expect $'command 106 0\nstate combo=|-1 edit=| list=000 marks=00111' state

  gui_note "each of the five Alt+letters shows the mark that a click would"
  expect 'command 111 0' gui_keys "$WINDOW" alt+n
  expect_shown 110=off 111=on 112=off
  expect 'command 110 0' gui_keys "$WINDOW" alt+u
  expect_shown 110=on 111=off 112=off
  expect 'command 112 0' gui_keys "$WINDOW" alt+t
  expect_shown 110=off 111=off 112=on
  expect 'command 114 0' gui_keys "$WINDOW" alt+g
  expect_shown 114=off
  expect 'command 114 0' gui_keys "$WINDOW" alt+g
  expect_shown 114=on
  expect 'command 115 0' gui_keys "$WINDOW" alt+f
  expect_shown 115=off
  expect 'command 115 0' gui_keys "$WINDOW" alt+f
  expect_shown 115=on 114=on 112=on

  gui_note "tab order: 105 104 103 114 115 101 102 106 109 113 108, radio buttons and list skipped"
  expect 'command 114 0' eval 'gui_click_du "$WINDOW" 50 17; gui_keys "$WINDOW" Tab Tab Tab space'
  expect 'command 115 0' eval 'gui_click_du "$WINDOW" 50 17; gui_keys "$WINDOW" Tab Tab Tab Tab space'
  expect_shown 114=off 115=off   # Space, too, shows what a click would
  expect 'command 102 0' eval 'gui_click_du "$WINDOW" 50 17; gui_keys "$WINDOW" Tab Tab Tab Tab Tab Tab space'
  expect 'command 109 768' eval 'gui_click_du "$WINDOW" 50 17; gui_keys "$WINDOW" Tab Tab Tab Tab Tab Tab Tab Tab; gui_type x'
  expect 'command 109 768' eval 'gui_click_du "$WINDOW" 50 17; gui_keys "$WINDOW" shift+Tab shift+Tab shift+Tab; gui_type y'

  gui_note "arrows move within a group and check the radio button they reach"
  expect $'command 110 0\ncommand 111 0\ncommand 112 0' eval 'gui_click_du "$WINDOW" 140 26; gui_keys "$WINDOW" Down Down'
  expect $'command 106 0\nstate combo=|-1 edit=y| list=000 marks=00100' state
}

part_open-file() {
  gui_note "Enter in the edit field presses the default button (&Add file): the open-file dialog"
  gui_click_du "$WINDOW" 160 192
  gui_keys "$WINDOW" Return
  chooser=$(gui_window Open)
  gui_open_click_row "$chooser" 0                    # a.c (the files: a.c, b c.c)
  xdotool keydown ctrl
  gui_open_click_row "$chooser" 1                    # b c.c
  xdotool keyup ctrl
  gui_open_ok "$chooser"
  gui_window_gone Open
  gui_wait_line "$log" "picked $picks|a.c|b c.c||"
  grep -q "command 101 0" "$log" || gui_fail "Enter did not press the default button"

  gui_note "Shift+click picks a run of files; a double click picks the file"
  expect $'command 101 0\npicked '"$picks|a.c|b c.c||" with_chooser pick_shift_range
  sleep 1   # no double click with the next one
  expect $'command 101 0\npicked '"$picks/b c.c" with_chooser eval 'gui_open_click_row "$chooser" 1 --repeat 2 --delay 80'

  gui_note "typed names are taken in the folder shown (not the working directory $PWD)"
  expect $'command 101 0\npicked '"$picks/b c.c" with_chooser eval 'gui_open_type "$chooser" "b c.c"'
  expect $'command 101 0\npicked '"$picks/a.c" with_chooser eval 'gui_open_type "$chooser" "sub dir/../a.c"'
  expect $'command 101 0\npicked '"$picks/x.h" with_chooser eval 'gui_open_type "$chooser" "$picks/x.h"'
  expect $'command 101 0\npicked '"$picks|a.c|b c.c||" with_chooser eval 'gui_open_type "$chooser" "\"a.c\" \"b c.c\""'
  gui_note "a typed pattern lists its files"
  expect $'command 101 0\npicked '"$picks/x.h" with_chooser eval 'gui_open_type "$chooser" "*.h"; gui_open_click_row "$chooser" 0; gui_open_ok "$chooser"'

  gui_note "a name that names no file is refused and the dialog stays; Escape then cancels"
  expect $'command 101 0\ncancelled' with_chooser complain_and_cancel
  gui_note "Cancel picks nothing"
  expect $'command 101 0\ncancelled' with_chooser eval 'gui_open_cancel "$chooser"'
}

part_messages() {
  gui_note "message boxes: Yes/No owned by the dialog ignores Escape; OK alone takes Escape"
  expect $'command 113 0\nanswer 7' eval 'gui_keys "$WINDOW" alt+p; box=$(gui_window Question); gui_keys "$box" Escape n'
  expect $'command 113 0\nanswer 6' eval 'gui_keys "$WINDOW" alt+p; box=$(gui_window Question); gui_keys "$box" alt+y'
  expect $'command 104 0\nok 1' eval 'gui_keys "$WINDOW" alt+s; box=$(gui_window Error); gui_keys "$box" Escape'

  gui_note "changes made by the program are shown"
  expect $'command 103 0\ncommand 109 768\nchanged' gui_keys "$WINDOW" alt+c
  expect $'command 106 0\nstate combo=beta|1 edit=set by program| list=0000 marks=10001' state
  import -window "$WINDOW" "$GUI_WORK/changed.png"

  gui_note "the dropped-down fileset list: under the box, the item of the box's text marked"
  expect $'command 105 1\ncommand 105 9' drop_down Down Return
  check_drop_place
  expect $'command 106 0\nstate combo=gamma & delta|2 edit=set by program| list=0000 marks=10001' state
  gui_note "the mark ignores ASCII case; Escape closes the list without a pick"
  expect $'command 105 5\ncommand 105 5\ncommand 105 5\ncommand 105 5\ncommand 105 5\ncommand 105 5' eval 'gui_click_du "$WINDOW" 50 17; gui_keys "$WINDOW" ctrl+a BackSpace; gui_type ALPHA'
  expect $'command 105 1\ncommand 105 9' drop_down Return
  expect $'command 106 0\nstate combo=alpha|0 edit=set by program| list=0000 marks=10001' state
  expect '' drop_down Down Escape
  expect $'command 106 0\nstate combo=alpha|0 edit=set by program| list=0000 marks=10001' state

  gui_note "the combo box takes no more text than it shows"
  gui_click_du "$WINDOW" 50 17
  gui_keys "$WINDOW" ctrl+a BackSpace
  gui_type abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz
  state
  typed=$(sed -n 's/^state combo=\([^|]*\)|.*/\1/p' "$log" | tail -1)
  [ ${#typed} -ge 15 ] && [ ${#typed} -lt 52 ] || gui_fail "the combo box took \"$typed\""

  gui_note "the close box sends the Close command"
  expect $'close\nended 0' "$windowTool" close "$WINDOW"
  gui_wait_exit "$PROBE_PID"

  gui_note "999 filesets: the dropped-down list keeps its height and scrolls"
  PROBE_FILESETS=999 start_probe
  expect $'command 105 1\ncommand 105 9' drop_down End Return
  check_drop_place
  expect $'command 106 0\nstate combo=set 999|998 edit=| list=000 marks=10000' state
  gui_note "Alt+F4 too"
  expect $'close\nended 0' gui_keys "$WINDOW" alt+F4
  gui_wait_exit "$PROBE_PID"

  gui_note "FatalAppExit: a modal alert, then exit code 1"
  PROBE_FATAL=1 start_probe
  expect 'command 102 0' gui_click_du "$WINDOW" 40 148
  alert=$(gui_window Error)
  gui_keys "$alert" Return
  gui_wait_exit "$PROBE_PID"
  [ "$GUI_EXIT_CODE" -eq 1 ] || gui_fail "FatalAppExit ended the program with $GUI_EXIT_CODE, not 1"
}

case $part in
  lists | buttons | open-file | messages) ;;
  *) gui_fail "no part \"$part\" (lists, buttons, open-file, messages)" ;;
esac
start_probe
"part_$part"
gui_note "passed"
