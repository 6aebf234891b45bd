#!/usr/bin/env bash
# Builds every program and runs the diagnostic on the emulated card: find,
# reset, size, test and clear the card's DRAM. Extra arguments replace
# "-t -z". Ends by naming each program it built and where it is, how to run
# the diagnostic again, with its status, and how to read the manual pages.
#
# It installs and builds only what the programs need (no tests, no
# benchmarks), in a folder of its own, build-run, so that it leaves a
# developer's build/ as it is.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh run
cmake -S . -B build-run -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSONDREL_TESTS=OFF -DSONDREL_BENCH=OFF >/dev/null
cmake --build build-run
if [ $# -eq 0 ]; then set -- -t -z; fi
status=0
build-run/sondrel "$@" || status=$?

# Where the programs are, on stderr so that standard output stays the program's.
printf -v words ' %q' "$@"
bin="$PWD/build-run"
{
  echo
  echo "run.sh: the programs are in $bin:"
  echo "  sondrel       the diagnostic (status $status); run it again with"
  echo "                  $bin/sondrel$words"
  [ -x "$bin/gus-check" ] && echo "  gus-check     the card check for repairers: $bin/gus-check"
  [ -f "$bin/SONDREL.COM" ] && echo "  SONDREL.COM   the diagnostic for DOS, to copy to a DOS machine: $bin/SONDREL.COM"
  [ -f "$bin/GUSCHECK.COM" ] && echo "  GUSCHECK.COM  the card check for DOS, to copy alike: $bin/GUSCHECK.COM"
  echo "run.sh: the manuals, with options and the emulated card's settings:"
  echo "  man -l $PWD/doc/sondrel.1"
  echo "  man -l $PWD/doc/gus-check.1"
} >&2
exit "$status"
