#!/usr/bin/env bash
# Builds the Linux programs and their tests with AddressSanitizer and
# UndefinedBehaviorSanitizer (into build-sanitize/) and runs the unit and
# end-to-end tests on them. Every program the tests start is instrumented too;
# each report goes to a file of its own, and any report fails the run, also
# one from a program whose exit code a test did not look at.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build-sanitize}

bash scripts/install-deps.sh
[ -f "$build_dir/build.ninja" ] || cmake --preset sanitize >/dev/null
cmake --build "$build_dir"

reports="$PWD/$build_dir/sanitizer-reports"
rm -rf "$reports"
mkdir -p "$reports"
chmod 1777 "$reports" # children that run as another user report here too
suppressions="$PWD/scripts/lsan.supp"
export ASAN_OPTIONS="log_path=$reports/asan:halt_on_error=1:detect_leaks=1"
export LSAN_OPTIONS="suppressions=$suppressions:print_suppressions=0"
export UBSAN_OPTIONS="log_path=$reports/ubsan:halt_on_error=1:print_stacktrace=1"

status=0
(cd "$build_dir" && ctest --output-on-failure -j2) || status=$?

# A process killed while LeakSanitizer checks it at exit (the tests kill
# programs at random moments) leaves only the tracer's note that it could not
# read the thread's registers; the check goes on without them. Such a file
# is shown but is no finding; any other line in a report is.
found=0
for report in "$reports"/*; do
  [ -e "$report" ] || continue
  echo "==== $(basename "$report")"
  cat "$report"
  if grep -qvE '^==[0-9]+==Unable to get registers from thread [0-9]+\.$' "$report"; then
    found=1
  fi
done
if [ "$found" = 1 ]; then
  echo "Sanitizer reports above."
  exit 1
fi
exit $status
