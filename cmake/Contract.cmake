# sondrel_contract(TARGET HEADER...) publishes a target's contract: the
# headers another target may include, and no other (each a path from the
# target's folder). They are linked, by file name, into a folder of the build, contract/TARGET, which goes on the include
# path of whoever links TARGET; the target's own folder, with its private
# headers, stays on its own include path only. The headers stay where they
# are in the tree, beside the sources that implement them.
#
# scripts/check-layers.sh holds the same contracts for the includes of the
# sources; a header named here is one of its folder's contract there.
function(sondrel_contract target)
  get_target_property(source_dir ${target} SOURCE_DIR)
  set(folder ${PROJECT_BINARY_DIR}/contract/${target})
  # Made anew at each configure, so that a header taken out of the contract
  # leaves it.
  file(REMOVE_RECURSE ${folder})
  file(MAKE_DIRECTORY ${folder})
  foreach(header IN LISTS ARGN)
    if(NOT EXISTS ${source_dir}/${header})
      message(FATAL_ERROR "The contract of ${target} names ${header}, which is not in ${source_dir}")
    endif()
    cmake_path(GET header FILENAME name)
    file(CREATE_LINK ${source_dir}/${header} ${folder}/${name} SYMBOLIC)
  endforeach()
  target_include_directories(${target}
    PUBLIC $<BUILD_INTERFACE:${folder}>
    PRIVATE ${source_dir})
endfunction()
