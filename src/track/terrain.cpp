// The ground height field: loading the ground files of a track, the height
// and normal queries, the lighting of one sample and deformation by roost.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "files/files.h"
#include "files/image.h"
#include "files/settings.h"
#include "files/texture.h"
#include "platform/platform.h"
#include "track/track.h"

bool ground_framebuffers = false;

namespace {

// Sane limits for a height field header. n = 11 gives 4097² samples; one
// more would exceed what the image reader accepts for the shading.
constexpr int min_grid_shift = 1;
constexpr int max_grid_shift = 11;
constexpr int samples_per_read = 32768;

// Height of sample (i, j), both indices clamped to the grid.
float sample_height(const Terrain* t, int i, int j) {
  int last = t->grid_size - 1;
  i = i < 0 ? 0 : i > last ? last : i;
  j = j < 0 ? 0 : j > last ? last : j;
  return t->heights[i + static_cast<size_t>(j) * t->grid_size];
}

// Grid coordinate of a position along one axis, limited so that it converts
// to an int safely. Beyond the border the clamped heights make the ground
// flat across the axis, so where exactly a far position lands does not matter.
float grid_coordinate(const Terrain* t, float v) {
  float u = v / t->spacing;
  float limit = static_cast<float>(t->grid_size + 1);
  if (!(u > -2)) return -2;
  if (!(u < limit)) return limit;
  return u;
}

// The ground triangle under a point: its corner heights, in the local frame
// of cell (i, j) with fractions fu, fw in 0..1, and the plane through it as
// a height at the cell corner plus slopes per grid unit.
struct CellTriangle {
  float base;    // plane height at (fu, fw) = (0, 0)
  float du, dw;  // height change per grid unit along x and z
  float fu, fw;
};

// The chessboard cut: cells with i + j even are split from (i, j) to
// (i+1, j+1), the others from (i+1, j) to (i, j+1).
CellTriangle cell_triangle(const Terrain* t, float x, float z) {
  float u = grid_coordinate(t, x), w = grid_coordinate(t, z);
  int i = static_cast<int>(std::floor(u)), j = static_cast<int>(std::floor(w));
  float fu = u - i, fw = w - j;
  float h00 = sample_height(t, i, j), h10 = sample_height(t, i + 1, j);
  float h01 = sample_height(t, i, j + 1), h11 = sample_height(t, i + 1, j + 1);
  CellTriangle c;
  c.fu = fu;
  c.fw = fw;
  if (((i + j) & 1) == 0) {
    if (fw <= fu) {
      c.du = h10 - h00;
      c.dw = h11 - h10;
      c.base = h00;
    } else {
      c.du = h11 - h01;
      c.dw = h01 - h00;
      c.base = h00;
    }
  } else {
    if (fu + fw <= 1) {
      c.du = h10 - h00;
      c.dw = h01 - h00;
      c.base = h00;
    } else {
      c.du = h11 - h01;
      c.dw = h11 - h10;
      c.base = h11 - c.du - c.dw;
    }
  }
  return c;
}

// The unit normal of triangle (p, a, b), oriented so that flat ground with
// a, b in ring order points up; zero for a degenerate triangle.
void triangle_unit_normal(const float p[3], const float a[3], const float b[3], float n[3]) {
  float e1[3] = {a[0] - p[0], a[1] - p[1], a[2] - p[2]};
  float e2[3] = {b[0] - p[0], b[1] - p[1], b[2] - p[2]};
  float c[3] = {e2[1] * e1[2] - e2[2] * e1[1], e2[2] * e1[0] - e2[0] * e1[2],
                e2[0] * e1[1] - e2[1] * e1[0]};
  float len = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
  for (int k = 0; k < 3; k++) n[k] = len > 0 ? c[k] / len : 0;
}

int clamp_index(const Terrain* t, int i) {
  return i < 0 ? 0 : i >= t->grid_size ? t->grid_size - 1 : i;
}

size_t sample_index(const Terrain* t, int i, int j) {
  return clamp_index(t, i) + static_cast<size_t>(clamp_index(t, j)) * t->grid_size;
}

// Adds fraction·(target − current) to a stored colour byte with rounding
// dithered by the tick and the sample, so repeated small changes average out.
uint8_t colour_nudge(uint8_t stored, float change, int64_t tick, int i, int j) {
  uint32_t seed = static_cast<uint32_t>(static_cast<uint64_t>(tick) + i + j);
  seed = seed * 1103515245u + 12345u;
  float threshold = static_cast<float>((seed >> 16) & 4095) / 4095.0f;
  float value = stored + change;
  float whole = std::floor(value);
  if (value - whole > threshold) whole += 1;
  if (!(whole > 0)) return 0;
  if (whole > 255) return 255;
  return static_cast<uint8_t>(whole);
}

// Reads the header "%d %f %f %f " and checks the values.
bool header_read(Terrain* t, DataFile* f) {
  int n = 0;
  float s = 0, lo = 0, hi = 0;
  if (data_scanf(f, "%d %f %f %f ", &n, &s, &lo, &hi) != 4) return false;
  if (n < min_grid_shift || n > max_grid_shift) return false;
  if (!std::isfinite(s) || !(s > 0) || !std::isfinite(lo) || !std::isfinite(hi)) return false;
  float extent = s * static_cast<float>(2 << n);
  if (!std::isfinite(extent) || !std::isfinite(hi - lo)) return false;
  t->grid_shift = n;
  t->grid_size = (2 << n) + 1;
  t->spacing = s;
  t->tile_size = 2 * s;
  t->extent = extent;
  t->min_height = lo;
  t->max_height = hi;
  return true;
}

// Sample values to heights, feeding the digest with them as little-endian pairs.
void samples_store(Terrain* t, const uint16_t* v, size_t first, size_t count, Digest* d) {
  // In double so that 65535 gives max_height exactly.
  double lo = t->min_height, range = static_cast<double>(t->max_height) - lo;
  uint8_t bytes[2 * samples_per_read];
  for (size_t k = 0; k < count; k++) {
    t->heights[first + k] = static_cast<float>(lo + v[k] * range / 65535);
    bytes[2 * k] = static_cast<uint8_t>(v[k]);
    bytes[2 * k + 1] = static_cast<uint8_t>(v[k] >> 8);
  }
  digest_update(d, bytes, 2 * count);
}

// Binary samples right after the ':'. A short body reads as bytes of 255.
void samples_read_binary(Terrain* t, DataFile* f, Digest* d) {
  size_t total = t->heights.size();
  std::vector<uint8_t> raw(2 * samples_per_read);
  uint16_t v[samples_per_read];
  for (size_t first = 0; first < total; first += samples_per_read) {
    size_t count = std::min<size_t>(samples_per_read, total - first);
    size_t got = data_read(f, raw.data(), 2 * count);
    for (size_t k = got; k < 2 * count; k++) raw[k] = 255;
    for (size_t k = 0; k < count; k++)
      v[k] = static_cast<uint16_t>(raw[2 * k] | raw[2 * k + 1] << 8);
    samples_store(t, v, first, count, d);
  }
}

// Samples from terrain.png; all 0 (min_height) when it cannot be read.
void samples_read_png(Terrain* t, Digest* d) {
  std::vector<uint16_t> png;
  int width = 0, height = 0;
  std::string name = t->dir + "/terrain.png";
  if (!read_png_gray16(name.c_str(), &png, &width, &height) || width <= 0 || height <= 0 ||
      png.size() < static_cast<size_t>(width) * height) {
    png.clear();
  }
  int n = t->grid_size;
  uint16_t v[samples_per_read];
  for (int j = 0; j < n; j++) {
    for (int i0 = 0; i0 < n; i0 += samples_per_read) {
      int count = std::min(samples_per_read, n - i0);
      for (int k = 0; k < count; k++) {
        int i = i0 + k;
        v[k] = png.empty() ? 0
                           : png[std::min(i, width - 1) +
                                 static_cast<size_t>(std::min(j, height - 1)) * width];
      }
      samples_store(t, v, i0 + static_cast<size_t>(j) * n, count, d);
    }
  }
}

// shadingx2.ppm as stored, else shading.ppm halved. False after posting.
bool shading_read(Terrain* t) {
  bool halve = false;
  std::string name = t->dir + "/shadingx2.ppm";
  DataFile* f = data_open(name.c_str(), "rb");
  if (!f) {
    halve = true;
    name = t->dir + "/shading.ppm";
    f = data_open(name.c_str(), "rb");
    if (!f) {
      show_messagef("Can't open '%.950s'", name.c_str());
      return false;
    }
  }
  Image image;
  bool ok = read_pnm(f, &image);
  data_close(f);
  if (!ok || image.channels != 3) {
    show_message("Error reading shading");
    return false;
  }
  if (image.width != t->grid_size || image.height != t->grid_size) {
    show_messagef("Bad shading dimensions (%dx%d)", image.width, image.height);
    return false;
  }
  size_t bytes = static_cast<size_t>(3) * t->grid_size * t->grid_size;
  if (image.pixels.size() < bytes) {
    show_message("Error reading shading");
    return false;
  }
  t->shading.assign(image.pixels.begin(), image.pixels.begin() + bytes);
  if (halve) {
    for (uint8_t& b : t->shading) b >>= 1;
  }
  return true;
}

// shadows.pgm when present (the file holds light); all lit otherwise.
bool shadows_read(Terrain* t) {
  size_t count = static_cast<size_t>(t->grid_size) * t->grid_size;
  t->shadows.assign(count, 0);
  DataFile* f = data_open((t->dir + "/shadows.pgm").c_str(), "rb");
  if (!f) return true;
  Image image;
  bool ok = read_pgm(f, &image);
  data_close(f);
  if (!ok || image.channels != 1) {
    show_message("Error reading shadows");
    return false;
  }
  if (image.width != t->grid_size || image.height != t->grid_size || image.pixels.size() < count) {
    log_printf("Bad shadow dimensions (%dx%d)\n", image.width, image.height);
    return false;
  }
  for (size_t k = 0; k < count; k++) t->shadows[k] = static_cast<uint8_t>(255 - image.pixels[k]);
  return true;
}

// tileinfo, else texturelist, then the tile map. False after posting.
bool surfaces_read(Terrain* t) {
  std::string name = t->dir + "/tileinfo";
  if (DataFile* f = data_open(name.c_str(), "rb")) {
    int ok = tileinfo_parse(t, f);
    data_close(f);
    if (!ok) {
      show_message("Error reading tileinfo");
      return false;
    }
  } else {
    name = t->dir + "/texturelist";
    f = data_open(name.c_str(), "rb");
    if (!f) {
      show_messagef("Can't open '%.950s'", name.c_str());
      return false;
    }
    texturelist_parse(t, f);
    data_close(f);
  }
  if (debug_level >= 1) {
    log_printf("%lu bytes texture memory used after ground tiles loaded\n", texture_bytes);
  }
  name = t->dir + "/tilemap";
  DataFile* f = data_open(name.c_str(), "rb");
  if (!f) {
    show_messagef("Can't open '%.950s'", name.c_str());
    return false;
  }
  tilemap_read(t, f);
  data_close(f);
  return true;
}

// The ground texture method and resolution. Method 3 draws into textures
// through framebuffer objects, which need a GL context.
void texture_method_choose(Terrain* t, int requested) {
  if (requested == 3 && gl_context_exists() && ground_framebuffers) {
    t->texture_method = 3;
  } else if (requested == 2) {
    t->texture_method = 2;
  } else {
    t->texture_method = 1;
  }
  int choice = setting_ground_texture_dim.index;
  choice = choice < 0 ? 0 : choice > 5 ? 5 : choice;
  t->texture_resolution = 32 << choice;
  if (t->texture_method != 3 && t->texture_resolution > 256) t->texture_resolution = 256;
  static const char* const names[] = {"TexSubImage", "CopyTexSubImage", "framebuffer objects"};
  show_messagef("Terrain texture rendering with %s", names[t->texture_method - 1]);
}

bool terrain_load_steps(Terrain* t, int method) {
  std::string name = t->dir + "/terrain.hf";
  DataFile* f = data_open(name.c_str(), "rb");
  if (!f) {
    show_messagef("Can't open '%.950s'", name.c_str());
    return false;
  }
  if (!header_read(t, f)) {
    data_close(f);
    show_message("Bad height field parameters");
    show_message("Error reading heights");
    return false;
  }
  size_t count = static_cast<size_t>(t->grid_size) * t->grid_size;
  t->heights.assign(count, t->min_height);

  Digest d;
  digest_init(&d);
  if (data_getc(f) == ':') {
    samples_read_binary(t, f, &d);
    data_close(f);
  } else {
    data_close(f);
    samples_read_png(t, &d);
  }
  digest_final(&d);
  std::copy(d.result, d.result + 20, t->height_hash);
  if (debug_level >= 2) log_printf("%s\n", digest_hex(t->height_hash).c_str());

  texture_method_choose(t, method);
  if (!shading_read(t)) return false;
  if (debug_level >= 1) {
    log_printf("%lu bytes texture memory used before ground tiles loaded\n", texture_bytes);
  }
  if (!surfaces_read(t)) return false;
  // The low-detail, placeholder and block textures are GL objects; the
  // renderer builds them once a context exists.
  if (debug_level >= 1) {
    log_printf("%lu bytes texture memory used after low detail ground textures\n", texture_bytes);
  }
  if (!shadows_read(t)) return false;

  name = t->dir + "/decals";
  if (DataFile* df = data_open(name.c_str(), "rb")) {
    decals_read(t, df);
    data_close(df);
  }
  return true;
}

}  // namespace

int terrain_load(Terrain* t, const char* dir, int method) {
  terrain_free(t);
  t->dir = dir ? dir : "";
  t->texture_resolution = 128;
  t->texture_method = 0;
  if (terrain_load_steps(t, method)) return 1;
  terrain_free(t);
  return 0;
}

void terrain_free(Terrain* t) {
  for (SurfaceType& s : t->surfaces) {
    if (s.texture) texture_release(s.texture);
    for (RoostType& r : s.roost) {
      if (r.texture) texture_release(r.texture);
    }
  }
  for (Decal& decal : t->decals) {
    if (decal.texture) texture_release(decal.texture);
  }
  *t = Terrain{};
}

float terrain_height(const Terrain* t, float x, float z) {
  if (t->heights.empty()) return 0;
  CellTriangle c = cell_triangle(t, x, z);
  return c.base + c.fu * c.du + c.fw * c.dw;
}

void terrain_normal(const Terrain* t, float x, float z, float normal[3]) {
  if (t->heights.empty()) {
    normal[0] = normal[2] = 0;
    normal[1] = 1;
    return;
  }
  CellTriangle c = cell_triangle(t, x, z);
  float s = t->spacing;
  normal[0] = -s * c.du;
  normal[1] = s * s;
  normal[2] = -s * c.dw;
}

void terrain_vertex_colour(const Terrain* t, int i, int j, uint8_t rgb[3]) {
  static const int ring[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {1, 0},
                                 {1, 1},   {0, 1},  {-1, 1}, {-1, 0}};
  if (t->heights.empty()) {
    rgb[0] = rgb[1] = rgb[2] = 0;
    return;
  }
  i = clamp_index(t, i);
  j = clamp_index(t, j);
  float s = t->spacing;
  auto point = [&](int di, int dj, float p[3]) {
    int a = clamp_index(t, i + di), b = clamp_index(t, j + dj);
    p[0] = a * s;
    p[1] = t->heights[a + static_cast<size_t>(b) * t->grid_size];
    p[2] = b * s;
  };
  float centre[3], sum[3] = {0, 0, 0};
  point(0, 0, centre);
  for (int k = 0; k < 8; k++) {
    float a[3], b[3], n[3];
    point(ring[k][0], ring[k][1], a);
    point(ring[(k + 1) % 8][0], ring[(k + 1) % 8][1], b);
    triangle_unit_normal(centre, a, b, n);
    for (int c = 0; c < 3; c++) sum[c] += n[c];
  }
  float len = std::sqrt(sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]);
  float normal[3] = {0, 1, 0};
  if (len > 0) {
    for (int c = 0; c < 3; c++) normal[c] = sum[c] / len;
  }
  float d = normal[0] * lighting.sun_vector[0] + normal[1] * lighting.sun_vector[1] +
            normal[2] * lighting.sun_vector[2];
  d = d > 0 ? (d < 1 ? d : 1) : 0;
  size_t index = i + static_cast<size_t>(j) * t->grid_size;
  if (index < t->shadows.size()) d *= 1 - t->shadows[index] / 255.0f;
  for (int c = 0; c < 3; c++) {
    float v = (lighting.sun_color[c] * d + lighting.ambient[c]) * 0.5f * 255;
    rgb[c] = !(v > 0) ? 0 : v >= 255 ? 255 : static_cast<uint8_t>(v);
  }
}

void terrain_deform(Terrain* t, float x, float z, float amount, int64_t tick) {
  if (amount == 0 || t->heights.empty()) return;
  if (t->shading.size() < 3 * t->heights.size()) return;
  float u = x / t->spacing, w = z / t->spacing;
  if (!std::isfinite(u) || !std::isfinite(w) || !std::isfinite(amount)) return;
  // Far off the field the block touches no sample; keep the indices small.
  float limit = static_cast<float>(t->grid_size + 8);
  u = u < -8 ? -8 : u > limit ? limit : u;
  w = w < -8 ? -8 : w > limit ? limit : w;
  int i0 = static_cast<int>(std::floor(u)) - 1, j0 = static_cast<int>(std::floor(w)) - 1;

  float weight[4][4], total = 0;
  for (int b = 0; b < 4; b++) {
    for (int a = 0; a < 4; a++) {
      float du = u - (i0 + a), dw = w - (j0 + b);
      float dist = std::sqrt(du * du + dw * dw);
      float s = dist / 2;
      weight[b][a] = dist <= 2 ? 1 - 3 * s * s + 2 * s * s * s : 0;
      total += weight[b][a];
    }
  }
  for (auto& row : weight) {
    for (float& v : row) v /= total;
  }

  // The samples whose height or colour may change, for whoever draws them.
  TerrainChange& c = t->changed;
  if (!c.any) c = {true, i0 - 1, j0 - 1, i0 + 4, j0 + 4};
  c.i0 = std::min(c.i0, i0 - 1);
  c.j0 = std::min(c.j0, j0 - 1);
  c.i1 = std::max(c.i1, i0 + 4);
  c.j1 = std::max(c.j1, j0 + 4);

  // Painted detail target: darker, brownish ground where the dirt was moved.
  static const float worn[3] = {-32, -64, -64};
  for (int b = 0; b < 4; b++) {
    for (int a = 0; a < 4; a++) {
      int i = i0 + a, j = j0 + b;
      int detail[3][3][3];
      for (int dj = -1; dj <= 1; dj++) {
        for (int di = -1; di <= 1; di++) {
          uint8_t lit[3];
          terrain_vertex_colour(t, i + di, j + dj, lit);
          const uint8_t* stored = &t->shading[3 * sample_index(t, i + di, j + dj)];
          for (int c = 0; c < 3; c++) detail[dj + 1][di + 1][c] = stored[c] - lit[c];
        }
      }
      bool inside = i >= 0 && j >= 0 && i < t->grid_size && j < t->grid_size;
      if (inside && !t->locked) {
        float& h = t->heights[i + static_cast<size_t>(j) * t->grid_size];
        h += amount * weight[b][a];
        if (h > t->max_height) t->max_height = h;
        if (h < t->min_height) t->min_height = h;
        t->dirty = true;
        t->lod.stale = true;
      }
      for (int dj = -1; dj <= 1; dj++) {
        for (int di = -1; di <= 1; di++) {
          int si = clamp_index(t, i + di), sj = clamp_index(t, j + dj);
          uint8_t lit[3];
          terrain_vertex_colour(t, si, sj, lit);
          uint8_t* stored = &t->shading[3 * sample_index(t, si, sj)];
          for (int c = 0; c < 3; c++) {
            float change = static_cast<float>(detail[dj + 1][di + 1][c] - (stored[c] - lit[c]));
            stored[c] = colour_nudge(stored[c], change, tick, si, sj);
          }
        }
      }
      int ci = clamp_index(t, i), cj = clamp_index(t, j);
      uint8_t lit[3];
      terrain_vertex_colour(t, ci, cj, lit);
      uint8_t* stored = &t->shading[3 * sample_index(t, ci, cj)];
      float fraction = weight[b][a] * 0.0625f;
      for (int c = 0; c < 3; c++) {
        float change = (worn[c] - (stored[c] - lit[c])) * fraction;
        stored[c] = colour_nudge(stored[c], change, tick, ci, cj);
      }
    }
  }
}
