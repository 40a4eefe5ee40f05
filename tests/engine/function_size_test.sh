#!/usr/bin/env bash
# Holds the engine's functions to a size a reader can take in at once: about 60 lines and four
# nested blocks at most. clang-tidy's readability-function-size counts the body as the first
# level, hence 5. A function kept longer on purpose says why beside a NOLINT of that check.
# Usage: function_size_test.sh SOURCE_DIR BUILD_DIR (the build's compile_commands.json)
set -uo pipefail
source_dir=${1:?usage: function_size_test.sh SOURCE_DIR BUILD_DIR}
build_dir=${2:?usage: function_size_test.sh SOURCE_DIR BUILD_DIR}

if ! command -v clang-tidy >/dev/null; then
  echo "clang-tidy not installed: not checked"
  exit 77
fi

config='{CheckOptions: [{key: readability-function-size.LineThreshold, value: 60},
                        {key: readability-function-size.NestingThreshold, value: 5}]}'
report=$(clang-tidy -p "$build_dir" --quiet --header-filter="^$source_dir/engine/" \
           --checks='-*,readability-function-size' --config="$config" \
           "$source_dir"/engine/*.cpp 2>/dev/null |
           grep -E 'warning: .*readability-function-size|note: ([0-9]+ lines|nesting level [0-9]+ starts)')
if [ -n "$report" ]; then
  echo "$report"
  exit 1
fi
echo "every engine function within 60 lines and four nested blocks"
