#!/usr/bin/env bash
# copyDir against cp: 200 files of 256 KiB copied into a fresh directory,
# both timed by hyperfine in the same run. Prints the ratio of the mean wall
# times (copyDir / cp) of the whole programs, and the ratio of the copying
# alone: each program's time for an empty directory (start-up; for
# copydir_bench that includes the logger, which opens and empties its log
# file) is measured in the same run and taken off.
set -euo pipefail

BUILD_DIR=${BUILD_DIR:-build}
program=$(realpath "$BUILD_DIR/bin/copydir_bench")
files=${FILES:-200}
runs=${RUNS:-40}

work=$(mktemp -d "${TMPDIR:-/tmp}/brenlow-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/src" "$work/empty" "$work/logs"
for i in $(seq -w 1 "$files"); do
  head -c 262144 /dev/urandom >"$work/src/file$i.bin"
done

# The logger of copydir_bench: empty hives and its log file in $work/logs.
export BRENLOW_HKLM="$work/machine.db" BRENLOW_HKCU="$work/user.db"
export XDG_DOCUMENTS_DIR="$work/logs" BRENLOW_DIALOG=none

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
hyperfine -N --warmup 3 --runs "$runs" --style basic --export-json "$work/result.json" \
  --prepare "rm -rf $work/dst-copydir" -n copyDir "$program $work/src $work/dst-copydir" \
  --prepare "rm -rf $work/dst-cp" -n cp "cp -R $work/src $work/dst-cp" \
  --prepare "rm -rf $work/dst-copydir0" -n "copyDir, empty" "$program $work/empty $work/dst-copydir0" \
  --prepare "rm -rf $work/dst-cp0" -n "cp, empty" "cp -R $work/empty $work/dst-cp0"

echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"

# Both copies must hold the same files.
diff -r "$work/src" "$work/dst-copydir" >/dev/null
diff -r "$work/src" "$work/dst-cp" >/dev/null

# One more run of each under /usr/bin/time, for the memory it takes.
rm -rf "$work/dst-copydir" "$work/dst-cp"
/usr/bin/time -f "copyDir: %e s wall, %S s system, %M KiB max RSS" "$program" "$work/src" "$work/dst-copydir"
/usr/bin/time -f "cp:      %e s wall, %S s system, %M KiB max RSS" cp -R "$work/src" "$work/dst-cp"

python3 - "$work/result.json" <<'PY'
import json, sys
r = {x["command"]: x for x in json.load(open(sys.argv[1]))["results"]}
ms = lambda name: r[name]["mean"] * 1000
for name in ("copyDir", "cp", "copyDir, empty", "cp, empty"):
    print(f"{name:15} mean {ms(name):7.2f} ms  sd {r[name]['stddev']*1000:6.2f}  min {r[name]['min']*1000:7.2f}")
print(f"ratio copyDir/cp, whole programs: {ms('copyDir')/ms('cp'):.3f}")
cpu = lambda name: (r[name]["user"] + r[name]["system"]) * 1000
print(f"CPU (user and system): copyDir {cpu('copyDir'):.2f} ms, cp {cpu('cp'):.2f} ms,"
      f" ratio {cpu('copyDir')/cpu('cp'):.3f} (steadier than wall time on a loaded machine)")
work = (ms("copyDir") - ms("copyDir, empty")) / (ms("cp") - ms("cp, empty"))
print(f"ratio copyDir/cp, copying alone (start-up taken off): {work:.3f}")
PY
