// The demo list: the data file names under "demos/", and the demos recorded
// into the home folder since start-up.
#include <dirent.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "core/core.h"
#include "files/files.h"
#include "platform/platform.h"

std::vector<std::string> demo_paths;
std::vector<std::string> demo_names;

int demos_discover() {
  // The data's demos as the run found them, and those recorded into the home
  // folder since (the data file list is built once per run).
  std::vector<std::string> paths;
  for (const char* const* n = data_file_names(); *n; n++) paths.push_back(*n);
  if (const char* home = data_dir(0)) {
    if (DIR* d = opendir((std::string(home) + "demos").c_str())) {
      while (dirent* e = readdir(d)) paths.push_back(std::string("demos/") + e->d_name);
      closedir(d);
    }
  }
  std::sort(paths.begin(), paths.end());
  paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
  demo_paths.clear();
  demo_names.clear();
  for (const std::string& path : paths) {
    if (path.rfind("demos/", 0) != 0 || !path.ends_with(".qvdemo")) continue;
    std::string base = path.substr(path.rfind('/') + 1);
    base = base.substr(0, base.rfind('.'));
    demo_paths.push_back(path);
    demo_names.push_back(base);
    if (debug_level >= 1) log_printf("%s -> %s\n", path.c_str(), base.c_str());
  }
  return static_cast<int>(demo_paths.size());
}
