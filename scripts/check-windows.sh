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
# would otherwise wait for them to close it.
setsid wineserver -p </dev/null >/dev/null 2>&1 &
wine cmd /c exit </dev/null >/dev/null 2>&1 || true
trap 'wineserver -k || true' EXIT

# One prefix, one registry: the tests run one at a time.
cd "$build_dir"
ctest -j1 --output-on-failure
