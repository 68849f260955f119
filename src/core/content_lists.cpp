// The demo list, discovered once at start-up from the data file names.
#include <cstring>
#include <string>

#include "core/core.h"
#include "files/files.h"
#include "platform/platform.h"

std::vector<std::string> demo_paths;
std::vector<std::string> demo_names;

int demos_discover() {
  demo_paths.clear();
  demo_names.clear();
  for (const char* const* n = data_file_names(); *n; n++) {
    std::string path = *n;
    if (path.rfind("demos/", 0) != 0 || !path.ends_with(".qvdemo")) continue;
    std::string base = path.substr(path.rfind('/') + 1);
    base = base.substr(0, base.rfind('.'));
    demo_paths.push_back(path);
    demo_names.push_back(base);
    if (debug_level >= 1) log_printf("%s -> %s\n", path.c_str(), base.c_str());
  }
  return static_cast<int>(demo_paths.size());
}
