// Shared set-up for fuzz targets: a private temporary home and data directory,
// and inputs served to the readers from memory.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "files/files.h"
#include "files/memory_files.h"

// Creates (once per process) a temporary folder with home and data
// directories, points the file layer at them (forgetting any lists it had
// built) and returns the folder.
inline const std::string& fuzz_temp_root() {
  static std::string root = [] {
    // Targets that write and read back do so in memory-backed storage when
    // the system has it.
    char shm[] = "/dev/shm/dunerig-fuzz-XXXXXX";
    char tmp[] = "/tmp/dunerig-fuzz-XXXXXX";
    char* tmpl = mkdtemp(shm) ? shm : tmp;
    if (tmpl == tmp && !mkdtemp(tmp)) abort();
    std::string r = tmpl;
    // The folder goes when the run ends, so campaigns leave nothing behind
    // in memory-backed storage. The name is kept outside the string, which
    // is destroyed before this handler runs.
    static char made[sizeof shm > sizeof tmp ? sizeof shm : sizeof tmp];
    std::strcpy(made, tmpl);
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(made, ignored);
    });
    setenv("XDG_DATA_HOME", (r + "/xdg").c_str(), 1);
    setenv("QV_HOME", (r + "/data").c_str(), 1);
    data_make_dirs((r + "/xdg/Dunerig/").c_str());
    data_make_dirs((r + "/data/").c_str());
    data_reset();  // the file layer looks at these folders from now on
    return r;
  }();
  return root;
}

// Serves bytes under a name ('@' for a data name, else a plain path) from
// memory, so the reader gets them without a trip through the disk.
inline void fuzz_serve(const std::string& name, const void* bytes, size_t n) {
  data_memory_set(name.c_str(), bytes, n);
}
inline void fuzz_serve(const std::string& name, const std::string& bytes) {
  data_memory_set(name.c_str(), bytes.data(), bytes.size());
}

// The whole of a file under the home directory; aborts when it is missing.
inline std::string fuzz_home_file(const std::string& name) {
  FILE* fp = fopen((std::string(data_dir(0)) + name).c_str(), "rb");
  if (!fp) abort();
  std::string s;
  char buf[4096];
  size_t got;
  while ((got = fread(buf, 1, sizeof buf, fp)) > 0) s.append(buf, got);
  fclose(fp);
  return s;
}
