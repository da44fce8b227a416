#!/usr/bin/env bash
# What the launcher adds to a start of Orlanix. Three programs measured side
# by side in one run: a plain run of the launcher whose Orlanix ends at once,
# that same Orlanix started directly, and an empty C program (the cost of a
# process start and nothing else). For each:
#  - CPU time with its children (perf stat task-clock) and page faults, in
#    alternating rounds so that a change of the machine's load falls on all
#    three alike;
#  - wall time (hyperfine);
#  - instructions of the process itself (callgrind, which does not follow
#    children: the launcher's count never holds Orlanix's).
# Then the launcher's memory while it waits for an Orlanix that runs for a
# second, and whether a graphical or ICU library is mapped into it.
set -euo pipefail

BUILD_DIR=${BUILD_DIR:-build}
bin=$(realpath "$BUILD_DIR/bin")
runs=${RUNS:-200}
rounds=${ROUNDS:-5}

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
launcher=("$bin/brenlow" -- --no-logs)
direct=("$work/install/Orlanix.exe" --no-logs)
empty=("$bin/empty_program")
names=(launcher "Orlanix directly" "empty C program")

# Runs the words given with program number $1 (0 to 2, as in names) after them.
with_program() {
  local i=$1
  shift
  case $i in
    0) "$@" "${launcher[@]}" ;;
    1) "$@" "${direct[@]}" ;;
    2) "$@" "${empty[@]}" ;;
  esac
}

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"

# CPU time and page faults: perf stat counts the children of the program it
# starts, and repeats each command; the rounds alternate the three.
if perf stat -e task-clock true >/dev/null 2>&1; then
  per_round=$((runs / rounds))
  for round in $(seq "$rounds"); do
    for i in 0 1 2; do
      with_program "$i" perf stat -x, -o "$work/perf.txt" -r "$per_round" -e task-clock,page-faults -- >/dev/null
      awk -F, -v who="$i" '$3 ~ /task-clock|page-faults/ { print who "," $3 "," $1 }' "$work/perf.txt" >>"$work/perf.csv"
    done
  done
else
  echo "perf stat does not work here: CPU time and page faults left out"
fi

hyperfine -N --warmup 10 --runs "$runs" --style none --export-json "$work/wall.json" \
  -n "${names[0]}" "${launcher[*]}" -n "${names[1]}" "${direct[*]}" -n "${names[2]}" "${empty[*]}" >/dev/null

# Instructions of each process alone.
for i in 0 1 2; do
  with_program "$i" valgrind --tool=callgrind --callgrind-out-file=/dev/null --log-file="$work/valgrind.txt" >/dev/null
  sed -n "s/.*Collected : \([0-9]*\).*/$i,\1/p" "$work/valgrind.txt" >>"$work/instructions.csv"
done

# The launcher's memory while it waits: read once its Orlanix has started.
"$bin/brenlow" -- --no-logs --sleep-ms 1000 >/dev/null &
pid=$!
for _ in $(seq 200); do
  [ -n "$(cat "/proc/$pid/task/$pid/children" 2>/dev/null)" ] && break
  sleep 0.01
done
sleep 0.2
awk '/^(Rss|Pss|Anonymous):/ { print $1 $2 }' "/proc/$pid/smaps_rollup" >"$work/memory.txt"
if grep -qE 'libgtk|libgdk|libicu' "/proc/$pid/maps"; then
  echo "mapped=yes" >>"$work/memory.txt"
else
  echo "mapped=no" >>"$work/memory.txt"
fi
wait "$pid"

echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"

python3 - "$work" "${names[@]}" <<'PY'
import csv, json, os, sys
work, names = sys.argv[1], sys.argv[2:]

wall = {r["command"]: r for r in json.load(open(os.path.join(work, "wall.json")))["results"]}
instructions = {int(i): int(n) for i, n in csv.reader(open(os.path.join(work, "instructions.csv")))}
cpu, faults = {}, {}
if os.path.exists(os.path.join(work, "perf.csv")):
    for who, event, value in csv.reader(open(os.path.join(work, "perf.csv"))):
        table = cpu if event.startswith("task-clock") else faults
        table.setdefault(int(who), []).append(float(value))
mean = lambda xs: sum(xs) / len(xs)

print(f"{'':17} {'wall mean':>10} {'wall min':>9} {'CPU':>9} {'faults':>7} {'instructions':>13}")
for i, name in enumerate(names):
    w = wall[name]
    c = f"{mean(cpu[i]):6.3f} ms" if i in cpu else "      -"
    f = f"{mean(faults[i]):7.0f}" if i in faults else "      -"
    print(f"{name:17} {w['mean']*1000:7.3f} ms {w['min']*1000:6.3f} ms {c} {f} {instructions[i]:13,}")

added_wall = (wall[names[0]]["mean"] - wall[names[1]]["mean"]) * 1000
empty_wall = wall[names[2]]["mean"] * 1000
print(f"added by the launcher, wall: {added_wall:.3f} ms = {added_wall / empty_wall:.2f} x an empty program's start")
if cpu:
    added_cpu = mean(cpu[0]) - mean(cpu[1])
    print(f"added by the launcher, CPU with children: {added_cpu:.3f} ms"
          f" = {added_cpu / mean(cpu[2]):.2f} x an empty program's start (aim: at most 1.5)")
    extra = mean(faults[0]) - mean(faults[1]) - mean(faults[2])
    print(f"page faults beyond Orlanix alone and an empty program: {extra:.0f} (aim: at most 100)")
print(f"instructions of the launcher's own process: {instructions[0]/1e6:.2f} million (aim: at most 0.5)")

memory = dict(line.strip().split(":", 1) if ":" in line else line.strip().split("=", 1)
              for line in open(os.path.join(work, "memory.txt")))
print(f"while waiting: resident {int(memory['Rss'])/1024:.2f} MiB (aim: at most 3),"
      f" proportional {int(memory['Pss'])/1024:.2f} MiB, anonymous {int(memory['Anonymous'])/1024:.2f} MiB;"
      f" graphical or ICU library mapped: {memory['mapped']}")
PY
