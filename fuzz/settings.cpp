// Fuzzes the settings reader, then checks that what it kept survives a
// write and a second read unchanged.
#include "files/settings.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "files/files.h"
#include "fuzz_util.h"

namespace {

const char* const bikes[] = {"cr125", "crf250(2008)", "kx250f(2008)"};

NameList bike_graphics(const char* bike) {
  static const char* const list[] = {"default", "stock", "team"};
  return {list, strcmp(bike, "cr125") == 0 ? 2 : 3};
}

std::string home_file(const char* name) {
  FILE* fp = fopen((std::string(data_dir(0)) + name).c_str(), "rb");
  if (!fp) abort();
  std::string s;
  char buf[4096];
  size_t got;
  while ((got = fread(buf, 1, sizeof buf, fp)) > 0) s.append(buf, got);
  fclose(fp);
  return s;
}

// Lines the reader would split (1023 bytes and more) cannot come back the same.
bool lines_fit(const std::string& text) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (end + 1 - start >= 1023) return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t n) {
  static const bool ready = [] {
    fuzz_temp_root();
    settings_set_bike_names(bikes, 3);
    settings_set_bike_graphics_lister(bike_graphics);
    return true;
  }();
  (void)ready;
  const std::string& root = fuzz_temp_root();
  std::string input = root + "/input.cfg";
  fuzz_serve(input, bytes, n);

  settings_reset_defaults();
  DataFile* f = data_open(input.c_str(), "rb");
  if (!f) abort();
  settings_read_from(f);
  data_close(f);
  settings_write();
  std::string first = home_file("config");

  settings_reset_defaults();
  settings_read();
  settings_write();
  if (lines_fit(first) && home_file("config") != first) abort();
  return 0;
}
