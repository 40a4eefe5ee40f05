#!/usr/bin/env bash
# Installs the Debian packages that are missing: with "build" (the default) what building the
# programs needs, with "test" that and what the tests need as well. As another user than root
# it names the missing packages and stops, so the build itself never needs root.
# Usage: scripts/setup.sh [build|test]
set -euo pipefail

# Building: the compiler, CMake and Ninja, and FLTK (it brings the X11 headers; its CMake files
# insist on its designer, fluid, being there too).
build_packages=(build-essential cmake ninja-build libfltk1.3-dev fluid)
# Testing: GoogleTest; clang and its runtime for the fuzzer; clang-tidy for the engine's function
# sizes; Xvfb, xdotool, xrdb (the desktop's dpi) and the image tools for the window tests; make,
# ctags, man and desktop-file-validate for the command-line tests; dpkg-shlibdeps and lintian for
# the Debian package; the aarch64 cross compiler, GoogleTest's sources (built with it) and
# qemu-user to run what it builds; python3 reads the JSON output back.
test_packages=(libgtest-dev clang clang-tidy libclang-rt-14-dev xvfb xdotool imagemagick x11-apps x11-xserver-utils
               man-db groff-base universal-ctags make desktop-file-utils dpkg-dev file lintian
               g++-aarch64-linux-gnu googletest qemu-user python3)

case ${1:-build} in
  build) packages=("${build_packages[@]}") ;;
  test) packages=("${build_packages[@]}" "${test_packages[@]}") ;;
  *) echo "usage: $0 [build|test]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" != 0 ]; then
    echo "setup: missing packages: ${missing[*]} (run as root, or install them)" >&2
    exit 1
  fi
  echo "setup: installing ${missing[*]}" >&2
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
