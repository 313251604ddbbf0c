# How the installed files are packed: `cpack` makes a Debian package on Linux
# and a zip for a Windows build. ./scripts/package.sh builds both.

set(CPACK_PACKAGE_NAME korvel-tessaly)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Korvel Tessaly developers")
set(CPACK_PACKAGE_CONTACT "Korvel Tessaly developers <maintainers@example.org>")
set(CPACK_PACKAGE_HOMEPAGE_URL ${KORVEL_PROJECT_URL})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "keeps a game server's map folder up to date from a map feed")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Korvel Tessaly polls a map feed over HTTP/1.0 and downloads every map the\n"
    "feed lists that is missing from the game server's map folder or older\n"
    "there, stamping the feed's version into each file. It is built to run\n"
    "unattended: every network wait is bounded and a map is only ever replaced\n"
    "by a complete new copy.\n"
    "\n"
    "The package runs it as a hardened systemd service of its own system user,\n"
    "one instance per game server (korvel-tessaly@NAME), with its settings in\n"
    "/etc/korvel-tessaly/NAME/config.xml.")
set(KORVEL_PACKAGE_DIR ${PROJECT_BINARY_DIR}/packages CACHE PATH
    "Folder that cpack writes the packages to")
set(CPACK_OUTPUT_FILE_PREFIX ${KORVEL_PACKAGE_DIR})
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME korvel-tessaly-${PROJECT_VERSION}-win64)
  # The program at the zip's top level, not in a folder of its own.
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_INSTALL_PREFIX /usr)
  # The unit is installed outside the prefix (/lib/systemd/system); that
  # needs the staging folder as DESTDIR with the prefix kept as it is.
  set(CPACK_SET_DESTDIR ON)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION net)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

  # Every Debian package carries its copyright and a changelog (gzipped).
  set(doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/korvel-tessaly)
  string(TIMESTAMP KORVEL_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
  set(changelog ${PROJECT_BINARY_DIR}/doc/changelog)
  configure_file(${PROJECT_SOURCE_DIR}/docs/changelog.in ${changelog} @ONLY)
  add_custom_command(OUTPUT ${changelog}.gz
    COMMAND gzip -9nkf ${changelog}
    DEPENDS ${changelog}
    VERBATIM)
  add_custom_target(changelog ALL DEPENDS ${changelog}.gz)
  install(FILES ${changelog}.gz ${PROJECT_SOURCE_DIR}/docs/copyright DESTINATION ${doc_dir})

  # The system user is made from sysusers.d on install; the scripts tell
  # systemd of the units, stop running instances on removal and take the
  # settings and working folders on purge. /etc/korvel-tessaly/config.xml is
  # a conffile.
  set(deb_dir ${PROJECT_SOURCE_DIR}/cmake/deb)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
      ${deb_dir}/conffiles ${deb_dir}/postinst ${deb_dir}/prerm ${deb_dir}/postrm)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  # dh_strip's extra sections; lintian's explained tags.
  set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/StripComment.cmake)
  set(CPACK_KORVEL_STRIP ${CMAKE_STRIP})
  install(FILES ${deb_dir}/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
          RENAME korvel-tessaly)
  set(sysusers_depends "systemd | systemd-standalone-sysusers | systemd-sysusers")

  find_program(KORVEL_DPKG_SHLIBDEPS dpkg-shlibdeps)
  if(KORVEL_DPKG_SHLIBDEPS)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    # dpkg-shlibdeps' findings are added to these.
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "${sysusers_depends}")
  else()
    message(STATUS "The Debian package names its dependencies by hand: needs "
                   "dpkg-shlibdeps (Debian package dpkg-dev) to work them out")
    set(CPACK_DEBIAN_PACKAGE_DEPENDS
        "libc6 (>= 2.34), libgcc-s1 (>= 3.0), libstdc++6 (>= 11), libxerces-c3.2, zlib1g (>= 1:1.2.0), ${sysusers_depends}")
  endif()
endif()

include(CPack)
