#!/usr/bin/env bash
# Port accesses of gus-check on the emulated 1 MB card, counted from the port
# trace (one line per access): each check on its own, the default run, and the
# march with its accesses per memory operation and its time at 1 us per access
# (a real card's bus). Also the wall time of the default run on the virtual
# clock.
#
#   scripts/check-accesses.sh [BUILD_DIR]     (default: build)
set -euo pipefail

build=${1:-build}
program=$build/gus-check
[[ -x $program ]] || { echo "no $program: build first" >&2; exit 1; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Accesses of one run: the trace's lines.
accesses() {
  SONDREL_CARD="emulated:clock=virtual,audio=none,trace=$scratch/trace" "$program" "$@" >/dev/null </dev/null || true
  wc -l <"$scratch/trace"
}

setup=$(accesses --only=detect)
echo "detect and banks (run first by every run): $setup accesses"
for check in databus address registers voices irq rate; do
  echo "$check: $(( $(accesses --only=$check) - setup )) accesses"
done
default=$(accesses)
echo "default run: $default accesses"

march=$(( $(accesses --only=march) - setup ))
operations=$(( 24 * 1024 * 1024 ))  # 12 reads and writes a byte for each of the two backgrounds
full=$(accesses --full)
awk -v a="$march" -v o="$operations" -v f="$full" 'BEGIN {
  printf "march: %d accesses for %d memory operations: %.4f accesses per operation\n", a, o, a / o
  printf "full run (--march): %d accesses, %.1f s at 1 us per access\n", f, f / 1e6
}'

start=$(date +%s.%N)
SONDREL_CARD=emulated:clock=virtual,audio=none "$program" >/dev/null </dev/null || true
end=$(date +%s.%N)
awk -v s="$start" -v e="$end" 'BEGIN { printf "default run on the virtual clock: %.3f s wall\n", e - s }'
