#!/usr/bin/env bash
# Sets up, builds and runs every test, with warnings as errors: the normal build and all its
# tests (window tests included); a Release build, its tests and its packages (installed into a
# scratch root and run); the build with the portable byte-search blocks (no SSE2) and an
# aarch64 cross build run under qemu-user, each with its tests and the very bytes of the normal
# build on the examples and the golden cases; the sanitizer build (address, undefined) and its
# tests; and a bounded fuzzing run (the engine, the settings layer, the argument parser, the
# output text and the dependency file's writer; FUZZ_SECONDS, default 120, bounds it). Each
# stage writes its full output to build/logs/STAGE.log; a failed stage prints what shows the
# failure (the failed tests' output, or the log's tail). The run ends with a summary of the
# stages.
#   scripts/test.sh [--quick]   --quick: the normal build and its tests alone
set -uo pipefail
cd "$(dirname "$0")/.."
quick=
case ${1:-} in
  "") ;;
  --quick) quick=yes ;;
  *) echo "usage: scripts/test.sh [--quick]" >&2; exit 2 ;;
esac
jobs=$(nproc)
logs=build/logs
mkdir -p "$logs"

stages=() results=() details=() seconds=()
passed_total=0 failed_total=0 skipped_total=0

# The counts of a ctest log: "PASSED FAILED SKIPPED" (skipped tests are not in the passed).
ctest_counts() {
  local log=$1 total=0 failed=0 skipped
  read -r failed total < <(sed -nE 's/.*tests passed, ([0-9]+) tests? failed out of ([0-9]+)$/\1 \2/p' "$log" | tail -1)
  skipped=$(grep -cE '^ *[0-9]+/[0-9]+ Test +#[0-9]+: .*\*\*\*Skipped' "$log")
  echo "$((total - failed - skipped)) ${failed:-0} $skipped"
}

# What shows a failure: for ctest, each failed test's output and the closing lines; for a
# build, its first failed step on; for the others, the end of the log.
show_failure() {
  local stage=$1 log=$2
  echo "---- $stage failed; the full log is $log ----"
  if [[ $stage == *tests ]]; then
    awk '/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: /{show = /\*\*\*/ && !/\*\*\*Skipped/; shown = 0}
         /^ +Start +[0-9]+: /{show = 0}
         show && shown < 150 {print; shown++}' "$log"
    sed -n '/tests passed, /,$p' "$log"
  elif grep -q '^FAILED: ' "$log"; then
    sed -n '/^FAILED: /,$p' "$log" | head -n 200  # ninja's first failed step and what follows
  else
    tail -n 60 "$log"
  fi
  echo "---- end of $stage ----"
}

# Runs one stage: run_stage NAME COMMAND... The command's output goes to the stage's log; a
# stage whose name ends in "tests" runs ctest, and its counts are summed up.
run_stage() {
  local name=$1 log="$logs/$1.log" start status detail=""
  shift
  echo "[$name] running (log: $log)"
  start=$(date +%s)
  "$@" >"$log" 2>&1
  status=$?
  if [[ $name == *tests ]]; then
    local passed failed skipped
    read -r passed failed skipped < <(ctest_counts "$log")
    passed_total=$((passed_total + passed)) failed_total=$((failed_total + failed))
    skipped_total=$((skipped_total + skipped))
    detail="$passed passed, $failed failed, $skipped skipped"
  elif [ "$name" = release-build ] && [ "$status" = 0 ]; then
    detail="the examples' prototypes as in the normal build"
  elif [ "$name" = package ] && [ "$status" = 0 ]; then
    detail="the Debian package and the tarball install and run"
  elif [ "$name" = fuzz ]; then
    detail=$(sed -nE 's/^fuzz.sh: inputs run: (.*)/\1/p' "$log" | tail -1)
  fi
  stages+=("$name") seconds+=($(($(date +%s) - start))) details+=("$detail")
  if [ "$status" = 0 ]; then
    results+=(passed)
    echo "[$name] passed${detail:+: $detail}"
  else
    results+=(FAILED)
    show_failure "$name" "$log"
  fi
  return "$status"
}

skip_stage() {
  stages+=("$1") results+=(skipped) details+=("$2") seconds+=(0)
  echo "[$1] skipped: $2"
}

configure_and_build() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja -DVANDREL_WERROR=ON "$@" && cmake --build "$dir"
}

# The Release build: the programs, the benchmark and the tests (the product's code at -O3),
# then the Release vandrel-batch must write the same bytes as the normal build's for the
# examples.
release_build() {
  configure_and_build build-release -DCMAKE_BUILD_TYPE=Release -DVANDREL_TESTS=ON -DVANDREL_BENCH=ON || return
  build-release/bin/vandrel-batch -o build-release/examples-proto.h examples/*.c &&
    build/bin/vandrel-batch -o build/examples-proto.h examples/*.c &&
    cmp build/examples-proto.h build-release/examples-proto.h
}

# Tests of a build with other byte-search blocks, then its vandrel-batch against the normal
# build's: tests_on BUILD_DIR [RUNNER...] (RUNNER: what runs the build's programs). Under an
# emulator the tests that bound the program's address space are left out: the emulator itself
# needs more than they leave.
tests_on() {
  local dir=$1
  shift
  local -a excluded=()
  if [ $# -gt 0 ]; then
    excluded=(-E "$(IFS='|'; echo "${emulator_excluded_tests[*]}")")
  fi
  ctest --test-dir "$dir" --no-tests=error --output-on-failure -j"$jobs" -LE 'gui|examples|install' "${excluded[@]}" &&
    scripts/same-bytes.sh build/bin/vandrel-batch "$dir/bin/vandrel-batch" "$@"
}
emulator_excluded_tests=(
  'BatchFileset\.a_settings_file_too_large_for_the_memory_is_one_message_and_exit_1'
  'BatchOutput\.running_out_of_memory_is_one_message_and_exit_1'
  'MainDialog\.memory_that_runs_out_in_a_step_ends_the_program_with_its_message'
)

# The aarch64 cross build, with GoogleTest built from Debian's sources by the cross compiler
# (once: it is kept in build-aarch64-googletest), and no dialog.
cross_sysroot=/usr/aarch64-linux-gnu
cross_toolchain=cmake/aarch64-linux-gnu.cmake
aarch64_build() {
  local gtest=build-aarch64-googletest
  if [ ! -f "$gtest/root/lib/cmake/GTest/GTestConfig.cmake" ]; then
    cmake -S /usr/src/googletest -B "$gtest/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$PWD/$cross_toolchain" \
      -DCMAKE_INSTALL_PREFIX="$PWD/$gtest/root" -DBUILD_GMOCK=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo &&
      cmake --build "$gtest/build" && cmake --install "$gtest/build" || return
  fi
  configure_and_build build-aarch64 -DCMAKE_TOOLCHAIN_FILE="$cross_toolchain" -DVANDREL_GUI=OFF \
    -DVANDREL_TESTS=ON -DGTest_DIR="$PWD/$gtest/root/lib/cmake/GTest"
}
export QEMU_LD_PREFIX=$cross_sysroot

if run_stage setup scripts/setup.sh test; then
  if run_stage build configure_and_build build -DVANDREL_TESTS=ON; then
    run_stage tests ctest --test-dir build --no-tests=error --output-on-failure -j"$jobs"
  else
    skip_stage tests "the build failed"
  fi
fi
if [ -n "$quick" ]; then
  :
elif [ "${results[0]}" = passed ]; then
  if [ "${results[1]}" = passed ]; then
    if run_stage release-build release_build; then
      run_stage release-tests ctest --test-dir build-release --no-tests=error --output-on-failure -j"$jobs" -LE gui
      run_stage package tests/cli/package_test.sh build-release
    else
      skip_stage release-tests "the Release build failed"
      skip_stage package "the Release build failed"
    fi
    if run_stage portable-build configure_and_build build-portable -DVANDREL_TESTS=ON -DVANDREL_GUI=OFF \
        -DVANDREL_SIMD=portable; then
      run_stage portable-tests tests_on build-portable
    else
      skip_stage portable-tests "the portable build failed"
    fi
    if run_stage aarch64-build aarch64_build; then
      run_stage aarch64-tests tests_on build-aarch64 qemu-aarch64 -L "$cross_sysroot"
    else
      skip_stage aarch64-tests "the aarch64 build failed"
    fi
  else
    for stage in release-build release-tests package portable-build portable-tests aarch64-build aarch64-tests; do
      skip_stage "$stage" "the build failed"
    done
  fi
  if run_stage sanitizer-build configure_and_build build-sanitize -DVANDREL_TESTS=ON \
      -DVANDREL_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug; then
    run_stage sanitizer-tests ctest --test-dir build-sanitize --no-tests=error --output-on-failure -j"$jobs" -LE gui
  else
    skip_stage sanitizer-tests "the sanitizer build failed"
  fi
  run_stage fuzz scripts/fuzz.sh
fi

echo
echo "Summary (full logs in $logs/):"
failed_stages=0
for i in "${!stages[@]}"; do
  printf '  %-16s %-8s %5s s  %s\n' "${stages[$i]}" "${results[$i]}" "${seconds[$i]}" "${details[$i]}"
  [ "${results[$i]}" = passed ] || failed_stages=$((failed_stages + 1))
done
echo "tests: $passed_total passed, $failed_total failed, $skipped_total skipped"
[ "$failed_stages" = 0 ]
