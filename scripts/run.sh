#!/usr/bin/env bash
# Builds the diagnostic and runs it on the emulated card: find, reset, size,
# test and clear the card's DRAM. Extra arguments replace "-t -z".
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target sondrel
if [ $# -eq 0 ]; then set -- -t -z; fi
exec build/sondrel "$@"
