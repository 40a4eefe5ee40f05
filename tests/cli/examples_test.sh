#!/usr/bin/env bash
# The build examples run for real on a copy of the tracked files of examples/: first the
# README's make command in a git checkout of them, which must leave no untracked file; then,
# with one more source, "more util.c", examples/make with GNU make and examples/cmake with
# CMake and Ninja. Each builds its program against the header it writes (so the header
# compiles), builds again with nothing to do, runs vandrel-batch once for a body-only edit and
# leaves the header alone, and follows a source that gains a function. Then the dependency
# file of sources named with a blank, '$', '#' and ':' is read by make and by ninja themselves;
# last, make goes on after a listed source is deleted, and fails at every build while a listed
# source cannot be read.
# Usage: examples_test.sh VANDREL_BATCH EXAMPLES_DIR
set -euo pipefail
for tool in make cmake ninja cc; do
  command -v "$tool" >/dev/null || { echo "SKIP: no $tool" >&2; exit 77; }
done
real_batch=$1
examples=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The files of examples/ that the repository holds: whatever else lies in a checkout (a
# header left by a run of the README's example) is never copied.
tracked=(list.c util.c make/Makefile make/sources.txt make/.gitignore cmake/CMakeLists.txt)
copy_examples() {
  for f in "${tracked[@]}"; do
    mkdir -p "$1/$(dirname "$f")"
    cp "$examples/$f" "$1/$f"
  done
}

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

if command -v git >/dev/null && git -C "$examples" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  in_git=$(git -C "$examples" ls-files | sort)
  [ "$in_git" = "$(printf '%s\n' "${tracked[@]}" | sort)" ] ||
    fail "the files of examples/ in git differ from this test's list: $(echo $in_git)"
fi

# vandrel-batch behind a script that counts its runs.
batch=$work/counting-vandrel-batch
printf '#!/bin/sh\necho run >> "%s/runs"\nexec "%s" "$@"\n' "$work" "$real_batch" > "$batch"
chmod +x "$batch"
: > "$work/runs"
runs() { wc -l < "$work/runs"; }
cflags="-std=c99 -Wall -Wextra -Werror"
expected_output="two items, A{B}C"

# The README's make command in a checkout: everything it makes is ignored.
if command -v git >/dev/null; then
  checkout=$work/checkout
  copy_examples "$checkout/examples"
  cp "$examples/../.gitignore" "$checkout/" 2>/dev/null || true
  git -C "$checkout" init -q
  git -C "$checkout" add -A
  git -C "$checkout" -c user.name=test -c user.email=test@example.invalid commit -qm examples
  (cd "$checkout/examples/make" && make -s VANDREL_BATCH="$batch" >/dev/null) || fail "the README's make example failed"
  left=$(git -C "$checkout" status --porcelain --untracked-files=all)
  [ -z "$left" ] || fail "the README's make example left untracked files: $left"
fi

src=$work/examples
copy_examples "$src"
printf 'int more(void) { return 1; }\n' > "$src/more util.c"
old "$src"/*.c

# GNU make: the stamp rule and its dependency file.
cd "$src/make"
echo "../more util.c" >> sources.txt
old sources.txt
mk() { make -s VANDREL_BATCH="$batch" CFLAGS="$cflags" "$@"; }
mk >/dev/null
[ "$(./demo)" = "$expected_output" ] || fail "make: the program built against proto.h gives: $(./demo)"
has proto.h "#ifndef PROTO_H"
has proto.h "/* Prototypes for more util.c */"
grep -qF new_node proto.h && fail "make: proto.h holds a static function"
has proto.d 'proto.stamp: ../list.c ../util.c ../more\ util.c'
mk -q || fail "make: the second build would run"
before=$(mtime proto.h)
count=$(runs)
mk >/dev/null
[ "$(mtime proto.h)" = "$before" ] || fail "make: the second build touched proto.h"
[ "$(runs)" = "$count" ] || fail "make: the second build ran vandrel-batch"
# A body-only edit: three builds run vandrel-batch once, and proto.h keeps its time.
edit ../list.c '/* a comment */' proto.stamp
for i in 1 2 3; do mk >/dev/null; done
[ "$(runs)" = "$((count + 1))" ] || fail "make: three builds after a body-only edit ran vandrel-batch $(($(runs) - count)) times"
[ "$(mtime proto.h)" = "$before" ] || fail "make: a body-only change rewrote proto.h"
mk -q || fail "make: the build after a body-only edit would run again"
edit "../more util.c" 'int added(int x) { return x; }' proto.stamp
mk -q && fail "make: the changed source is not seen"
mk >/dev/null
has proto.h "added(int x);"
[ "$(mtime proto.h)" != "$before" ] || fail "make: proto.h was not written again"
[ demo -nt proto.h ] || fail "make: the program was not built again after proto.h changed"
mk -q || fail "make: the build after the change would run again"
rm proto.h
mk >/dev/null
has proto.h "added(int x);"
mk -q || fail "make: the build after proto.h was made again would run again"

# CMake with Ninja: add_custom_command with DEPFILE, the list through --files-from.
build=$work/cmake-build
cmake -S "$src/cmake" -B "$build" -G Ninja -DVANDREL_BATCH="$batch" "-DCMAKE_C_FLAGS=$cflags" \
  "-DPROTO_SOURCES=$src/list.c;$src/util.c;$src/more util.c" >/dev/null
cmake --build "$build" >/dev/null
[ "$("$build/demo")" = "$expected_output" ] || fail "cmake: the program built against proto.h gives: $("$build/demo")"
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
printf 'proto.h:\n\t%s --depfile proto.d -o proto.h --files-from=sources.txt\n-include proto.d\n' "$real_batch" > Makefile
cat > build.ninja <<EON
rule vandrel
  command = $real_batch --depfile \$out.d -o \$out --files-from=sources.txt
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
echo "examples: the programs build against their headers; make and ninja rebuild exactly when a source changes"
