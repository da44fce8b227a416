#!/usr/bin/env bash
# Installs what the 32-bit Windows build needs: the MinGW-w64 cross compiler
# for i686 with the posix thread model (GoogleTest needs std::mutex), Wine
# with its 32-bit part to run the tests, GoogleTest built from Debian's
# sources with the cross compiler and installed where the cross build finds
# it, Xvfb and xdotool for the tests of the real message boxes, and NSIS for
# the Windows installer. Quick when everything is already there.
set -euo pipefail

packages=(
  g++-mingw-w64-i686-posix binutils-mingw-w64-i686
  wine wine32:i386
  googletest libtclap-dev cmake ninja-build
  xvfb xauth xdotool
  nsis
)

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive

added_arch=0
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
  added_arch=1
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ] || [ $added_arch -eq 1 ]; then
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# GoogleTest for the cross build, below the prefix the MinGW toolchain file
# searches (cmake/mingw-i686.cmake), where find_package finds it. Built again
# when Debian's sources are of another version than the one installed.
gtest_prefix=/usr/local/i686-w64-mingw32
gtest_version=$(dpkg-query -W -f='${Version}' googletest)
gtest_stamp=$gtest_prefix/share/brenlow-googletest-version
if [ "$(cat "$gtest_stamp" 2>/dev/null)" != "$gtest_version" ]; then
  echo "Building GoogleTest $gtest_version for i686-w64-mingw32 into $gtest_prefix"
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  toolchain="$(cd "$(dirname "$0")/.." && pwd)/cmake/mingw-i686.cmake"
  cmake -S /usr/src/googletest -B "$work" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_GMOCK=OFF -DCMAKE_INSTALL_PREFIX="$gtest_prefix" >/dev/null
  cmake --build "$work" -j2 >/dev/null
  $SUDO cmake --install "$work" >/dev/null
  $SUDO mkdir -p "$(dirname "$gtest_stamp")"
  echo "$gtest_version" | $SUDO tee "$gtest_stamp" >/dev/null
fi
