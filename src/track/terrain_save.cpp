// Writing the ground files of a track for the editor: heights as a header and
// a 16-bit PNG, shading at both scales, and the tile map.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "files/files.h"
#include "files/image.h"
#include "files/write_beside.h"
#include "platform/platform.h"
#include "track/objects.h"
#include "track/track.h"

namespace {

// A binary PPM of the shading, as stored or doubled to full intensity.
bool shading_write(const Terrain* t, const char* name, bool doubled) {
  DataFile* f = track_file_create(t->dir, name);
  if (!f) return false;
  data_printf(f, "P6\n%d %d\n255\n", t->grid_size, t->grid_size);
  std::vector<uint8_t> bytes = t->shading;
  if (doubled) {
    for (uint8_t& b : bytes) b = b >= 128 ? 255 : static_cast<uint8_t>(2 * b);
  }
  data_write(f, bytes.data(), bytes.size());
  return track_file_finish(f, t->dir, name);
}

// Every ground file under its temporary name; false after posting at the
// first that cannot be written.
bool ground_files_write(Terrain* t) {
  float lo = t->heights[0], hi = t->heights[0];
  for (float h : t->heights) {
    lo = std::min(lo, h);
    hi = std::max(hi, h);
  }
  t->min_height = lo;
  t->max_height = hi;

  DataFile* f = track_file_create(t->dir, "terrain.hf");
  if (!f) return false;
  data_printf(f, "%d %f %f %f\n", t->grid_shift, t->spacing, lo, hi);
  if (!track_file_finish(f, t->dir, "terrain.hf")) return false;

  // The heights as fractions of the range; a flat field is all 0.
  std::vector<uint16_t> samples(t->heights.size(), 0);
  if (hi > lo) {
    for (size_t k = 0; k < samples.size(); k++) {
      double v = std::floor((t->heights[k] - lo) / (static_cast<double>(hi) - lo) * 65535 + 0.5);
      samples[k] = static_cast<uint16_t>(v < 0 ? 0 : v > 65535 ? 65535 : v);
    }
  }
  std::string png = t->dir + "/terrain.png";
  if (!write_png_gray16(png.c_str(), samples.data(), t->grid_size, t->grid_size)) {
    show_message("Can't open 'terrain.png'");
    return false;
  }

  if (!shading_write(t, "shading.ppm", true)) return false;
  if (!shading_write(t, "shadingx2.ppm", false)) return false;

  f = track_file_create(t->dir, "tilemap");
  if (!f) return false;
  data_write(f, t->tile_map.data(), t->tile_map.size());
  if (!track_file_finish(f, t->dir, "tilemap")) return false;

  return decals_write(t);
}

}  // namespace

// The ground files only make sense together (the header gives the range the
// PNG's samples span), so they take their names together or not at all.
int terrain_save(Terrain* t) {
  if (t->heights.empty()) return 0;
  data_group_begin();
  bool written = ground_files_write(t);
  if (data_group_end(written)) return 1;
  if (written) show_message("Can't write the ground files");
  return 0;
}
