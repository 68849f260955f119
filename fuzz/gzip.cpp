// Fuzzes the gzip layer: header parsing and inflation. Block reads and byte
// reads of the same data must agree.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "files/files.h"
#include "fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t n) {
  const std::string& root = fuzz_temp_root();
  std::string plain = root + "/input";
  fuzz_serve(plain + ".gz", bytes, n);
  std::vector<unsigned char> block, single;
  if (DataFile* f = data_open(plain.c_str(), "rb")) {
    unsigned char buf[1500];
    size_t got;
    while ((got = data_read(f, buf, sizeof buf)) > 0 && block.size() < (64u << 20)) {
      block.insert(block.end(), buf, buf + got);
    }
    data_close(f);
  } else {
    return 0;
  }
  DataFile* g = data_open(plain.c_str(), "rb");
  if (!g) abort();  // it opened a moment ago
  for (int c; single.size() < block.size() && (c = data_getc(g)) >= 0;) single.push_back(c);
  data_close(g);
  if (single != block) abort();
  return 0;
}
