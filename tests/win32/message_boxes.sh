#!/usr/bin/env bash
# The launcher's real message boxes under Wine on an X display: xdotool finds
# each box by its caption and answers it from the keyboard, as a user would.
# Nothing is scripted: BRENLOW_DIALOG_ANSWERS is unset, and the dialog log
# only records what was shown and answered.
#   message_boxes.sh <directory of the built programs>
# Needs DISPLAY, WINEPREFIX and xdotool; ends with 77 (skipped) without them.
set -uo pipefail
bin_dir=$(cd "$1" && pwd)

if [ -z "${DISPLAY:-}" ] || [ -z "${WINEPREFIX:-}" ] || ! command -v xdotool >/dev/null; then
  echo "skipped: needs an X display, a Wine prefix and xdotool"
  exit 77
fi
unset BRENLOW_DIALOG_ANSWERS

failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

root_unix="$WINEPREFIX/drive_c/brenlow-boxes"
root='C:\brenlow-boxes'
key='Software\Velmora\Orlanix'
documents_unix=$(ls -d "$WINEPREFIX"/drive_c/users/*/Documents | grep -v '/Public/' | head -n1)
appdata_logs_unix=$(ls -d "$WINEPREFIX"/drive_c/users/*/AppData/Local | grep -v '/Public/' | head -n1)/Orlanix

# The launcher is a 32-bit program: the 32-bit view of the registry.
reg() { wine reg "$@" /reg:32 >/dev/null 2>&1; }

clean() {
  reg delete "HKLM\\$key" /f
  reg delete "HKCU\\$key" /f
  rm -rf "$root_unix" "$appdata_logs_unix" "$documents_unix/Brenlow.txt"
}

# The machine's installation below the prefix's drive C:, and no user keys.
install_machine() {
  mkdir -p "$root_unix/install/user" "$root_unix/install/updates"
  cp "$bin_dir/Orlanix.exe" "$root_unix/install/"
  cp "$bin_dir/InstallUser.exe" "$root_unix/install/user/"
  cp "$bin_dir/Update.exe" "$root_unix/install/updates/"
  reg add "HKLM\\$key" /v InstallDir_0 /t REG_SZ /d "$root\\install" /f
  reg add "HKLM\\$key" /v Version /t REG_DWORD /d 3 /f
}

# Starts the launcher, waits for a box captioned $1, answers it with the key
# $2, and waits for the launcher to end. Sets $exit_code.
answer_box() {
  local caption=$1 answer=$2 window=""
  mkdir -p "$root_unix"
  BRENLOW_DIALOG_LOG="$root\\dialogs.jsonl" wine "$bin_dir/Brenlow.exe" -- arg >"$root_unix/out.txt" 2>&1 &
  local launcher=$!
  for _ in $(seq 1 120); do
    window=$(xdotool search --onlyvisible --name "^${caption}\$" 2>/dev/null | head -n1)
    [ -n "$window" ] && break
    sleep 0.5
  done
  if [ -z "$window" ]; then
    fail "no box captioned '$caption' appeared"
    kill "$launcher" 2>/dev/null
    wait "$launcher"
    exit_code=-1
    return
  fi
  sleep 0.5 # the box takes its keyboard focus once it is mapped
  xdotool windowfocus --sync "$window" 2>/dev/null
  xdotool key "$answer"
  wait "$launcher"
  exit_code=$?
}

dialog_log() { cat "$root_unix/dialogs.jsonl" 2>/dev/null; }
expect_in_log() { dialog_log | grep -qF "$1" || fail "$2: the dialog log lacks $1: $(dialog_log)"; }

echo "== The first-run question answered with Return: the installer runs, Orlanix starts"
clean
install_machine
answer_box Confirm Return
expect_in_log '"type": "confirmation", "caption": "Confirm", "text": "It appears you are running Orlanix for the first time.' "Return"
expect_in_log '"answer": "ok"' "Return"
[ "$exit_code" -eq 0 ] || fail "Return: the launcher ended with $exit_code: $(cat "$root_unix/out.txt")"
reg query "HKCU\\$key" /v LogsDir_0 || fail "Return: the per-user installer left no LogsDir_0"
grep -q "argument 1: arg" "$appdata_logs_unix/Logs/Orlanix.txt" 2>/dev/null ||
  fail "Return: Orlanix did not run with its argument"

echo "== The first-run question answered with Escape: nothing runs"
clean
install_machine
answer_box Confirm Escape
expect_in_log '"answer": "cancel"' "Escape"
reg query "HKCU\\$key" && fail "Escape: the per-user installer ran"
[ -e "$root_unix/install/Orlanix.txt" ] || [ -e "$appdata_logs_unix/Logs/Orlanix.txt" ] && fail "Escape: Orlanix ran"

echo "== The error dialog when Orlanix is not installed, closed with Return"
clean
answer_box Error Return
expect_in_log '"type": "error", "caption": "Error", "text": "Orlanix has not been properly installed.' "Error"
expect_in_log '"answer": "ok"' "Error"
[ "$exit_code" -ne 0 ] || fail "Error: the launcher ended with 0"

clean
if [ "$failures" -gt 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "All message boxes answered as expected"
