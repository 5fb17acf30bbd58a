# The URL options' configure-time check on the table of cases the run-time rule's test reads too
# (news/tests/url_rule_cases.inc): each value is checked by a cmake of its own (a refused value
# stops the run that checks it), which must fail naming the option for a refused value and pass
# for an accepted one. The check program is built once, in URL_CHECK_DIR (default: a folder below
# the current one).
cmake_minimum_required(VERSION 3.25)
set(check "${CMAKE_CURRENT_LIST_DIR}/../UrlOptions.cmake")
set(table "${CMAKE_CURRENT_LIST_DIR}/../../news/tests/url_rule_cases.inc")
if(NOT URL_CHECK_DIR)
  set(URL_CHECK_DIR "${CMAKE_CURRENT_BINARY_DIR}/url-check-test")
endif()

# The table's C-style \xNN escapes as the bytes they stand for.
function(decode_escapes text out)
  set(value "${text}")
  while(value MATCHES "\\\\x([0-9A-Fa-f][0-9A-Fa-f])")
    set(digits "${CMAKE_MATCH_1}")
    math(EXPR code "0x${digits}")
    string(ASCII ${code} byte)
    string(REPLACE "\\x${digits}" "${byte}" value "${value}")
  endwhile()
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

file(STRINGS "${table}" lines REGEX "^URL_CASE\\(")
list(LENGTH lines count)
if(count LESS 30)
  message(FATAL_ERROR "only ${count} cases read from ${table}")
endif()
set(failures 0)
foreach(line IN LISTS lines)
  if(NOT line MATCHES "^URL_CASE\\((ACCEPTED|REFUSED), \"(.*)\"\\)$")
    message(SEND_ERROR "a line of the table that is no case: ${line}")
    math(EXPR failures "${failures} + 1")
    continue()
  endif()
  set(verdict "${CMAKE_MATCH_1}")
  decode_escapes("${CMAKE_MATCH_2}" value)
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -DCHECK_OPTION=HOME_PAGE_URL "-DHOME_PAGE_URL=${value}"
            "-DVELORIN_URL_CHECK_DIR=${URL_CHECK_DIR}" -P "${check}"
    RESULT_VARIABLE result ERROR_VARIABLE error OUTPUT_QUIET)
  if(verdict STREQUAL "REFUSED" AND (result EQUAL 0 OR NOT error MATCHES "HOME_PAGE_URL"))
    message(SEND_ERROR "accepted, or refused without naming the option: ${line}")
    math(EXPR failures "${failures} + 1")
  elseif(verdict STREQUAL "ACCEPTED" AND NOT result EQUAL 0)
    message(SEND_ERROR "refused: ${line}: ${error}")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} of ${count} URL option case(s) failed")
endif()
message(STATUS "${count} URL option cases agree with the table")
