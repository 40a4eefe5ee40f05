#!/usr/bin/env bash
# Sets up what the build needs (scripts/setup.sh build), configures DIR (build/ by default) and
# builds it, or only the targets named with --target. A new DIR is configured without the
# tests, which need more packages (scripts/test.sh sets those up and turns the tests on); a DIR
# configured before keeps its options. Further arguments go to CMake.
# Usage: scripts/build.sh [--target NAME]... [DIR [CMAKE-ARGUMENT...]]
set -euo pipefail
cd "$(dirname "$0")/.."
targets=()
while [ "${1:-}" = --target ]; do
  targets+=(--target "$2")
  shift 2
done
dir=${1:-build}
shift || true
scripts/setup.sh build
[ -f "$dir/CMakeCache.txt" ] || set -- -DVANDREL_TESTS=OFF "$@"
cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
cmake --build "$dir" "${targets[@]}"
