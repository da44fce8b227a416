#!/usr/bin/env bash
# Takes a screenshot of a dialog that a program shows, in an X server of its
# own, then answers the dialog and waits for the program to end.
#
#   capture_dialog.sh [--key KEY] <caption> <out.png> -- <command> [args...]
#
# <caption> is the dialog's exact title ("Error", "Confirm", "Warning" ...);
# KEY is the xdotool key that answers it afterwards (default: Escape, which
# closes the dialog without a button). The program runs with the caller's
# environment, a display of its own and no dialog answers file. Prints the
# program's exit code. Needs Xvfb, xdotool and imagemagick.
set -euo pipefail

key=Escape
if [ "${1:-}" = "--key" ]; then
  key=$2
  shift 2
fi
[ $# -ge 4 ] && [ "$3" = "--" ] || {
  echo "usage: $0 [--key KEY] <caption> <out.png> -- <command> [args...]" >&2
  exit 2
}
caption=$1
out=$2
shift 3

work=$(mktemp -d)
server=""
program=""
cleanup() {
  [ -n "$program" ] && kill "$program" 2>/dev/null || true
  [ -n "$server" ] && kill "$server" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display and writes its number once it accepts clients.
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
server=$!
read -r -t 10 number <"$work/display" || { cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=":$number"
unset WAYLAND_DISPLAY BRENLOW_DIALOG_ANSWERS BRENLOW_DIALOG

"$@" </dev/null &
program=$!

window=$(timeout 20 xdotool search --sync --onlyvisible --name "^${caption}\$" | head -n 1) || {
  echo "no window \"$caption\" appeared" >&2
  exit 1
}
# Let the window finish drawing.
sleep 0.3
mkdir -p "$(dirname "$out")"
import -window "$window" "$out"
xdotool windowfocus --sync "$window" key --clearmodifiers "$key"

status=0
wait "$program" || status=$?
program=""
echo "exit code $status"
