#!/usr/bin/env bash
# Sets up and builds the two programs, writes the prototypes of the bundled examples with
# vandrel-batch, then prints them.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh --target vandrel --target vandrel-batch build
build/bin/vandrel-batch --header -o build/examples-proto.h examples/*.c
cat build/examples-proto.h
