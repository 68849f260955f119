// Billboards: depth keys, a radix sort, grouping by texture, and the quads.
#include "render/billboards.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "files/settings.h"
#include "files/texture.h"
#include "render/counters.h"
#include "track/track.h"

int billboard_batch_reach() {
  return setting_billboard_optimize_lookahead.value;
}

namespace {

// A depth along the camera's backward axis as an ordered integer: 1/1024 ft
// steps, offset so that everything within 16384 ft is positive.
uint32_t depth_key(float along) {
  return static_cast<uint32_t>(static_cast<int32_t>(std::floor(along * 1024 + 16777216.0f)));
}

// Sorts indices by key, ascending, a byte at a time (stable). A byte that
// every key shares leaves the order as it is and is skipped.
void radix_sort(std::vector<uint32_t>* keys, std::vector<int>* items) {
  static std::vector<uint32_t> key_tmp;
  static std::vector<int> item_tmp;
  const size_t n = keys->size();
  key_tmp.resize(n);
  item_tmp.resize(n);
  for (int shift = 0; shift < 32; shift += 8) {
    size_t count[257] = {};
    for (uint32_t k : *keys) count[((k >> shift) & 255) + 1]++;
    if (n > 0 && count[(((*keys)[0] >> shift) & 255) + 1] == n) continue;
    for (int b = 0; b < 256; b++) count[b + 1] += count[b];
    const uint32_t* k = keys->data();
    const int* item = items->data();
    for (size_t i = 0; i < n; i++) {
      size_t to = count[(k[i] >> shift) & 255]++;
      key_tmp[to] = k[i];
      item_tmp[to] = item[i];
    }
    keys->swap(key_tmp);
    items->swap(item_tmp);
  }
}

// The horizontal unit vector a billboard's bottom edge runs along, seen from
// the camera: x and z.
void billboard_across(const Camera& c, float* rx, float* rz) {
  const float* f = c.rotation[2];
  *rx = f[2], *rz = -f[0];
  float n = std::hypot(*rx, *rz);
  if (n > 0) *rx /= n, *rz /= n;
}

// The ends of a billboard's bottom edge, relative to the eye, in x and z;
// (rx, rz) from billboard_across.
void bottom_edge(const Billboard& b, const Camera& c, float rx, float rz, float ends[2][2]) {
  float w = b.size * b.aspect / 2;
  ends[0][0] = b.x - rx * w - c.position[0];
  ends[0][1] = b.z - rz * w - c.position[2];
  ends[1][0] = b.x + rx * w - c.position[0];
  ends[1][1] = b.z + rz * w - c.position[2];
}

float cross(const float a[2], const float b[2]) {
  return a[0] * b[1] - a[1] * b[0];
}

// Whether billboard m lies wholly to one side of billboard b as seen from the
// eye, so that drawing b before m cannot change what either covers.
bool clear_of(const Billboard& m, const Billboard& b, const Camera& c, float rx, float rz) {
  float be[2][2], me[2][2];
  bottom_edge(b, c, rx, rz, be);
  bottom_edge(m, c, rx, rz, me);
  const float* first = be[0];
  const float* second = be[1];
  if (cross(first, second) < 0) std::swap(first, second);
  bool beyond_first = cross(first, me[0]) < 0 && cross(first, me[1]) < 0;
  bool beyond_second = cross(second, me[0]) > 0 && cross(second, me[1]) > 0;
  return beyond_first || beyond_second;
}

}  // namespace

void billboards_order(const std::vector<Billboard>& list, int roost_count, const Camera& camera,
                      int reach, std::vector<int>* order) {
  const float* f = camera.rotation[2];  // backward: larger is nearer the eye's back
  auto along = [&](float x, float y, float z) { return f[0] * x + f[1] * y + f[2] * z; };
  uint32_t eye_key = depth_key(along(camera.position[0], camera.position[1], camera.position[2]));
  static std::vector<uint32_t> keys;
  keys.clear();
  order->clear();
  for (int i = 0; i < static_cast<int>(list.size()); i++) {
    const Billboard& b = list[i];
    if (!b.texture || b.colour[3] == 0) continue;
    float near_edge = i < roost_count ? b.size * b.aspect : 0;
    uint32_t key = depth_key(along(b.x, b.y, b.z) + near_edge);
    if (key >= eye_key) continue;  // at or behind the eye plane
    keys.push_back(key);
    order->push_back(i);
  }
  radix_sort(&keys, order);
  if (reach <= 1) return;
  std::vector<int>& o = *order;
  float rx, rz;
  billboard_across(camera, &rx, &rz);
  for (size_t i = 0; i + 1 < o.size(); i++) {
    TextureHandle texture = list[o[i]].texture;
    if (list[o[i + 1]].texture == texture) continue;
    size_t last = std::min(o.size() - 1, i + static_cast<size_t>(reach) - 1);
    for (size_t j = i + 2; j <= last; j++) {
      if (list[o[j]].texture != texture) continue;
      bool clear = true;
      for (size_t m = i + 1; m < j && clear; m++)
        clear = clear_of(list[o[m]], list[o[j]], camera, rx, rz);
      // Moves o[j] to i + 1, the ones between one place on.
      if (clear)
        std::rotate(o.begin() + static_cast<long>(i) + 1, o.begin() + static_cast<long>(j),
                    o.begin() + static_cast<long>(j) + 1);
      break;
    }
  }
}

void billboards_quads(const std::vector<Billboard>& list, const std::vector<int>& order,
                      const Camera& camera, BillboardQuads* quads) {
  float rx, rz;
  billboard_across(camera, &rx, &rz);
  const size_t n = order.size();
  // Every quad maps the whole texture the same way: written once per slot.
  static constexpr float corner_st[8] = {0, 1, 1, 1, 1, 0, 0, 0};
  size_t had = quads->texture_coordinates.size() / 8;
  if (had < n) {
    quads->texture_coordinates.resize(8 * n);
    for (size_t q = had; q < n; q++)
      std::copy(corner_st, corner_st + 8, &quads->texture_coordinates[8 * q]);
  }
  quads->positions.resize(12 * n);
  quads->colours.resize(16 * n);
  quads->runs.clear();
  float* p = quads->positions.data();
  uint8_t* c = quads->colours.data();
  for (size_t q = 0; q < n; q++, p += 12, c += 16) {
    const Billboard& b = list[order[q]];
    if (quads->runs.empty() || quads->runs.back().texture != b.texture)
      quads->runs.push_back({b.texture, static_cast<int>(q), 0});
    quads->runs.back().count++;
    float w = b.size * b.aspect / 2, dx = rx * w, dz = rz * w, top = b.y + b.size;
    const float corners[12] = {b.x - dx, b.y, b.z - dz, b.x + dx, b.y, b.z + dz,
                               b.x + dx, top, b.z + dz, b.x - dx, top, b.z - dz};
    std::copy(corners, corners + 12, p);
    for (int v = 0; v < 4; v++) std::copy(b.colour, b.colour + 4, c + 4 * v);
  }
}

void billboards_draw(const std::vector<Billboard>& list, const Camera& camera) {
  static std::vector<int> order;
  static BillboardQuads quads;
  billboards_order(list, std::min<int>(roost_billboard_count, static_cast<int>(list.size())),
                   camera, billboard_batch_reach(), &order);
  frame_counter_add(&frame_counters.billboards, static_cast<int>(order.size()));
  if (!gl_context_exists() || order.empty()) return;
  billboards_quads(list, order, camera, &quads);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glDepthMask(GL_FALSE);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  glVertexPointer(3, GL_FLOAT, 0, quads.positions.data());
  glTexCoordPointer(2, GL_FLOAT, 0, quads.texture_coordinates.data());
  glColorPointer(4, GL_UNSIGNED_BYTE, 0, quads.colours.data());
  for (const BillboardQuads::Run& run : quads.runs) {
    glBindTexture(GL_TEXTURE_2D, run.texture);
    frame_counter_add(&frame_counters.texture_changes);
    glDrawArrays(GL_QUADS, 4 * run.first, 4 * run.count);
  }
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
  // The colour array leaves the current colour undefined; the passes after
  // this one set their own, but none may find a stray tint.
  glColor4f(1, 1, 1, 1);
  glDepthMask(GL_TRUE);
  glEnable(GL_CULL_FACE);
}
