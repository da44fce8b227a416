#!/usr/bin/env bash
# How the cost grows with what grows; `make bench-scale` runs this after a
# build (it takes minutes, and some hundred MiB under TMPDIR):
#  - the update check's copy: copyDir against cp -R for 1, 10 and 100 MiB of
#    256 KiB files and for 10 000 files of 1 KiB;
#  - the log: a program writing 1 000, 10 000 and 100 000 records;
#  - the registry: a plain run of the launcher with 10, 1 000 and 100 000
#    values and as many subkeys in its key of the machine hive.
# Each line gives the mean wall time (hyperfine) and the time per unit, so
# that growth faster than linear shows as a rising time per unit.
set -euo pipefail

BUILD_DIR=${BUILD_DIR:-build}
bin=$(realpath "$BUILD_DIR/bin")

work=$(mktemp -d "${TMPDIR:-/tmp}/brenlow-scale-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work"/{logs,home,run,tmp}
chmod 700 "$work/run" "$work/tmp"
export HOME="$work/home" XDG_RUNTIME_DIR="$work/run" TMPDIR="$work/tmp" BRENLOW_DIALOG=none

# Mean wall time and mean CPU time (user and system) in ms of one command,
# timed by hyperfine; extra options (such as --prepare) come first. CPU time
# is the steadier of the two on a loaded machine.
mean_ms() {
  local runs=$1
  shift
  hyperfine -N --warmup 1 --runs "$runs" --style none --export-json "$work/h.json" "$@" >/dev/null 2>&1
  python3 -c 'import json,sys; r=json.load(open(sys.argv[1]))["results"][0]
print("%.2f %.2f" % (r["mean"] * 1000, (r["user"] + r["system"]) * 1000))' "$work/h.json"
}

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"

echo "== The copy: copyDir against cp -R =="
export BRENLOW_HKLM="$work/copy-machine.db" BRENLOW_HKCU="$work/copy-user.db" XDG_DOCUMENTS_DIR="$work/logs"
printf '%-22s %12s %12s %7s %16s %12s %12s %7s\n' "source" "copyDir" "cp -R" "ratio" "copyDir per unit" \
  "copyDir CPU" "cp -R CPU" "ratio"
copy_case() { # label, number of files, bytes per file, unit count, unit name, runs
  local label=$1 files=$2 bytes=$3 units=$4 unit=$5 runs=$6
  rm -rf "$work/src" && mkdir "$work/src"
  python3 -c 'import os,sys; d,n,b=sys.argv[1],int(sys.argv[2]),int(sys.argv[3])
for i in range(n): open(os.path.join(d, "f%05d" % i), "wb").write(os.urandom(b))' "$work/src" "$files" "$bytes"
  local a b
  a=$(mean_ms "$runs" --prepare "rm -rf $work/dst" "$bin/copydir_bench $work/src $work/dst")
  b=$(mean_ms "$runs" --prepare "rm -rf $work/dst" "cp -R $work/src $work/dst")
  python3 -c 'import sys; l,a,b,n,u=sys.argv[1:]; (a,ac),(b,bc)=[map(float,x.split()) for x in (a,b)]; n=float(n)
print("%-22s %9.2f ms %9.2f ms %7.3f %10.3f ms/%s %9.2f ms %9.2f ms %7.3f" % (l, a, b, a / b, a / n, u, ac, bc, ac / bc))' \
    "$label" "$a" "$b" "$units" "$unit"
}
copy_case "1 MiB (4 files)" 4 262144 1 MiB 20
copy_case "10 MiB (40 files)" 40 262144 10 MiB 10
copy_case "100 MiB (400 files)" 400 262144 100 MiB 5
copy_case "10 000 files of 1 KiB" 10000 1024 10000 file 3
rm -rf "$work/src" "$work/dst"

echo "== The log: records written =="
printf '%-10s %12s %16s %12s %16s\n' "records" "log_bench" "per record" "CPU" "CPU per record"
for records in 1000 10000 100000; do
  ms=$(mean_ms 5 "$bin/log_bench $records")
  python3 -c 'import sys; n=int(sys.argv[1]); ms,cpu=map(float,sys.argv[2].split())
print("%-10d %9.2f ms %13.3f us %9.2f ms %13.3f us" % (n, ms, ms * 1000 / n, cpu, cpu * 1000 / n))' "$records" "$ms"
done

echo "== The registry: a plain run with many values and subkeys in the machine hive =="
mkdir -p "$work/install/user" "$work/install/updates"
install -m 755 "$bin/Orlanix.exe" "$work/install/Orlanix.exe"
printf '%-8s %12s %14s %13s\n' "values" "launcher" "instructions" "hive file"
for count in 10 1000 100000; do
  export BRENLOW_HKLM="$work/machine-$count.db" BRENLOW_HKCU="$work/user-$count.db"
  python3 - "$work/fill.reg" "$count" "$work/install" "$work/logs" <<'PY'
import sys
path, count, install, logs = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
key = r"HKEY_LOCAL_MACHINE\Software\Velmora\Orlanix"
with open(path, "w") as out:
    out.write("Windows Registry Editor Version 5.00\n\n[%s]\n" % key)
    out.write('"InstallDir_0"="%s"\n"Version"=dword:00000003\n' % install)
    for i in range(count):
        out.write('"Setting%06d"="value %d"\n' % (i, i))
    out.write("\n")
    for i in range(count):
        out.write("[%s\\Part%06d]\n" % (key, i))
    out.write("\n[HKEY_CURRENT_USER\\Software\\Velmora\\Orlanix]\n")
    out.write('"Version"=dword:00000003\n"LogsDir_0"="%s"\n' % logs)
PY
  "$bin/reg" import "$work/fill.reg" >/dev/null
  (
    cd "$work/install"
    ms=$(mean_ms 20 "$bin/brenlow -- --no-logs")
    valgrind --tool=callgrind --callgrind-out-file=/dev/null --log-file="$work/valgrind.txt" \
      "$bin/brenlow" -- --no-logs >/dev/null
    instructions=$(sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$work/valgrind.txt")
    printf '%-8s %9s ms %14s %10s KiB\n' "$count" "${ms%% *}" "$instructions" "$(($(stat -c %s "$BRENLOW_HKLM") / 1024))"
  )
done

echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
