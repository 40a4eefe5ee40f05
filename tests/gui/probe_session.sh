# Shared by the window tests that drive dialog_probe (sourced after gui_session.sh): stopping
# the probe, the places it prints, and checking what it prints for an action. They use the
# test's log (the probe's output), WINDOW and PROBE_PID (set by its start_probe) and windowTool.

stop_probe() {
  "$windowTool" close "$WINDOW"
  gui_wait_exit "$PROBE_PID"
}

# The last place the probe printed for a control: "X Y WIDTH HEIGHT".
place_of() { sed -n "s/^place $1 //p" "$log" | tail -1; }

# Runs an action and checks the lines the probe printed for it, in order. The probe prints as
# it gets to the events, which a loaded machine may delay: the lines are waited for (up to 10 s),
# then a moment more for a line too many.
expect() {
  local before got tries
  before=$(wc -l <"$log")
  "${@:2}"
  for tries in $(seq 100); do
    got=$(tail -n +$((before + 1)) "$log")
    [ "$got" = "$1" ] && break
    sleep 0.1
  done
  sleep 0.3
  got=$(tail -n +$((before + 1)) "$log")
  [ "$got" = "$1" ] || gui_fail "after \"${*:2}\": expected
$1
got
$got"
}

state() { gui_click_du "$WINDOW" 40 170; }   # "Remove a&ll": the probe prints the dialog's state
