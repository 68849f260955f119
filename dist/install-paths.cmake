# Run by "cmake --install" (and cpack): writes the desktop entry and the race
# server's systemd unit with the programs' and the data's installed paths.
set(bindir "${CMAKE_INSTALL_PREFIX}/${DUNERIG_INSTALL_BINDIR}")
set(datadir "${CMAKE_INSTALL_PREFIX}/${DUNERIG_INSTALL_DATADIR}")

# A folder of this install's own, so that installs running at once do not meet.
string(RANDOM LENGTH 12 tag)
set(stage "${DUNERIG_STAGE_DIR}/${tag}")

set(DUNERIG_EXEC "${bindir}/dunerig")
configure_file("${DUNERIG_SOURCE_DIR}/dist/dunerig.desktop.in" "${stage}/dunerig.desktop" @ONLY)

# The unit is written for a /usr install; other prefixes get their own paths.
file(READ "${DUNERIG_SOURCE_DIR}/dist/dunerig-server@.service" unit)
string(REPLACE "/usr/games/dunerig-server" "${bindir}/dunerig-server" unit "${unit}")
string(REPLACE "/usr/share/games/dunerig" "${datadir}" unit "${unit}")
file(WRITE "${stage}/dunerig-server@.service" "${unit}")

file(INSTALL "${stage}/dunerig.desktop"
  DESTINATION "${CMAKE_INSTALL_PREFIX}/share/applications")
file(INSTALL "${stage}/dunerig-server@.service"
  DESTINATION "${CMAKE_INSTALL_PREFIX}/lib/systemd/system")
file(REMOVE_RECURSE "${stage}")
