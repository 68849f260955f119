// Fuzzes the ground loader with any terrain.hf in an otherwise complete track
// folder, then queries and deforms whatever loaded.
#include <cstdint>
#include <cstdio>
#include <string>

#include "files/files.h"
#include "fuzz_util.h"
#include "track/track.h"

namespace {

// Shading, surfaces and tile map that fit a header's n, so the load gets
// past the heights. The first input byte chooses optional files.
void companions_write(const std::string& dir, int n, uint8_t flags) {
  int size = n >= 1 && n <= 7 ? (2 << n) + 1 : 3;
  std::string ppm = "P6\n" + std::to_string(size) + " " + std::to_string(size) + "\n255\n" +
                    std::string(static_cast<size_t>(3) * size * size, '\x80');
  fuzz_serve(dir + "shadingx2.ppm", ppm);
  std::string surfaces = flags & 2 ? "texture @dirt.png\nfriction 1 10\naddtile\n"
                                     "texture @dirt-alt1.png\naddtile\n"
                                   : "dirt.png\n0.5 1 2 grass.png\n";
  data_memory_remove((dir + "tileinfo").c_str());
  fuzz_serve(dir + (flags & 2 ? "tileinfo" : "texturelist"), surfaces);
  std::string map(static_cast<size_t>(1) << (2 * (n >= 1 && n <= 7 ? n : 1)), '\x07');
  fuzz_serve(dir + "tilemap", map);
  data_memory_remove((dir + "shadows.pgm").c_str());
  if (flags & 1) {
    std::string pgm = "P5\n" + std::to_string(size) + " " + std::to_string(size) + "\n255\n" +
                      std::string(static_cast<size_t>(size) * size, '\x40');
    fuzz_serve(dir + "shadows.pgm", pgm);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  fuzz_temp_root();
  const std::string dir = "@tracks/f/";
  std::string hf(reinterpret_cast<const char*>(data + 1), size - 1);
  int n = 0;
  sscanf(hf.c_str(), "%d", &n);
  // Large fields load the same way, only slower; keep the runs quick.
  if (n > 8) return 0;
  companions_write(dir, n, data[0]);
  fuzz_serve(dir + "terrain.hf", data + 1, size - 1);

  Terrain t;
  if (terrain_load(&t, "@tracks/f", 1 + data[0] % 3)) {
    float e = t.extent;
    for (float p : {-1.0f, 0.0f, 0.37f * e, e, e + 3}) {
      float normal[3];
      terrain_height(&t, p, e - p);
      terrain_normal(&t, e - p, p, normal);
      surface_at(&t, p, p);
    }
    // A dig across a corner (clamped on both axes) and one inside: each
    // re-lights some 300 samples, so two stand for the lot.
    terrain_deform(&t, -1.0f, e + 1, -0.25f, 17);
    terrain_deform(&t, 0.37f * e, 0.5f * e, 0.5f, 18);
    uint8_t rgb[3];
    terrain_vertex_colour(&t, t.grid_size / 2, 0, rgb);
  }
  terrain_free(&t);
  return 0;
}
