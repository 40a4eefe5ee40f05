#!/bin/bash
# Fails when a program holds a function that the reference library defines: the programs must
# ship only the code the tests hold to it, never the reference itself.
#   not_in_programs.sh LIBRARY PROGRAM...
set -euo pipefail
library=$1
shift
# The library's own functions and data (global, defined here); weak symbols are the instances of
# inline and template code that any user of the same headers holds too.
nm --defined-only --extern-only "$library" 2>/dev/null | awk '$2 ~ /^[TDBR]$/ { print $3 }' | sort -u >"${TMPDIR:-/tmp}/reference-symbols.$$"
trap 'rm -f "${TMPDIR:-/tmp}/reference-symbols.$$"' EXIT
if [[ ! -s "${TMPDIR:-/tmp}/reference-symbols.$$" ]]; then
  echo "no symbols read from $library" >&2
  exit 1
fi
status=0
for program in "$@"; do
  [[ -n "$program" ]] || continue   # a build without the dialog names no vandrel
  found=$(nm "$program" | awk '{ print $NF }' | sort -u | comm -12 - "${TMPDIR:-/tmp}/reference-symbols.$$")
  if [[ -n "$found" ]]; then
    echo "$program holds reference code:" >&2
    echo "$found" | c++filt | sed 's/^/  /' >&2
    status=1
  fi
done
exit $status
