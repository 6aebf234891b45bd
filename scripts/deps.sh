#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need,
# only those that are missing.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config          # build
  libgtest-dev libgmock-dev libbenchmark-dev # tests and benchmarks
  libsdl2-dev                                # live sound
  libsndfile1-dev                            # WAV capture
  clang libclang-rt-14-dev                   # fuzzing (libFuzzer)
  valgrind                                   # memory check
  dpkg-dev file                              # Debian package (dpkg-shlibdeps)
  sox                                        # the documented sample conversions, run by the example check
)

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
