#!/usr/bin/env bash
# Checks the install rules, the pkg-config file and the Debian package of a
# configured and built tree:
#
#   scripts/check-install.sh BUILD_DIR
#
# Installs BUILD_DIR into a scratch prefix and checks the files; moves the
# prefix elsewhere and builds and runs examples/gus-probe against it through
# pkg-config (the .pc file must follow the move); builds the Debian package
# with cpack and checks its file list and control fields; unpacks it and
# builds the example against the unpacked tree once more.
#
# What the build has not produced yet (the program, the man page) is reported
# as skipped rather than failed; once it exists it is checked like the rest.
# Exits non-zero with a message on the first failure. Needs no network.
set -euo pipefail

say() { printf 'check-install: %s\n' "$*"; }
fail() {
  printf 'check-install: FAIL: %s\n' "$*" >&2
  [ -n "${scratch:-}" ] && printf 'check-install: scratch files kept in %s\n' "$scratch" >&2
  exit 1
}

[ $# -eq 1 ] || { echo "usage: $0 BUILD_DIR" >&2; exit 2; }
[ -d "$1" ] || fail "no build folder $1"
build=$(cd "$1" && pwd)
[ -f "$build/CMakeCache.txt" ] || fail "$build is not a configured build folder (no CMakeCache.txt)"
[ -f "$build/CPackConfig.cmake" ] || fail "$build has no CPackConfig.cmake: cmake/Install.cmake was not included"

for tool in cmake cpack dpkg-deb pkg-config make; do
  command -v "$tool" >/dev/null || fail "$tool is not installed"
done

cache() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt" | head -n1; }
source_dir=$(cache SONDREL_SOURCE_DIR)
[ -d "$source_dir" ] || fail "cannot find the source folder of $build"
libdir=$(cache CMAKE_INSTALL_LIBDIR); libdir=${libdir:-lib}
includedir=$(cache CMAKE_INSTALL_INCLUDEDIR); includedir=${includedir:-include}
bindir=$(cache CMAKE_INSTALL_BINDIR); bindir=${bindir:-bin}
mandir=$(cache CMAKE_INSTALL_MANDIR); mandir=${mandir:-share/man}
cxx=$(cache CMAKE_CXX_COMPILER); cxx=${cxx:-c++}
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")

scratch=$(mktemp -d "${TMPDIR:-/tmp}/check-install.XXXXXX")
# Scratch files stay behind after a failure, for a look at the logs.
cleanup() {
  local status=$?
  [ "$status" -eq 0 ] && rm -rf "$scratch"
  exit "$status"
}
trap cleanup EXIT

# Files every install must have, relative to the prefix; the program and its
# man page join them once the build has them.
expected=("$libdir/libgus.a" "$includedir/GUS.h" "$includedir/GUSPorts.h" "$libdir/pkgconfig/gus.pc")
built_program=$(find "$build" -maxdepth 4 -path "$build/_CPack_Packages" -prune -o -name sondrel -type f -perm -u+x -print -quit)
if [ -n "$built_program" ]; then
  expected+=("$bindir/sondrel")
else
  say "skipped: $bindir/sondrel (the program is not built in $build)"
fi
if [ -f "$source_dir/doc/sondrel.1" ]; then
  expected+=("$mandir/man1/sondrel.1")
else
  say "skipped: the man page (doc/sondrel.1 does not exist)"
fi

# The man page may be installed compressed.
present() { [ -f "$1" ] || { [[ $1 == */man1/* ]] && [ -f "$1.gz" ]; }; }

# ---- install ----
say "installing $build into a scratch prefix"
cmake --install "$build" --prefix "$scratch/stage" >"$scratch/install.log" 2>&1 \
  || { cat "$scratch/install.log" >&2; fail "cmake --install failed"; }
for file in "${expected[@]}"; do
  present "$scratch/stage/$file" || fail "cmake --install did not install $file (configured before it existed? re-run cmake on $build)"
done
if [ -n "$built_program" ]; then
  [ -x "$scratch/stage/$bindir/sondrel" ] || fail "installed $bindir/sondrel is not executable"
fi

# ---- example program against the installed library ----
# build_example ROOT OUT: builds examples/gus-probe against ROOT's gus.pc into
# OUT and runs it; ROOT must be the prefix the .pc file resolves to.
build_example() {
  local root=$1 out=$2 pcdir=$1/$libdir/pkgconfig
  local resolved
  resolved=$(PKG_CONFIG_PATH=$pcdir pkg-config --variable=includedir gus) \
    || fail "pkg-config cannot read $pcdir/gus.pc"
  [ "$(cd "$resolved" 2>/dev/null && pwd)" = "$(cd "$root/$includedir" && pwd)" ] \
    || fail "gus.pc in $pcdir points at $resolved, not at its own prefix $root"

  PKG_CONFIG_PATH=$pcdir make -s -C "$source_dir/examples/gus-probe" O="$out" CXX="$cxx" WERROR=1 \
    >"$out.log" 2>&1 || { cat "$out.log" >&2; fail "the example does not build against $root"; }

  local program=$out/gus-probe
  "$program" >"$out.stdout" 2>"$out.trace" || fail "gus-probe failed against $root"
  grep -qx 'GUS card found at base port 0x240\.' "$out.stdout" \
    || fail "gus-probe did not find its card at 0x240: $(cat "$out.stdout")"
  grep -qx '256 Kbytes of DRAM answer\.' "$out.stdout" \
    || fail "gus-probe did not size its 256 KB: $(cat "$out.stdout")"
  # The probe of 0x240 selects the reset register through base + 0x103.
  grep -qx 'outb 0x343 0x4c' "$out.trace" || fail "the port trace has no probe of base 0x240"
  if grep -Evq '^(inb |outb) 0x[0-9a-f]{3} 0x[0-9a-f]{2}$|^(inw |outw) 0x[0-9a-f]{3} 0x[0-9a-f]{4}$' "$out.trace"; then
    fail "port trace line out of format: $(grep -Evm1 '^(inb |outb|inw |outw) 0x' "$out.trace")"
  fi

  "$program" --quiet --base=0x260 --dram=1024 >"$out.stdout" || fail "gus-probe failed with a 1 MB card at 0x260"
  grep -qx '1024 Kbytes of DRAM answer\.' "$out.stdout" \
    || fail "gus-probe did not size 1 MB at 0x260: $(cat "$out.stdout")"

  local status=0
  "$program" --quiet --no-card >"$out.stdout" || status=$?
  if [ "$status" -ne 1 ] || ! grep -qx 'No GUS card found\.' "$out.stdout"; then
    fail "gus-probe without a card: status $status, output $(cat "$out.stdout")"
  fi
}

# Moving the prefix proves the .pc file finds its prefix from where it lies.
mv "$scratch/stage" "$scratch/moved"
say "building and running examples/gus-probe against the moved prefix"
build_example "$scratch/moved" "$scratch/example-install"

# ---- Debian package ----
say "building the Debian package"
mkdir -p "$scratch/package"
(cd "$scratch/package" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/package") \
  >"$scratch/cpack.log" 2>&1 || { cat "$scratch/cpack.log" >&2; fail "cpack -G DEB failed"; }
shopt -s nullglob
debs=("$scratch/package"/*.deb)
shopt -u nullglob
[ ${#debs[@]} -eq 1 ] || fail "cpack made ${#debs[@]} .deb files, expected one"
deb=${debs[0]}
say "package $(basename "$deb")"

prefix=$(sed -n 's/^set(CPACK_PACKAGING_INSTALL_PREFIX "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
prefix=${prefix:-/usr}
dpkg-deb -c "$deb" | awk '{print $NF}' | sed 's|^\./|/|' >"$scratch/contents"
for file in "${expected[@]}"; do
  grep -Eqx "$prefix/$file(\\.gz)?" "$scratch/contents" || fail "the package does not contain $prefix/$file"
done

field() { dpkg-deb -f "$deb" "$1"; }
depends=$(field Depends)
[ -n "$depends" ] || fail "the package declares no Depends"
for library in libsdl2 libsndfile1 libcap-ng0; do
  [[ $depends == *"$library"* ]] || fail "Depends does not name $library: $depends"
done
[ "$(field Version)" = "$version" ] || fail "package version $(field Version), project version $version"
[ -n "$(field Maintainer)" ] || fail "the package has no Maintainer"
[[ $(field Description) == *"diagnostic for the GUS card"* ]] \
  || fail "package description is not the GUS card diagnostic: $(field Description)"
say "Depends: $depends"

# The unpacked package is a prefix of its own: the example builds against it too.
dpkg-deb -x "$deb" "$scratch/unpacked"
say "building and running examples/gus-probe against the unpacked package"
build_example "$scratch/unpacked$prefix" "$scratch/example-package"

say "all checks passed"
