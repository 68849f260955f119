// The ground drawn from its level-of-detail mesh with vertex colours taken
// from the baked shading.
#include "render/terrain_draw.h"

#include <GL/gl.h>

#include <algorithm>
#include <vector>

#include "files/settings.h"
#include "files/texture.h"
#include "render/counters.h"
#include "render/ground_skirt.h"
#include "render/ground_textures.h"
#include "track/terrain_detail.h"
#include "track/track.h"

namespace {

// Bounds recomputed per frame after a change of the ground, in work units.
constexpr long recompute_budget = 1000;
// The dirt the shading is laid over until ground textures are composed.
constexpr float dirt[3] = {0.62f, 0.47f, 0.31f};

LodMesh mesh;  // kept between frames so its storage is reused
std::vector<float> positions;
std::vector<uint8_t> colours;
std::vector<float> texture_coordinates;

// Brings the bounds up to date (all at once the first time) and builds the
// mesh for the eye; the number of vertices.
int mesh_update(Terrain* t, const float eye[3], const float forward[3]) {
  // A new tolerance needs every bound again.
  if (t->lod.error.empty() || t->lod.tolerance != terrain_tolerance) {
    lod_init(t, terrain_tolerance);
    lod_recompute(t, -1);
  } else {
    lod_recompute(t, recompute_budget);
  }
  lod_refine(t, eye);
  lod_full_detail(t, eye, terrain_full_detail_distance, terrain_full_detail_outer);
  lod_mesh_build(t, eye, forward, &mesh);
  int count = static_cast<int>(mesh.vertices.size());
  frame_counter_add(&frame_counters.ground_polygons, count / 3);
  positions.resize(3 * count);
  for (int k = 0; k < count; k++) {
    positions[3 * k] = mesh.vertices[k].x;
    positions[3 * k + 1] = mesh.vertices[k].y;
    positions[3 * k + 2] = mesh.vertices[k].z;
  }
  return count;
}

// Triangles of vertices first .. first + count − 1 with their colours or
// texture coordinates (either may be null), as arrays or one vertex at a time.
void triangles_draw(int first, int count, const uint8_t* rgb, const float* uv) {
  if (terrain_vertex_arrays) {
    glDrawArrays(GL_TRIANGLES, first, count);
    return;
  }
  glBegin(GL_TRIANGLES);
  for (int k = first; k < first + count; k++) {
    if (rgb) glColor3ubv(&rgb[3 * k]);
    if (uv) glTexCoord2fv(&uv[2 * k]);
    glVertex3fv(&positions[3 * k]);
  }
  glEnd();
}

}  // namespace

bool terrain_vertex_arrays = true;
float terrain_tolerance = 0.125f / 50;
float terrain_full_detail_distance = 70, terrain_full_detail_outer = 75;

void terrain_draw_plain(Terrain* t, const float eye[3], const float forward[3]) {
  if (t->heights.empty()) return;
  int count = mesh_update(t, eye, forward);
  if (!gl_context_exists()) return;
  if (count == 0) {  // none of the field in view: there may still be the skirt
    ground_skirt_draw(t, false);
    return;
  }
  colours.resize(3 * count);
  for (int k = 0; k < count; k++) {
    const LodVertex& v = mesh.vertices[k];
    // The shading is stored at half intensity: 128 leaves the dirt as it is.
    uint8_t lit[3];
    const uint8_t* stored = lit;
    size_t sample = v.i + static_cast<size_t>(v.j) * t->grid_size;
    if (3 * sample + 2 < t->shading.size()) {
      stored = &t->shading[3 * sample];
    } else {
      terrain_vertex_colour(t, v.i, v.j, lit);
    }
    for (int c = 0; c < 3; c++)
      colours[3 * k + c] = static_cast<uint8_t>(std::min(255.0f, dirt[c] * 2 * stored[c]));
  }
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_LIGHTING);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  glVertexPointer(3, GL_FLOAT, 0, positions.data());
  glColorPointer(3, GL_UNSIGNED_BYTE, 0, colours.data());
  triangles_draw(0, count, colours.data(), nullptr);
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
  ground_skirt_draw(t, false);
}

void terrain_draw(Terrain* t, GroundTextureSet* g, const float eye[3], const float forward[3]) {
  if (!g || !gl_context_exists()) {
    terrain_draw_plain(t, eye, forward);
    return;
  }
  if (t->heights.empty()) return;
  int count = mesh_update(t, eye, forward);
  if (count == 0) {
    ground_skirt_draw(t, true);
    return;
  }
  // Each node maps the part of its texture that it covers.
  texture_coordinates.resize(2 * count);
  std::vector<TextureHandle> node_textures(mesh.nodes.size());
  for (size_t n = 0; n < mesh.nodes.size(); n++) {
    const LodNode& node = mesh.nodes[n];
    GroundTextureUse use = ground_texture_for_node(g, t, node.level, node.a, node.b);
    node_textures[n] = use.texture;
    for (int k = node.first; k < node.first + node.count; k++) {
      texture_coordinates[2 * k] = (mesh.vertices[k].x - use.x0) * use.scale;
      texture_coordinates[2 * k + 1] = (mesh.vertices[k].z - use.z0) * use.scale;
    }
  }
  glDisable(GL_LIGHTING);
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glColor4f(1, 1, 1, 1);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glVertexPointer(3, GL_FLOAT, 0, positions.data());
  glTexCoordPointer(2, GL_FLOAT, 0, texture_coordinates.data());
  // Runs of nodes with the same texture are drawn with one bind.
  for (size_t n = 0; n < mesh.nodes.size();) {
    size_t end = n + 1;
    while (end < mesh.nodes.size() && node_textures[end] == node_textures[n]) end++;
    glBindTexture(GL_TEXTURE_2D, node_textures[n]);
    frame_counter_add(&frame_counters.texture_changes);
    const LodNode& last = mesh.nodes[end - 1];
    triangles_draw(mesh.nodes[n].first, last.first + last.count - mesh.nodes[n].first, nullptr,
                   texture_coordinates.data());
    n = end;
  }
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
  ground_skirt_draw(t, true);
}
