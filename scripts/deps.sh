#!/usr/bin/env bash
# Installs the Debian packages a task needs, only those that are missing:
#
#   scripts/deps.sh run     building and running the program (scripts/run.sh)
#   scripts/deps.sh test    that, and the tests, benchmarks, fuzzers, memory
#                           check and packaging tools (scripts/test.sh), and
#                           on a machine that is not arm64 the "arm64" group
#   scripts/deps.sh arm64   the compile for arm64 with clang (cmake/Arm64Clang.cmake)
#
# A new package goes on a line of the group that first needs it, with a
# comment that says what for; "test" always includes "run". The DOS parts
# are x86 code, so their packages are asked for only on x86.
set -euo pipefail

run_packages=(
  cmake ninja-build g++ pkg-config          # build
  libsdl2-dev                                # live sound
  libsndfile1-dev                            # WAV capture
  libcap-ng-dev                              # giving up privileges on the real card
  nlohmann-json3-dev                         # gus-check's JSON report
  man-db                                     # man -l: the manual pages in doc/ before the package is installed
)

test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev # tests and benchmarks
  clang libclang-rt-14-dev                   # fuzzing (libFuzzer)
  valgrind                                   # memory check
  dpkg-dev file binutils                     # Debian packages (dpkg-shlibdeps, objcopy)
  lintian fakeroot                           # the packages' check (scripts/check-install.sh)
  sox                                        # the documented sample conversions, run by the example check
  clang-format                               # the layout check (.clang-format)
)

# Only on x86, where the DOS parts are built (g++-multilib exists only there).
x86_run_packages=(
  g++-multilib                               # SONDREL.COM (16-bit code on the 32-bit headers)
)
x86_test_packages=(
  libx86emu-dev                              # the DOS tests: a real-mode processor emulator
)

# CI's compile for arm64 (scripts/test.sh): clang builds for arm64 against
# Debian's arm64 packages, which install beside the host's. Debian's cross
# g++ would do too, but it cannot be installed beside g++-multilib.
arm64_packages=(
  clang lld                                  # compiles and links for arm64
  libstdc++-12-dev:arm64                     # the C and C++ libraries for arm64 (g++ 12's)
  libsdl2-dev:arm64 libsndfile1-dev:arm64 libcap-ng-dev:arm64  # the build's libraries, for arm64
  libgtest-dev:arm64 libgmock-dev:arm64      # the tests, compiled for arm64
)

arch=$(dpkg --print-architecture)
case "$arch" in
  amd64 | i386) x86=1 ;;
  *) x86=0 ;;
esac
case "${1:-}" in
  run) packages=("${run_packages[@]}") ;;
  test) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
  arm64) packages=("${arm64_packages[@]}") ;;
  *) echo "usage: $0 run|test|arm64" >&2; exit 2 ;;
esac
if [ "$x86" -eq 1 ] && [ "$1" != arm64 ]; then
  packages+=("${x86_run_packages[@]}")
  [ "$1" = test ] && packages+=("${x86_test_packages[@]}")
fi
[ "$1" = test ] && [ "$arch" != arm64 ] && packages+=("${arm64_packages[@]}")

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
# Packages of another architecture (NAME:ARCH) need it added to dpkg first.
for package in "${missing[@]}"; do
  foreign=${package#*:}
  if [ "$foreign" != "$package" ] && [ "$foreign" != "$arch" ] \
    && ! dpkg --print-foreign-architectures | grep -qx "$foreign"; then
    $sudo dpkg --add-architecture "$foreign"
  fi
done
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
