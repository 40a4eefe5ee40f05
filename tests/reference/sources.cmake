# The reference implementations, listed once for the test library and the fuzz targets.
set(VANDREL_REFERENCE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/comment_stripper.cpp
  ${CMAKE_CURRENT_LIST_DIR}/definition_scanner.cpp
  ${CMAKE_CURRENT_LIST_DIR}/text_extraction.cpp
  ${CMAKE_CURRENT_LIST_DIR}/table_ordering.cpp
  ${CMAKE_CURRENT_LIST_DIR}/prototype_file.cpp
)
