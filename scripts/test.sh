#!/usr/bin/env bash
# Builds everything from nothing, with warnings as errors, and runs the whole
# test suite. Exits non-zero on the first failure. The stages, in order:
#
#   1. layout: every C++ file as .clang-format has it (clang-format --dry-run
#      --Werror), first, since it takes a second; then the layering: every
#      #include "..." against the table of allowed edges between the folders
#      (scripts/check-layers.sh)
#   2. build (RelWithDebInfo) and run every test with CTest, in build/
#   3. the same tests under AddressSanitizer and UndefinedBehaviorSanitizer,
#      in build-sanitize/; then the port layer's renderer beside a program
#      under ThreadSanitizer, in build-tsan/ (only the library and that test)
#   4. the Release build, the one a user installs from, in build-release/
#      (no tests; debug information for the debug package)
#   5. the install, the example program and the Debian packages of that
#      Release build (scripts/check-install.sh build-release)
#   6. every test that runs the program, each run of it under valgrind
#      (scripts/memcheck.sh)
#   7. every example of the README and the man pages, as printed
#      (scripts/check-examples.sh)
#   8. the fuzzers, FUZZ_SECONDS each (default 60; scripts/fuzz.sh)
#   9. the tests that run a program as another user, from a clone under a
#      folder of mode 700, plainly and under valgrind (scripts/check-other-user.sh)
#  10. the compile for arm64 with clang (cmake/Arm64Clang.cmake), in
#      build-arm64/: the libraries, both programs and the tests, compiled and
#      linked, not run; and its packages, labelled arm64
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh test
jobs=$(nproc)

stage() { printf '\n==== %s\n' "$*"; }

stage "layout (clang-format)"
git ls-files -z -- '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror

stage "layering (includes across the layers)"
scripts/check-layers.sh

stage "build and test"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSONDREL_WERROR=ON
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

stage "build and test under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSONDREL_WERROR=ON -DSONDREL_SANITIZE=ON \
  -DSONDREL_BENCH=OFF
cmake --build build-sanitize -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-sanitize --output-on-failure -j "$jobs"

stage "the renderer's locking under ThreadSanitizer"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSONDREL_WERROR=ON -DSONDREL_TSAN=ON \
  -DSONDREL_BENCH=OFF -DSONDREL_DOS=OFF
cmake --build build-tsan -j "$jobs" --target platform_user_program_tests card_renderer_tests
ctest --test-dir build-tsan -R '^(platform\.UserProgram|card\.(AsymmetricLock|Renderer))\.' --output-on-failure -j "$jobs"

stage "Release build"
# As a user builds it to install: without the tests, which ran above in build/
# and build-sanitize/, and with debug information, which the packaging moves
# into the debug package.
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DSONDREL_WERROR=ON -DSONDREL_TESTS=OFF \
  -DCMAKE_C_FLAGS=-g -DCMAKE_CXX_FLAGS=-g
cmake --build build-release -j "$jobs"

stage "install, example program and Debian package"
scripts/check-install.sh build-release

stage "memory check of the program's runs (valgrind)"
MEMCHECK_BUILD=build scripts/memcheck.sh

stage "every example of the README and the man pages, as printed"
scripts/check-examples.sh --all --in-place build

stage "fuzzing (libFuzzer, clang)"
FUZZ_SECONDS="${FUZZ_SECONDS:-60}" scripts/fuzz.sh

stage "as another user, from a checkout under a folder of mode 700"
scripts/check-other-user.sh

stage "compile for arm64 (clang), and its packages"
if [ "$(dpkg --print-architecture)" = arm64 ]; then
  echo "this machine is arm64: the stages above built and ran everything for it"
else
  # Nothing here runs arm64 code: the tests are compiled and linked only.
  cmake -S . -B build-arm64 -G Ninja --toolchain cmake/Arm64Clang.cmake -DCMAKE_BUILD_TYPE=Release \
    -DSONDREL_WERROR=ON -DSONDREL_BENCH=OFF
  cmake --build build-arm64 -j "$jobs"
  for program in sondrel gus-check; do
    readelf -h "build-arm64/$program" | grep -q 'Machine: *AArch64' \
      || { echo "build-arm64/$program is not an arm64 program" >&2; exit 1; }
  done
  rm -f build-arm64/*.deb build-arm64/*.ddeb
  (cd build-arm64 && cpack -G DEB >/dev/null)
  for package in build-arm64/*.deb build-arm64/*.ddeb; do
    [ "$(dpkg-deb -f "$package" Architecture)" = arm64 ] \
      || { echo "$package is labelled $(dpkg-deb -f "$package" Architecture), not arm64" >&2; exit 1; }
  done
fi

stage "all passed"
