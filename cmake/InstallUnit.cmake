# Installs the systemd unit with ExecStart naming the binary under the install
# prefix. Under /usr the unit goes to /lib/systemd/system, where Debian's own
# packages keep theirs; under any other prefix to PREFIX/lib/systemd/system.
# Set before it runs: KORVEL_UNIT_SOURCE, KORVEL_UNIT_STAGING, KORVEL_BINDIR.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(unit_dir /lib/systemd/system)
else()
  set(unit_dir ${CMAKE_INSTALL_PREFIX}/lib/systemd/system)
endif()
file(READ ${KORVEL_UNIT_SOURCE} unit)
string(REGEX REPLACE "\nExecStart=[^\n]*" "\nExecStart=${CMAKE_INSTALL_PREFIX}/${KORVEL_BINDIR}/korvel-tessaly"
       unit "${unit}")
file(WRITE ${KORVEL_UNIT_STAGING}/korvel-tessaly.service "${unit}")
file(INSTALL ${KORVEL_UNIT_STAGING}/korvel-tessaly.service DESTINATION ${unit_dir})
