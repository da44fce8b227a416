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
  locales
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The locales the tests of translated texts, dates and GTK's buttons run in.
locales=(en_US.UTF-8 de_DE.UTF-8 de_AT.UTF-8 fr_FR.UTF-8 ja_JP.UTF-8)
absent=()
for l in "${locales[@]}"; do
  locale -a 2>/dev/null | grep -qix "${l/UTF-8/utf8}" || absent+=("$l")
done
if [ ${#absent[@]} -gt 0 ]; then
  echo "Generating locales: ${absent[*]}"
  for l in "${absent[@]}"; do
    $SUDO sed -i "s/^# *\($l UTF-8\)/\1/" /etc/locale.gen
  done
  $SUDO locale-gen >/dev/null
fi
