// Fuzzes the surface readers: the first byte picks tileinfo, texturelist or
// tilemap, the rest is the file. The types read are then looked up.
#include <cstdint>
#include <string>
#include <vector>

#include "files/files.h"
#include "fuzz_util.h"
#include "track/track.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const char* const files[] = {"tileinfo", "texturelist", "tilemap"};
  int kind = data[0] % 3;
  fuzz_temp_root();
  fuzz_serve(std::string("@") + files[kind], data + 1, size - 1);

  // The readers fill all 256 types; lending them the last input's storage
  // (emptied) spares a fresh allocation of that size per input.
  static std::vector<SurfaceType> spare;
  spare.clear();
  Terrain t;
  t.surfaces.swap(spare);
  t.grid_shift = 3;
  t.grid_size = 17;
  t.spacing = 1;
  t.texture_method = 1 + data[0] / 3 % 3;
  struct GiveBack {
    Terrain& t;
    ~GiveBack() { spare.swap(t.surfaces); }
  } give_back{t};
  DataFile* f = data_open((std::string("@") + files[kind]).c_str(), "rb");
  if (!f) return 0;
  if (kind == 0) {
    tileinfo_parse(&t, f);
  } else if (kind == 1) {
    texturelist_parse(&t, f);
  } else {
    // A handful of types, so that both kept and clamped bytes occur.
    t.surfaces.resize(max_surface_types);
    t.surface_count = data[0] / 9 % 8;
    tilemap_read(&t, f);
  }
  data_close(f);

  if (kind != 2) {
    // A tile map with every fourth byte value, clamped to the types just read.
    uint8_t map[64];
    for (int k = 0; k < 64; k++) map[k] = static_cast<uint8_t>(4 * k);
    fuzz_serve("@fuzz-tilemap", map, sizeof map);
    f = data_open("@fuzz-tilemap", "rb");
    if (!f) return 0;
    tilemap_read(&t, f);
    data_close(f);
  }
  if (t.surfaces.size() != max_surface_types || t.tile_map.size() != 64) __builtin_trap();
  for (float x : {-1.0f, 3.5f, 100.0f}) {
    int type = surface_at(&t, x, 7 - x);
    if (type < 0 || type >= max_surface_types) __builtin_trap();
    if (t.surface_count > 0 && type >= t.surface_count) __builtin_trap();
    float r0, r1;
    for (float v : {0.0f, 2.0f, 30.0f, 1e6f}) {
      surface_friction(t.surfaces[type], v);
      surface_roll_resist(t.surfaces[type], v, &r0, &r1);
    }
  }
  return 0;
}
