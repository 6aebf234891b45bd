# A toolchain for building on an x86 Debian machine for 64-bit ARM
# (aarch64, Debian's arm64), with clang and Debian's arm64 development
# packages (scripts/deps.sh arm64):
#
#   cmake -S . -B build-arm64 -G Ninja --toolchain cmake/Arm64Clang.cmake
#
# clang compiles for any target, and lld links for any; Debian's cross g++
# would do as well, but it cannot be installed beside g++-multilib, which
# SONDREL.COM needs. The arm64 headers and libraries sit in their multiarch
# folders of the same root, so no sysroot is needed. The DOS parts are off by
# default here (they are x86's).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
# Cached, as a build without a toolchain file has its compiler: the example
# check (scripts/check-examples.sh) compiles with what the cache says.
set(CMAKE_C_COMPILER clang CACHE FILEPATH "C compiler")
set(CMAKE_CXX_COMPILER clang++ CACHE FILEPATH "C++ compiler")
set(CMAKE_C_COMPILER_TARGET aarch64-linux-gnu CACHE STRING "Target of the C compiler")
set(CMAKE_CXX_COMPILER_TARGET aarch64-linux-gnu CACHE STRING "Target of the C++ compiler")
set(CMAKE_EXE_LINKER_FLAGS_INIT -fuse-ld=lld)
set(CMAKE_SHARED_LINKER_FLAGS_INIT -fuse-ld=lld)
set(CMAKE_MODULE_LINKER_FLAGS_INIT -fuse-ld=lld)
# pkg-config reads the target's .pc files, never the host's.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)

# This machine does not run the arm64 test programs, so they are not asked
# for their tests after each link: CTest asks them when it runs them (on an
# arm64 machine).
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST CACHE STRING "When the test programs are asked for their tests")
