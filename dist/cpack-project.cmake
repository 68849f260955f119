# Read by cpack before it packages: the Debian package's library dependencies,
# found by dpkg-shlibdeps from what the programs link. (CPack's own shlibdeps
# step first runs "file" on every installed file, some 600 data files, which
# takes a minute on two cores; only the programs can link anything.)
if(CPACK_GENERATOR STREQUAL "DEB")
  find_program(DUNERIG_SHLIBDEPS dpkg-shlibdeps)
  if(NOT DUNERIG_SHLIBDEPS)
    message(FATAL_ERROR "dpkg-shlibdeps (package dpkg-dev) is needed to find the package's dependencies")
  endif()
  # dpkg-shlibdeps wants to run beside a debian/control file.
  string(RANDOM LENGTH 12 tag)
  set(work "${CPACK_PACKAGE_DIRECTORY}/_shlibdeps-${tag}")
  file(MAKE_DIRECTORY "${work}/debian")
  file(WRITE "${work}/debian/control" "")
  execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C ${DUNERIG_SHLIBDEPS} -O ${CPACK_DUNERIG_PROGRAMS}
    WORKING_DIRECTORY "${work}"
    OUTPUT_VARIABLE shlibs
    ERROR_VARIABLE shlibs_error
    RESULT_VARIABLE shlibs_result)
  file(REMOVE_RECURSE "${work}")
  if(NOT shlibs_result EQUAL 0 OR NOT shlibs MATCHES "shlibs:Depends=([^\n]+)")
    message(FATAL_ERROR "dpkg-shlibdeps failed: ${shlibs_error}")
  endif()
  # SDL opens the system's libGL when it makes the window, so no program
  # links it and dpkg-shlibdeps cannot see it.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${CMAKE_MATCH_1}, libgl1")
endif()
