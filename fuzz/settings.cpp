// Fuzzes the settings reader, then checks that what it kept survives a
// write and a second read unchanged.
#include "files/settings.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "files/files.h"
#include "settings_fuzz.h"

namespace {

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
  // The file the defaults write, read back once here: an input that leaves
  // every setting alone writes it again, and reading it back again would
  // only repeat this check.
  static const std::string defaults = [] {
    fuzz_temp_root();
    fuzz_settings_names();
    settings_reset_defaults();
    settings_write();
    std::string written = fuzz_home_file("config");
    settings_reset_defaults();
    settings_read();
    settings_write();
    if (fuzz_home_file("config") != written) abort();
    return written;
  }();
  const std::string& root = fuzz_temp_root();
  std::string input = root + "/input.cfg";
  fuzz_serve(input, bytes, n);

  settings_reset_defaults();
  DataFile* f = data_open(input.c_str(), "rb");
  if (!f) abort();
  settings_read_from(f);
  data_close(f);
  settings_write();
  std::string first = fuzz_home_file("config");
  if (first == defaults) return 0;

  settings_reset_defaults();
  settings_read();
  settings_write();
  if (lines_fit(first) && fuzz_home_file("config") != first) abort();
  return 0;
}
