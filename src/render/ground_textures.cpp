// Ground textures composed in memory: tiles, decals and shading, uploaded
// with their mipmaps. The windows of detail textures follow the eye and are
// indexed toroidally, so moving the eye re-uses the textures still in view.
#include "render/ground_textures.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "files/files.h"
#include "files/image.h"
#include "track/track.h"

namespace {

// A bilinear sample of an image's level 0 at (u, v) in texels, wrapping.
void sample_wrapped(const Image& im, float u, float v, float out[4]) {
  int w = im.width, h = im.height, c = im.channels;
  u -= 0.5f;
  v -= 0.5f;
  int x0 = static_cast<int>(std::floor(u)), y0 = static_cast<int>(std::floor(v));
  float fx = u - x0, fy = v - y0;
  auto at = [&](int x, int y, int k) {
    x = ((x % w) + w) % w;
    y = ((y % h) + h) % h;
    const uint8_t* p = &im.pixels[(static_cast<size_t>(y) * w + x) * c];
    if (c < 3) return k == 3 ? 255.0f : static_cast<float>(p[0]);
    return k == 3 ? (c == 4 ? static_cast<float>(p[3]) : 255.0f) : static_cast<float>(p[k]);
  };
  for (int k = 0; k < 4; k++) {
    float top = at(x0, y0, k) + fx * (at(x0 + 1, y0, k) - at(x0, y0, k));
    float bottom = at(x0, y0 + 1, k) + fx * (at(x0 + 1, y0 + 1, k) - at(x0, y0 + 1, k));
    out[k] = top + fy * (bottom - top);
  }
}

// The shading at a point in sample units, bilinear, clamped to the field.
void shading_at(const Terrain* t, float i, float j, float out[3]) {
  int last = t->grid_size - 1;
  i = std::clamp(i, 0.0f, static_cast<float>(last));
  j = std::clamp(j, 0.0f, static_cast<float>(last));
  int i0 = std::min(static_cast<int>(i), last - 1), j0 = std::min(static_cast<int>(j), last - 1);
  float fi = i - i0, fj = j - j0;
  auto at = [&](int a, int b, int k) {
    return static_cast<float>(t->shading[3 * (a + static_cast<size_t>(b) * t->grid_size) + k]);
  };
  for (int k = 0; k < 3; k++) {
    float top = at(i0, j0, k) + fi * (at(i0 + 1, j0, k) - at(i0, j0, k));
    float bottom = at(i0, j0 + 1, k) + fi * (at(i0 + 1, j0 + 1, k) - at(i0, j0 + 1, k));
    out[k] = top + fj * (bottom - top);
  }
}

}  // namespace

namespace {

// A picture by data name: PNG, or any image format the stream reader knows.
void picture_read(const std::string& name, Image* out) {
  size_t n = name.size();
  if (n >= 4 && name.compare(n - 4, 4, ".png") == 0) {
    read_png(name.c_str(), out);
  } else if (DataFile* f = data_open(name.c_str(), "rb")) {
    read_image_stream(f, out);
    data_close(f);
  }
}

const Image* picture_or(const std::vector<Image>* list, size_t k, const Image& own) {
  if (list && k < list->size() && !(*list)[k].pixels.empty()) return &(*list)[k];
  return &own;
}

}  // namespace

void ground_pictures_load(const Terrain* t, GroundPictures* pictures) {
  pictures->surfaces.assign(t->surfaces.size(), Image());
  for (size_t k = 0; k < t->surfaces.size(); k++) {
    const SurfaceType& s = t->surfaces[k];
    if (s.pixels.pixels.empty() && !s.texture_name.empty())
      picture_read(s.texture_name, &pictures->surfaces[k]);
  }
  pictures->decals.assign(t->decals.size(), Image());
  for (size_t k = 0; k < t->decals.size(); k++) {
    const Decal& d = t->decals[k];
    if (d.pixels.pixels.empty() && !d.texture_name.empty())
      picture_read(d.texture_name, &pictures->decals[k]);
  }
}

void ground_compose(const Terrain* t, int tile_x, int tile_z, int tiles, int size, uint8_t* rgb,
                    const GroundPictures* pictures) {
  const std::vector<Image>* surface_pictures = pictures ? &pictures->surfaces : nullptr;
  const std::vector<Image>* decal_pictures = pictures ? &pictures->decals : nullptr;
  int map_side = 1 << t->grid_shift;
  float per_texel = static_cast<float>(tiles) / size;  // tiles per texel
  std::vector<float> picture(static_cast<size_t>(size) * size * 3);
  // Pass 1: each tile shows one whole copy of its surface's picture.
  for (int v = 0; v < size; v++)
    for (int u = 0; u < size; u++) {
      float tx = (u + 0.5f) * per_texel, tz = (v + 0.5f) * per_texel;
      int ti = static_cast<int>(tx), tj = static_cast<int>(tz);
      int mi = std::clamp(tile_x + ti, 0, map_side - 1),
          mj = std::clamp(tile_z + tj, 0, map_side - 1);
      float* out = &picture[3 * (static_cast<size_t>(v) * size + u)];
      int type = t->tile_map.empty() ? 0 : t->tile_map[mi + static_cast<size_t>(mj) * map_side];
      const Image* im =
          type < static_cast<int>(t->surfaces.size()) ? &t->surfaces[type].pixels : nullptr;
      if (!im || im->width <= 0 || im->pixels.empty()) {
        out[0] = 128, out[1] = 110, out[2] = 90;  // bare ground where a picture is missing
        continue;
      }
      float c[4];
      sample_wrapped(*im, (tx - ti) * im->width, (tz - tj) * im->height, c);
      for (int k = 0; k < 3; k++) out[k] = c[k];
    }
  // Pass 2: the decals, blended by their alpha, in index order.
  float feet_per_texel = per_texel * t->tile_size;
  float x0 = tile_x * t->tile_size, z0 = tile_z * t->tile_size;
  float side = tiles * t->tile_size;
  for (size_t k = 0; k < t->decals.size(); k++) {
    const Decal& d = t->decals[k];
    const Image& pic = *picture_or(decal_pictures, k, d.pixels);
    if (pic.width <= 0 || pic.pixels.empty() || d.size <= 0) continue;
    float depth = d.size * d.aspect;
    float reach = 0.5f * std::hypot(d.size, depth);
    if (d.x + reach < x0 || d.x - reach > x0 + side || d.z + reach < z0 || d.z - reach > z0 + side)
      continue;
    int u0 = std::max(0, static_cast<int>((d.x - reach - x0) / feet_per_texel));
    int u1 = std::min(size - 1, static_cast<int>((d.x + reach - x0) / feet_per_texel));
    int v0 = std::max(0, static_cast<int>((d.z - reach - z0) / feet_per_texel));
    int v1 = std::min(size - 1, static_cast<int>((d.z + reach - z0) / feet_per_texel));
    for (int v = v0; v <= v1; v++)
      for (int u = u0; u <= u1; u++) {
        float dx = x0 + (u + 0.5f) * feet_per_texel - d.x,
              dz = z0 + (v + 0.5f) * feet_per_texel - d.z;
        // Into the decal's own axes: across its width, then along its depth.
        float lu = dx * d.cos + dz * d.sin, lv = -dx * d.sin + dz * d.cos;
        if (std::fabs(lu) > d.size / 2 || std::fabs(lv) > depth / 2) continue;
        float c[4];
        sample_wrapped(pic, (lu / d.size + 0.5f) * pic.width, (lv / depth + 0.5f) * pic.height, c);
        float a = c[3] / 255;
        float* out = &picture[3 * (static_cast<size_t>(v) * size + u)];
        for (int k = 0; k < 3; k++) out[k] += a * (c[k] - out[k]);
      }
  }
  // Pass 3: the shading, stored at half intensity, doubles the product.
  bool shaded = t->shading.size() >= 3 * static_cast<size_t>(t->grid_size) * t->grid_size;
  for (int v = 0; v < size; v++)
    for (int u = 0; u < size; u++) {
      float* in = &picture[3 * (static_cast<size_t>(v) * size + u)];
      uint8_t* out = &rgb[3 * (static_cast<size_t>(v) * size + u)];
      float s[3] = {128, 128, 128};
      // Tiles are two samples wide.
      if (shaded)
        shading_at(t, 2 * (tile_x + (u + 0.5f) * per_texel), 2 * (tile_z + (v + 0.5f) * per_texel),
                   s);
      for (int k = 0; k < 3; k++)
        out[k] = static_cast<uint8_t>(std::clamp(in[k] * s[k] / 128 + 0.5f, 0.0f, 255.0f));
    }
}

namespace {

struct GroundTexture {
  unsigned gl = 0;
  int tile_x = 0, tile_z = 0, tiles = 0;  // the area it shows
  bool valid = false;                     // composed for that area and still current
};

}  // namespace

struct GroundTextureSet {
  int shift = 0;  // n: 2^n tiles per side
  int size = 0;   // texels per side
  int finest = 0;
  int block_tiles = 0, blocks_per_side = 0;
  std::vector<GroundTexture> blocks;
  // Detail textures by toroidal slot: node (a, b) of a level lives in slot
  // (a mod 4) + 4 (b mod 4).
  GroundTexture detail[ground_detail_levels][16];
  int window_a[ground_detail_levels] = {}, window_b[ground_detail_levels] = {};
  int window_width[ground_detail_levels] = {};
  float tile_size = 1;  // feet
  long composed = 0;
  GroundPictures pictures;
};

namespace {

void texture_compose(GroundTextureSet* g, const Terrain* t, GroundTexture* tex) {
  Image picture;
  picture.width = picture.height = g->size;
  picture.channels = 3;
  picture.pixels.resize(image_chain_size(g->size, g->size, 3));
  ground_compose(t, tex->tile_x, tex->tile_z, tex->tiles, g->size, picture.pixels.data(),
                 &g->pictures);
  tex->valid = true;
  g->composed++;
  if (!gl_context_exists()) return;
  build_mipmaps(&picture, false);
  if (!tex->gl) {
    glGenTextures(1, &tex->gl);
    glBindTexture(GL_TEXTURE_2D, tex->gl);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  } else {
    glBindTexture(GL_TEXTURE_2D, tex->gl);
  }
  const uint8_t* level = picture.pixels.data();
  for (int k = 0, s = g->size; s >= 1; k++, s /= 2) {
    glTexImage2D(GL_TEXTURE_2D, k, GL_RGB, s, s, 0, GL_RGB, GL_UNSIGNED_BYTE, level);
    level += static_cast<size_t>(s) * s * 3;
  }
}

// The first node of level k's window for an eye over sample column c, and
// the window's width in nodes.
int window_first(int shift, int k, int c, int* width) {
  int side = 1 << std::max(0, shift - k);
  *width = std::min(4, side);
  int span = 2 << k;  // samples per node
  int f = static_cast<int>(std::floor(static_cast<float>(c - span / 2) / span)) - 1;
  return std::clamp(f, 0, side - *width);
}

bool overlaps(const GroundTexture& tex, int tx0, int tz0, int tx1, int tz1) {
  return tex.tile_x <= tx1 && tex.tile_x + tex.tiles > tx0 && tex.tile_z <= tz1 &&
         tex.tile_z + tex.tiles > tz0;
}

}  // namespace

GroundTextureSet* ground_textures_create(const Terrain* t, int size, int finest_level) {
  GroundTextureSet* g = new GroundTextureSet;
  g->shift = t->grid_shift;
  g->size = size;
  g->finest = std::clamp(finest_level, 0, ground_detail_levels - 1);
  g->tile_size = t->tile_size;
  ground_pictures_load(t, &g->pictures);
  int tiles = 1 << g->shift;
  g->block_tiles = std::min(64, tiles);
  g->blocks_per_side = tiles / g->block_tiles;
  for (int b = 0; b < g->blocks_per_side; b++)
    for (int a = 0; a < g->blocks_per_side; a++)
      g->blocks.push_back({0, a * g->block_tiles, b * g->block_tiles, g->block_tiles, false});
  for (int k = 0; k < ground_detail_levels; k++)
    for (GroundTexture& d : g->detail[k]) d = {0, -1, -1, 1 << k, false};
  return g;
}

void ground_textures_free(GroundTextureSet* g) {
  if (!g) return;
  if (gl_context_exists()) {
    for (GroundTexture& b : g->blocks)
      if (b.gl) glDeleteTextures(1, &b.gl);
    for (auto& level : g->detail)
      for (GroundTexture& d : level)
        if (d.gl) glDeleteTextures(1, &d.gl);
  }
  delete g;
}

void ground_textures_update(GroundTextureSet* g, const Terrain* t, const float eye[3]) {
  int column = static_cast<int>(std::floor(eye[0] / t->spacing));
  int row = static_cast<int>(std::floor(eye[2] / t->spacing));
  for (int k = g->finest; k < ground_detail_levels; k++) {
    int width;
    g->window_a[k] = window_first(g->shift, k, column, &width);
    g->window_b[k] = window_first(g->shift, k, row, &width);
    g->window_width[k] = width;
    // Slots whose node left the window take the node that came in; they are
    // stale until composed again.
    for (int b = g->window_b[k]; b < g->window_b[k] + width; b++)
      for (int a = g->window_a[k]; a < g->window_a[k] + width; a++) {
        GroundTexture& d = g->detail[k][(a & 3) + 4 * (b & 3)];
        int tx = a << k, tz = b << k;
        if (d.tile_x != tx || d.tile_z != tz) {
          d.tile_x = tx;
          d.tile_z = tz;
          d.valid = false;
        }
      }
  }
  for (GroundTexture& b : g->blocks)
    if (!b.valid) texture_compose(g, t, &b);
  // One detail texture a frame, coarsest first, so a fast eye sees coarser
  // ground before finer.
  for (int k = ground_detail_levels - 1; k >= g->finest; k--) {
    int width = g->window_width[k];
    for (int b = g->window_b[k]; b < g->window_b[k] + width; b++)
      for (int a = g->window_a[k]; a < g->window_a[k] + width; a++) {
        GroundTexture& d = g->detail[k][(a & 3) + 4 * (b & 3)];
        if (!d.valid) {
          texture_compose(g, t, &d);
          return;
        }
      }
  }
}

void ground_textures_mark(GroundTextureSet* g, float x0, float z0, float x1, float z1) {
  int tx0 = static_cast<int>(std::floor(x0 / g->tile_size));
  int tz0 = static_cast<int>(std::floor(z0 / g->tile_size));
  int tx1 = static_cast<int>(std::floor(x1 / g->tile_size));
  int tz1 = static_cast<int>(std::floor(z1 / g->tile_size));
  for (GroundTexture& b : g->blocks)
    if (overlaps(b, tx0, tz0, tx1, tz1)) b.valid = false;
  for (auto& level : g->detail)
    for (GroundTexture& d : level)
      if (d.tiles > 0 && d.tile_x >= 0 && overlaps(d, tx0, tz0, tx1, tz1)) d.valid = false;
}

void ground_changes_take(GroundTextureSet* g, Terrain* t) {
  if (!t->changed.any) return;
  const TerrainChange& c = t->changed;
  ground_textures_mark(g, c.i0 * t->spacing, c.j0 * t->spacing, c.i1 * t->spacing,
                       c.j1 * t->spacing);
  t->changed.any = false;
}

GroundTextureUse ground_texture_for_node(const GroundTextureSet* g, const Terrain* t, int level,
                                         int a, int b) {
  GroundTextureUse use;
  int span = 1 << std::max(0, g->shift - level);  // tiles
  int tx = a * span, tz = b * span;
  for (int k = std::max(g->finest, g->shift - level); k < ground_detail_levels; k++) {
    int da = tx >> k, db = tz >> k, width = g->window_width[k];
    if (da < g->window_a[k] || da >= g->window_a[k] + width || db < g->window_b[k] ||
        db >= g->window_b[k] + width)
      continue;
    const GroundTexture& d = g->detail[k][(da & 3) + 4 * (db & 3)];
    if (!d.valid || d.tile_x != (da << k) || d.tile_z != (db << k)) continue;
    use.texture = d.gl;
    use.x0 = d.tile_x * t->tile_size;
    use.z0 = d.tile_z * t->tile_size;
    use.scale = 1 / (d.tiles * t->tile_size);
    use.detail_level = k;
    return use;
  }
  int ba = std::min(tx / g->block_tiles, g->blocks_per_side - 1);
  int bb = std::min(tz / g->block_tiles, g->blocks_per_side - 1);
  const GroundTexture& block = g->blocks[ba + bb * g->blocks_per_side];
  use.texture = block.gl;
  use.x0 = block.tile_x * t->tile_size;
  use.z0 = block.tile_z * t->tile_size;
  use.scale = 1 / (block.tiles * t->tile_size);
  return use;
}

long ground_textures_composed(const GroundTextureSet* g) {
  return g->composed;
}
