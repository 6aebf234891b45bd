#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer on, every library instrumented for coverage) in
# build-fuzz, replays the committed seeds, then fuzzes each
# target for FUZZ_SECONDS (default 60). Fails on any crash, hang, leak or
# sanitizer report; the input that caused it is left in build-fuzz/findings/.
#
#   scripts/fuzz.sh [target ...]     default: every target of fuzz/CMakeLists.txt
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${FUZZ_BUILD:-$root/build-fuzz}"
seconds="${FUZZ_SECONDS:-60}"

# The DOS image is not fuzzed and needs the GNU 16-bit tool chain: left out.
instrument="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DSONDREL_WERROR=ON -DSONDREL_FUZZ=ON -DSONDREL_TESTS=OFF -DSONDREL_BENCH=OFF -DSONDREL_DOS=OFF \
  -DCMAKE_C_FLAGS="$instrument" -DCMAKE_CXX_FLAGS="$instrument" >/dev/null
# The targets are those fuzz/CMakeLists.txt defines, listed by the configure.
targets="${*:-$(cat "$build/fuzz/targets")}"
# shellcheck disable=SC2086
cmake --build "$build" --target $targets

# A target's own limits: the sample loader needs inputs of several blocks.
max_len() {
  case "$1" in
    fuzz_sample_loader) echo 40000 ;;
    fuzz_arguments) echo 20000 ;;
    *) echo 4096 ;;
  esac
}

status=0
for target in $targets; do
  exe="$build/fuzz/$target"
  seeds="$root/fuzz/seeds/$target"
  corpus="$build/corpus/$target"
  findings="$build/findings/$target"
  log="$build/logs/$target.log"
  mkdir -p "$corpus" "$findings" "$(dirname "$log")"

  echo "== $target: replaying the seeds"
  if ! "$exe" -runs=0 "$seeds" >"$log.replay" 2>&1; then
    echo "FAILED: $target on a committed seed (see $log.replay)"
    status=1
    continue
  fi

  echo "== $target: fuzzing for $seconds s"
  if "$exe" "$corpus" "$seeds" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len="$(max_len "$target")" -artifact_prefix="$findings/" -print_final_stats=1 \
    >"$log" 2>&1; then
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    echo "   ok: ${execs:-?} runs, corpus $(find "$corpus" -type f | wc -l) inputs"
  else
    echo "FAILED: $target (log $log, inputs in $findings)"
    grep -E 'ERROR|SUMMARY|failed:|mismatch:|runtime error' "$log" | head -n 20 || true
    status=1
  fi
done
exit $status
