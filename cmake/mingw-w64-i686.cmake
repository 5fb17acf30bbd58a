# Cross-building for 32-bit Windows with Debian's mingw-w64 (the posix-threads flavour, which
# std::thread needs). The cross-built libraries live in a prefix of their own
# (scripts/build-windows-deps), handed over as VELORIN_WINDOWS_DEPS on the command line or in
# the environment; their pkg-config files and CMake packages are found there and nowhere on the
# build machine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(VELORIN_MINGW_TRIPLET i686-w64-mingw32)
set(CMAKE_C_COMPILER ${VELORIN_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VELORIN_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${VELORIN_MINGW_TRIPLET}-windres)
# A 64-bit time_t, as on every other target (32-bit mingw-w64 defaults to the 32-bit one); the
# libraries are built with the same setting so that no interface disagrees about it.
set(CMAKE_C_FLAGS_INIT "-D__MINGW_USE_VC2005_COMPAT")
set(CMAKE_CXX_FLAGS_INIT "-D__MINGW_USE_VC2005_COMPAT")

if(NOT VELORIN_WINDOWS_DEPS AND DEFINED ENV{VELORIN_WINDOWS_DEPS})
  set(VELORIN_WINDOWS_DEPS "$ENV{VELORIN_WINDOWS_DEPS}")
endif()
# try_compile projects re-read this file; they need to see the same prefix.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VELORIN_WINDOWS_DEPS)

set(CMAKE_FIND_ROOT_PATH ${VELORIN_WINDOWS_DEPS} /usr/${VELORIN_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

if(VELORIN_WINDOWS_DEPS)
  set(ENV{PKG_CONFIG_LIBDIR} "${VELORIN_WINDOWS_DEPS}/lib/pkgconfig:${VELORIN_WINDOWS_DEPS}/share/pkgconfig")
  set(ENV{PKG_CONFIG_PATH} "")
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
endif()
