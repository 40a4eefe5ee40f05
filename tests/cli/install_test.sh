#!/usr/bin/env bash
# `cmake --install` into a scratch root (DESTDIR): the programs in bin/, the manual pages, the
# desktop entry (valid, when desktop-file-validate is there) and the icon at each size and as
# SVG, all showing the same picture, and no settings file; `--strip` strips the programs; then
# the installed vandrel-batch runs, reads the settings file of the configuration directory,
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
             share/icons/hicolor/scalable/apps/vandrel.svg)
  for size in 16 32 48 64; do expected+=(share/icons/hicolor/${size}x$size/apps/vandrel.png); done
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
  icons=$prefix/share/icons/hicolor
  for size in 16 32 48 64; do
    png=$icons/${size}x$size/apps/vandrel.png
    [ "$(head -c 8 "$png" | od -An -tx1 | tr -d ' ')" = 89504e470d0a1a0a ] || fail "$png is no PNG"
    if command -v identify >/dev/null; then
      [ "$(identify -format '%w %h' "$png")" = "$size $size" ] || fail "$png is not $size by $size"
      # The icon's corner is its teal background.
      convert "$png" -format '%[hex:p{0,0}]' info: | grep -qi '^008080' || fail "$png has other pixels"
    fi
  done
  svg=$icons/scalable/apps/vandrel.svg
  grep -q '<svg xmlns="http://www.w3.org/2000/svg" .*viewBox="0 0 32 32"' "$svg" || fail "vandrel.svg is no 32 by 32 SVG"
  if command -v xmllint >/dev/null; then xmllint --noout "$svg" || fail "vandrel.svg is not well-formed"; fi
  if command -v convert >/dev/null; then
    # Every pixel as "x,y RRGGBB", from the PNGs and from the SVG's runs (M x y h width v1 ...).
    pixels() { convert "$1" -depth 8 txt:- | sed -nE 's/^([0-9]+),([0-9]+): .*#([0-9A-Fa-f]{6}).*/\1,\2 \3/p' | tr a-f A-F | sort; }
    svg_pixels() {
      grep -o '<path fill="#[0-9A-F]*" d="[^"]*"' "$1" | sed -E 's/<path fill="#([0-9A-F]*)" d="([^"]*)"/\1|\2/' |
        awk -F '|' '{colour = $1; n = split($2, runs, "z")
              for (i = 1; i < n; i++) {
                run = runs[i]; gsub(/[Mhv-]/, " ", run); split(run, f, " ")
                for (x = f[1]; x < f[1] + f[3]; x++) print x "," f[2], colour
              }}' | sort
    }
    [ "$(pixels "$icons/32x32/apps/vandrel.png" | wc -l)" = 1024 ] || fail "vandrel.png does not read as 1024 pixels"
    [ "$(svg_pixels "$svg")" = "$(pixels "$icons/32x32/apps/vandrel.png")" ] ||
      fail "vandrel.svg does not draw the 32 by 32 image"
    [ "$(convert "$icons/32x32/apps/vandrel.png" -filter point -resize 200% png:- | pixels png:-)" = \
      "$(pixels "$icons/64x64/apps/vandrel.png")" ] || fail "the 64 by 64 icon is not the image doubled"
  fi
fi

# --strip installs the programs without their symbol tables (the build's copies keep them).
if command -v readelf >/dev/null; then
  stripped=$root/stripped
  DESTDIR=$stripped "$cmake" --install "$build" --prefix /opt/vandrel --strip >/dev/null
  for name in vandrel vandrel-batch; do
    [ -f "$prefix/bin/$name" ] || continue
    readelf -S "$prefix/bin/$name" | grep -q '\.symtab' || fail "$name is installed stripped without --strip"
    ! readelf -S "$stripped/opt/vandrel/bin/$name" | grep -q '\.symtab' || fail "--strip leaves $name's symbols"
  done
  "$stripped/opt/vandrel/bin/vandrel-batch" --version >/dev/null || fail "the stripped vandrel-batch does not run"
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
