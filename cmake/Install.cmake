# Install rules, the pkg-config file for libgus and the Debian package.
#
# Included at the end of the top-level CMakeLists.txt. Every rule is guarded,
# so a tree where the program, the library or the man page is not there yet
# still configures; it then installs and packages what does exist.
include(GNUInstallDirs)

set(SONDREL_MAN_PAGE ${PROJECT_SOURCE_DIR}/doc/sondrel.1)

# ---- The diagnostic and its man page ----
if(TARGET sondrel)
  install(TARGETS sondrel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

if(EXISTS ${SONDREL_MAN_PAGE})
  # Debian wants man pages compressed; -n keeps the archive free of time stamps
  # so two builds of the same page give the same bytes.
  find_program(SONDREL_GZIP gzip)
  if(SONDREL_GZIP)
    set(_sondrel_man_gz ${PROJECT_BINARY_DIR}/man/sondrel.1.gz)
    add_custom_command(
      OUTPUT ${_sondrel_man_gz}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
      COMMAND ${SONDREL_GZIP} -9 -n -c ${SONDREL_MAN_PAGE} > ${_sondrel_man_gz}
      DEPENDS ${SONDREL_MAN_PAGE}
      COMMENT "Compressing the sondrel man page"
      VERBATIM)
    add_custom_target(sondrel-man ALL DEPENDS ${_sondrel_man_gz})
    install(FILES ${_sondrel_man_gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  else()
    install(FILES ${SONDREL_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
endif()

# ---- libgus for other programs ----
if(TARGET gus)
  # install() resolves relative PUBLIC_HEADER entries against the folder that
  # calls it (the top level), not the library's own; anchor them to the latter.
  get_target_property(_gus_headers gus PUBLIC_HEADER)
  get_target_property(_gus_source_dir gus SOURCE_DIR)
  if(_gus_headers)
    set(_gus_abs_headers "")
    foreach(_header IN LISTS _gus_headers)
      cmake_path(ABSOLUTE_PATH _header BASE_DIRECTORY ${_gus_source_dir})
      list(APPEND _gus_abs_headers ${_header})
    endforeach()
    set_target_properties(gus PROPERTIES PUBLIC_HEADER "${_gus_abs_headers}")
  endif()

  install(TARGETS gus
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

  # The .pc file finds its prefix from where it lies, so the installed tree can
  # be moved (or unpacked from the package anywhere) and still be used.
  set(_gus_pc_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
    set(GUS_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
    set(GUS_PC_LIBDIR "${CMAKE_INSTALL_FULL_LIBDIR}")
    set(GUS_PC_INCLUDEDIR "${CMAKE_INSTALL_FULL_INCLUDEDIR}")
  else()
    file(RELATIVE_PATH _gus_pc_up /${_gus_pc_dir} /)
    string(REGEX REPLACE "/$" "" _gus_pc_up "${_gus_pc_up}")
    set(GUS_PC_PREFIX "\${pcfiledir}/${_gus_pc_up}")
    set(GUS_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
    set(GUS_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
  endif()

  # A sanitized libgus.a carries calls into the sanitizer runtimes; whoever
  # links it needs the same runtimes.
  set(GUS_PC_EXTRA_LIBS "")
  if(SONDREL_SANITIZE)
    set(GUS_PC_EXTRA_LIBS " -fsanitize=address,undefined")
  endif()

  configure_file(${CMAKE_CURRENT_LIST_DIR}/gus.pc.in ${PROJECT_BINARY_DIR}/gus.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/gus.pc DESTINATION ${_gus_pc_dir})
endif()

# The example sources go along as documentation: they show how another
# program supplies the port operations and links libgus.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/sondrel/examples
  FILES_MATCHING PATTERN "*.cpp" PATTERN "*.h" PATTERN "Makefile" PATTERN "README.md")

# ---- Debian package: cpack -G DEB in the build folder ----
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME sondrel)
set(CPACK_PACKAGE_VENDOR "SONDREL developers")
set(CPACK_PACKAGE_CONTACT "SONDREL developers <sondrel@localhost>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "diagnostic for the GUS card")
set(CPACK_PACKAGE_DESCRIPTION
  "Finds the GUS card by its I/O ports, resets it, sizes and tests its sample
memory, loads and plays raw sample files, and clears and dumps the memory.
The card access library libgus.a, its headers and a pkg-config file are
included for programs of your own.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

# dpkg-shlibdeps reads the libraries the program really links and names their
# packages with versions; without it the three run-time libraries are listed by
# hand (libc and libstdc++ are always there on Debian). CPack picks the ELF
# files for it with file(1), so both tools must be there.
find_program(SONDREL_DPKG_SHLIBDEPS dpkg-shlibdeps)
find_program(SONDREL_FILE file)
if(SONDREL_DPKG_SHLIBDEPS AND SONDREL_FILE AND TARGET sondrel)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libsdl2-2.0-0, libsndfile1, libcap-ng0")
endif()

set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build[^/]*/")

include(CPack)
