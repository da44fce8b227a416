#!/usr/bin/env bash
# Lists the arrows between the source folders, read from their #include
# lines, and fails on any the layers do not allow: launcher -> cmdline and
# system -> debug -> platform, where the launcher may use debug and platform
# directly; dravel stands apart, and the companion programs use the platform
# layer only. A folder's own includes are no arrow.
set -euo pipefail
cd "$(dirname "$0")/.."

declare -A allowed=(
  [launcher]="cmdline system debug platform dravel"
  [cmdline]="debug platform"
  [system]="debug platform"
  [debug]="platform"
  [platform]=""
  [dravel]=""
  [companions]="platform"
)

status=0
for from in launcher cmdline system debug platform dravel companions; do
  targets=$(grep -rhoE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^/"]+/' "$from" |
    sed -E 's/.*"([^/"]+)\/$/\1/' | sort -u)
  for to in $targets; do
    [ "$to" = "$from" ] && continue
    if [[ " ${allowed[$from]} " == *" $to "* ]]; then
      echo "$from -> $to"
    else
      echo "$from -> $to: against the layers:" >&2
      grep -rnE "^[[:space:]]*#[[:space:]]*include[[:space:]]*\"$to/" "$from" >&2
      status=1
    fi
  done
done
exit $status
