# Run by cpack after it has made the packages: puts right what CPack's own
# debug package (NAME-dbgsym_*.ddeb) gets wrong, so that it is the package
# Debian's builds make. CPack lists its file in md5sums under the absolute
# path of its staging folder (dpkg --verify and debsums would then miss it),
# leaves the debug file executable, and gives the package no documentation
# folder. Here md5sums lists every file by its path in the package, the debug
# files are 0644, and usr/share/doc/NAME-dbgsym points to the folder of NAME,
# on which the debug package depends exactly, as in Debian's dbgsym packages.
find_program(_dpkg_deb dpkg-deb REQUIRED)
foreach(_package_file IN LISTS CPACK_PACKAGE_FILES)
  if(NOT _package_file MATCHES "/([^/_]+)-dbgsym_[^/]*\\.ddeb$")
    continue()
  endif()
  set(_name ${CMAKE_MATCH_1})
  set(_root ${_package_file}.tree)
  file(REMOVE_RECURSE ${_root})
  execute_process(COMMAND ${_dpkg_deb} --raw-extract ${_package_file} ${_root}
    RESULT_VARIABLE _status ERROR_VARIABLE _error)
  if(NOT _status EQUAL 0)
    message(FATAL_ERROR "dpkg-deb --raw-extract ${_package_file}: ${_error}")
  endif()

  file(GLOB_RECURSE _debug_files LIST_DIRECTORIES false RELATIVE ${_root} ${_root}/usr/*)
  list(SORT _debug_files)
  set(_md5sums "")
  foreach(_file IN LISTS _debug_files)
    file(CHMOD ${_root}/${_file} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    file(MD5 ${_root}/${_file} _sum)
    string(APPEND _md5sums "${_sum}  ${_file}\n")
  endforeach()
  file(WRITE ${_root}/DEBIAN/md5sums "${_md5sums}")

  file(MAKE_DIRECTORY ${_root}/usr/share/doc)
  file(CREATE_LINK ${_name} ${_root}/usr/share/doc/${_name}-dbgsym SYMBOLIC)

  execute_process(COMMAND ${_dpkg_deb} --root-owner-group --build ${_root} ${_package_file}
    RESULT_VARIABLE _status OUTPUT_QUIET ERROR_VARIABLE _error)
  if(NOT _status EQUAL 0)
    message(FATAL_ERROR "dpkg-deb --build ${_root}: ${_error}")
  endif()
  file(REMOVE_RECURSE ${_root})
endforeach()
