// Lens flares: a flare shines when its pixel in the drawn frame is nearly
// white and nothing stands nearer than the light; its elements are squares
// strung along the line through the screen centre.
#include "render/flares.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "files/settings.h"
#include "files/texture.h"
#include "render/counters.h"
#include "track/track.h"

namespace {

constexpr float near_plane = 0.25f;             // feet
constexpr float distance_scale = 0.00020001f;   // 1 / (far − near), 1/ft
constexpr float direction_min_distance = 0.4f;  // a sun must show past this share of the range
constexpr int shine_level = 223;                // every channel above this counts as the light

}  // namespace

FlareSpot flare_spot(const float eye[3], float tx, float ty, int w, int h) {
  FlareSpot s;
  float depth = -eye[2];
  if (!(depth > 0)) return s;
  if (std::fabs(eye[0]) > depth * tx || std::fabs(eye[1]) > depth * ty) return s;
  s.on_screen = true;
  s.sx = eye[0] / depth;
  s.sy = eye[1] / depth;
  s.px = std::clamp(static_cast<int>((s.sx + tx) / (2 * tx) * w), 0, std::max(0, w - 1));
  s.py = std::clamp(static_cast<int>((s.sy + ty) / (2 * ty) * h), 0, std::max(0, h - 1));
  return s;
}

float flare_edge_fade(float sx, float sy, float tx, float ty) {
  float m = std::min(tx, ty) / 32;
  if (!(m > 0)) return 0;
  float fx = std::clamp((tx - std::fabs(sx)) / m, 0.0f, 1.0f);
  float fy = std::clamp((ty - std::fabs(sy)) / m, 0.0f, 1.0f);
  return std::min(fx, fy);
}

float flare_depth_distance(float depth) {
  // The projection's depth (near 0.25 ft, far 5000 ft) turned back into a
  // distance, then scaled to 0 at the near plane and 1 at the far one.
  return (1 / (depth * 4999.75f - 5000) * -1250 - near_plane) * distance_scale;
}

void flares_draw(const Camera& camera) {
  if (setting_lens_flare.index != 1 || lighting.flares.empty()) return;
  if (!gl_context_exists()) return;
  const float tx = view_tan_x, ty = view_tan_y;
  const int w = viewport_width, h = viewport_height;
  bool any = false;
  for (Flare& flare : lighting.flares) {
    flare.intensity = 0;
    float d[3];
    for (int k = 0; k < 3; k++)
      d[k] = flare.kind == 0 ? flare.position[k] - camera.position[k] : flare.position[k];
    float eye[3];
    for (int row = 0; row < 3; row++)
      eye[row] = camera.rotation[row][0] * d[0] + camera.rotation[row][1] * d[1] +
                 camera.rotation[row][2] * d[2];
    FlareSpot s = flare_spot(eye, tx, ty, w, h);
    if (!s.on_screen) continue;
    flare.screen[0] = s.sx;
    flare.screen[1] = s.sy;
    GLubyte rgb[4] = {};
    glReadPixels(s.px, s.py, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgb);
    if (rgb[0] <= shine_level || rgb[1] <= shine_level || rgb[2] <= shine_level) continue;
    GLfloat depth = 0;
    glReadPixels(s.px, s.py, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    float q = flare_depth_distance(depth);
    float need = flare.kind == 0 ? std::clamp((-eye[2] - near_plane) * distance_scale, 0.0f, 1.0f)
                                 : direction_min_distance;
    if (!(q >= need)) continue;
    flare.intensity = flare_edge_fade(s.sx, s.sy, tx, ty);
    any = any || flare.intensity > 0;
  }
  if (!any) return;

  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glDisable(GL_LIGHTING);
  glDisable(GL_FOG);
  glDisable(GL_CULL_FACE);
  glDisable(GL_ALPHA_TEST);
  glDepthMask(GL_FALSE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE);
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  for (const Flare& flare : lighting.flares) {
    if (!(flare.intensity > 0)) continue;
    const float sx = flare.screen[0], sy = flare.screen[1];
    for (const FlareElement& e : flare.elements) {
      float a = e.offset[0], b = e.offset[1];
      float cx = b * sx + a * sy, cy = b * sy - a * sx;
      float r = e.size;
      glBindTexture(GL_TEXTURE_2D, e.texture);
      frame_counter_add(&frame_counters.texture_changes);
      glColor4f(flare.intensity * e.colour[0], flare.intensity * e.colour[1],
                flare.intensity * e.colour[2], 1);
      glBegin(GL_QUADS);
      glTexCoord2f(0, 1);
      glVertex3f(cx - r, cy + r, -1);
      glTexCoord2f(0, 0);
      glVertex3f(cx - r, cy - r, -1);
      glTexCoord2f(1, 0);
      glVertex3f(cx + r, cy - r, -1);
      glTexCoord2f(1, 1);
      glVertex3f(cx + r, cy + r, -1);
      glEnd();
    }
  }
  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
  glEnable(GL_CULL_FACE);
  glPopMatrix();
}
