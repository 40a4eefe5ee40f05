#!/usr/bin/env bash
# The packages of a Release build: `cpack -G DEB` and `cpack -G TGZ` are made; lintian (when it
# is there) finds no error in the Debian package; each is unpacked into a scratch root (the
# Debian one with `dpkg -x`) and both programs run from there, the batch command writing the
# bytes of the build's own for the examples.
# Usage: package_test.sh BUILD_DIR   (a configured and built Release build directory)
set -euo pipefail
build=$(cd "$1" && pwd)
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$build" && cpack -G DEB -B "$scratch/packages" >/dev/null && cpack -G TGZ -B "$scratch/packages" >/dev/null)
deb=$(ls "$scratch"/packages/vandrel_*.deb)
tgz=$(ls "$scratch"/packages/vandrel-*.tar.gz)

dpkg-deb --field "$deb" Depends | grep -q 'libfltk1\.3' || fail "the package does not depend on FLTK: $(dpkg-deb --field "$deb" Depends)"
if command -v lintian >/dev/null; then
  report=$(lintian --tag-display-limit 0 "$deb" 2>/dev/null || true)
  ! grep -q '^E: ' <<<"$report" || fail "lintian finds errors in the package:"$'\n'"$report"
fi

expected=$scratch/expected.h
"$build/bin/vandrel-batch" -o "$expected" "$source_dir"/examples/*.c

# Runs the programs of an unpacked tree whose bin/ is BIN.
check_programs() {
  local bin=$1 what=$2
  for program in vandrel vandrel-batch; do
    [ -x "$bin/$program" ] || fail "$what has no $bin/$program"
    "$bin/$program" --version | grep -q '^'"$program"' ' || fail "$what: $program --version does not run"
  done
  XDG_CONFIG_HOME=$scratch/config "$bin/vandrel-batch" -o "$scratch/out.h" "$source_dir"/examples/*.c
  cmp -s "$expected" "$scratch/out.h" || fail "$what: vandrel-batch writes other bytes than the build's"
  rm -f "$scratch/out.h"
}

dpkg -x "$deb" "$scratch/deb-root"
check_programs "$scratch/deb-root/usr/bin" "the Debian package"
for file in usr/share/man/man1/vandrel.1.gz usr/share/man/man1/vandrel-batch.1.gz \
            usr/share/applications/vandrel.desktop usr/share/icons/hicolor/scalable/apps/vandrel.svg \
            usr/share/icons/hicolor/32x32/apps/vandrel.png usr/share/doc/vandrel/copyright; do
  [ -f "$scratch/deb-root/$file" ] || fail "the Debian package lacks /$file"
done

mkdir "$scratch/tgz-root"
tar -xzf "$tgz" -C "$scratch/tgz-root"
check_programs "$(echo "$scratch"/tgz-root/vandrel-*/bin)" "the tarball"
[ -f "$(echo "$scratch"/tgz-root/vandrel-*/share/doc/vandrel/LICENSE)" ] || fail "the tarball lacks the LICENSE"
echo "packages: $(basename "$deb") and $(basename "$tgz") install and run"
