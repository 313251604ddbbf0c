# The Windows zip: `cpack` packs what the install rules put in the prefix.
# The Debian package is built by debhelper from debian/ (scripts/package.sh
# builds both).

if(NOT WIN32)
  return()
endif()

set(CPACK_PACKAGE_NAME korvel-tessaly)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Korvel Tessaly developers")
set(KORVEL_PACKAGE_DIR ${PROJECT_BINARY_DIR}/packages CACHE PATH
    "Folder that cpack writes the packages to")
set(CPACK_OUTPUT_FILE_PREFIX ${KORVEL_PACKAGE_DIR})
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME korvel-tessaly-${PROJECT_VERSION}-win64)
# The program at the zip's top level, not in a folder of its own.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)

include(CPack)
