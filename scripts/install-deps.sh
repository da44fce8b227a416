#!/usr/bin/env bash
# Installs the Debian packages that building, testing and the demo need.
# Quick when everything is already there; needs root otherwise.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libtclap-dev libsqlite3-dev libgtest-dev googletest libicu-dev libgtk-3-dev
  xvfb xauth xdotool x11-apps imagemagick hyperfine time valgrind linux-perf
  x11-utils
  dpkg-dev file lintian desktop-file-utils sqlite3
  sway wtype grim
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
