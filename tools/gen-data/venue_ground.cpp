// The ground of a venue: the height field cut from its field along the
// track, the tile map of surfaces, the shadows cast by the sun and the baked
// shading, and the files that hold them.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "venue.h"

namespace {

constexpr int grid_shift = 8;        // 513 × 513 samples
constexpr float sample_spacing = 2;  // feet
constexpr float influence = 45;      // feet beyond the track edge the track shapes the ground
constexpr int tiles_per_side = 1 << grid_shift;

// Finds, for every height sample near a path, the nearest path point, by
// visiting the samples around each segment rather than every segment per sample.
void places_find(VenueBuild* r, int size) {
  std::vector<float> best(static_cast<size_t>(size) * size, 1e18f);
  std::vector<int> segment(best.size(), -1);
  std::vector<float> along(best.size(), 0);
  std::vector<int8_t> which(best.size(), -1);
  auto cell = [&](float v, float reach) {
    return std::clamp(static_cast<int>(std::floor((v + reach) / sample_spacing)), 0, size - 1);
  };
  track_segments_visit(*r, [&](int q, int k, const PathPoint& a, const PathPoint& b) {
    float reach = std::max(a.half_width, b.half_width) + influence;
    int i0 = cell(std::min(a.x, b.x), -reach), i1 = cell(std::max(a.x, b.x), reach + 2);
    int j0 = cell(std::min(a.z, b.z), -reach), j1 = cell(std::max(a.z, b.z), reach + 2);
    for (int j = j0; j <= j1; j++)
      for (int i = i0; i <= i1; i++) {
        float d2;
        float t = segment_nearest(a, b, i * sample_spacing, j * sample_spacing, &d2);
        size_t s = i + static_cast<size_t>(j) * size;
        if (d2 < best[s] && d2 <= reach * reach) {
          best[s] = d2;
          which[s] = static_cast<int8_t>(q);
          segment[s] = k;
          along[s] = t;
        }
      }
  });
  r->places.assign(best.size(), TrackPlace{});
  for (size_t s = 0; s < best.size(); s++)
    if (which[s] >= 0)
      r->places[s] = place_on_segment(*r, which[s], segment[s], along[s],
                                      (s % size) * sample_spacing, (s / size) * sample_spacing);
}

}  // namespace

float start_area(const VenueBuild& r, float x, float z) {
  if (r.start.points.empty()) return 0;
  const PathPoint& a = r.start.points.front();
  float along = std::clamp((x - a.x) * a.tx + (z - a.z) * a.tz, 0.0f, r.start.length);
  float d = std::hypot(x - (a.x + a.tx * along), z - (a.z + a.tz * along));
  float reach = path_at(r.start, along).half_width + 30;
  return 1 - smooth_step(reach, reach + 20, d);
}

namespace {

// The ground at a sample: the field, with the track cut into it and its
// jumps, berms and edge lips built up.
float sample_height(const VenueBuild& r, const TrackPlace& place, float x, float z) {
  const Venue& v = *r.venue;
  float field = venue_field_height(r, x, z);
  if (place.path < 0) return field;
  const PathPoint& p = place.point;
  float hw = p.half_width, d = place.distance;
  float smooth = start_area(r, x, z);
  float cut = v.cut_depth * (1 - smooth_step(hw - 1, hw + 1, d)) * (1 - smooth);
  float lip = 0;
  if (d > hw && d < hw + 5) lip = v.edge_lip * (1 - smooth) * std::sin(3.14159265f * (d - hw) / 5);
  float ground = smooth_step(hw + 4, hw + 36, d);
  float h = (p.base - cut + lip) * (1 - ground) + field * ground;
  h += p.profile * (1 - smooth_step(hw, hw + 3 + 1.3f * p.profile, d));
  // The berm rises across the outer half of a turn and falls away behind it.
  if (p.berm > 0 && place.lateral * p.curvature < 0) {
    float top = p.berm + 1, back = hw + 3;
    if (d <= hw)
      h += p.berm * smooth_step(0.25f * hw, hw, d);
    else if (d <= back)
      h += p.berm + (d - hw) / 3;
    else
      h += top * (1 - smooth_step(back, back + 1.5f * top + 2, d));
  }
  return h;
}

uint8_t tile_surface(const Venue& v, const TrackPlace& place, float x, float z) {
  if (place.path < 0 || place.distance > place.point.half_width + 3) return v.off_surface(x, z);
  return place.point.surface;
}

// Light reaching each sample, 255 = lit: a march from the sample toward the
// sun, softened by how deep the ray passes under the ground.
std::vector<uint8_t> light_march(const Terrain& t) {
  const float* sun = lighting.sun_vector;
  float flat = std::hypot(sun[0], sun[2]);
  int n = t.grid_size;
  std::vector<uint8_t> light(static_cast<size_t>(n) * n, 255);
  if (flat < 1e-4f || sun[1] <= 0) return light;
  float dx = sun[0] / flat * t.spacing, dz = sun[2] / flat * t.spacing;
  float rise = sun[1] / flat * t.spacing;
  for (int j = 0; j < n; j++)
    for (int i = 0; i < n; i++) {
      size_t s = i + static_cast<size_t>(j) * n;
      float x = i * t.spacing, z = j * t.spacing, y = t.heights[s] + 0.05f;
      float depth = 0;
      for (int step = 1; y < t.max_height; step++) {
        x += dx;
        z += dz;
        y += rise;
        if (x < 0 || z < 0 || x > t.extent || z > t.extent) break;
        depth = std::max(depth, terrain_height(&t, x, z) - y);
        if (depth >= 1.5f) break;
      }
      light[s] = static_cast<uint8_t>(255 - std::lround(255 * smooth_step(0, 1.5f, depth)));
    }
  return light;
}

}  // namespace

void venue_ground_build(VenueBuild* r) {
  const Venue& v = *r->venue;
  Terrain& t = r->terrain;
  t.grid_shift = grid_shift;
  t.grid_size = (1 << (grid_shift + 1)) + 1;
  t.spacing = sample_spacing;
  t.tile_size = 2 * sample_spacing;
  t.extent = sample_spacing * (1 << (grid_shift + 1));
  int n = t.grid_size;
  places_find(r, n);

  std::vector<float> raw(static_cast<size_t>(n) * n);
  float lo = 1e9f, hi = -1e9f;
  for (int j = 0; j < n; j++)
    for (int i = 0; i < n; i++) {
      size_t s = i + static_cast<size_t>(j) * n;
      raw[s] = sample_height(*r, r->places[s], i * sample_spacing, j * sample_spacing);
      lo = std::min(lo, raw[s]);
      hi = std::max(hi, raw[s]);
    }
  // Whole feet with room to spare, so the header prints exactly.
  t.min_height = std::floor(lo) - 4;
  t.max_height = std::ceil(hi) + 4;
  float range = t.max_height - t.min_height;
  float scale = range / 65535.0f;
  t.heights.resize(raw.size());
  r->samples.resize(raw.size());
  for (size_t s = 0; s < raw.size(); s++) {
    uint16_t v = static_cast<uint16_t>(std::lround((raw[s] - t.min_height) / range * 65535));
    r->samples[s] = v;
    t.heights[s] = t.min_height + v * scale;  // as the game reads it back
  }

  t.tile_map.resize(static_cast<size_t>(tiles_per_side) * tiles_per_side);
  for (int b = 0; b < tiles_per_side; b++)
    for (int a = 0; a < tiles_per_side; a++)
      t.tile_map[a + static_cast<size_t>(b) * tiles_per_side] =
          tile_surface(v, r->places[(2 * a + 1) + static_cast<size_t>(2 * b + 1) * n],
                       (2 * a + 1) * sample_spacing, (2 * b + 1) * sample_spacing);

  std::vector<uint8_t> light = light_march(t);
  t.shadows.resize(light.size());
  for (size_t s = 0; s < light.size(); s++) t.shadows[s] = 255 - light[s];

  // Lit colour times a ground tint per surface, with a little patchiness.
  t.shading.resize(3 * raw.size());
  for (int j = 0; j < n; j++)
    for (int i = 0; i < n; i++) {
      size_t s = i + static_cast<size_t>(j) * n;
      int a = std::min(i / 2, tiles_per_side - 1), b = std::min(j / 2, tiles_per_side - 1);
      const float* tint = v.surfaces[t.tile_map[a + static_cast<size_t>(b) * tiles_per_side]].tint;
      float patch = 1 + 0.05f * fractal_noise(i / 20.0f, j / 20.0f, 23, 3);
      uint8_t lit[3];
      terrain_vertex_colour(&t, i, j, lit);
      for (int c = 0; c < 3; c++) t.shading[3 * s + c] = channel_byte(lit[c] * tint[c] * patch);
    }
}

std::vector<ContentFile> venue_ground_files(const VenueBuild& r) {
  const Terrain& t = r.terrain;
  size_t count = t.heights.size();
  char header[128];
  snprintf(header, sizeof header, "%d %f %f %f :", t.grid_shift, t.spacing, t.min_height,
           t.max_height);
  std::string hf = header;
  for (uint16_t v : r.samples) {
    hf.push_back(static_cast<char>(v & 255));
    hf.push_back(static_cast<char>(v >> 8));
  }

  GenImage shading{t.grid_size, t.grid_size, 3, t.shading};
  GenImage shadows = image_make(t.grid_size, t.grid_size, 1);
  for (size_t s = 0; s < count; s++) shadows.pixels[s] = 255 - t.shadows[s];
  std::string tilemap(t.tile_map.begin(), t.tile_map.end());

  const std::string dir = std::string(r.venue->dir) + "/";
  return {{dir + "terrain.hf.gz", gzip_bytes(hf)},
          {dir + "shadingx2.ppm.gz", gzip_bytes(pnm_bytes(shading))},
          {dir + "shadows.pgm.gz", gzip_bytes(pnm_bytes(shadows))},
          {dir + "tilemap.gz", gzip_bytes(tilemap)}};
}
