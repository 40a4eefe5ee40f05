#!/usr/bin/env bash
# `cmake --install` into a scratch root (DESTDIR): the programs in bin/, the manual pages, the
# desktop entry (valid, when desktop-file-validate is there) and the icon, and no settings file;
# then the installed vandrel-batch runs, reads the settings file of the configuration directory,
# makes none beside itself, and reads a portable copy there once one is put there.
# Usage: install_test.sh CMAKE BUILD_DIR
set -euo pipefail
cmake=$1 build=$2
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

DESTDIR=$root "$cmake" --install "$build" --prefix /opt/vandrel >/dev/null
prefix=$root/opt/vandrel
expected=(bin/vandrel-batch share/man/man1/vandrel-batch.1)
if [ -x "$build/bin/vandrel" ]; then
  expected+=(bin/vandrel share/man/man1/vandrel.1 share/applications/vandrel.desktop
             share/icons/hicolor/32x32/apps/vandrel.png)
fi
for file in "${expected[@]}"; do
  [ -f "$prefix/$file" ] || fail "not installed: $file"
done
[ -x "$prefix/bin/vandrel-batch" ] || fail "bin/vandrel-batch is not executable"
[ -z "$(find "$root" -iname '*.ini')" ] || fail "a settings file was installed: $(find "$root" -iname '*.ini')"

if [ -x "$build/bin/vandrel" ]; then
  desktop=$prefix/share/applications/vandrel.desktop
  for line in Type=Application Name=Vandrel Exec=vandrel Icon=vandrel Terminal=false 'Categories=Development;'; do
    grep -qxF "$line" "$desktop" || fail "vandrel.desktop lacks $line"
  done
  if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$desktop" || fail "vandrel.desktop does not validate"
  fi
  png=$prefix/share/icons/hicolor/32x32/apps/vandrel.png
  [ "$(head -c 8 "$png" | od -An -tx1 | tr -d ' ')" = 89504e470d0a1a0a ] || fail "vandrel.png is no PNG"
  if command -v identify >/dev/null; then
    [ "$(identify -format '%w %h' "$png")" = "32 32" ] || fail "vandrel.png is not 32 by 32"
    # The icon's corner is its teal background.
    convert "$png" -format '%[hex:p{0,0}]' info: | grep -qi '^008080' || fail "vandrel.png has other pixels"
  fi
fi

# The installed program runs and reads the settings file of the configuration directory, though
# it may write its own directory; a vandrel.INI put beside it (a portable copy) comes first.
work=$root/work
mkdir "$work"
cd "$work"
export XDG_CONFIG_HOME=$root/config
mkdir -p "$XDG_CONFIG_HOME/vandrel"
printf 'int add(int a, int b) { return a + b; }\n' > add.c
printf '[FileLists]\r\nFileList 1=Sums\r\n[Sums]\r\nOutput=sums.h\r\nFile 1=add.c\r\n' > "$XDG_CONFIG_HOME/vandrel/vandrel.INI"
"$prefix/bin/vandrel-batch" --version | grep -q '^vandrel-batch ' || fail "the installed vandrel-batch does not run"
[ "$("$prefix/bin/vandrel-batch" --list-filesets)" = Sums ] || fail "the configuration directory's settings file is not read"
"$prefix/bin/vandrel-batch" -f sums || fail "the installed vandrel-batch cannot run a fileset"
grep -q 'int add(int a, int b);' sums.h || fail "sums.h lacks the prototype"
[ ! -e "$prefix/bin/vandrel.INI" ] || fail "a settings file was made beside the program"
printf '[FileLists]\r\nFileList 1=Portable\r\n' > "$prefix/bin/vandrel.INI"
[ "$("$prefix/bin/vandrel-batch" --list-filesets)" = Portable ] || fail "the copy beside the program is not read"
echo "install: every file in place, and the installed vandrel-batch works"
