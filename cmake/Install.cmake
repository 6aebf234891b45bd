# The packaging: the two Debian packages (CPack), and the files that belong to
# a package rather than to a target: the man pages of doc/, the examples, and
# each package's copyright and changelog. The targets' own install rules sit
# beside the targets (the programs, SONDREL.COM, libgus.a and libgus-ports.a
# with their headers and pkg-config files); CPack's settings are global, read
# once at the end of the configure, so they stay in this one file.
#
# Included at the end of the top-level CMakeLists.txt; the install folders,
# the default component and the install helpers come from
# cmake/InstallDirs.cmake, included before the parts. Every install rule names
# one of two components, and each component is one package of its own
# (cpack -G DEB):
#
#   sondrel      the programs, their man pages, the DOS program, the examples
#   libgus-dev   libgus.a, its headers in include/gus, gus.pc, section-3 pages;
#                the port layer beside it: libgus-ports.a, GUSConsole.h,
#                gus-ports.pc
#
# A part adds its files with `install(... COMPONENT sondrel)` in its own
# CMakeLists.txt; nothing here needs to change for them to be packaged.
include(${CMAKE_CURRENT_LIST_DIR}/DebianDocs.cmake)

set(SONDREL_MAINTAINER "The SONDREL authors <sondrel@example.org>" CACHE STRING
  "Maintainer of the Debian packages, \"Name <address>\"; a distributor sets their own")
if(NOT SONDREL_MAINTAINER MATCHES "^[^<>]+ <[^<>@ ]+@[^<>@ ]+>$")
  message(FATAL_ERROR "SONDREL_MAINTAINER is \"Name <address>\", not \"${SONDREL_MAINTAINER}\"")
endif()

# ---- Man pages: every doc/NAME.SECTION, compressed ----
# The library's pages (section 3) go with the library; the programs' pages
# with the programs.
file(GLOB _sondrel_man_pages CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/doc/*.[1-8])
foreach(_page IN LISTS _sondrel_man_pages)
  cmake_path(GET _page FILENAME _name)
  cmake_path(GET _page EXTENSION LAST_ONLY _section)
  string(SUBSTRING "${_section}" 1 1 _section)
  if(_section STREQUAL "3")
    set(_component libgus-dev)
  else()
    set(_component sondrel)
  endif()
  sondrel_install_gzipped(${_page} ${_name} ${CMAKE_INSTALL_MANDIR}/man${_section} ${_component})
endforeach()

# ---- The examples ----
# The example sources go along as documentation: they show how another
# program supplies the port operations and links libgus.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/sondrel/examples
  COMPONENT sondrel
  FILES_MATCHING PATTERN "*.cpp" PATTERN "*.h" PATTERN "Makefile" PATTERN "README.md")

# ---- copyright and changelog of each package ----
set(_sondrel_debian_dir ${PROJECT_BINARY_DIR}/debian)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_SOURCE_DIR}/LICENSE)
sondrel_debian_changelog(${PROJECT_SOURCE_DIR}/CHANGELOG.md sondrel "${SONDREL_MAINTAINER}"
  ${_sondrel_debian_dir}/changelog _sondrel_changelog_version)
if(NOT _sondrel_changelog_version STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "The newest entry of CHANGELOG.md is ${_sondrel_changelog_version}, "
    "the project's version ${PROJECT_VERSION}: add the entry of ${PROJECT_VERSION}")
endif()
sondrel_debian_copyright(${PROJECT_SOURCE_DIR}/LICENSE SONDREL ${_sondrel_debian_dir}/copyright)

set(SONDREL_PACKAGES sondrel libgus-dev)
foreach(_package IN LISTS SONDREL_PACKAGES)
  set(_doc ${CMAKE_INSTALL_DATAROOTDIR}/doc/${_package})
  install(FILES ${_sondrel_debian_dir}/copyright DESTINATION ${_doc} COMPONENT ${_package})
  sondrel_install_gzipped(${_sondrel_debian_dir}/changelog changelog ${_doc} ${_package})
endforeach()

# Everything the install of libgus-dev takes, for a test that installs it
# from a build that was not made whole.
get_property(_libgus_gzipped GLOBAL PROPERTY SONDREL_GZIPPED_libgus-dev)
add_custom_target(libgus-dev-files)
add_dependencies(libgus-dev-files gus gus_ports ${_libgus_gzipped})

# ---- Debian packages: cpack -G DEB in the build folder ----
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME sondrel)
set(CPACK_PACKAGE_VENDOR "The SONDREL authors")
set(CPACK_PACKAGE_CONTACT "${SONDREL_MAINTAINER}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${SONDREL_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SOURCE sondrel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

# The packages are for the architecture the compiler builds for, which is not
# the machine's own in a cross build (cmake/Arm64Clang.cmake): its Debian name
# from the target's multiarch folder. Without dpkg-architecture (dpkg-dev),
# CPack labels them with the machine's.
find_program(SONDREL_DPKG_ARCHITECTURE dpkg-architecture)
if(NOT CPACK_DEBIAN_PACKAGE_ARCHITECTURE AND CMAKE_LIBRARY_ARCHITECTURE AND SONDREL_DPKG_ARCHITECTURE)
  execute_process(
    COMMAND ${SONDREL_DPKG_ARCHITECTURE} -t ${CMAKE_LIBRARY_ARCHITECTURE} -qDEB_HOST_ARCH
    OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
# The toolchain's binary tools, which know the target's object files (the
# machine's objcopy knows only its own): CPack's, and StripForPackage.cmake's.
set(CPACK_OBJCOPY_EXECUTABLE ${CMAKE_OBJCOPY})
set(CPACK_READELF_EXECUTABLE ${CMAKE_READELF})
set(CPACK_SONDREL_STRIP ${CMAKE_STRIP})

# One package per component, and only the two: a stray component would be a
# package nobody asked for.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${SONDREL_PACKAGES})
set(CPACK_COMPONENTS_GROUPING IGNORE)

# The first line of a description is the package's synopsis.
set(CPACK_DEBIAN_SONDREL_PACKAGE_NAME sondrel)
set(CPACK_DEBIAN_SONDREL_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_SONDREL_DESCRIPTION
  "diagnostic for the GUS card
sondrel finds the GUS card by its I/O ports, resets it, sizes and tests its
sample memory (DRAM), loads raw sample files and plays them with a live
status line, and clears and dumps the memory. Without a card it runs
against a built-in emulated one.")
# The other programs, said in the description of what is in the package.
string(APPEND CPACK_DEBIAN_SONDREL_DESCRIPTION "

gus-check grades the card check by check: address and data lines, banks
that mirror others, memory cells, dead voices, the output clock; it reports
in text or JSON.")
if(SONDREL_DOS)
  string(APPEND CPACK_DEBIAN_SONDREL_DESCRIPTION "

SONDREL.COM and GUSCHECK.COM, in /usr/share/sondrel/dos, are the same
diagnostic and card check for DOS.")
endif()

set(CPACK_DEBIAN_LIBGUS-DEV_PACKAGE_NAME libgus-dev)
set(CPACK_DEBIAN_LIBGUS-DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_LIBGUS-DEV_DESCRIPTION
  "access library for the GUS card (static library and headers)
The static library libgus.a drives the GUS card: detection, reset, voices,
volume ramps, transfers to and from its sample memory, and fade-out. The
program that links it supplies the four port operations declared in
GUSPorts.h, or takes them from the port layer beside it, libgus-ports.a:
the port operations and kbhit, getch and delay, on an emulated card (with
its trace, WAV capture, live sound and faults) or on the real one, chosen
by SONDREL_CARD. GUSCard.h holds the card's facts, registers and raw
register access. Headers in /usr/include/gus and pkg-config files, gus.pc
and gus-ports.pc.")
# gus-ports.pc requires the pkg-config files of the port layer's libraries.
set(CPACK_DEBIAN_LIBGUS-DEV_PACKAGE_DEPENDS "libsdl2-dev, libsndfile1-dev, libcap-ng-dev")

# Stripped programs in the packages, their debug information in
# sondrel-dbgsym (a .ddeb, as Debian's own builds make), found by build ID.
set(CPACK_DEBIAN_SONDREL_DEBUGINFO_PACKAGE ON)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/RepairDebugPackage.cmake)
# Static libraries lose their debug information and programs and libraries
# the compiler notes, as in Debian's own builds.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/StripForPackage.cmake)

# dpkg-shlibdeps reads the libraries the program really links and names their
# packages with versions; without it the three run-time libraries are listed by
# hand (libc and libstdc++ are always there on Debian). CPack picks the ELF
# files for it with file(1), so both tools must be there.
find_program(SONDREL_DPKG_SHLIBDEPS dpkg-shlibdeps)
find_program(SONDREL_FILE file)
if(SONDREL_DPKG_SHLIBDEPS AND SONDREL_FILE)
  set(CPACK_DEBIAN_SONDREL_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_SONDREL_PACKAGE_DEPENDS "libsdl2-2.0-0, libsndfile1, libcap-ng0")
endif()

set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build[^/]*/")

include(CPack)
