#!/usr/bin/env bash
# Runs every test that runs a program of the project (CTest label "program":
# the end-to-end, robustness and sound suites of the diagnostic and the
# end-to-end suite of gus-check) with each run of the program under
# valgrind memcheck, on the emulated card, and fails unless every test passes
# and every run is free of memory errors and leaks (definite, indirect and
# possible). Memory still reachable at an exit from inside a step (the run
# ends through exit) is no leak.
#
# The suites' shared runner (tests/support/ChildProcess) puts
# SONDREL_TEST_WRAPPER in front of every run of the program under test.
#
#   scripts/memcheck.sh                        configures and builds in build-robust
#   MEMCHECK_BUILD=dir scripts/memcheck.sh     uses another configured build folder
#   MEMCHECK_TARGETS="t ..." MEMCHECK_TESTS=re scripts/memcheck.sh
#                                              builds only those targets and runs only
#                                              the tests whose names match re
#
# Whatever valgrind and the runs leave in the temporary folder goes with the
# script's own: TMPDIR points into it.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${MEMCHECK_BUILD:-$root/build-robust}"
if [ ! -f "$build/build.ninja" ] && [ ! -f "$build/Makefile" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DSONDREL_WERROR=ON >/dev/null
fi
build="$(cd "$build" && pwd)"
# shellcheck disable=SC2086 # the targets are words
cmake --build "$build" ${MEMCHECK_TARGETS:+--target $MEMCHECK_TARGETS} >/dev/null

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT INT TERM
# Some runs are made as another user (nobody): they too must write their log.
chmod 755 "$work"
mkdir -m 1777 "$work/logs" "$work/tmp"
export TMPDIR="$work/tmp"

valgrind="$(command -v valgrind) --quiet --error-exitcode=99 --leak-check=full \
--show-leak-kinds=definite,indirect,possible --errors-for-leak-kinds=definite,indirect,possible \
--track-fds=no --log-file=$work/logs/%p.valgrind"

status=0
if SONDREL_TEST_WRAPPER="$valgrind" \
  ctest --test-dir "$build" -L '^program$' ${MEMCHECK_TESTS:+-R "$MEMCHECK_TESTS"} -j "$(nproc)" --output-on-failure >"$work/suite.log" 2>&1; then
  echo "ok    every run of the program under valgrind ($(grep -c ' Passed ' "$work/suite.log") tests)"
else
  echo "FAIL  a test that runs the program, under valgrind"
  grep -E '\*\*\*|Failed' "$work/suite.log" | head -n 30 || true
  status=1
fi
runs=0
for log in "$work"/logs/*.valgrind; do
  [ -f "$log" ] || continue
  runs=$((runs + 1))
  if [ -s "$log" ]; then
    echo "      $log:"
    sed 's/^/      /' "$log" | head -n 40 || true
    status=1
  fi
done
[ "$runs" -gt 0 ] || { echo "FAIL  no run of the program went through valgrind"; status=1; }
echo "$runs runs checked"
exit $status
