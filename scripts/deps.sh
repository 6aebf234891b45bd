#!/usr/bin/env bash
# Installs the Debian packages a task needs, only those that are missing:
#
#   scripts/deps.sh run     building and running the program (scripts/run.sh)
#   scripts/deps.sh test    that, and the tests, benchmarks, fuzzers, memory
#                           check and packaging tools (scripts/test.sh)
#
# A new package goes on a line of the group that first needs it, with a
# comment that says what for; "test" always includes "run".
set -euo pipefail

run_packages=(
  cmake ninja-build g++ pkg-config          # build
  g++-multilib                               # SONDREL.COM (16-bit code on the 32-bit headers)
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
  libx86emu-dev                              # the DOS tests: a real-mode processor emulator
  sox                                        # the documented sample conversions, run by the example check
  clang-format                               # the layout check (.clang-format)
)

case "${1:-}" in
  run) packages=("${run_packages[@]}") ;;
  test) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
  *) echo "usage: $0 run|test" >&2; exit 2 ;;
esac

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
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
