// Ground textures composed in memory: tiles, decals and shading, uploaded
// with their mipmaps. The windows of detail textures follow the eye and are
// indexed toroidally, so moving the eye re-uses the textures still in view.
#include "render/ground_textures.h"

#include <GL/gl.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "files/files.h"
#include "files/image.h"
#include "files/settings.h"
#include "platform/platform.h"
#include "render/counters.h"
#include "render/gl_extensions.h"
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

// One row's colours times their shading (128 leaves a colour as it is),
// rounded and clamped to bytes: n values, four at a time where packed
// arithmetic is at hand, each the same as one at a time.
void shade_row(const float* in, const float* shade, int n, uint8_t* out) {
  int k = 0;
#if defined(__SSE2__)
  if (ground_compose_packed) {
    const __m128 scale = _mm_set1_ps(128), half = _mm_set1_ps(0.5f);
    const __m128 low = _mm_setzero_ps(), high = _mm_set1_ps(255);
    for (; k + 4 <= n; k += 4) {
      __m128 x = _mm_div_ps(_mm_mul_ps(_mm_loadu_ps(in + k), _mm_loadu_ps(shade + k)), scale);
      x = _mm_min_ps(_mm_max_ps(_mm_add_ps(x, half), low), high);
      __m128i w = _mm_cvttps_epi32(x);  // 0..255 in each 32-bit lane
      w = _mm_packs_epi32(w, w);
      w = _mm_packus_epi16(w, w);
      int four = _mm_cvtsi128_si32(w);
      memcpy(out + k, &four, 4);
    }
  }
#endif
  for (; k < n; k++)
    out[k] = static_cast<uint8_t>(std::clamp(in[k] * shade[k] / 128 + 0.5f, 0.0f, 255.0f));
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

// Entry k of a loaded picture list when it has pixels, else the caller's own picture.
const Image* picture_or(const std::vector<Image>* list, size_t k, const Image& own) {
  if (list && k < list->size() && !(*list)[k].pixels.empty()) return &(*list)[k];
  return &own;
}

}  // namespace

bool ground_compose_packed = true;

void ground_pictures_load(const Terrain* t, GroundPictures* pictures) {
  pictures->surfaces.assign(t->surfaces.size(), Image());
  for (size_t k = 0; k < t->surfaces.size(); k++) {
    const SurfaceType& s = t->surfaces[k];
    if (s.pixels.pixels.empty() && !s.texture_name.empty())
      read_picture(s.texture_name.c_str(), &pictures->surfaces[k]);
  }
  pictures->decals.assign(t->decals.size(), Image());
  for (size_t k = 0; k < t->decals.size(); k++) {
    const Decal& d = t->decals[k];
    if (d.pixels.pixels.empty() && !d.texture_name.empty())
      read_picture(d.texture_name.c_str(), &pictures->decals[k]);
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
      const Image* im = type < static_cast<int>(t->surfaces.size())
                            ? picture_or(surface_pictures, type, t->surfaces[type].pixels)
                            : nullptr;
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
    frame_counter_add(&frame_counters.decals);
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
  std::vector<float> shade(static_cast<size_t>(size) * 3, 128);
  for (int v = 0; v < size; v++) {
    // Tiles are two samples wide.
    if (shaded)
      for (int u = 0; u < size; u++)
        shading_at(t, 2 * (tile_x + (u + 0.5f) * per_texel), 2 * (tile_z + (v + 0.5f) * per_texel),
                   &shade[3 * static_cast<size_t>(u)]);
    size_t row = 3 * static_cast<size_t>(v) * size;
    shade_row(&picture[row], shade.data(), 3 * size, &rgb[row]);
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
  int method = 1;       // 1 in memory, 2 drawn and copied, 3 drawn into the texture
  bool mipmaps = true;  // "Enable Ground Mipmaps": filtered by distance or from level 0 only
  GroundPictures pictures;
  unsigned framebuffer = 0;  // method 3
  unsigned shading = 0;      // the area's shading, uploaded for each composition
  std::vector<uint8_t> shading_pixels;
};

namespace {

// Composes in memory and uploads the picture with its mip chain.
void texture_compose_memory(GroundTextureSet* g, const Terrain* t, GroundTexture* tex) {
  Image picture;
  picture.width = picture.height = g->size;
  picture.channels = 3;
  picture.pixels.resize(image_chain_size(g->size, g->size, 3));
  ground_compose(t, tex->tile_x, tex->tile_z, tex->tiles, g->size, picture.pixels.data(),
                 &g->pictures);
  if (!gl_context_exists()) return;
  glBindTexture(GL_TEXTURE_2D, tex->gl);
  if (!g->mipmaps) {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, g->size, g->size, 0, GL_RGB, GL_UNSIGNED_BYTE,
                 picture.pixels.data());
    return;
  }
  build_mipmaps(&picture, false);
  const uint8_t* level = picture.pixels.data();
  for (int k = 0, s = g->size; s >= 1; k++, s /= 2) {
    glTexImage2D(GL_TEXTURE_2D, k, GL_RGB, s, s, 0, GL_RGB, GL_UNSIGNED_BYTE, level);
    level += static_cast<size_t>(s) * s * 3;
  }
}

// A quad of the area in the composition's view: the area's x and z (tile
// units from its corner, 0..n) map to -1..1 at z = -1, z going up the picture,
// so the picture's first row is the area's first row of tiles.
void area_vertex(float u, float w, int n) {
  glVertex3f(-1 + 2 * u / n, -1 + 2 * w / n, -1);
}

// Draws the composition passes with GL into whatever is bound to draw into.
void compose_passes(GroundTextureSet* g, const Terrain* t, const GroundTexture* tex) {
  int n = tex->tiles, map_side = 1 << t->grid_shift;
  glDisable(GL_BLEND);
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
  glColor4f(1, 1, 1, 1);
  // Pass 1: one whole copy of the surface's texture per tile.
  for (int j = 0; j < n; j++)
    for (int i = 0; i < n; i++) {
      int mi = std::min(tex->tile_x + i, map_side - 1),
          mj = std::min(tex->tile_z + j, map_side - 1);
      int type = t->tile_map.empty() ? 0 : t->tile_map[mi + static_cast<size_t>(mj) * map_side];
      TextureHandle picture =
          type < static_cast<int>(t->surfaces.size()) ? t->surfaces[type].texture : 0;
      if (picture) {
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, picture);
      } else {
        glDisable(GL_TEXTURE_2D);
        glColor3ub(128, 110, 90);
      }
      glBegin(GL_QUADS);
      glTexCoord2f(0, 0);
      area_vertex(i, j, n);
      glTexCoord2f(1, 0);
      area_vertex(i + 1, j, n);
      glTexCoord2f(1, 1);
      area_vertex(i + 1, j + 1, n);
      glTexCoord2f(0, 1);
      area_vertex(i, j + 1, n);
      glEnd();
      glColor4f(1, 1, 1, 1);
    }
  // Pass 2: the decals, blended by their alpha.
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  float x0 = tex->tile_x * t->tile_size, z0 = tex->tile_z * t->tile_size, side = n * t->tile_size;
  for (const Decal& d : t->decals) {
    float depth = d.size * d.aspect, reach = 0.5f * std::hypot(d.size, depth);
    if (!d.texture || d.x + reach < x0 || d.x - reach > x0 + side || d.z + reach < z0 ||
        d.z - reach > z0 + side)
      continue;
    frame_counter_add(&frame_counters.decals);
    glBindTexture(GL_TEXTURE_2D, d.texture);
    glBegin(GL_QUADS);
    static const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (const auto& c : corners) {
      // Across the decal along (cos, sin), along its depth along (-sin, cos).
      float lu = (c[0] - 0.5f) * d.size, lv = (c[1] - 0.5f) * depth;
      float x = d.x + lu * d.cos - lv * d.sin, z = d.z + lu * d.sin + lv * d.cos;
      glTexCoord2f(c[0], c[1]);
      area_vertex((x - x0) / t->tile_size, (z - z0) / t->tile_size, n);
    }
    glEnd();
  }
  // Pass 3: the shading; DST_COLOR, SRC_COLOR doubles the product, so the
  // stored half intensity of 128 leaves the ground as it is.
  if (t->shading.size() >= 3 * static_cast<size_t>(t->grid_size) * t->grid_size) {
    int samples = 2 * n + 1, last = t->grid_size - 1;
    g->shading_pixels.resize(static_cast<size_t>(samples) * samples * 3);
    for (int b = 0; b < samples; b++)
      for (int a = 0; a < samples; a++) {
        int i = std::min(2 * tex->tile_x + a, last), j = std::min(2 * tex->tile_z + b, last);
        const uint8_t* from = &t->shading[3 * (i + static_cast<size_t>(j) * t->grid_size)];
        std::copy(from, from + 3, &g->shading_pixels[3 * (a + static_cast<size_t>(b) * samples)]);
      }
    if (!g->shading) glGenTextures(1, &g->shading);
    glBindTexture(GL_TEXTURE_2D, g->shading);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, samples, samples, 0, GL_RGB, GL_UNSIGNED_BYTE,
                 g->shading_pixels.data());
    glBlendFunc(GL_DST_COLOR, GL_SRC_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    // Texel centres sit on the samples at the area's edges.
    float lo = 0.5f / samples, hi = 1 - lo;
    glBegin(GL_QUADS);
    glTexCoord2f(lo, lo);
    area_vertex(0, 0, n);
    glTexCoord2f(hi, lo);
    area_vertex(n, 0, n);
    glTexCoord2f(hi, hi);
    area_vertex(n, n, n);
    glTexCoord2f(lo, hi);
    area_vertex(0, n, n);
    glEnd();
  }
  glDisable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
}

// Composes by drawing: into the texture itself through a framebuffer
// object (method 3), or into the back buffer and copied (method 2).
void texture_compose_drawn(GroundTextureSet* g, const Terrain* t, GroundTexture* tex) {
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glFrustum(-0.5, 0.5, -0.5, 0.5, 0.5, 2.0);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glViewport(0, 0, g->size, g->size);
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  glDisable(GL_LIGHTING);
  glDisable(GL_FOG);
  glDisable(GL_CULL_FACE);
  glDisable(GL_ALPHA_TEST);
  constexpr unsigned framebuffer_target = 0x8D40;  // GL_FRAMEBUFFER_EXT
  constexpr unsigned colour_attachment = 0x8CE0;   // GL_COLOR_ATTACHMENT0_EXT
  if (g->method == 3) {
    if (!g->framebuffer) gl_gen_framebuffers(1, &g->framebuffer);
    gl_bind_framebuffer(framebuffer_target, g->framebuffer);
    gl_framebuffer_texture_2d(framebuffer_target, colour_attachment, GL_TEXTURE_2D, tex->gl, 0);
  }
  compose_passes(g, t, tex);
  glBindTexture(GL_TEXTURE_2D, tex->gl);
  if (g->method == 3) {
    gl_bind_framebuffer(framebuffer_target, 0);
    if (g->mipmaps) gl_generate_mipmap(GL_TEXTURE_2D);
  } else {
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, g->size, g->size);
  }
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glPopAttrib();
  glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
}

void texture_compose(GroundTextureSet* g, const Terrain* t, GroundTexture* tex) {
  tex->valid = true;
  g->composed++;
  bool drawn = g->method >= 2 && gl_context_exists();
  if (gl_context_exists() && !tex->gl) {
    glGenTextures(1, &tex->gl);
    glBindTexture(GL_TEXTURE_2D, tex->gl);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    if (drawn) {
      // Method 2 keeps its mipmaps by the driver's automatic generation;
      // without it the ground is drawn from level 0 alone.
      bool mipmapped = g->mipmaps && (g->method == 3 || has_generate_mipmap);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                      mipmapped ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR);
      if (g->method == 2 && mipmapped)
        glTexParameteri(GL_TEXTURE_2D, 0x8191 /* GL_GENERATE_MIPMAP_SGIS */, GL_TRUE);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, g->size, g->size, 0, GL_RGB, GL_UNSIGNED_BYTE,
                   nullptr);
      if (g->method == 3 && mipmapped) gl_generate_mipmap(GL_TEXTURE_2D);
    } else {
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                      g->mipmaps ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR);
    }
  }
  if (drawn) {
    texture_compose_drawn(g, t, tex);
  } else {
    texture_compose_memory(g, t, tex);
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

GroundTextureSet* ground_textures_create(const Terrain* t, int size, int finest_level, int method) {
  GroundTextureSet* g = new GroundTextureSet;
  // Without framebuffer objects the drawn textures are copied from the back buffer.
  g->method = method == 3 && !has_fbo ? 2 : std::clamp(method, 1, 3);
  if (g->method != method)
    log_printf("Ground textures: method %d instead of %d\n", g->method, method);
  // One chip is known to misdraw such compositions; it is recognised and
  // named once, and takes the same passes as every other driver.
  static bool chip_logged = false;
  if (!chip_logged && strstr(gl_strings.renderer.c_str(), "ATI Radeon X1270")) {
    log_printf("Working around ATI Radeon X1270 bug\n");
    chip_logged = true;
  }
  g->shift = t->grid_shift;
  g->size = size;
  g->mipmaps = setting_ground_mipmaps.index == 1;
  g->finest = std::clamp(finest_level, 0, ground_detail_levels - 1);
  g->tile_size = t->tile_size;
  if (g->method == 1) ground_pictures_load(t, &g->pictures);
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
    if (g->framebuffer) gl_delete_framebuffers(1, &g->framebuffer);
    if (g->shading) glDeleteTextures(1, &g->shading);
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
