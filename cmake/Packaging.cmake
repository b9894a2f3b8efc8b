# The program and its desktop files as a Debian package: cpack -G DEB in the
# build folder writes tarnhalt_<version>_<arch>.deb.
install(TARGETS tarnhalt RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

set(CPACK_PACKAGE_NAME tarnhalt)
set(CPACK_PACKAGE_VENDOR "The Tarnhalt developers")
set(CPACK_PACKAGE_CONTACT "Tarnhalt developers <maintainers@tarnhalt.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "See what your applications use and pause the ones you are not using")
# CPack indents each line of the description itself.
set(CPACK_PACKAGE_DESCRIPTION "A tray utility that lists the running applications with their memory and CPU,
and freezes an application (every process paused with SIGSTOP) until you resume it.
It never signals a process it cannot verify, and resumes everything it paused
when it quits and after a crash.")
set(CPACK_PACKAGE_HOMEPAGE_URL "${TARNHALT_HOMEPAGE_URL}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
# Depends is computed from the program's libraries (dpkg-shlibdeps), and
# checked once the package is written. Qt loads its SVG support and its
# platforms as plugins, which that cannot see: the icons need the SVG ones,
# and a Wayland session the Wayland platform (without it Qt falls back to
# Xwayland where there is one, and otherwise does not start at all).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6, qt6-wayland")
set(CPACK_POST_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/CheckPackageDepends.cmake")
set(CPACK_STRIP_FILES ON)
include(CPack)
