# Shared by the window tests (sourced): a private Xvfb display, every process started here ended
# on exit, waiting for windows and files, and clicks placed in dialog units.
set -euo pipefail

GUI_WORK=$(mktemp -d "${TMPDIR:-/tmp}/vandrel-gui.XXXXXX")
GUI_PIDS=()
export HOME="$GUI_WORK/home"   # FLTK keeps its preferences under $HOME
mkdir -p "$HOME"
# Where vandrel keeps its settings file when no copy lies beside the program: made at the first save.
export XDG_CONFIG_HOME="$GUI_WORK/config"
# A sanitizer build may run these tests too: fontconfig's caches are not our leaks.
export LSAN_OPTIONS="suppressions=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

# Ends what was started here (newest first), by process id, and removes the work directory.
gui_cleanup() {
  local status=$?
  local i
  for ((i = ${#GUI_PIDS[@]} - 1; i >= 0; i--)); do
    kill "${GUI_PIDS[i]}" 2>/dev/null || true
    wait "${GUI_PIDS[i]}" 2>/dev/null || true
  done
  if [ "$status" -ne 0 ] && [ -n "${GUI_KEEP_ON_FAILURE:-}" ]; then
    echo "work directory kept: $GUI_WORK" >&2
  else
    rm -rf "$GUI_WORK"
  fi
  exit "$status"
}
trap gui_cleanup EXIT
trap 'exit 130' INT TERM

gui_fail() {
  echo "FAIL: $*" >&2
  exit 1
}

gui_note() { echo "-- $*"; }

# Starts Xvfb on a display number it picks itself (-displayfd), so that runs never collide;
# gui_start_display [WIDTHxHEIGHT [XVFB-OPTION...]] (the screen is 1024x768 by default).
gui_start_display() {
  local numberFile="$GUI_WORK/display-number" size=${1:-1024x768}
  shift $(($# > 0 ? 1 : 0))
  rm -f "$numberFile"
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp "$@" 3>"$numberFile" 2>"$GUI_WORK/xvfb.log" &
  GUI_PIDS+=($!)
  local tries
  for tries in $(seq 200); do
    [ -s "$numberFile" ] && break
    sleep 0.05
  done
  [ -s "$numberFile" ] || gui_fail "Xvfb did not start: $(cat "$GUI_WORK/xvfb.log")"
  export DISPLAY=":$(head -1 "$numberFile")"
  gui_note "display $DISPLAY"
}

# Starts a program in the background and records it; GUI_LAST_PID names it.
gui_start() {
  "$@" &
  GUI_LAST_PID=$!
  GUI_PIDS+=("$GUI_LAST_PID")
}

# Waits for the program (GUI_LAST_PID by default) to end; its exit code in GUI_EXIT_CODE.
gui_wait_exit() {
  local pid=${1:-$GUI_LAST_PID}
  local tries
  for tries in $(seq 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$pid" 2>/dev/null && gui_fail "process $pid did not end"
  GUI_EXIT_CODE=0
  wait "$pid" || GUI_EXIT_CODE=$?
}

# The id of the visible window with exactly this title, waiting for it up to 10 s.
gui_window() {
  local id
  id=$(timeout 10 xdotool search --sync --onlyvisible --name "^$1\$" 2>/dev/null | head -1) || true
  [ -n "$id" ] || gui_fail "no window \"$1\""
  sleep 0.3   # its first drawing
  echo "$id"
}

# Waits until no visible window has this title.
gui_window_gone() {
  local tries
  for tries in $(seq 100); do
    [ -z "$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null)" ] && return 0
    sleep 0.1
  done
  gui_fail "window \"$1\" did not close"
}

# Sets GUI_X GUI_Y GUI_W GUI_H to the window's place and size.
gui_geometry() {
  eval "$(xdotool getwindowgeometry --shell "$1" | sed -n 's/^\([XYWIDTHEG]*\)=\([0-9-]*\)$/GUI_\1=\2/p')"
  GUI_W=$GUI_WIDTH
  GUI_H=$GUI_HEIGHT
}

# Clicks a point of the dialog given in dialog units (265 by 238 of them make the window).
gui_click_du() {
  local window=$1 x=$2 y=$3
  gui_geometry "$window"
  xdotool mousemove --window "$window" $((x * GUI_W / 265)) $((y * GUI_H / 238)) click 1
  sleep 0.2
}

# Puts the pointer on the window (focus follows it without a window manager) and presses keys.
gui_keys() {
  local window=$1
  shift
  xdotool mousemove --window "$window" 5 5 key --delay 40 "$@"
  sleep 0.2
}

gui_type() {
  xdotool type --delay 20 "$1"
  sleep 0.2
}

# Waits up to 10 s for a file to hold exactly the bytes of another.
gui_wait_same_bytes() {
  local actual=$1 expected=$2 tries
  for tries in $(seq 100); do
    cmp -s "$actual" "$expected" && return 0
    sleep 0.1
  done
  echo "expected:" >&2; od -c "$expected" | head -20 >&2
  echo "actual:" >&2; od -c "$actual" 2>&1 | head -20 >&2
  gui_fail "$actual does not hold the bytes of $expected"
}

# Waits up to 10 s for a line in a file.
gui_wait_line() {
  local file=$1 line=$2 tries
  for tries in $(seq 100); do
    grep -qxF -- "$line" "$file" 2>/dev/null && return 0
    sleep 0.1
  done
  echo "--- $file:" >&2; cat "$file" >&2 || true
  gui_fail "no line \"$line\" in $file"
}

# The open-file dialog, laid out on 276 by 134 dialog units. Clicks a point given in them.
gui_open_click_du() {
  local window=$1 x=$2 y=$3
  shift 3
  gui_geometry "$window"
  xdotool mousemove --window "$window" $((x * GUI_W / 276)) $((y * GUI_H / 134)) click "$@" 1
  sleep 0.2
}
# Clicks a row of its file list (0 is the first; a row is one dialog font line, 8 units high),
# with xdotool's click options after it (--repeat 2 for a double click).
gui_open_click_row() {
  local window=$1 row=$2
  shift 2
  gui_open_click_du "$window" 40 $((36 + 8 * row)) "$@"
}
# Types into its file name field as a user does, a character at a time, and presses Return.
gui_open_type() {
  local window=$1
  gui_geometry "$window"
  xdotool mousemove --window "$window" $((240 * GUI_W / 276)) $((100 * GUI_H / 134))
  xdotool type --delay 60 "$2"
  sleep 0.2
  xdotool key Return
  sleep 0.2
}
gui_open_ok() { gui_open_click_du "$1" 243 13; }
gui_open_cancel() { gui_open_click_du "$1" 243 31; }
