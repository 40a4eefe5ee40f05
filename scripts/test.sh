#!/usr/bin/env bash
# Sets up, builds and runs every test: the normal build (window tests included), the
# sanitizer build (address, undefined) and a bounded fuzzing run of the engine.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

scripts/build.sh build
ctest --test-dir build --output-on-failure -j"$jobs"

scripts/build.sh build-sanitize -DVANDREL_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
ctest --test-dir build-sanitize --output-on-failure -j"$jobs" -LE gui

if [ -x scripts/fuzz.sh ]; then scripts/fuzz.sh; fi
