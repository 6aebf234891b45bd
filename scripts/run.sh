#!/usr/bin/env bash
# Builds the diagnostic and runs it on the emulated card: find, reset, size,
# test and clear the card's DRAM. Extra arguments replace "-t -z". Ends by
# saying where the program is and how to run it again, with its status.
#
# It installs and builds only what the program needs (no tests, no
# benchmarks), in a folder of its own, build-run, so that it leaves a
# developer's build/ as it is.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh run
cmake -S . -B build-run -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSONDREL_TESTS=OFF -DSONDREL_BENCH=OFF >/dev/null
cmake --build build-run --target sondrel
if [ $# -eq 0 ]; then set -- -t -z; fi
status=0
build-run/sondrel "$@" || status=$?

# Where the program is, on stderr so that standard output stays the program's.
printf -v words ' %q' "$@"
{
  echo
  echo "run.sh: the program is $PWD/build-run/sondrel (status $status); run it again with"
  echo "  $PWD/build-run/sondrel$words"
  echo "run.sh: options and the emulated card's settings: man -l $PWD/doc/sondrel.1"
} >&2
exit "$status"
