#!/bin/sh
# Builds a program of a library user from the installed files alone: installs
# the libgus-dev component of a build into a scratch prefix and compiles the
# program with nothing but what pkg-config gives for gus and gus-ports.
#
#   build-user-program.sh CMAKE PKG_CONFIG CXX BUILD_DIR OUT_DIR SOURCE
#
# Leaves OUT_DIR/prefix (the install) and OUT_DIR/program.
set -eu
cmake=$1 pkg_config=$2 cxx=$3 build=$4 out=$5 source=$6

rm -rf "$out"
mkdir -p "$out"
"$cmake" --install "$build" --prefix "$out/prefix" --component libgus-dev >"$out/install.log" 2>&1 \
  || { cat "$out/install.log" >&2; exit 1; }
pcdir=$(find "$out/prefix" -name gus-ports.pc -printf '%h\n' -quit)
[ -n "$pcdir" ] || { echo "the install holds no gus-ports.pc" >&2; exit 1; }
flags=$(PKG_CONFIG_PATH=$pcdir "$pkg_config" --cflags --libs gus gus-ports)
# shellcheck disable=SC2086 # the flags are words of their own
"$cxx" -std=c++20 -Wall -Wextra -Werror -o "$out/program" "$source" $flags
