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
// past the heights. Bit 1 of flags adds shadows.pgm, bit 2 gives a tileinfo
// in place of the texturelist, bit 8 makes the shading a sample short on each
// side. Each choice and size has a folder of its own, served once: replacing
// companions between inputs would make the file layer list its folders again
// and leave inputs holding more memory than they freed, which the fuzzer then
// runs again to look for a leak.
std::string companions_serve(int n, uint8_t flags) {
  const int fit = n >= 1 && n <= 6 ? n : 1;
  const int choice = flags & 11;
  const std::string dir = "@tracks/f" + std::to_string(choice) + "-" + std::to_string(fit) + "/";
  static bool served[12][7];
  if (served[choice][fit]) return dir;
  served[choice][fit] = true;
  fuzz_serve(dir + (flags & 2 ? "tileinfo" : "texturelist"),
             flags & 2 ? "texture @dirt.png\nfriction 1 10\naddtile\n"
                         "texture @dirt-alt1.png\naddtile\n"
                       : "dirt.png\n0.5 1 2 grass.png\n");
  const int size = (2 << fit) + 1;
  const int shading = flags & 8 ? size - 1 : size;
  std::string ppm = "P6\n" + std::to_string(shading) + " " + std::to_string(shading) + "\n255\n" +
                    std::string(static_cast<size_t>(3) * shading * shading, '\x80');
  fuzz_serve(dir + "shadingx2.ppm", ppm);
  fuzz_serve(dir + "tilemap", std::string(static_cast<size_t>(1) << (2 * fit), '\x07'));
  if (flags & 1) {
    std::string pgm = "P5\n" + std::to_string(size) + " " + std::to_string(size) + "\n255\n" +
                      std::string(static_cast<size_t>(size) * size, '\x40');
    fuzz_serve(dir + "shadows.pgm", pgm);
  }
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  fuzz_temp_root();
  std::string hf(reinterpret_cast<const char*>(data + 1), size - 1);
  int n = 0;
  sscanf(hf.c_str(), "%d", &n);
  // Larger fields load the same way, only slower: at n = 7 a load costs ten
  // times one at n = 6, nearly all in the fixed shading and shadows. The
  // reads of a field too big for one pass have a loader test of their own.
  if (n > 6) return 0;
  const std::string dir = companions_serve(n, data[0]);
  fuzz_serve(dir + "terrain.hf", data + 1, size - 1);

  Terrain t;
  if (terrain_load(&t, dir.substr(0, dir.size() - 1).c_str(), 1 + data[0] % 3)) {
    float e = t.extent;
    for (float p : {-1.0f, 0.0f, 0.37f * e, e, e + 3}) {
      float normal[3];
      terrain_height(&t, p, e - p);
      terrain_normal(&t, e - p, p, normal);
      surface_at(&t, p, p);
    }
    // A dig across a corner (clamped on both axes), and when bit 4 of the
    // first byte is set a raise inside after it, which widens the bounds the
    // first left changed. Each re-lights some 300 samples, the most costly
    // step of an input, so not every input makes both.
    terrain_deform(&t, -1.0f, e + 1, -0.25f, 17);
    if (data[0] & 4) terrain_deform(&t, 0.37f * e, 0.5f * e, 0.5f, 18);
    uint8_t rgb[3];
    terrain_vertex_colour(&t, t.grid_size / 2, 0, rgb);
  }
  terrain_free(&t);
  return 0;
}
