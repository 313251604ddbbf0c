# What a Windows build installs beside its programs, which is what the zip
# holds: the sample settings with the empty `maps` folder its save path names,
# the Windows notes, the README as text, the licence, and the licences and
# notices of what the programs link statically (Xerces-C's LICENSE and NOTICE,
# as the Apache License asks; the GCC runtime's and winpthreads' in
# COPYRIGHT.txt). Every program in the top-level folder gets a version
# resource. Included at the end of the top-level CMakeLists.txt, once every
# program is defined.

set(windows_dir ${PROJECT_BINARY_DIR}/windows)

# Texts with CR LF line ends, which the Notepad of older Windows Servers
# needs. The README is copied as it is: configure_file would take its
# korvel-tessaly@NAME@ for a variable.
foreach(text config.xml README-windows.txt)
  configure_file(${PROJECT_SOURCE_DIR}/examples/${text} ${windows_dir}/${text} @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${windows_dir}/${text} DESTINATION .)
endforeach()

find_path(KORVEL_XERCES_NOTICE_DIR NOTICE
          PATHS ${XercesC_INCLUDE_DIR}/../share/doc/xerces-c NO_DEFAULT_PATH)
if(NOT KORVEL_XERCES_NOTICE_DIR)
  message(FATAL_ERROR "Xerces-C's LICENSE and NOTICE are not in "
                      "${XercesC_INCLUDE_DIR}/../share/doc/xerces-c (scripts/windows-deps.sh "
                      "puts them there): the Windows programs may not be passed on without them")
endif()
set(KORVEL_WINDOWS_TEXTS
    "${PROJECT_SOURCE_DIR}/README.md=README.txt"
    "${PROJECT_SOURCE_DIR}/LICENSE=LICENSE.txt"
    "${PROJECT_SOURCE_DIR}/debian/copyright=COPYRIGHT.txt"
    "${KORVEL_XERCES_NOTICE_DIR}/LICENSE=xerces-c-LICENSE.txt"
    "${KORVEL_XERCES_NOTICE_DIR}/NOTICE=xerces-c-NOTICE.txt")
foreach(pair IN LISTS KORVEL_WINDOWS_TEXTS)
  string(REPLACE "=" ";" pair "${pair}")
  list(GET pair 0 source)
  list(GET pair 1 name)
  file(READ ${source} text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  set(old "")
  if(EXISTS ${windows_dir}/${name})
    file(READ ${windows_dir}/${name} old)
  endif()
  if(NOT old STREQUAL text)
    file(WRITE ${windows_dir}/${name} "${text}")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  install(FILES ${windows_dir}/${name} DESTINATION .)
endforeach()

# The sample's save path: its first run needs the folder.
install(DIRECTORY DESTINATION maps)

# FILEVERSION wants four numbers.
string(REPLACE "." "," rc_version "${PROJECT_VERSION}")
foreach(missing RANGE 1 3)
  string(REGEX MATCHALL "," commas "${rc_version}")
  list(LENGTH commas count)
  if(count LESS 3)
    string(APPEND rc_version ",0")
  endif()
endforeach()
get_property(targets DIRECTORY ${PROJECT_SOURCE_DIR} PROPERTY BUILDSYSTEM_TARGETS)
foreach(program IN LISTS targets)
  get_target_property(type ${program} TYPE)
  if(NOT type STREQUAL "EXECUTABLE")
    continue()
  endif()
  get_target_property(description ${program} KORVEL_DESCRIPTION)
  if(NOT description)
    set(description "Korvel Tessaly")
  endif()
  configure_file(${PROJECT_SOURCE_DIR}/cmake/windows-version.rc.in ${windows_dir}/${program}-version.rc @ONLY)
  target_sources(${program} PRIVATE ${windows_dir}/${program}-version.rc)
endforeach()
