#!/usr/bin/env bash
# Runs every test that runs a program as another user (nobody) from a fresh
# clone under a folder only its owner may enter, as a checkout under /root is
# in a container: the program's own folder is out of that user's reach. It
# builds only what those tests need and runs them once plainly and once with
# each run of the program under valgrind (scripts/memcheck.sh). The clone is
# of the committed tree (HEAD) and goes when the script ends.
#
# Only root can run a program as another user; anyone else gets a line
# saying so and status 0, as those tests skip themselves.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
if [ "$(id -u)" -ne 0 ]; then
  echo "skip  running a program as another user needs root"
  exit 0
fi

# The tests: the runner's own check of it, the sample the user may not read,
# and the real privilege drop.
tests='ChildAsNobody|SampleFile\.UnreadableIsAnOpenFailure|RealPrivilegeDrop'
targets='sondrel sondrel_robustness_tests test_support_tests platform_run_tests privilege_probe'

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT INT TERM
chmod 700 "$work"
git clone --quiet "$root" "$work/checkout"
cd "$work/checkout"

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSONDREL_WERROR=ON -DSONDREL_BENCH=OFF \
  -DSONDREL_DOS=OFF >/dev/null
# shellcheck disable=SC2086 # the targets are words
cmake --build build --target $targets >/dev/null

ctest --test-dir build -R "$tests" --output-on-failure -j "$(nproc)" >"$work/plain.log" 2>&1 || {
  echo "FAIL  a test that runs a program as another user, from $work/checkout"
  tail -n 40 "$work/plain.log"
  exit 1
}
ran=$(grep -c ' Passed ' "$work/plain.log" || true)
# As root none may skip, but the drop through a file capability where the
# file system keeps none.
if grep 'Skipped' "$work/plain.log" | grep -v 'NobodyWithThePortCapability'; then
  echo "FAIL  a test that runs a program as another user skipped itself, from $work/checkout (above)"
  exit 1
fi
echo "ok    $ran tests that run a program as another user, from a folder of mode 700"

MEMCHECK_BUILD=build MEMCHECK_TARGETS="$targets" MEMCHECK_TESTS="$tests" scripts/memcheck.sh
