#!/usr/bin/env bash
# Sets up, builds, and writes the prototypes of the bundled examples, then prints them.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh build
build/bin/vandrel-batch -o build/examples-proto.h examples/*.c
cat build/examples-proto.h
