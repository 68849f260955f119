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

// Sorts indices by key, ascending, a byte at a time (stable).
void radix_sort(std::vector<uint32_t>* keys, std::vector<int>* items) {
  std::vector<uint32_t> key_tmp(keys->size());
  std::vector<int> item_tmp(items->size());
  for (int shift = 0; shift < 32; shift += 8) {
    size_t count[257] = {};
    for (uint32_t k : *keys) count[((k >> shift) & 255) + 1]++;
    for (int b = 0; b < 256; b++) count[b + 1] += count[b];
    for (size_t i = 0; i < keys->size(); i++) {
      size_t to = count[((*keys)[i] >> shift) & 255]++;
      key_tmp[to] = (*keys)[i];
      item_tmp[to] = (*items)[i];
    }
    keys->swap(key_tmp);
    items->swap(item_tmp);
  }
}

// The ends of a billboard's bottom edge, relative to the eye, in x and z.
void bottom_edge(const Billboard& b, const Camera& c, float ends[2][2]) {
  const float* f = c.rotation[2];
  float rx = f[2], rz = -f[0], n = std::hypot(rx, rz);
  if (n > 0) rx /= n, rz /= n;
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
bool clear_of(const Billboard& m, const Billboard& b, const Camera& c) {
  float be[2][2], me[2][2];
  bottom_edge(b, c, be);
  bottom_edge(m, c, me);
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
  std::vector<uint32_t> keys;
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
  for (size_t i = 0; i + 1 < o.size(); i++) {
    TextureHandle texture = list[o[i]].texture;
    if (list[o[i + 1]].texture == texture) continue;
    size_t last = std::min(o.size() - 1, i + static_cast<size_t>(reach) - 1);
    for (size_t j = i + 2; j <= last; j++) {
      if (list[o[j]].texture != texture) continue;
      bool clear = true;
      for (size_t m = i + 1; m < j && clear; m++) clear = clear_of(list[o[m]], list[o[j]], camera);
      if (clear) {
        int moved = o[j];
        o.erase(o.begin() + static_cast<long>(j));
        o.insert(o.begin() + static_cast<long>(i) + 1, moved);
      }
      break;
    }
  }
}

void billboards_draw(const std::vector<Billboard>& list, const Camera& camera) {
  static std::vector<int> order;
  billboards_order(list, std::min<int>(roost_billboard_count, static_cast<int>(list.size())),
                   camera, billboard_batch_reach(), &order);
  frame_counter_add(&frame_counters.billboards, static_cast<int>(order.size()));
  if (!gl_context_exists() || order.empty()) return;
  const float* f = camera.rotation[2];
  float rx = f[2], rz = -f[0], n = std::hypot(rx, rz);
  if (n > 0) rx /= n, rz /= n;
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glDepthMask(GL_FALSE);
  TextureHandle bound = 0;
  bool open = false;
  for (int i : order) {
    const Billboard& b = list[i];
    if (b.texture != bound) {
      if (open) glEnd();
      glBindTexture(GL_TEXTURE_2D, b.texture);
      frame_counter_add(&frame_counters.texture_changes);
      bound = b.texture;
      glBegin(GL_QUADS);
      open = true;
    }
    float w = b.size * b.aspect / 2;
    glColor4ubv(b.colour);
    glTexCoord2f(0, 1);
    glVertex3f(b.x - rx * w, b.y, b.z - rz * w);
    glTexCoord2f(1, 1);
    glVertex3f(b.x + rx * w, b.y, b.z + rz * w);
    glTexCoord2f(1, 0);
    glVertex3f(b.x + rx * w, b.y + b.size, b.z + rz * w);
    glTexCoord2f(0, 0);
    glVertex3f(b.x - rx * w, b.y + b.size, b.z - rz * w);
  }
  if (open) glEnd();
  glDepthMask(GL_TRUE);
  glEnable(GL_CULL_FACE);
}
