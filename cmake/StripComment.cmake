# Run by cpack before it packs the Debian package: strips the .comment and
# .note sections that `strip` keeps, as Debian's own dh_strip does.
# CPACK_TEMPORARY_INSTALL_DIRECTORY is the staging folder; CPACK_KORVEL_STRIP
# the strip program.
file(GLOB_RECURSE programs ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/usr/bin/*)
foreach(program IN LISTS programs)
  execute_process(COMMAND ${CPACK_KORVEL_STRIP} --remove-section=.comment --remove-section=.note
                          ${program}
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "strip failed on ${program}")
  endif()
endforeach()
