#!/usr/bin/env bash
# Configures and builds into build/ (or the directory given), after setting up the packages.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
shift || true
scripts/setup.sh
cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
cmake --build "$dir"
