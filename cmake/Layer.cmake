# One layer = one folder = one static library, plus one test executable built from <folder>/tests/
# and its platform's tests/linux/ or tests/windows/.
#
#   <folder>/include/<folder>/...   public headers: what other layers include ("engine/nodes/CCNode.h")
#   <folder>/src/...                sources and private headers ("render/GLDraw.h"), seen by the
#                                   layer itself and its own tests only
#   <folder>/testing/include/...    optional helpers that the tests of upper layers share
#                                   (<folder>_testing, an interface library)
#
# Sources are picked up by glob so that adding a file needs no edit here; tests link only their
# own layer (and what it exports), so a test that reaches past its layer fails to link, and a
# private header included from another layer fails to compile.
function(velorin_layer name)
  cmake_parse_arguments(LAYER "" "EXCLUDE_REGEX" "PUBLIC_DEPS;PRIVATE_DEPS;TEST_DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp")
  if(LAYER_EXCLUDE_REGEX)
    list(FILTER sources EXCLUDE REGEX "${LAYER_EXCLUDE_REGEX}")
  endif()
  if(NOT sources)
    # A layer of headers only (so far) still is a static library, so links stay as declared.
    set(empty "${CMAKE_CURRENT_BINARY_DIR}/${name}_headers_only.cpp")
    file(WRITE "${empty}" "// ${name} has no sources of its own yet.\n")
    set(sources "${empty}")
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name}
    PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/include"
    PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/src")
  target_link_libraries(${name} PUBLIC ${LAYER_PUBLIC_DEPS} PRIVATE ${LAYER_PRIVATE_DEPS})

  if(IS_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}/testing/include")
    add_library(${name}_testing INTERFACE)
    target_include_directories(${name}_testing INTERFACE "${CMAKE_CURRENT_SOURCE_DIR}/testing/include")
    target_link_libraries(${name}_testing INTERFACE ${name})
  endif()

  # tests/ holds the tests every platform builds; tests/linux/ those of what only Linux (posix)
  # has: child processes, X servers and networks of a test's own, other posix calls, reading the
  # window back from an X server, 128-bit integers (which 32-bit targets lack); tests/windows/
  # those of what only Windows does.
  if(WIN32)
    set(platform_tests windows)
  else()
    set(platform_tests linux)
  endif()
  file(GLOB test_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/tests/${platform_tests}/*.cpp")
  if(test_sources)
    add_executable(${name}_tests ${test_sources})
    # A layer's own tests may reach its private headers.
    target_include_directories(${name}_tests PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/src")
    set(own_testing "")
    if(TARGET ${name}_testing)
      set(own_testing ${name}_testing)
    endif()
    # On Windows the tests' main is our own (foundation/testing/windows/test_main.cpp).
    set(test_main GTest::gtest_main)
    if(WIN32)
      set(test_main velorin_windows_test_main)
    endif()
    target_link_libraries(${name}_tests PRIVATE ${name} ${own_testing} ${LAYER_TEST_DEPS}
      ${test_main} GTest::gmock)
    # The sanitizer build runs the unit tests only: tests that need a GL context or an X server
    # carry GLTest or E2ETest in their names.
    set(filter "")
    if(VELORIN_SANITIZE)
      set(filter TEST_FILTER "-*GLTest*:*E2ETest*")
    endif()
    # A cross-built test program lists its tests only when ctest runs it (under the emulator).
    set(discovery "")
    if(CMAKE_CROSSCOMPILING)
      set(discovery DISCOVERY_MODE PRE_TEST)
    endif()
    if(WIN32 AND VELORIN_SHIPPED_FONT)
      # The labels' font, found beside the test program as the program finds it beside itself.
      add_custom_command(TARGET ${name}_tests POST_BUILD
        COMMAND "${CMAKE_COMMAND}" -E make_directory "$<TARGET_FILE_DIR:${name}_tests>/fonts"
        COMMAND "${CMAKE_COMMAND}" -E copy_if_different "${VELORIN_SHIPPED_FONT}"
                "$<TARGET_FILE_DIR:${name}_tests>/fonts/"
        VERBATIM)
    endif()
    gtest_discover_tests(${name}_tests
      ${discovery}
      DISCOVERY_TIMEOUT 120
      ${filter}
      TEST_LIST ${name}_discovered_tests
      PROPERTIES TIMEOUT 300)
    velorin_test_environment(${name}_tests ${name}_discovered_tests)
  endif()
endfunction()

# Gives every discovered test of a target the folders it may need and, in the sanitizer build, the
# leak suppressions of lsan-suppressions.txt. A list-valued ENVIRONMENT handed to
# gtest_discover_tests reaches ctest split apart (only the first variable survives), so the
# environment is set by a script that ctest includes after the discovered tests.
function(velorin_test_environment target test_list)
  set(script "${CMAKE_CURRENT_BINARY_DIR}/${target}_environment.cmake")
  set(drive "")
  if(WIN32 AND CMAKE_CROSSCOMPILING)
    # The test programs run under Wine and take Windows paths; its drive Z: is the Linux root.
    set(drive "Z:")
  endif()
  set(environment "VELORIN_SOURCE_DIR=${drive}${PROJECT_SOURCE_DIR};VELORIN_BINARY_DIR=${drive}${PROJECT_BINARY_DIR};VELORIN_ASSET_DIR=${drive}${VELORIN_ASSET_DIR}")
  if(VELORIN_SANITIZE)
    string(APPEND environment ";LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/cmake/lsan-suppressions.txt")
  endif()
  file(WRITE "${script}"
    "if(${test_list})\n  set_tests_properties(\${${test_list}} PROPERTIES ENVIRONMENT \"${environment}\")\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${script}")
endfunction()
