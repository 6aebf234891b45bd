#!/usr/bin/env bash
# Builds everything from nothing and runs the whole test suite: the tests,
# the same tests under AddressSanitizer and UndefinedBehaviorSanitizer, the
# install and package check. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh
jobs=$(nproc)

stage() { printf '\n==== %s\n' "$*"; }

stage "build and test"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

stage "build and test under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSONDREL_SANITIZE=ON -DSONDREL_BENCH=OFF
cmake --build build-sanitize -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-sanitize --output-on-failure -j "$jobs"

if [ -x scripts/check-install.sh ]; then
  stage "install, example program and Debian package"
  scripts/check-install.sh build
fi

stage "memory check of the program's runs (valgrind)"
MEMCHECK_BUILD=build scripts/memcheck.sh

stage "every example of the README and the man pages, as printed"
scripts/check-examples.sh --all build

stage "fuzzing (libFuzzer, clang)"
FUZZ_SECONDS="${FUZZ_SECONDS:-60}" scripts/fuzz.sh

stage "all passed"
