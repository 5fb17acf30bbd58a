# add_subfolders_with_cmakelists(): adds every direct subfolder of the current source folder that
# has its own CMakeLists.txt, so a new bench or tool is picked up without listing it.
function(add_subfolders_with_cmakelists)
  file(GLOB subfolders LIST_DIRECTORIES true "${CMAKE_CURRENT_SOURCE_DIR}/*")
  foreach(dir IN LISTS subfolders)
    if(IS_DIRECTORY "${dir}" AND EXISTS "${dir}/CMakeLists.txt")
      add_subdirectory("${dir}")
    endif()
  endforeach()
endfunction()
