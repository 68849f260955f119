// Fuzzes the bike setup reader of the console's "readsetup", then checks
// that what it kept is written and read back unchanged.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/console.h"
#include "files/files.h"
#include "files/settings.h"
#include "settings_fuzz.h"

namespace {

void read_from(const std::string& path) {
  DataFile* f = data_open(path.c_str(), "rb");
  if (!f) abort();
  bike_setup_read(f);
  data_close(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t n) {
  // The setup the defaults write, read back once here: an input that leaves
  // every setting alone writes it again, and reading it back again would
  // only repeat this check.
  static const std::string defaults = [] {
    fuzz_temp_root();
    fuzz_settings_names();
    settings_reset_defaults();
    if (!bike_setup_write("defaults")) abort();
    std::string written = fuzz_home_file("setups/defaults");
    settings_reset_defaults();
    read_from(std::string(data_dir(0)) + "setups/defaults");
    if (!bike_setup_write("defaults-again")) abort();
    if (fuzz_home_file("setups/defaults-again") != written) abort();
    return written;
  }();
  std::string input = fuzz_temp_root() + "/input.setup";
  fuzz_serve(input, bytes, n);

  settings_reset_defaults();
  read_from(input);
  if (!bike_setup_write("first")) abort();
  std::string first = fuzz_home_file("setups/first");
  if (first == defaults) return 0;

  settings_reset_defaults();
  read_from(std::string(data_dir(0)) + "setups/first");
  if (!bike_setup_write("second")) abort();
  if (fuzz_home_file("setups/second") != first) abort();
  return 0;
}
