# Run by CPack after it wrote the package. Without dpkg-shlibdeps (dpkg-dev)
# or file, CPack only warns and writes a package that depends on nothing,
# which installs and then fails to start: refuse such a package.
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  execute_process(COMMAND dpkg-deb --field "${deb}" Depends
                  OUTPUT_VARIABLE depends RESULT_VARIABLE status OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT status EQUAL 0 OR NOT depends MATCHES "libqt6core6")
    file(REMOVE "${deb}")
    message(FATAL_ERROR "${deb}: Depends came out as \"${depends}\"; "
                        "install dpkg-dev and file (scripts/install-deps.sh) so that it can be computed")
  endif()
endforeach()
