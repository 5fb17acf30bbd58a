# The check of the URL options (NEWS_IMAGE_URL, NEWS_LINK_URL, HOME_PAGE_URL, FACEBOOK_PAGE_URL,
# TWITTER_PAGE_URL), included by the root CMakeLists.txt.
#
# The rule is the program's own: the run-time check of every address it opens
# (BrowserAddressProblem, news/src/BrowserAddress.cpp), compiled into a small host program
# (cmake/url-check) with the build machine's compiler and run on each value, so the configure
# refuses exactly what the program would refuse (a value the rule accepts is also safe to write
# into a C++ string literal as it is: no quote, backslash or control character). The program is
# built once per build folder, in VELORIN_URL_CHECK_DIR, and again only when its sources change.
if(CMAKE_SCRIPT_MODE_FILE)
  cmake_minimum_required(VERSION 3.25)
endif()
get_filename_component(VELORIN_URL_CHECK_SOURCE "${CMAKE_CURRENT_LIST_DIR}/url-check" ABSOLUTE)
get_filename_component(VELORIN_URL_RULE_ROOT "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)

# Sets `out` to the path of the check program, configuring and building it as needed.
function(velorin_url_checker out)
  if(VELORIN_URL_CHECK_DIR)
    set(dir "${VELORIN_URL_CHECK_DIR}")
  else()
    set(dir "${CMAKE_BINARY_DIR}/url-check")
  endif()
  if(NOT EXISTS "${dir}/CMakeCache.txt")
    # The build machine's compiler: no toolchain file, so a cross build checks with a native tool.
    execute_process(
      COMMAND "${CMAKE_COMMAND}" -S "${VELORIN_URL_CHECK_SOURCE}" -B "${dir}"
              "-DVELORIN_SOURCE_DIR=${VELORIN_URL_RULE_ROOT}" -DCMAKE_BUILD_TYPE=Release
      RESULT_VARIABLE failed OUTPUT_VARIABLE log ERROR_VARIABLE log)
    if(failed)
      message(FATAL_ERROR "Cannot configure the URL check in ${dir}:\n${log}")
    endif()
  endif()
  execute_process(COMMAND "${CMAKE_COMMAND}" --build "${dir}"
                  RESULT_VARIABLE failed OUTPUT_VARIABLE log ERROR_VARIABLE log)
  if(failed)
    message(FATAL_ERROR "Cannot build the URL check in ${dir}:\n${log}")
  endif()
  set(${out} "${dir}/url-check" PARENT_SCOPE)
endfunction()

# Stops the configure, naming the option and the rule's reason, unless the option's value is an
# address the program opens.
function(velorin_check_url option)
  velorin_url_checker(checker)
  set(value "${${option}}")
  # Hex-encoded: the value's bytes reach the program untouched by list or argument handling.
  string(HEX "${value}" hex)
  execute_process(COMMAND "${checker}" "${hex}"
                  RESULT_VARIABLE refused OUTPUT_VARIABLE reason OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(refused)
    message(FATAL_ERROR "${option} is not an address the program would open (${reason}): '${value}'")
  endif()
endfunction()
# Run as a script (cmake -DCHECK_OPTION=NAME -DNAME=value -P UrlOptions.cmake) it checks one value.
if(CHECK_OPTION)
  velorin_check_url(${CHECK_OPTION})
endif()
