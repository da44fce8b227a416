#!/usr/bin/env bash
# Installs what the 32-bit Windows build needs: the MinGW-w64 cross compiler
# for i686 with the posix thread model (GoogleTest needs std::mutex), Wine
# with its 32-bit part to run the tests, and the GoogleTest sources that are
# built with the cross compiler, Xvfb and xdotool for the tests of the real
# message boxes, and NSIS for the Windows installer. Quick when everything is
# already there.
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
[ ${#missing[@]} -eq 0 ] && [ $added_arch -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
