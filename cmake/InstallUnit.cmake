# Installs the systemd units, the sysusers.d entry and the sample settings,
# with the units naming the binary under the install prefix and the settings'
# folder beside it. Under /usr the units go to /lib/systemd/system, where
# Debian's own packages keep theirs, and the settings to /etc; under any other
# prefix to PREFIX/lib/systemd/system and PREFIX/etc.
# A program built without readiness notifications (no libsystemd) gets units
# of Type=simple: systemd would wait in vain for a Type=notify one.
# Set before it runs: KORVEL_UNIT_SOURCES, KORVEL_SYSUSERS_SOURCE,
# KORVEL_CONFIG_SOURCE, KORVEL_UNIT_STAGING, KORVEL_BINDIR, KORVEL_UNIT_TYPE.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(unit_dir /lib/systemd/system)
  set(sysconf_dir /etc)
else()
  set(unit_dir ${CMAKE_INSTALL_PREFIX}/lib/systemd/system)
  set(sysconf_dir ${CMAKE_INSTALL_PREFIX}/etc)
endif()
foreach(source IN LISTS KORVEL_UNIT_SOURCES)
  get_filename_component(name ${source} NAME)
  file(READ ${source} unit)
  string(REGEX REPLACE "\nExecStart=[^ \n]*" "\nExecStart=${CMAKE_INSTALL_PREFIX}/${KORVEL_BINDIR}/korvel-tessaly"
         unit "${unit}")
  string(REPLACE "/etc/korvel-tessaly" "${sysconf_dir}/korvel-tessaly" unit "${unit}")
  string(REPLACE "\nType=notify\n" "\nType=${KORVEL_UNIT_TYPE}\n" unit "${unit}")
  file(WRITE ${KORVEL_UNIT_STAGING}/${name} "${unit}")
  file(INSTALL ${KORVEL_UNIT_STAGING}/${name} DESTINATION ${unit_dir})
endforeach()
file(INSTALL ${KORVEL_SYSUSERS_SOURCE} DESTINATION ${CMAKE_INSTALL_PREFIX}/lib/sysusers.d
     RENAME korvel-tessaly.conf)
file(INSTALL ${KORVEL_CONFIG_SOURCE} DESTINATION ${sysconf_dir}/korvel-tessaly)
