#!/usr/bin/env bash
# Builds the diagnostic and runs it on the emulated card: find, reset, size,
# test and clear the card's DRAM. Extra arguments replace "-t -z".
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
exec build-run/sondrel "$@"
