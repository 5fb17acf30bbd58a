# Script mode (cmake -P): installs the Windows build into a staging folder and writes the lists of
# its files for the installer script (shell/windows/installer.nsi.in): the File commands that
# install them and the Delete/RMDir commands that remove exactly them again, deepest folder first.
#
#   cmake -DBUILD_DIR=... -DSTAGING_DIR=... -DINSTALL_LIST=... -DUNINSTALL_LIST=...
#         -DSIZE_FILE=... -P NsisInstaller.cmake
foreach(variable BUILD_DIR STAGING_DIR INSTALL_LIST UNINSTALL_LIST SIZE_FILE)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "NsisInstaller.cmake: ${variable} is not set")
  endif()
endforeach()

file(REMOVE_RECURSE "${STAGING_DIR}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${STAGING_DIR}" --strip
  COMMAND_ERROR_IS_FATAL ANY OUTPUT_QUIET)

file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${STAGING_DIR}" "${STAGING_DIR}/*")
list(SORT files)
set(install_lines "")
set(uninstall_lines "")
set(folders "")
set(current_folder "-")
set(total_bytes 0)
foreach(file IN LISTS files)
  get_filename_component(folder "${file}" DIRECTORY)
  if(NOT folder STREQUAL current_folder)
    string(REPLACE "/" "\\" windows_folder "${folder}")
    if(folder STREQUAL "")
      string(APPEND install_lines "  SetOutPath \"$INSTDIR\"\n")
    else()
      string(APPEND install_lines "  SetOutPath \"$INSTDIR\\${windows_folder}\"\n")
      list(APPEND folders "${folder}")
    endif()
    set(current_folder "${folder}")
  endif()
  string(REPLACE "/" "\\" windows_file "${file}")
  string(APPEND install_lines "  File \"${STAGING_DIR}/${file}\"\n")
  string(APPEND uninstall_lines "  Delete \"$INSTDIR\\${windows_file}\"\n")
  file(SIZE "${STAGING_DIR}/${file}" bytes)
  math(EXPR total_bytes "${total_bytes} + ${bytes}")
endforeach()
# Every parent folder too, so that nested folders without files of their own are removed.
set(all_folders "")
foreach(folder IN LISTS folders)
  while(NOT folder STREQUAL "")
    list(APPEND all_folders "${folder}")
    get_filename_component(folder "${folder}" DIRECTORY)
  endwhile()
endforeach()
list(REMOVE_DUPLICATES all_folders)
# Deepest first: a longer path sorts after its parent, so the reversed order removes children
# before parents.
list(SORT all_folders)
list(REVERSE all_folders)
foreach(folder IN LISTS all_folders)
  string(REPLACE "/" "\\" windows_folder "${folder}")
  string(APPEND uninstall_lines "  RMDir \"$INSTDIR\\${windows_folder}\"\n")
endforeach()
file(WRITE "${INSTALL_LIST}" "${install_lines}")
file(WRITE "${UNINSTALL_LIST}" "${uninstall_lines}")
math(EXPR total_kb "(${total_bytes} + 1023) / 1024")
file(WRITE "${SIZE_FILE}" "${total_kb}")
