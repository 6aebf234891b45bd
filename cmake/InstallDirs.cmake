# Install folders, the default install component and the helpers of the
# install rules. Included by the top-level CMakeLists.txt before any part adds
# its install rules, so every rule (the parts' own and cmake/Install.cmake's)
# sees the same folders.

# Libraries go into the multiarch folder (lib/x86_64-linux-gnu), as Debian
# puts them, whatever the prefix; GNUInstallDirs alone does that only for the
# prefix /usr. A folder given on the command line is kept. A build folder
# configured before this rule existed has GNUInstallDirs' plain "lib" cached:
# it moves once to the multiarch folder (SONDREL_LIBDIR_SET marks the move).
if(CMAKE_LIBRARY_ARCHITECTURE)
  set(_sondrel_multiarch_libdir lib/${CMAKE_LIBRARY_ARCHITECTURE})
  if(NOT DEFINED CACHE{CMAKE_INSTALL_LIBDIR})
    set(CMAKE_INSTALL_LIBDIR ${_sondrel_multiarch_libdir}
      CACHE PATH "Object code libraries (${_sondrel_multiarch_libdir})")
  elseif(NOT SONDREL_LIBDIR_SET AND "$CACHE{CMAKE_INSTALL_LIBDIR}" STREQUAL "lib")
    get_property(_sondrel_libdir_type CACHE CMAKE_INSTALL_LIBDIR PROPERTY TYPE)
    if(_sondrel_libdir_type STREQUAL "PATH")
      set_property(CACHE CMAKE_INSTALL_LIBDIR PROPERTY VALUE ${_sondrel_multiarch_libdir})
    endif()
  endif()
  set(SONDREL_LIBDIR_SET ON CACHE INTERNAL "CMAKE_INSTALL_LIBDIR has its multiarch default")
endif()
include(GNUInstallDirs)

# A rule that names no component belongs to the program's package.
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME sondrel)

# Folders made by the install get 0755 whatever the umask of the one who
# packages (lintian refuses group-writable folders).
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# gzip is part of every Debian system (it is essential); Debian wants man pages
# and changelogs compressed at the highest level, and -n keeps the time stamp
# and file name out, so two builds give the same bytes.
find_program(SONDREL_GZIP gzip REQUIRED)

# sondrel_install_gzipped(SOURCE NAME DESTINATION COMPONENT) compresses SOURCE
# at build time into NAME.gz and installs that into DESTINATION.
function(sondrel_install_gzipped source name destination component)
  set(gz ${PROJECT_BINARY_DIR}/gz/${component}/${name}.gz)
  add_custom_command(
    OUTPUT ${gz}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/gz/${component}
    COMMAND ${SONDREL_GZIP} -9 -n -c ${source} > ${gz}
    DEPENDS ${source}
    COMMENT "Compressing ${name} for ${component}"
    VERBATIM)
  string(MAKE_C_IDENTIFIER "gz-${component}-${name}" target)
  add_custom_target(${target} ALL DEPENDS ${gz})
  set_property(GLOBAL APPEND PROPERTY SONDREL_GZIPPED_${component} ${target})
  install(FILES ${gz} DESTINATION ${destination} COMPONENT ${component})
endfunction()

# sondrel_install_pkg_config(NAME) installs NAME.pc, from cmake/NAME.pc.in,
# into the libgus-dev package, beside the library it describes.
#
# The .pc files name their prefix plainly, as a distribution's do (prefix=/usr
# in the package). The prefix is known only at install time (cmake --install
# --prefix, or cpack's /usr), so the file is written then; everything else now.
function(sondrel_install_pkg_config name)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
    set(GUS_PC_LIBDIR "${CMAKE_INSTALL_LIBDIR}")
  else()
    set(GUS_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
  endif()
  if(IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
    set(GUS_PC_INCLUDEDIR "${CMAKE_INSTALL_INCLUDEDIR}")
  else()
    set(GUS_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
  endif()
  # A sanitized libgus.a carries calls into the sanitizer runtimes; whoever
  # links it needs the same runtimes.
  set(GUS_PC_EXTRA_LIBS "")
  if(SONDREL_SANITIZE)
    set(GUS_PC_EXTRA_LIBS " -fsanitize=address,undefined")
  elseif(SONDREL_TSAN)
    set(GUS_PC_EXTRA_LIBS " -fsanitize=thread")
  endif()
  set(GUS_PC_PREFIX "@GUS_PC_PREFIX@")
  configure_file(${PROJECT_SOURCE_DIR}/cmake/${name}.pc.in ${PROJECT_BINARY_DIR}/${name}.pc.in @ONLY)
  install(CODE "
    set(GUS_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
    configure_file(\"${PROJECT_BINARY_DIR}/${name}.pc.in\" \"${PROJECT_BINARY_DIR}/${name}.pc\" @ONLY)
  " COMPONENT libgus-dev)
  install(FILES ${PROJECT_BINARY_DIR}/${name}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT libgus-dev)
endfunction()
