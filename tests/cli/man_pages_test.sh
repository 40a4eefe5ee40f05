#!/usr/bin/env bash
# The manual pages render without a warning from man and groff, at the usual terminal width.
# Usage: man_pages_test.sh PAGE...
set -euo pipefail
command -v man >/dev/null || { echo "SKIP: no man" >&2; exit 77; }
status=0
for page in "$@"; do
  warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) || { echo "FAIL: man cannot render $page" >&2; status=1; }
  if [ -n "$warnings" ]; then
    echo "FAIL: $page: $warnings" >&2
    status=1
  fi
done
exit $status
