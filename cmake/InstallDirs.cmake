# Install folders and the default install component. Included by the
# top-level CMakeLists.txt before any part adds its install rules, so every
# rule (cmake/Install.cmake and the parts' own) sees the same folders.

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
