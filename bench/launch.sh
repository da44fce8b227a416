#!/usr/bin/env bash
# What the launcher adds to a start of Orlanix: a plain run of the launcher
# whose Orlanix ends at once, against starting that same Orlanix directly,
# timed by hyperfine in one run; and the launcher's peak resident memory
# while it waits for an Orlanix that runs for a second.
set -euo pipefail

BUILD_DIR=${BUILD_DIR:-build}
bin=$(realpath "$BUILD_DIR/bin")
runs=${RUNS:-200}

work=$(mktemp -d "${TMPDIR:-/tmp}/brenlow-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work"/{install/user,install/updates,logs,home,run,tmp}
chmod 700 "$work/run" "$work/tmp"
install -m 755 "$bin/Orlanix.exe" "$work/install/Orlanix.exe"

export HOME="$work/home" XDG_RUNTIME_DIR="$work/run" TMPDIR="$work/tmp"
export BRENLOW_HKLM="$work/machine.db" BRENLOW_HKCU="$work/user.db" BRENLOW_DIALOG=none
"$bin/reg" add 'HKLM\Software\Velmora\Orlanix' /v InstallDir_0 /d "$work/install" /f >/dev/null
"$bin/reg" add 'HKLM\Software\Velmora\Orlanix' /v Version /t REG_DWORD /d 3 /f >/dev/null
"$bin/reg" add 'HKCU\Software\Velmora\Orlanix' /v Version /t REG_DWORD /d 3 /f >/dev/null
"$bin/reg" add 'HKCU\Software\Velmora\Orlanix' /v LogsDir_0 /d "$work/logs" /f >/dev/null

cd "$work/install"
hyperfine -N --warmup 10 --runs "$runs" --style basic --export-json "$work/result.json" \
  -n launcher "$bin/brenlow -- --no-logs" \
  -n "Orlanix directly" "$work/install/Orlanix.exe --no-logs"

# Peak resident memory of the launcher over a run in which it waits a second
# for Orlanix; the child's memory is not counted (time -v reports the
# launcher's own maximum).
/usr/bin/time -v "$bin/brenlow" -- --no-logs --sleep-ms 1000 >/dev/null 2>"$work/time.txt"
grep -E "Maximum resident set size|Elapsed" "$work/time.txt"

python3 - "$work/result.json" <<'PY'
import json, sys
r = {x["command"]: x for x in json.load(open(sys.argv[1]))["results"]}
ms = lambda name: r[name]["mean"] * 1000
for name in ("launcher", "Orlanix directly"):
    print(f"{name:17} mean {ms(name):7.3f} ms  sd {r[name]['stddev']*1000:6.3f}  min {r[name]['min']*1000:7.3f}")
print(f"ratio launcher/direct: {ms('launcher')/ms('Orlanix directly'):.2f}")
print(f"added by the launcher: {ms('launcher')-ms('Orlanix directly'):.3f} ms")
PY
