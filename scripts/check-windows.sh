#!/usr/bin/env bash
# Runs the tests of the Windows build under Wine, in a prefix of its own
# below the build directory (its registry is the one the tests use).
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build-win32}

export WINEPREFIX="$PWD/$build_dir/wineprefix"
export WINEDEBUG=-all
# No Mono or Gecko: nothing here needs them, and their installers would ask.
export WINEDLLOVERRIDES="mscoree,mshtml="

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "Creating the Wine prefix $WINEPREFIX"
  wineboot --init </dev/null >/dev/null 2>&1
fi
# Wine links the user's folders (Documents among them) to $HOME; the tests
# write the launcher's log into the documents folder, which must stay inside
# the prefix.
for folder in "$WINEPREFIX"/drive_c/users/*/{Desktop,Documents,Downloads,Music,Pictures,Templates,Videos}; do
  if [ -L "$folder" ]; then
    rm "$folder"
    mkdir "$folder"
  fi
done

# A persistent server, and the prefix's background services started by a
# first program, both detached from the output of the test runner: CTest
# would otherwise wait for them to close it. Started again for each pass:
# the services keep the display they were started with.
start_wine() {
  setsid wineserver -p </dev/null >/dev/null 2>&1 &
  wine cmd /c exit </dev/null >/dev/null 2>&1 || true
}
stop_wine() { wineserver -k 2>/dev/null || true; wineserver -w 2>/dev/null || true; }
trap stop_wine EXIT
cd "$build_dir"

# One prefix, one registry: the tests run one at a time. First everything
# that needs no display, headless: a message box without a display returns
# at once.
(
  unset DISPLAY WAYLAND_DISPLAY
  start_wine
  ctest -j1 --output-on-failure -LE display
)
stop_wine

# Then the real message boxes and consoles on a virtual X server.
if command -v xvfb-run >/dev/null && command -v xdotool >/dev/null; then
  xvfb-run -a -s "-screen 0 1024x768x24" bash -c "$(declare -f start_wine stop_wine)
    start_wine
    ctest -j1 --output-on-failure -L display
    status=\$?
    stop_wine
    exit \$status"
else
  echo "Xvfb or xdotool missing: the message boxes and consoles are not tested (scripts/install-windows-deps.sh installs them)"
fi
