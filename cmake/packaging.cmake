# Packages of an installed tree: `cpack -G DEB` (a Debian package whose dependencies come from
# the libraries the programs link, through dpkg-shlibdeps) and `cpack -G TGZ` (a tarball), made
# from a Release build's install rules.
set(CPACK_PACKAGE_NAME vandrel)
set(CPACK_PACKAGE_VENDOR "The Vandrel developers")
set(CPACK_PACKAGE_CONTACT "The Vandrel developers <vandrel-devel@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "function prototypes from C sources")
set(CPACK_PACKAGE_DESCRIPTION "Vandrel writes one prototype line for every function defined in
a set of C source files, grouped under one comment header per file. vandrel is
the dialog; vandrel-batch is the batch command for builds and scripts.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/debian-package-files.cmake)

include(CPack)
