# What a Windows build needs beside its programs: the DLLs of the cross-built libraries and of the
# mingw-w64 runtime, gathered in bin/ (where the program and the bundle find them), the font the
# labels use, and, when cross-compiling, Wine as the emulator that runs the test programs, in a
# prefix of the build's own with the Mono and Gecko install prompts turned off.
if(NOT VELORIN_WINDOWS_DEPS OR NOT EXISTS "${VELORIN_WINDOWS_DEPS}/.complete")
  message(FATAL_ERROR "VELORIN_WINDOWS_DEPS must name a complete prefix of scripts/build-windows-deps, "
                      "not '${VELORIN_WINDOWS_DEPS}'")
endif()

execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++-6.dll
  OUTPUT_VARIABLE stdcxx_dll OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libgcc_s_dw2-1.dll
  OUTPUT_VARIABLE gcc_dll OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libwinpthread-1.dll
  OUTPUT_VARIABLE winpthread_dll OUTPUT_STRIP_TRAILING_WHITESPACE)
file(GLOB library_dlls "${VELORIN_WINDOWS_DEPS}/bin/*.dll")
set(VELORIN_RUNTIME_DLLS ${library_dlls} ${stdcxx_dll} ${gcc_dll} ${winpthread_dll})
foreach(dll IN LISTS VELORIN_RUNTIME_DLLS)
  if(NOT IS_ABSOLUTE "${dll}" OR NOT EXISTS "${dll}")
    message(FATAL_ERROR "Windows runtime DLL not found: '${dll}'")
  endif()
endforeach()
file(COPY ${VELORIN_RUNTIME_DLLS} DESTINATION "${VELORIN_BIN_DIR}")

# C99 printf formats (%zu, %lld) in the C library, M_PI and the posix *_r time functions.
add_compile_definitions(__USE_MINGW_ANSI_STDIO=1 _USE_MATH_DEFINES _POSIX_THREAD_SAFE_FUNCTIONS)
# Floating point in SSE registers, as on x86-64: the x87 unit's excess precision would give other
# results than the Linux build for the same sums.
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "i686")
  add_compile_options(-msse2 -mfpmath=sse)
endif()

# The face fontconfig gives the Linux program, shipped so labels look the same.
set(VELORIN_SHIPPED_FONT "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")
file(COPY "${VELORIN_SHIPPED_FONT}" DESTINATION "${VELORIN_BIN_DIR}/fonts")

if(CMAKE_CROSSCOMPILING)
  find_program(VELORIN_WINE wine REQUIRED)
  set(VELORIN_WINEPREFIX "${PROJECT_BINARY_DIR}/wineprefix")
  # A script rather than an `env ...` list: the DLL overrides hold a ';', which a CMake list
  # would split. Wine's debugger is off, so a crash ends the test program at once (and fails its
  # test) instead of waiting in the debugger. WINEDEBUG, when set, picks Wine's log channels
  # (for instance +seh while looking into a crash); VELORIN_WINEPREFIX names another prefix (one
  # per test pass, for several passes at once).
  set(VELORIN_WINE_RUNNER "${PROJECT_BINARY_DIR}/wine-run")
  # The Wine environment is the scripts' own (scripts/lib/common.sh).
  file(CONFIGURE OUTPUT "${VELORIN_WINE_RUNNER}" @ONLY CONTENT [[#!/bin/sh
# Runs a program of this Windows build under Wine (the tests' cross-compiling emulator).
set -eu
. "@PROJECT_SOURCE_DIR@/scripts/lib/common.sh"
vl_wine_environment "${VELORIN_WINEPREFIX:-@VELORIN_WINEPREFIX@}"
export WINEPATH="Z:@VELORIN_BIN_DIR@"
exec "@VELORIN_WINE@" "$@"
]])
  file(CHMOD "${VELORIN_WINE_RUNNER}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
    GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${VELORIN_WINE_RUNNER}")
endif()
