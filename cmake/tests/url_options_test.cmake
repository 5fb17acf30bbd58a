# The URL options' configure-time check on a table of values: each is checked by a cmake of its
# own (a refused value stops the run that checks it), which must fail naming the option for a bad
# value and pass for a good one.
cmake_minimum_required(VERSION 3.25)
set(check "${CMAKE_CURRENT_LIST_DIR}/../UrlOptions.cmake")
string(ASCII 9 tab)
string(ASCII 1 control)
string(ASCII 127 delete)
set(bad_values
  "ftp://example.com/x"
  "example.com/x"
  "http://"
  "http://example.com/a b"
  "http://example.com/a${tab}b"
  "http://example.com/a\"b"
  "http://example.com/a'b"
  "http://example.com/a${control}b"
  "http://example.com/a${delete}b"
  # Last: a backslash before a list separator would escape it.
  "http://example.com/a\\b")
set(good_values
  "http://127.0.0.1:8765/home.html"
  "https://example.com/a,b?c=d&e=f#g"
  "HTTPS://example.com/")
set(failures 0)
foreach(kind bad good)
  foreach(value IN LISTS ${kind}_values)
    execute_process(
      COMMAND "${CMAKE_COMMAND}" -DCHECK_OPTION=HOME_PAGE_URL "-DHOME_PAGE_URL=${value}" -P "${check}"
      RESULT_VARIABLE result ERROR_VARIABLE error OUTPUT_QUIET)
    if(kind STREQUAL "bad" AND (result EQUAL 0 OR NOT error MATCHES "HOME_PAGE_URL"))
      message(SEND_ERROR "accepted, or refused without naming the option: '${value}'")
      math(EXPR failures "${failures} + 1")
    elseif(kind STREQUAL "good" AND NOT result EQUAL 0)
      message(SEND_ERROR "refused: '${value}': ${error}")
      math(EXPR failures "${failures} + 1")
    endif()
  endforeach()
endforeach()
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} URL option case(s) failed")
endif()
