# Run by cpack after it has installed the files of the packages into its
# staging folder, before it makes the packages; does to them what Debian's
# own builds do. Static libraries lose their debug information (Debian keeps
# none of a static library's in its debug packages) and, like the programs,
# the compiler's .comment notes. CPack itself then strips the programs and
# keeps their debug information in the debug package.
# Archive members get zero time stamps and owners, so that two builds of the
# same sources give the same bytes.
# The tools are the toolchain's (cmake/Install.cmake hands them over).
set(_strip ${CPACK_SONDREL_STRIP})
set(_objcopy ${CPACK_OBJCOPY_EXECUTABLE})
if(NOT _strip OR NOT _objcopy)
  message(FATAL_ERROR "The build found no strip or objcopy for its target (CMAKE_STRIP, CMAKE_OBJCOPY)")
endif()

# run(COMMAND...) runs a command and stops the packaging if it fails.
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status ERROR_VARIABLE error)
  if(NOT status EQUAL 0)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "${command}: ${error}")
  endif()
endfunction()

file(GLOB_RECURSE _archives LIST_DIRECTORIES false "${CPACK_TEMPORARY_DIRECTORY}/*.a")
foreach(_archive IN LISTS _archives)
  run(${_strip} --strip-debug --remove-section=.comment --enable-deterministic-archives ${_archive})
endforeach()

file(GLOB_RECURSE _programs LIST_DIRECTORIES false "${CPACK_TEMPORARY_DIRECTORY}/*")
list(FILTER _programs INCLUDE REGEX "/bin/[^/]+$")
foreach(_program IN LISTS _programs)
  file(READ ${_program} _magic LIMIT 4 HEX)
  if(_magic STREQUAL "7f454c46")
    run(${_objcopy} --remove-section=.comment ${_program})
  endif()
endforeach()
