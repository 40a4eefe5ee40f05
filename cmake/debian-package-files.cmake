# Run by cpack on the staging tree before the Debian package is made: what Debian's policy asks
# of a package's files beyond the install rules (a copyright file and a changelog in Debian's
# format in the documentation directory, compressed manual pages and NEWS). Other generators
# keep the tree as installed.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
set(root ${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})
set(doc ${root}/share/doc/vandrel)
file(COPY_FILE ${doc}/LICENSE ${doc}/copyright)
file(REMOVE ${doc}/LICENSE)
string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(WRITE ${doc}/changelog "${CPACK_PACKAGE_NAME} (${CPACK_PACKAGE_VERSION}) unstable; urgency=medium

  * Version ${CPACK_PACKAGE_VERSION}: what it brings is in NEWS.gz.

 -- ${CPACK_PACKAGE_CONTACT}  ${date}
")
file(GLOB pages ${root}/share/man/man1/*.1)
foreach(file IN LISTS pages ITEMS ${doc}/changelog ${doc}/NEWS)
  execute_process(COMMAND gzip -9n ${file} COMMAND_ERROR_IS_FATAL ANY)
endforeach()
