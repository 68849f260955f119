// The ground beyond the field's edge: square rings scaled out from the
// field's centre, the inner ones following the edge's heights and the outer
// ones settling on its mean, out to just short of the far plane (5000 ft).
#include "render/ground_skirt.h"

#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "files/texture.h"
#include "render/terrain_draw.h"
#include "track/track.h"

namespace {

// Distances of the rings outside the edge, feet (negative: inside, under the
// ground, so that no crack shows between the field's own edge and the skirt).
constexpr std::array<float, 12> ring_distance = {-4,  0,   8,    24,   56,   120,
                                                 248, 504, 1016, 2040, 3200, 4800};
constexpr int points_per_side = 64;
// The edge's shape fades into the mean height over this distance, feet.
constexpr float settle_distance = 600;
constexpr float dirt[3] = {0.62f, 0.47f, 0.31f};  // as the plain ground

GroundSkirt skirt;  // kept between frames so its storage is reused

// The point k of the field's edge, walking round it: side k / per_side.
void edge_point(const Terrain* t, int k, float* x, float* z) {
  float e = t->extent, f = static_cast<float>(k % points_per_side) / points_per_side * e;
  switch (k / points_per_side) {
    case 0:
      *x = f, *z = 0;
      break;
    case 1:
      *x = e, *z = f;
      break;
    case 2:
      *x = e - f, *z = e;
      break;
    default:
      *x = 0, *z = e - f;
      break;
  }
}

}  // namespace

int ground_skirt_surface(const Terrain* t) {
  int tiles = 1 << t->grid_shift;
  if (t->tile_map.size() < static_cast<size_t>(tiles) * tiles) return 0;
  std::array<int, 256> count = {};
  for (int k = 0; k < tiles; k++) {
    count[t->tile_map[k]]++;                                           // z = 0 row
    count[t->tile_map[k + static_cast<size_t>(tiles - 1) * tiles]]++;  // last row
    count[t->tile_map[static_cast<size_t>(k) * tiles]]++;              // x = 0
    count[t->tile_map[static_cast<size_t>(k) * tiles + tiles - 1]]++;  // last column
  }
  return static_cast<int>(std::max_element(count.begin(), count.end()) - count.begin());
}

void ground_skirt_build(const Terrain* t, GroundSkirt* s) {
  const int around = 4 * points_per_side, rings = static_cast<int>(ring_distance.size());
  s->positions.resize(3 * static_cast<size_t>(around) * rings);
  s->uv.resize(2 * static_cast<size_t>(around) * rings);
  s->colour.resize(3 * static_cast<size_t>(around) * rings);
  s->triangles.clear();
  if (t->heights.empty() || !(t->extent > 0)) return;
  const float half = t->extent / 2, tile = t->tile_size > 0 ? t->tile_size : 8;
  std::vector<float> edge(around);
  std::vector<std::array<uint8_t, 3>> lit(around);
  float mean = 0;
  for (int k = 0; k < around; k++) {
    float x, z;
    edge_point(t, k, &x, &z);
    edge[k] = terrain_height(t, x, z);
    mean += edge[k] / around;
    int i = static_cast<int>(std::lround(x / t->spacing)),
        j = static_cast<int>(std::lround(z / t->spacing));
    terrain_vertex_colour(t, i, j, lit[k].data());
  }
  for (int r = 0; r < rings; r++) {
    float d = ring_distance[r], scale = (half + d) / half;
    float settle = std::clamp(d / settle_distance, 0.0f, 1.0f);
    settle = settle * settle * (3 - 2 * settle);
    for (int k = 0; k < around; k++) {
      float x, z;
      edge_point(t, k, &x, &z);
      size_t v = static_cast<size_t>(r) * around + k;
      x = half + (x - half) * scale;
      z = half + (z - half) * scale;
      // Inside the edge the ring hides under the ground.
      float y = d < 0 ? edge[k] - 3 : edge[k] + (mean - edge[k]) * settle;
      s->positions[3 * v] = x, s->positions[3 * v + 1] = y, s->positions[3 * v + 2] = z;
      s->uv[2 * v] = x / tile, s->uv[2 * v + 1] = z / tile;
      for (int c = 0; c < 3; c++) s->colour[3 * v + c] = lit[k][c];
    }
  }
  for (int r = 0; r + 1 < rings; r++)
    for (int k = 0; k < around; k++) {
      unsigned a = r * around + k, b = r * around + (k + 1) % around;
      unsigned c = a + around, d = b + around;
      s->triangles.insert(s->triangles.end(), {a, b, c, b, d, c});  // counter-clockwise from above
    }
}

void ground_skirt_draw(const Terrain* t, bool textured) {
  if (!gl_context_exists()) return;
  ground_skirt_build(t, &skirt);
  if (skirt.triangles.empty()) return;
  TextureHandle texture = 0;
  if (textured) {
    int type = ground_skirt_surface(t);
    if (type < static_cast<int>(t->surfaces.size()) && !t->surfaces[type].texture_name.empty())
      texture = texture_load(t->surfaces[type].texture_name.c_str());
  }
  // Colours: the shading over the tile texture (doubled: it is stored at half
  // intensity), or over the dirt colour without one.
  std::vector<uint8_t>& rgb = skirt.colour;
  for (size_t k = 0; k < rgb.size(); k++) {
    float base = texture ? 1.0f : dirt[k % 3];
    rgb[k] = static_cast<uint8_t>(std::min(255.0f, base * 2 * rgb[k]));
  }
  glDisable(GL_LIGHTING);
  GLint wrap_s = GL_REPEAT, wrap_t = GL_REPEAT;
  if (texture) {
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
    // The tile repeats across the skirt; its own clamping is put back after.
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap_s);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrap_t);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  } else {
    glDisable(GL_TEXTURE_2D);
  }
  if (terrain_vertex_arrays) {
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, skirt.positions.data());
    glColorPointer(3, GL_UNSIGNED_BYTE, 0, rgb.data());
    if (texture) {
      glEnableClientState(GL_TEXTURE_COORD_ARRAY);
      glTexCoordPointer(2, GL_FLOAT, 0, skirt.uv.data());
    }
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(skirt.triangles.size()), GL_UNSIGNED_INT,
                   skirt.triangles.data());
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
  } else {
    glBegin(GL_TRIANGLES);
    for (unsigned v : skirt.triangles) {
      glColor3ubv(&rgb[3 * v]);
      if (texture) glTexCoord2fv(&skirt.uv[2 * v]);
      glVertex3fv(&skirt.positions[3 * v]);
    }
    glEnd();
  }
  if (texture) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap_s);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap_t);
  }
  glColor4f(1, 1, 1, 1);
}
