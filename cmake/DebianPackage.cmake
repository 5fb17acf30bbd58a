# The Debian package of the program: `cpack -G DEB` in a build folder writes
# velorin-lighting_<version>_amd64.deb from the install rules (shell/CMakeLists.txt), under /usr.
# Depends comes from dpkg-shlibdeps, which computes it from the shared libraries the program links,
# plus libcurl, which the program opens itself when it first downloads (it does not link it, so
# dpkg-shlibdeps cannot see it). Recommends names what the program uses at run time without
# linking it and can do without.
include(GNUInstallDirs)

set(VELORIN_PACKAGE_NAME velorin-lighting)
set(VELORIN_PACKAGE_MAINTAINER
  "Velorin Lighting Simulation maintainers <maintainers@users.noreply.c-seed-b27b2fe9.example>"
  CACHE STRING "Maintainer field of the Debian package")
set(VELORIN_PACKAGE_DOC_DIR "${CMAKE_INSTALL_DATAROOTDIR}/doc/${VELORIN_PACKAGE_NAME}")

# Every Debian package carries its copyright file and changelog in its documentation folder.
configure_file("${PROJECT_SOURCE_DIR}/cmake/debian/changelog.in" "${PROJECT_BINARY_DIR}/package/changelog" @ONLY)
velorin_gzip(package_changelog "${PROJECT_BINARY_DIR}/package/changelog"
  "${PROJECT_BINARY_DIR}/package/changelog.gz")
install(FILES "${PROJECT_BINARY_DIR}/package/changelog.gz" "${PROJECT_SOURCE_DIR}/cmake/debian/copyright"
  DESTINATION "${VELORIN_PACKAGE_DOC_DIR}")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${VELORIN_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${VELORIN_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "real-time lighting of a pinball playfield from HDR light maps")
# Lines of at most 80 characters, as Debian wants them; CPack indents them for the control file.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "A desktop demonstration of real-time playfield lighting. One borderless"
  "OpenGL window covers the desktop and shows a pinball playfield whose light"
  "is computed on the graphics card every frame from four high-dynamic-range"
  "light maps: the environment light, the general illumination and two"
  "flashers."
  ""
  "Two sliders set the brightness of the environment light and of the general"
  "illumination; mouse presses fire the flashers. A news panel downloads its"
  "banner over HTTP, and link buttons open the maker's web pages.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Installed folders are rwxr-xr-x whatever the umask of the packaging user.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcurl4")
# Labels need a font, the OpenGL library a driver (Mesa's software one has all the program
# needs), the link buttons a browser launcher.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-dejavu-core, libgl1-mesa-dri, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
