// Fuzzes the .saf archive index and member reads.
#include <cstdint>
#include <cstring>
#include <string>

#include "files/files.h"
#include "fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t n) {
  fuzz_temp_root();
  fuzz_serve("@pack.saf", bytes, n);
  char buf[4096];
  for (const char* const* name = data_file_names(); *name; name++) {
    std::string at = std::string("@") + *name;
    DataFile* f = data_open(at.c_str(), "rb");
    if (!f) continue;
    while (data_read(f, buf, sizeof buf) > 0) {
    }
    data_close(f);
    // Members named *.gz are also reachable, inflated, under the short name.
    size_t len = at.size();
    if (len > 3 && at.compare(len - 3, 3, ".gz") == 0) {
      DataFile* z = data_open(at.substr(0, len - 3).c_str(), "rb");
      if (z) {
        while (data_getc(z) >= 0) {
        }
        data_close(z);
      }
    }
  }
  return 0;
}
