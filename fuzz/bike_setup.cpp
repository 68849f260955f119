// Fuzzes the bike setup reader of the console's "readsetup", then checks
// that what it kept is written and read back unchanged.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/console.h"
#include "files/files.h"
#include "files/settings.h"
#include "fuzz_util.h"

namespace {

const char* const bikes[] = {"cr125", "crf250(2008)", "kx250f(2008)"};

NameList bike_graphics(const char* bike) {
  static const char* const list[] = {"default", "stock", "team"};
  return {list, strcmp(bike, "cr125") == 0 ? 2 : 3};
}

std::string setup_file(const char* name) {
  FILE* fp = fopen((std::string(data_dir(0)) + "setups/" + name).c_str(), "rb");
  if (!fp) abort();
  std::string s;
  char buf[4096];
  size_t got;
  while ((got = fread(buf, 1, sizeof buf, fp)) > 0) s.append(buf, got);
  fclose(fp);
  return s;
}

void read_from(const std::string& path) {
  DataFile* f = data_open(path.c_str(), "rb");
  if (!f) abort();
  bike_setup_read(f);
  data_close(f);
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
  std::string input = fuzz_temp_root() + "/input.setup";
  fuzz_serve(input, bytes, n);

  settings_reset_defaults();
  read_from(input);
  if (!bike_setup_write("first")) abort();
  std::string first = setup_file("first");

  settings_reset_defaults();
  read_from(std::string(data_dir(0)) + "setups/first");
  if (!bike_setup_write("second")) abort();
  if (setup_file("second") != first) abort();
  return 0;
}
