#!/bin/sh
# vandrel without a display: one line on standard error, nothing on standard output, exit 1.
# --help and --version need no display: their text on standard output, nothing else, exit 0.
program=$1
errors=$(env -u DISPLAY "$program" 2>&1 >/dev/null)
code=$?
output=$(env -u DISPLAY "$program" 2>/dev/null)
[ "$code" -eq 1 ] || { echo "exit code $code, not 1"; exit 1; }
[ -z "$output" ] || { echo "standard output: $output"; exit 1; }
[ "$(printf '%s\n' "$errors" | wc -l)" -eq 1 ] || { echo "not one line: $errors"; exit 1; }
case $errors in
  "vandrel: cannot open the display: "?*) ;;
  *) echo "unexpected message: $errors"; exit 1 ;;
esac

# Runs vandrel with the arguments and no display; checks exit 0, no message, and the first
# line of standard output.
check_answer() {
  firstLine=$1
  shift
  output=$(env -u DISPLAY "$program" "$@" 2>/dev/null)
  code=$?
  errors=$(env -u DISPLAY "$program" "$@" 2>&1 >/dev/null)
  [ "$code" -eq 0 ] || { echo "$*: exit code $code, not 0"; exit 1; }
  [ -z "$errors" ] || { echo "$*: standard error: $errors"; exit 1; }
  [ "$(printf '%s\n' "$output" | head -1)" = "$firstLine" ] || { echo "$*: standard output: $output"; exit 1; }
}
check_answer "Usage: vandrel [--help | --version]" --help
check_answer "Usage: vandrel [--help | --version]" ignored.c --help --version
check_answer "vandrel $2" --version
[ "$(env -u DISPLAY "$program" --version | wc -l)" -eq 1 ] || { echo "--version: not one line"; exit 1; }
exit 0
