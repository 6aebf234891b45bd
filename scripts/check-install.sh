#!/usr/bin/env bash
# Checks the install rules, the pkg-config file and the Debian packages of a
# configured and built tree:
#
#   scripts/check-install.sh BUILD_DIR
#
# 1. Installs BUILD_DIR into a scratch prefix and checks the files; builds and
#    runs examples/gus-probe against it through pkg-config (the .pc file must
#    name that prefix), both ways: with its own fake card, and on the
#    installed port layer (gus-ports).
# 2. Builds the Debian packages with cpack: sondrel, libgus-dev and the debug
#    package sondrel-dbgsym. Checks each one's file list (every file in the
#    package it belongs to and in no other), control fields, copyright file
#    (against LICENSE) and changelog (against CHANGELOG.md and the version);
#    that the programs are stripped and their debug information is in the
#    debug package; runs lintian on the three, which must report no error and
#    no warning.
# 3. Installs the packages with dpkg into a scratch root, verifies them there,
#    and builds the example, a program that writes #include "GUS.h", and a
#    program on the port layer (the tone of tests/platform/library), against
#    the installed libgus-dev with nothing but pkg-config; its gus.pc and
#    gus-ports.pc name the prefix /usr plainly, as a distribution's do.
#    Builds gus-check from its sources against it the same way, and runs it.
#
# BUILD_DIR must be built whole (SONDREL.COM and GUSCHECK.COM are expected when SONDREL_DOS is
# on). Exits non-zero with a message on the first failure. Needs no network.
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

for tool in cmake cpack dpkg dpkg-deb dpkg-architecture dpkg-parsechangelog pkg-config make lintian readelf gzip; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/deps.sh installs it)"
done
# dpkg installs into the scratch root as root; anyone else through fakeroot.
as_root=()
if [ "$(id -u)" -ne 0 ]; then
  command -v fakeroot >/dev/null || fail "fakeroot is not installed (scripts/deps.sh installs it)"
  as_root=(fakeroot)
fi

cache() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt" | head -n1; }
source_dir=$(cache SONDREL_SOURCE_DIR)
[ -d "$source_dir" ] || fail "cannot find the source folder of $build"
libdir=$(cache CMAKE_INSTALL_LIBDIR); libdir=${libdir:-lib}
includedir=$(cache CMAKE_INSTALL_INCLUDEDIR); includedir=${includedir:-include}
bindir=$(cache CMAKE_INSTALL_BINDIR); bindir=${bindir:-bin}
datadir=$(cache CMAKE_INSTALL_DATADIR); datadir=${datadir:-share}
mandir=$(cache CMAKE_INSTALL_MANDIR); mandir=${mandir:-share/man}
cxx=$(cache CMAKE_CXX_COMPILER); cxx=${cxx:-c++}
maintainer=$(cache SONDREL_MAINTAINER)
cpack_value() { sed -n "s/^set($1 \"\\(.*\\)\")$/\\1/p" "$build/CPackConfig.cmake"; }
version=$(cpack_value CPACK_PACKAGE_VERSION)
prefix=$(cpack_value CPACK_PACKAGING_INSTALL_PREFIX); prefix=${prefix:-/usr}
arch=$(dpkg --print-architecture)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null)
[ -n "$version" ] || fail "no CPACK_PACKAGE_VERSION in $build/CPackConfig.cmake"
[ -n "$maintainer" ] || fail "no SONDREL_MAINTAINER in $build/CMakeCache.txt"
[ "$libdir" = "lib/$multiarch" ] \
  || fail "libraries install into $libdir, not the multiarch folder lib/$multiarch (configured with another CMAKE_INSTALL_LIBDIR?)"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/check-install.XXXXXX")
# Scratch files stay behind after a failure, for a look at the logs.
cleanup() {
  local status=$?
  [ "$status" -eq 0 ] && rm -rf "$scratch"
  exit "$status"
}
trap cleanup EXIT

# ---- what each package holds, relative to the prefix ----
doc=share/doc
sondrel_files=("$doc/sondrel/copyright" "$doc/sondrel/changelog.gz"
  "$doc/sondrel/examples/README.md" "$doc/sondrel/examples/gus-probe/Makefile"
  "$doc/sondrel/examples/gus-probe/gus-probe.cpp")
libgus_files=("$libdir/libgus.a" "$includedir/gus/GUS.h" "$includedir/gus/GUSCard.h" "$includedir/gus/GUSPorts.h"
  "$libdir/pkgconfig/gus.pc" "$doc/libgus-dev/copyright" "$doc/libgus-dev/changelog.gz"
  "$libdir/libgus-ports.a" "$includedir/gus/GUSConsole.h" "$libdir/pkgconfig/gus-ports.pc")

# built NAME: the path of a file NAME the build made, if it did.
built() {
  find "$build" -path "$build/_CPack_Packages" -prune -o -path "$build/gz" -prune \
    -o -name "$1" -type f -print -quit
}
programs=(sondrel gus-check)
for program in "${programs[@]}"; do
  [ -n "$(built "$program")" ] || fail "$program is not built in $build (build the whole tree first)"
  sondrel_files+=("$bindir/$program")
done
if [ "$(cache SONDREL_DOS)" = ON ]; then
  for image in SONDREL.COM GUSCHECK.COM; do
    [ -n "$(built "$image")" ] || fail "$image is not built in $build (build the whole tree first)"
    sondrel_files+=("$datadir/sondrel/dos/$image")
  done
fi
# Every page in doc/ goes compressed into the package of its section: the
# library's (3) into libgus-dev, the programs' into sondrel. Every program has
# a page.
shopt -s nullglob
for page in "$source_dir"/doc/*.[1-8]; do
  name=$(basename "$page")
  section=${name##*.}
  if [ "$section" = 3 ]; then
    libgus_files+=("$mandir/man$section/$name.gz")
  else
    sondrel_files+=("$mandir/man$section/$name.gz")
  fi
done
shopt -u nullglob
# The pages name the version they describe in their title line; the build
# takes it from project() alone, so a page left at an older one shows here.
for page in "$source_dir"/doc/*.[1-8]; do
  [ -f "$page" ] || continue
  head -n1 "$page" | grep -q '^\.TH .*"SONDREL '"$version"'"' \
    || fail "doc/$(basename "$page") does not name SONDREL $version in its .TH line: $(head -n1 "$page")"
done
for program in "${programs[@]}"; do
  [ -f "$source_dir/doc/$program.1" ] || [ -f "$source_dir/doc/$program.8" ] \
    || fail "$program has no man page doc/$program.1"
done
[ -f "$source_dir/doc/libgus.3" ] || fail "the library has no man page doc/libgus.3"

# ---- install ----
say "installing $build into a scratch prefix"
cmake --install "$build" --prefix "$scratch/stage" >"$scratch/install.log" 2>&1 \
  || { cat "$scratch/install.log" >&2; fail "cmake --install failed"; }
for file in "${sondrel_files[@]}" "${libgus_files[@]}"; do
  [ -f "$scratch/stage/$file" ] || fail "cmake --install did not install $file (configured before it existed? re-run cmake on $build)"
done
for program in "${programs[@]}"; do
  [ -x "$scratch/stage/$bindir/$program" ] || fail "installed $bindir/$program is not executable"
done
[ ! -e "$scratch/stage/$includedir/GUS.h" ] || fail "GUS.h is installed at the top of $includedir, not in $includedir/gus"

# ---- example program against the installed library ----
# build_example ROOT OUT [SYSROOT]: builds examples/gus-probe against ROOT's
# gus.pc into OUT and runs it; ROOT must be the prefix the .pc file resolves
# to, under SYSROOT when the file names its prefix as installed there.
build_example() {
  local root=$1 out=$2 pcdir=$1/$libdir/pkgconfig
  local resolved cflags
  export PKG_CONFIG_SYSROOT_DIR=${3:-}
  resolved=$(PKG_CONFIG_PATH=$pcdir pkg-config --variable=includedir gus) \
    || fail "pkg-config cannot read $pcdir/gus.pc"
  [ "$(cd "$resolved" 2>/dev/null && pwd)" = "$(cd "$root/$includedir" && pwd)" ] \
    || fail "gus.pc in $pcdir points at $resolved, not at its own prefix $root"
  cflags=$(PKG_CONFIG_PATH=$pcdir pkg-config --cflags gus)
  [[ " $cflags " == *" -I$resolved/gus "* ]] \
    || fail "pkg-config --cflags gus does not add $resolved/gus: $cflags"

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

  # The second way: on the installed port layer, the emulated card set up
  # as the fake card was, and the same report.
  local ported=$out-ports
  PKG_CONFIG_PATH=$pcdir make -s -C "$source_dir/examples/gus-probe" O="$ported" CXX="$cxx" WERROR=1 PORTS=gus-ports \
    >"$ported.log" 2>&1 || { cat "$ported.log" >&2; fail "the example does not build on gus-ports against $root"; }
  SONDREL_CARD=emulated:base=0x240,dram=256,clock=virtual,audio=none,trace=$ported.trace "$ported/gus-probe" \
    >"$ported.stdout" || fail "gus-probe on gus-ports failed against $root"
  "$program" --quiet >"$out.stdout"
  diff -u "$out.stdout" "$ported.stdout" >&2 \
    || fail "gus-probe on gus-ports reports otherwise than on its fake card (diff above)"
  grep -qx 'outb 0x343 0x4c' "$ported.trace" || fail "the port layer's trace has no probe of base 0x240"
  status=0
  SONDREL_CARD=emulated:base=none "$ported/gus-probe" >"$ported.stdout" || status=$?
  if [ "$status" -ne 1 ] || ! grep -qx 'No GUS card found\.' "$ported.stdout"; then
    fail "gus-probe on gus-ports without a card: status $status, output $(cat "$ported.stdout")"
  fi
  unset PKG_CONFIG_SYSROOT_DIR
}

say "building and running examples/gus-probe against the scratch prefix"
build_example "$scratch/stage" "$scratch/example-install"

# ---- Debian packages ----
say "building the Debian packages"
mkdir -p "$scratch/package"
(cd "$scratch/package" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/package") \
  >"$scratch/cpack.log" 2>&1 || { cat "$scratch/cpack.log" >&2; fail "cpack -G DEB failed"; }
main_deb=$scratch/package/sondrel_${version}_$arch.deb
libgus_deb=$scratch/package/libgus-dev_${version}_$arch.deb
debug_deb=$scratch/package/sondrel-dbgsym_${version}_$arch.ddeb
made=$(cd "$scratch/package" && find . -maxdepth 1 \( -name '*.deb' -o -name '*.ddeb' \) -printf '%f\n' | sort)
wanted=$(printf '%s\n' "$(basename "$libgus_deb")" "$(basename "$debug_deb")" "$(basename "$main_deb")" | sort)
[ "$made" = "$wanted" ] || fail "cpack made $(tr '\n' ' ' <<<"$made"), not $(tr '\n' ' ' <<<"$wanted")"
say "packages: $(tr '\n' ' ' <<<"$made")"

# contents DEB: the files (not folders) of a package, one absolute path a line.
contents() { dpkg-deb -c "$1" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./|/|' | sort; }
contents "$main_deb" >"$scratch/sondrel.files"
contents "$libgus_deb" >"$scratch/libgus-dev.files"
contents "$debug_deb" >"$scratch/sondrel-dbgsym.files"

# Each expected file in its own package; no file in two packages.
for file in "${sondrel_files[@]}"; do
  grep -qx "$prefix/$file" "$scratch/sondrel.files" || fail "the sondrel package does not contain $prefix/$file"
done
for file in "${libgus_files[@]}"; do
  grep -qx "$prefix/$file" "$scratch/libgus-dev.files" || fail "the libgus-dev package does not contain $prefix/$file"
done
shared=$(sort "$scratch/sondrel.files" "$scratch/libgus-dev.files" "$scratch/sondrel-dbgsym.files" | uniq -d)
[ -z "$shared" ] || fail "files in more than one package: $shared"
# The program's package holds no library, header or pkg-config file; the
# library's no program.
if grep -v "^$prefix/$doc/sondrel/examples/" "$scratch/sondrel.files" | grep -E '\.(a|h|pc)$|^'"$prefix/$includedir"'/'; then
  fail "the sondrel package holds files of libgus-dev (above)"
fi
if grep "^$prefix/$bindir/" "$scratch/libgus-dev.files"; then
  fail "the libgus-dev package holds programs (above)"
fi
# Anything the build installs belongs to one of the two packages.
(cd "$scratch/stage" && find . ! -type d | sed "s|^\\.|$prefix|" | sort) >"$scratch/installed.files"
unpackaged=$(sort "$scratch/sondrel.files" "$scratch/libgus-dev.files" | comm -23 "$scratch/installed.files" -)
[ -z "$unpackaged" ] || fail "installed but in neither package (a rule without a component?): $unpackaged"

# ---- control fields ----
field() { dpkg-deb -f "$1" "$2"; }
for deb in "$main_deb" "$libgus_deb" "$debug_deb"; do
  name=$(basename "$deb"); name=${name%%_*}
  [ "$(field "$deb" Package)" = "$name" ] || fail "$name: Package is $(field "$deb" Package)"
  [ "$(field "$deb" Version)" = "$version" ] || fail "$name: version $(field "$deb" Version), project version $version"
  [ "$(field "$deb" Architecture)" = "$arch" ] || fail "$name: architecture $(field "$deb" Architecture), not $arch"
  [ "$(field "$deb" Maintainer)" = "$maintainer" ] \
    || fail "$name: Maintainer is \"$(field "$deb" Maintainer)\", SONDREL_MAINTAINER \"$maintainer\""
  [ "$(field "$deb" Source)" = sondrel ] || fail "$name: Source is \"$(field "$deb" Source)\", not sondrel"
done
depends=$(field "$main_deb" Depends)
for library in libsdl2 libsndfile1 libcap-ng0; do
  [[ $depends == *"$library"* ]] || fail "sondrel: Depends does not name $library: $depends"
done
[[ $(field "$main_deb" Description) == "diagnostic for the GUS card"* ]] \
  || fail "sondrel: the synopsis is not the GUS card diagnostic: $(field "$main_deb" Description)"
[[ $(field "$libgus_deb" Description) == "access library for the GUS card"* ]] \
  || fail "libgus-dev: the synopsis is not the card access library: $(field "$libgus_deb" Description)"
[[ $(field "$debug_deb" Depends) == "sondrel (= $version)" ]] \
  || fail "sondrel-dbgsym: Depends is \"$(field "$debug_deb" Depends)\", not sondrel (= $version)"
say "sondrel Depends: $depends"

# ---- copyright and changelog ----
dpkg-deb -x "$main_deb" "$scratch/x-sondrel"
dpkg-deb -x "$libgus_deb" "$scratch/x-libgus-dev"
# The licence text of the copyright file, unindented, is LICENSE's from
# "Permission" on; its Copyright field is LICENSE's holders.
sed -n '/^Permission is hereby granted/,$p' "$source_dir/LICENSE" | sed -e :a -e '/^\n*$/{$d;N;ba' -e '}' >"$scratch/license.text"
holders=$(sed -n 's/^Copyright ([cC]) //p' "$source_dir/LICENSE")
for package in sondrel libgus-dev; do
  copyright=$scratch/x-$package$prefix/share/doc/$package/copyright
  [ "$(head -n1 "$copyright")" = "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ] \
    || fail "$package: the copyright file is not in the machine-readable format: $(head -n1 "$copyright")"
  grep -qx "Copyright: $holders" "$copyright" || fail "$package: the copyright file does not name \"$holders\""
  grep -qx 'License: Expat' "$copyright" || fail "$package: the copyright file does not name the Expat (MIT) licence"
  sed -n '/^License: Expat$/,$p' "$copyright" | tail -n +2 | sed -e 's/^ \.$//' -e 's/^ //' >"$scratch/copyright.text"
  diff -u "$scratch/license.text" "$scratch/copyright.text" >&2 \
    || fail "$package: the licence in the copyright file is not LICENSE's (diff above)"

  changelog=$scratch/x-$package$prefix/share/doc/$package/changelog.gz
  gzip -dc "$changelog" >"$scratch/changelog"
  [ "$(dpkg-parsechangelog -l "$scratch/changelog" -S Source)" = sondrel ] \
    || fail "$package: the changelog is not sondrel's"
  [ "$(dpkg-parsechangelog -l "$scratch/changelog" -S Version)" = "$version" ] \
    || fail "$package: the newest changelog entry is $(dpkg-parsechangelog -l "$scratch/changelog" -S Version), not $version"
  [ "$(dpkg-parsechangelog -l "$scratch/changelog" -S Maintainer)" = "$maintainer" ] \
    || fail "$package: the changelog is signed by $(dpkg-parsechangelog -l "$scratch/changelog" -S Maintainer), not $maintainer"
  entries=$(dpkg-parsechangelog -l "$scratch/changelog" --all -S Version | wc -l)
  [ "$entries" -eq "$(grep -c '^## ' "$source_dir/CHANGELOG.md")" ] \
    || fail "$package: the changelog has $entries entries, CHANGELOG.md $(grep -c '^## ' "$source_dir/CHANGELOG.md")"
done

# ---- stripped programs, debug information apart ----
dpkg-deb -x "$debug_deb" "$scratch/x-debug"
for program in "${programs[@]}"; do
  file=$scratch/x-sondrel$prefix/$bindir/$program
  if readelf -S "$file" | grep -Eq ' \.(debug_[a-z]+|symtab|comment) '; then
    fail "$bindir/$program in the package is not stripped"
  fi
  id=$(readelf -n "$file" | sed -n 's/^ *Build ID: *//p')
  [ -n "$id" ] || fail "$bindir/$program has no build ID"
  debug=$scratch/x-debug/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug
  [ -f "$debug" ] || fail "sondrel-dbgsym has no debug file for $bindir/$program (build ID $id)"
  readelf -S "$debug" 2>/dev/null | grep -q ' \.debug_info ' || fail "the debug file of $bindir/$program has no .debug_info"
done
if readelf -S "$scratch/x-libgus-dev$prefix/$libdir/libgus.a" | grep -Eq ' \.(debug_[a-z]+|comment) '; then
  fail "libgus.a in the package still has its debug information"
fi

# ---- lintian ----
# Overrides, if a package ever needs one, say why on the comment line above.
for tree in "$scratch/x-sondrel" "$scratch/x-libgus-dev"; do
  for overrides in "$tree"/usr/share/lintian/overrides/*; do
    [ -f "$overrides" ] || continue
    awk 'NF && !/^#/ && prev !~ /^#/ {print FILENAME ": override without a reason: " $0; bad=1} {prev=$0} END {exit bad}' \
      "$overrides" >&2 || fail "a lintian override without a comment saying why (above)"
  done
done
say "lintian $(lintian --version | awk '{print $2}') on the three packages:"
status=0
# lintian leaves its temporary files behind; they go with the scratch folder.
mkdir "$scratch/lintian-tmp"
TMPDIR=$scratch/lintian-tmp lintian --fail-on error,warning --display-info "$main_deb" "$libgus_deb" "$debug_deb" \
  >"$scratch/lintian.log" 2>"$scratch/lintian.err" || status=$?
sed 's/^/  /' "$scratch/lintian.log"
grep -v 'running with root privileges' "$scratch/lintian.err" >&2 || true
[ "$status" -eq 0 ] || fail "lintian reports errors or warnings (status $status)"
if grep -Eq '^[EW]: ' "$scratch/lintian.log"; then
  fail "lintian reports errors or warnings"
fi
say "lintian: no error, no warning"

# ---- install with dpkg into a scratch root ----
root=$scratch/root
mkdir -p "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/info"
: >"$root/var/lib/dpkg/status"
say "installing the three packages with dpkg into a scratch root"
# The root has no libc of its own, so the run-time dependencies cannot be met
# inside it; the host's are the ones the programs run with.
"${as_root[@]}" dpkg --root="$root" --log=/dev/null --force-depends --force-script-chrootless \
  --install "$main_deb" "$libgus_deb" "$debug_deb" >"$scratch/dpkg.log" 2>&1 \
  || { cat "$scratch/dpkg.log" >&2; fail "dpkg --install failed"; }
"${as_root[@]}" dpkg --root="$root" --verify >"$scratch/verify.log" 2>&1 \
  || { cat "$scratch/verify.log" >&2; fail "dpkg --verify fails on the installed packages"; }
[ ! -s "$scratch/verify.log" ] || { cat "$scratch/verify.log" >&2; fail "dpkg --verify finds changed files"; }
for package in sondrel libgus-dev sondrel-dbgsym; do
  dpkg-query --admindir="$root/var/lib/dpkg" -W -f='${Status}' "$package" | grep -qx 'install ok installed' \
    || fail "$package is not installed in the scratch root"
done
if [[ " ${programs[*]} " == *" sondrel "* ]]; then
  # A word it does not take ends the run after the banner, before any card.
  "$root$prefix/$bindir/sondrel" -no-such-option </dev/null >"$scratch/banner.out" 2>/dev/null || true
  [[ $(head -n1 "$scratch/banner.out") == "SONDREL $version "* ]] \
    || fail "the installed sondrel does not start with the banner of $version: $(head -n1 "$scratch/banner.out")"
fi

packaged_pc=$root$prefix/$libdir/pkgconfig/gus.pc
grep -qx "prefix=$prefix" "$packaged_pc" || fail "the package's gus.pc does not name its prefix $prefix: $(head -n1 "$packaged_pc")"
cflags=$(PKG_CONFIG_PATH=$root$prefix/$libdir/pkgconfig pkg-config --cflags gus)
cflags=${cflags%" "}
[ "$cflags" = "-I$prefix/$includedir/gus" ] || fail "pkg-config --cflags gus of the package gives $cflags"
say "the package's pkg-config --cflags gus: $cflags"
say "building and running examples/gus-probe against the installed packages"
build_example "$root$prefix" "$scratch/example-package" "$root"

# A program written as `#include "GUS.h"` builds with pkg-config's flags and
# nothing else.
cat >"$scratch/quoted.cpp" <<'EOF'
#include "GUS.h"
#include "GUSPorts.h"
#include <cstdio>

// No card: every port reads as an empty bus.
uint8_t inportb(uint16_t) { return 0xff; }
void outportb(uint16_t, uint8_t) {}
uint16_t inport(uint16_t) { return 0xffff; }
void outport(uint16_t, uint16_t) {}

int main() { return DetectGUS() == 0 ? 0 : 1; }
EOF
pcdir=$root$prefix/$libdir/pkgconfig
# shellcheck disable=SC2046 # the flags are words of their own
"$cxx" -std=c++20 -Wall -Wextra -Werror -o "$scratch/quoted" "$scratch/quoted.cpp" \
  $(PKG_CONFIG_SYSROOT_DIR=$root PKG_CONFIG_PATH=$pcdir pkg-config --cflags --libs gus) >"$scratch/quoted.log" 2>&1 \
  || { cat "$scratch/quoted.log" >&2; fail "a program with #include \"GUS.h\" does not build with pkg-config alone"; }
"$scratch/quoted" || fail "the program with #include \"GUS.h\" found a card on an empty bus"

# A user's program on the port layer, with pkg-config's flags for gus and
# gus-ports and nothing else: it plays a tone on the emulated card (its
# virtual clock, so the capture is a few milliseconds); and a program that
# takes the console services from GUSConsole.h.
tone=$scratch/tone
# shellcheck disable=SC2046 # the flags are words of their own
"$cxx" -std=c++20 -Wall -Wextra -Werror -o "$tone" "$source_dir/tests/platform/library/tone_program.cpp" \
  $(PKG_CONFIG_SYSROOT_DIR=$root PKG_CONFIG_PATH=$pcdir pkg-config --cflags --libs gus gus-ports) >"$scratch/tone.log" 2>&1 \
  || { cat "$scratch/tone.log" >&2; fail "a program on gus-ports does not build with pkg-config alone"; }
SONDREL_CARD=emulated:clock=virtual,wav=$scratch/tone.wav "$tone" >"$scratch/tone.out" </dev/null \
  || fail "the program on gus-ports failed"
[ "$(cat "$scratch/tone.out")" = "$(printf 'Voice 0 plays.\nVoice 0 stopped.')" ] \
  || fail "the program on gus-ports printed: $(cat "$scratch/tone.out")"
[ "$(head -c 4 "$scratch/tone.wav")" = RIFF ] || fail "the program on gus-ports made no WAV capture"
cat >"$scratch/console.cpp" <<'EOF'
#include "GUS.h"
#include "GUSConsole.h"

// The emulated card at its default base; with standard input at its end a
// key is always waiting, and getch says there is none.
int main() {
    delay(1);
    return DetectGUS() == 0x220 && kbhit() != 0 && getch() == -1 ? 0 : 1;
}
EOF
# shellcheck disable=SC2046 # the flags are words of their own
"$cxx" -std=c++20 -Wall -Wextra -Werror -o "$scratch/console" "$scratch/console.cpp" \
  $(PKG_CONFIG_SYSROOT_DIR=$root PKG_CONFIG_PATH=$pcdir pkg-config --libs --cflags gus-ports gus) >"$scratch/console.log" 2>&1 \
  || { cat "$scratch/console.log" >&2; fail "a program with GUSConsole.h does not build with pkg-config alone"; }
SONDREL_CARD=emulated:clock=virtual "$scratch/console" </dev/null \
  || fail "the program with GUSConsole.h did not find the emulated card or its keyboard"

# gus-check uses the installed headers only: its sources, with their own
# folder and pkg-config's flags for gus and gus-ports, build a gus-check that
# checks the emulated card.
say "building gus-check from its sources against the installed libgus-dev"
mkdir -p "$scratch/check-objects"
for source in "$source_dir"/src/check/*.cpp; do
  # shellcheck disable=SC2046 # the flags are words of their own
  "$cxx" -std=c++20 -Wall -Wextra -Werror -DSONDREL_VERSION="\"$version\"" -c \
    -o "$scratch/check-objects/$(basename "$source" .cpp).o" "$source" -I"$source_dir/src/check" \
    $(PKG_CONFIG_SYSROOT_DIR=$root PKG_CONFIG_PATH=$pcdir pkg-config --cflags gus gus-ports) >"$scratch/check.log" 2>&1 \
    || { cat "$scratch/check.log" >&2; fail "gus-check's $(basename "$source") does not build against the installed libgus-dev"; }
done
# shellcheck disable=SC2046 # the flags are words of their own
"$cxx" -o "$scratch/gus-check" "$scratch"/check-objects/*.o \
  $(PKG_CONFIG_SYSROOT_DIR=$root PKG_CONFIG_PATH=$pcdir pkg-config --libs gus gus-ports) >"$scratch/check.log" 2>&1 \
  || { cat "$scratch/check.log" >&2; fail "gus-check does not link against the installed libgus-dev"; }
SONDREL_CARD=emulated:clock=virtual,audio=none "$scratch/gus-check" >"$scratch/check.out" </dev/null \
  || { cat "$scratch/check.out" >&2; fail "gus-check built against the installed libgus-dev does not pass a healthy card"; }

say "sondrel: $(wc -l <"$scratch/sondrel.files") files, libgus-dev: $(wc -l <"$scratch/libgus-dev.files") files, sondrel-dbgsym: $(wc -l <"$scratch/sondrel-dbgsym.files") files"
say "all checks passed"
