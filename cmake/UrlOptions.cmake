# The check of the URL options (NEWS_IMAGE_URL, NEWS_LINK_URL, HOME_PAGE_URL, FACEBOOK_PAGE_URL,
# TWITTER_PAGE_URL), included by the root CMakeLists.txt.
if(CMAKE_SCRIPT_MODE_FILE)
  cmake_minimum_required(VERSION 3.25)
endif()

# Each address is an http or https URL without whitespace, quotes, backslashes or control
# characters, so that it can be written into a C++ string literal as it is; anything else stops
# the configure here, naming the option.
function(velorin_check_url option)
  set(value "${${option}}")
  if(NOT value MATCHES "^[Hh][Tt][Tt][Pp][Ss]?://[^/?#]")
    message(FATAL_ERROR "${option} must be an http:// or https:// address with a host, not '${value}'")
  endif()
  # Characters are checked one by one, never kept in a list: a backslash in a list element would
  # escape the separator after it.
  set(problem "")
  foreach(character " " "\"" "'" "\\")
    string(FIND "${value}" "${character}" at)
    if(NOT at EQUAL -1)
      set(problem TRUE)
    endif()
  endforeach()
  foreach(code RANGE 1 31)
    string(ASCII ${code} character)
    string(FIND "${value}" "${character}" at)
    if(NOT at EQUAL -1)
      set(problem TRUE)
    endif()
  endforeach()
  string(ASCII 127 character)
  string(FIND "${value}" "${character}" at)
  if(problem OR NOT at EQUAL -1)
    message(FATAL_ERROR "${option} holds whitespace, a quote, a backslash or a control character: '${value}'")
  endif()
endfunction()
# Run as a script (cmake -DCHECK_OPTION=NAME -DNAME=value -P UrlOptions.cmake) it checks one value.
if(CHECK_OPTION)
  velorin_check_url(${CHECK_OPTION})
endif()
