#!/usr/bin/env bash
# The build examples run for real on a copy of examples/ with one more source, "more util.c":
# examples/make with GNU make and examples/cmake with CMake and Ninja. Each builds twice (the
# second does nothing), a source changed in its body only leaves the header alone, and a source
# that gains a function changes the header. Then the dependency file of sources named with a
# blank, '$', '#' and ':' is read by make and by ninja themselves; last, make goes on after a
# listed source is deleted, and fails at every build while a listed source cannot be read.
# Usage: examples_test.sh VANDREL_BATCH EXAMPLES_DIR
set -euo pipefail
for tool in make cmake ninja; do
  command -v "$tool" >/dev/null || { echo "SKIP: no $tool" >&2; exit 77; }
done
batch=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$2" "$work/examples"
src=$work/examples

fail() { echo "FAIL: $*" >&2; exit 1; }
mtime() { stat -c %y "$1"; }
has() { grep -qF -- "$2" "$1" || fail "$1 lacks: $2"; }
old() { touch -d '2001-01-01 00:00:00' "$@"; }
# Edits a source; on a file system with coarse times, waits until its time is past the header's.
edit() {
  printf '%s\n' "$2" >> "$1"
  while [ "$(stat -c %.9Y "$1" | tr -d .)" -le "$(stat -c %.9Y "$3" | tr -d .)" ]; do
    sleep 0.2
    touch "$1"
  done
}

printf 'int more(void) { return 1; }\n' > "$src/more util.c"
old "$src"/*.c

# GNU make: the rule and its dependency file.
cd "$src/make"
echo "../more util.c" >> sources.txt
old sources.txt
mk() { make -s VANDREL_BATCH="$batch" "$@"; }
mk >/dev/null
has proto.h "/* Prototypes for more util.c */"
has proto.d 'proto.h: ../list.c ../util.c ../more\ util.c'
mk -q || fail "make: the second build would run"
before=$(mtime proto.h)
mk >/dev/null
[ "$(mtime proto.h)" = "$before" ] || fail "make: the second build touched proto.h"
edit ../list.c '/* a comment */' proto.h
mk >/dev/null
[ "$(mtime proto.h)" = "$before" ] || fail "make: a body-only change rewrote proto.h"
edit "../more util.c" 'int added(int x) { return x; }' proto.h
mk -q && fail "make: the changed source is not seen"
mk >/dev/null
has proto.h "added(int x);"
[ "$(mtime proto.h)" != "$before" ] || fail "make: proto.h was not written again"
mk -q || fail "make: the build after the change would run again"

# CMake with Ninja: add_custom_command with DEPFILE.
build=$work/cmake-build
cmake -S "$src/cmake" -B "$build" -G Ninja -DVANDREL_BATCH="$batch" \
  "-DPROTO_SOURCES=$src/list.c;$src/util.c;$src/more util.c" >/dev/null
cmake --build "$build" >/dev/null
has "$build/proto.h" "/* Prototypes for more util.c */"
no_work() { ninja -C "$build" -n -d explain 2>&1 | grep -q 'no work to do'; }
no_work || fail "ninja: the second build would run: $(ninja -C "$build" -n -d explain 2>&1)"
before=$(mtime "$build/proto.h")
edit "$src/util.c" '/* a comment */' "$build/proto.h"
no_work && fail "ninja: the changed source is not seen"
cmake --build "$build" >/dev/null
[ "$(mtime "$build/proto.h")" = "$before" ] || fail "ninja: a body-only change rewrote proto.h"
no_work || fail "ninja: an unchanged header is built again"
edit "$src/more util.c" 'long more_added(long y) { return y; }' "$build/proto.h"
no_work && fail "ninja: the source with a blank in its name is not seen"
cmake --build "$build" >/dev/null
has "$build/proto.h" "more_added(long y);"
no_work || fail "ninja: the build after the change would run again"

# The dependency file read by make and by ninja directly, for names with special characters.
names=('my util.c' 'cost$1.c' 'issue#4.c' 'a:b.c')
deps=$work/deps
mkdir "$deps"
cd "$deps"
for n in "${names[@]}"; do printf 'int f(void) { return 0; }\n' > "$n"; done
printf '%s\n' "${names[@]}" > sources.txt
old "${names[@]}" sources.txt
printf 'proto.h:\n\t%s --depfile proto.d -o proto.h @sources.txt\n-include proto.d\n' "$batch" > Makefile
cat > build.ninja <<EON
rule vandrel
  command = $batch --depfile \$out.d -o \$out @sources.txt
  depfile = \$out.d
  deps = gcc
  restat = 1
build ninja-proto.h: vandrel
EON
make -s >/dev/null
ninja >/dev/null
ninja -t deps ninja-proto.h | sed -n 's/^    //p' > listed.txt
printf '%s\n' "${names[@]}" | diff - listed.txt >&2 || fail "ninja read other names from the dependency file"
for n in "${names[@]}"; do
  make -q || fail "make: up-to-date build would run before editing '$n'"
  ninja -n | grep -q 'no work to do' || fail "ninja: up-to-date build would run before editing '$n'"
  edit "$n" "int g_$RANDOM(void) { return 1; }" ninja-proto.h
  make -q && fail "make: the change of '$n' is not seen"
  ninja -n | grep -q 'no work to do' && fail "ninja: the change of '$n' is not seen"
  make -s >/dev/null
  ninja >/dev/null
done
# A source deleted and taken off the list: the rule of its own in proto.d lets make go on,
# where a rule without it stops with "No rule to make target".
cd "$src/make"
sed -i '/more util/d' sources.txt
rm "../more util.c"
mk >/dev/null 2>"$work/make.err" || fail "make after a source was deleted: $(cat "$work/make.err")"
grep -qF 'more util' proto.h && fail "make: proto.h still names the deleted source"
mk -q || fail "make: the build after the deletion would run again"
# A listed source that cannot be read fails the build, and fails it again at the next make:
# the failed run leaves proto.h and proto.d as they were, not the header of the other sources.
mv ../util.c ../util.c.away
mkdir ../util.c
before=$(mtime proto.h)
mk >/dev/null 2>&1 && fail "make: a build with an unreadable source succeeded"
mk >/dev/null 2>&1 && fail "make: the second build after a failed one succeeded"
[ "$(mtime proto.h)" = "$before" ] || fail "make: a failed run rewrote proto.h"
has proto.h "str_upper"
rmdir ../util.c
mv ../util.c.away ../util.c
mk >/dev/null || fail "make: the build after the source is back failed"
echo "examples: make and ninja rebuild exactly when a source changes"
