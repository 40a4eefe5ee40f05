#!/bin/sh
# vandrel without a display: one line on standard error, nothing on standard output, exit 1.
program=$1
errors=$(env -u DISPLAY "$program" 2>&1 >/dev/null)
code=$?
output=$(env -u DISPLAY "$program" 2>/dev/null)
[ "$code" -eq 1 ] || { echo "exit code $code, not 1"; exit 1; }
[ -z "$output" ] || { echo "standard output: $output"; exit 1; }
[ "$(printf '%s\n' "$errors" | wc -l)" -eq 1 ] || { echo "not one line: $errors"; exit 1; }
case $errors in
  "vandrel: cannot open the display: "?*) exit 0 ;;
  *) echo "unexpected message: $errors"; exit 1 ;;
esac
