// Shared set-up for fuzz targets: a private temporary home and data directory.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "files/files.h"

// Creates (once per process) a temporary folder with home and data
// directories, points the file layer at them (forgetting any lists it had
// built) and returns the folder.
inline const std::string& fuzz_temp_root() {
  static std::string root = [] {
    char tmpl[] = "/tmp/dunerig-fuzz-XXXXXX";
    if (!mkdtemp(tmpl)) abort();
    std::string r = tmpl;
    setenv("XDG_DATA_HOME", (r + "/xdg").c_str(), 1);
    setenv("QV_HOME", (r + "/data").c_str(), 1);
    data_make_dirs((r + "/xdg/Dunerig/").c_str());
    data_make_dirs((r + "/data/").c_str());
    data_reset();  // the file layer looks at these folders from now on
    return r;
  }();
  return root;
}

// Writes bytes to path (which must be inside the temporary folder).
inline void fuzz_write_file(const std::string& path, const uint8_t* bytes, size_t n) {
  FILE* fp = fopen(path.c_str(), "wb");
  if (!fp) abort();
  if (n) fwrite(bytes, 1, n, fp);
  fclose(fp);
}
