# Installing the game the way Debian lays out games: the programs in games/,
# the generated data in share/games/dunerig/ (where the programs look for it,
# after their own folder), documentation, the desktop entry, icons, AppStream
# metadata, man pages and the race server's systemd unit; and the Debian
# package made from the same install (cpack -G DEB).
include(GNUInstallDirs)

set(DUNERIG_INSTALL_BINDIR "games" CACHE STRING "Where the programs go, under the prefix")
set(DUNERIG_INSTALL_DATADIR "share/games/dunerig" CACHE STRING "Where the game data goes, under the prefix")
set(DUNERIG_APP_ID "org.dunerig.Dunerig" CACHE STRING "The AppStream component id")
set(DUNERIG_WEB_URL "https://dunerig.example.org/" CACHE STRING
  "The project's web site (ending in /): the AppStream homepage; screenshots/ below it holds dist/screenshots")
set(DUNERIG_PACKAGE_MAINTAINER "Dunerig developers <dunerig@example.org>" CACHE STRING
  "The Debian package's Maintainer field")
set(DUNERIG_RELEASE_DATE "2026-12-13")  # the day PROJECT_VERSION was set

# The programs find the installed data by this step from their own folder,
# so any prefix and any staging folder (DESTDIR) work alike.
file(RELATIVE_PATH data_from_bin "/prefix/${DUNERIG_INSTALL_BINDIR}" "/prefix/${DUNERIG_INSTALL_DATADIR}")
set_source_files_properties(${CMAKE_SOURCE_DIR}/src/files/datafile.cpp PROPERTIES
  COMPILE_DEFINITIONS "DUNERIG_DATA_FROM_BIN=\"${data_from_bin}/\"")

# The icon, drawn by the data generator at each size.
set(ICON_DIR ${CMAKE_BINARY_DIR}/icons)
set(icon_sizes 48 128 256)
set(icon_files)
foreach(size ${icon_sizes})
  list(APPEND icon_files ${ICON_DIR}/dunerig-${size}.png)
endforeach()
add_custom_command(OUTPUT ${icon_files}
  COMMAND gen-data --icons ${ICON_DIR}
  DEPENDS gen-data
  COMMENT "Drawing the icon")
add_custom_target(icons ALL DEPENDS ${icon_files})

# Man pages, made from each program's own --help at build time.
add_executable(gen-man ${CMAKE_SOURCE_DIR}/tools/gen-man/main.cpp)
set(MAN_DIR ${CMAKE_BINARY_DIR}/man)
file(MAKE_DIRECTORY ${MAN_DIR})
set(man_programs dunerig dunerig-sim dunerig-server dunerig-shot)
set(man_files)
foreach(program ${man_programs})
  add_custom_command(OUTPUT ${MAN_DIR}/${program}.6.gz
    COMMAND gen-man $<TARGET_FILE:${program}> ${program} ${PROJECT_VERSION} ${MAN_DIR}/${program}.6
    COMMAND gzip -9nf ${MAN_DIR}/${program}.6
    DEPENDS gen-man ${program}
    COMMENT "Writing the man page of ${program}")
  list(APPEND man_files ${MAN_DIR}/${program}.6.gz)
endforeach()
add_custom_target(man_pages ALL DEPENDS ${man_files})

configure_file(${CMAKE_SOURCE_DIR}/dist/dunerig.metainfo.xml.in
  ${CMAKE_BINARY_DIR}/dist/${DUNERIG_APP_ID}.metainfo.xml @ONLY)

# ---- The install ----
install(TARGETS dunerig dunerig-sim dunerig-server dunerig-shot
  RUNTIME DESTINATION ${DUNERIG_INSTALL_BINDIR})
# The game folder less its programs (and anything not data the build leaves there).
install(DIRECTORY ${GAME_DIR}/ DESTINATION ${DUNERIG_INSTALL_DATADIR}
  USE_SOURCE_PERMISSIONS
  PATTERN "dunerig" EXCLUDE
  PATTERN "dunerig-*" EXCLUDE
  PATTERN "lastlog.txt" EXCLUDE)
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/dunerig)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/dist/screenshots/ DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/dunerig/screenshots)
foreach(size ${icon_sizes})
  install(FILES ${ICON_DIR}/dunerig-${size}.png
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/${size}x${size}/apps RENAME dunerig.png)
endforeach()
install(FILES ${CMAKE_BINARY_DIR}/dist/${DUNERIG_APP_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/metainfo)
install(FILES ${man_files} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
# The desktop entry and the server's unit name the programs by their full
# path, which is known only when installing (cpack installs under /usr).
install(CODE "
  set(DUNERIG_INSTALL_BINDIR \"${DUNERIG_INSTALL_BINDIR}\")
  set(DUNERIG_INSTALL_DATADIR \"${DUNERIG_INSTALL_DATADIR}\")
  set(DUNERIG_SOURCE_DIR \"${CMAKE_SOURCE_DIR}\")
  set(DUNERIG_STAGE_DIR \"${CMAKE_BINARY_DIR}/dist/staged\")")
install(SCRIPT ${CMAKE_SOURCE_DIR}/dist/install-paths.cmake)

# The install test needs everything the install copies.
if(TARGET test_install)
  add_dependencies(test_install man_pages icons dunerig-shot)
endif()

# ---- The Debian package ----
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "dunerig")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${DUNERIG_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "motocross racing simulator")
set(CPACK_PACKAGE_DESCRIPTION "Ride a motocross bike around a venue of berms, jumps and whoops against
robot riders, or race others online on a dedicated race server. Includes
the headless race runner dunerig-sim and the race server dunerig-server.")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME "DEB-DEFAULT")
set(CPACK_DEBIAN_PACKAGE_SECTION "games")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
# The libraries' packages are found from what the programs link
# (dpkg-shlibdeps, run by cpack-project.cmake on the programs alone).
set(CPACK_DUNERIG_PROGRAMS ${GAME_DIR}/dunerig ${GAME_DIR}/dunerig-sim ${GAME_DIR}/dunerig-server
  ${GAME_DIR}/dunerig-shot)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_SOURCE_DIR}/dist/cpack-project.cmake)
# The OpenGL drivers are loaded at run time, so shlibdeps cannot see them.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libgl1-mesa-dri")
include(CPack)
