// Set-up shared by the fuzz targets of the settings and bike setup readers:
// the bikes and graphics the readers check names against.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "files/files.h"
#include "files/settings.h"
#include "fuzz_util.h"

// Tells the settings which bikes and graphics exist; call once per process.
inline void fuzz_settings_names() {
  static const char* const bikes[] = {"cr125", "crf250(2008)", "kx250f(2008)"};
  settings_set_bike_names(bikes, 3);
  settings_set_bike_graphics_lister([](const char* bike) -> NameList {
    static const char* const list[] = {"default", "stock", "team"};
    return {list, strcmp(bike, "cr125") == 0 ? 2 : 3};
  });
}
