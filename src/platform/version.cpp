// The release number, compiled in from the build's project version.
#include "platform/version.h"

#include <cstdio>

#ifndef DUNERIG_VERSION
#error "DUNERIG_VERSION comes from the top-level CMakeLists.txt"
#endif

const char* dunerig_version() {
  return DUNERIG_VERSION;
}

void version_print(const char* program) {
  printf("%s %s\n", program, DUNERIG_VERSION);
}
