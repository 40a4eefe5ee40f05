#!/usr/bin/env bash
# The layers of the source tree, as the README's layout paragraph allows them: every
# `#include "..."` of a product file must name a file of its own layer or of one that its layer
# may use. Prints each include that crosses a layer it may not, and fails when there is one.
# Usage: layers_test.sh SOURCE_DIR
set -uo pipefail
cd "${1:?usage: layers_test.sh SOURCE_DIR}" || exit 2

# The part of platform/win that the batch command links: standard error, the fatal exit and the
# kernel calls, without the dialog model.
console='platform/win/(win_types\.h|winapi\.h|backend\.h|winapi_kernel\.cpp|winapi_messages\.cpp|console_backend\.cpp)'

# The layer of a product file, or nothing for a file outside the layers.
layer_of() {
  case $1 in
    platform/dos/*) echo dos ;;
    platform/win/*) if [[ $1 =~ ^$console$ ]]; then echo console; else echo win; fi ;;
    platform/fltk/*) echo fltk ;;
    resources/*) echo resources ;;
    engine/*) echo engine ;;
    filesets/*) echo filesets ;;
    ui/vandrel_main.cpp) echo program ;;
    ui/*) echo ui ;;
    cli/*) echo cli ;;
  esac
}

# What each layer may include, as a regular expression over the included path.
allowed_for() {
  case $1 in
    dos) echo '^platform/dos/' ;;
    console) echo "^(platform/dos/|$console$)" ;;
    win) echo '^platform/(dos|win)/' ;;
    fltk) echo '^platform/(dos|win|fltk)/' ;;
    resources) echo '^(resources/|platform/win/)' ;;
    engine) echo '^(engine|platform/dos)/' ;;
    filesets) echo '^(filesets/|platform/dos/|platform/win/win_types\.h$)' ;;
    ui) echo '^(ui|engine|filesets|resources|platform/dos|platform/win)/' ;;
    program) echo '^(ui|engine|filesets|resources|platform/dos|platform/win|platform/fltk)/' ;;
    cli) echo "^(cli/|engine/|filesets/|platform/dos/|$console$)" ;;
  esac
}

crossings=0
while IFS= read -r file; do
  layer=$(layer_of "$file")
  [ -n "$layer" ] || continue
  allowed=$(allowed_for "$layer")
  while IFS=: read -r line included; do
    if ! [[ $included =~ $allowed ]]; then
      echo "$file:$line: the $layer layer includes $included"
      crossings=$((crossings + 1))
    fi
  done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" |
           sed -E 's/^([0-9]+):[^"]*"([^"]+)".*/\1:\2/')
done < <(find platform engine filesets resources ui cli -type f \( -name '*.h' -o -name '*.cpp' \) | sort)

if [ "$crossings" -gt 0 ]; then
  echo "layers: $crossings include(s) cross a layer the layout does not allow"
  exit 1
fi
echo "layers: every include stays within the layers it may use"
