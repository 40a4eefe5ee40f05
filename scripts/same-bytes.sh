#!/usr/bin/env bash
# Checks that another build of vandrel-batch (another machine's code, another byte-search
# implementation) writes the very bytes of this machine's normal build: its output, messages
# and exit status in each mode, on the examples, on every golden case's sources, and on the
# sources that the files named in SAME_BYTES_LISTS list (one path a line, e.g. a corpus).
# usage: scripts/same-bytes.sh REFERENCE_BATCH OTHER_BATCH [RUNNER...]
#   RUNNER: what runs OTHER_BATCH (e.g. qemu-aarch64 -L /usr/aarch64-linux-gnu)
set -euo pipefail
usage="usage: scripts/same-bytes.sh REFERENCE_BATCH OTHER_BATCH [RUNNER...]"
reference=${1:?$usage}
other=${2:?$usage}
shift 2
runner=("$@")
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The modes: the classic rules in each order and layout, the temporary-file passes, and the
# accurate path with its options.
modes=(
  ""
  "-j1"
  "-s name --full-path"
  "-s type --no-align --lf"
  "--temp-file"
  "--accurate"
  "--accurate --locations --static=omit --guard=SAME_H"
  "--accurate -s name --static=only"
  "--header -s type"
)

# One input set: its name and its list file.
check_set() {
  local name=$1 list=$2 mode i=0 status
  for mode in "${modes[@]}"; do
    i=$((i + 1))
    # shellcheck disable=SC2086  # the mode's words are separate options
    status=0; "$reference" $mode -o - "@$list" >"$work/ref.out" 2>"$work/ref.err" || status=$?
    echo "$status" >"$work/ref.status"
    status=0; "${runner[@]}" "$other" $mode -o - "@$list" >"$work/other.out" 2>"$work/other.err" || status=$?
    echo "$status" >"$work/other.status"
    for part in out err status; do
      if ! cmp -s "$work/ref.$part" "$work/other.$part"; then
        echo "same-bytes: $name, mode \"$mode\": the std$part differs" >&2
        diff <(od -c "$work/ref.$part") <(od -c "$work/other.$part") | head -20 >&2
        return 1
      fi
    done
  done
  echo "same-bytes: $name: ${#modes[@]} modes, $(wc -l <"$list") files, the same bytes"
}

ls examples/*.c >"$work/examples.list"
ls tests/fixtures/*/*.c >"$work/golden.list"
check_set examples "$work/examples.list"
check_set "golden cases" "$work/golden.list"
for list in ${SAME_BYTES_LISTS:-}; do
  check_set "$list" "$list"
done
