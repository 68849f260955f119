// Fuzzes the lighting reader through a track load of its lighting file.
#include <cstdint>
#include <cstdlib>

#include "files/files.h"
#include "fuzz_util.h"
#include "track/track.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t n) {
  fuzz_temp_root();
  fuzz_serve("@tracks/fuzz/lighting", bytes, n);
  lighting_load("tracks/fuzz");
  for (const Flare& flare : lighting.flares)
    if (flare.elements.size() > 8 || (flare.kind != 0 && flare.kind != 1)) abort();
  for (const std::string& name : lighting.sky_names)
    if (name.empty()) abort();  // every face has its own name or the default
  return 0;
}
