// Projection, camera rotation and the sun: the fixed set-up every view of
// the world starts from.
#include "render/frame.h"

#include <GL/gl.h>

#include <cmath>

#include "files/settings.h"
#include "files/texture.h"
#include "render/counters.h"
#include "track/track.h"

float view_tan_x = 1, view_tan_y = 0.75f;
int viewport_width = 0, viewport_height = 0;

void projection_tangents(float fov, int w, int h, float* tan_x, float* tan_y) {
  float a = fov * static_cast<float>(M_PI) / 360;
  if (h > 0 && static_cast<float>(w) / h > 4.0f / 3) {
    *tan_y = std::tan(a) * 0.75f;
    *tan_x = static_cast<float>(w) / h * *tan_y;
  } else {
    *tan_x = std::tan(a);
    *tan_y = w > 0 ? *tan_x * h / w : *tan_x * 0.75f;
  }
}

void set_projection(int w, int h) {
  projection_tangents(setting_fov.value, w, h, &view_tan_x, &view_tan_y);
  viewport_width = w;
  viewport_height = h;
  if (!gl_context_exists()) return;
  glViewport(0, 0, w, h);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // Near plane 0.25 ft; the tangents scale to it.
  glFrustum(-0.25 * view_tan_x, 0.25 * view_tan_x, -0.25 * view_tan_y, 0.25 * view_tan_y, 0.25,
            5000);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

Camera camera_look_at(const float eye[3], const float target[3]) {
  Camera c;
  float back[3] = {eye[0] - target[0], eye[1] - target[1], eye[2] - target[2]};
  float n = std::sqrt(back[0] * back[0] + back[1] * back[1] + back[2] * back[2]);
  if (n < 1e-6f) {
    back[0] = 0, back[1] = 0, back[2] = 1;
  } else {
    for (float& v : back) v /= n;
  }
  // right = up × back, with world up; straight down falls back to +x.
  float right[3] = {back[2], 0, -back[0]};
  float r = std::sqrt(right[0] * right[0] + right[2] * right[2]);
  if (r < 1e-6f) {
    right[0] = 1, right[2] = 0;
  } else {
    right[0] /= r, right[2] /= r;
  }
  float up[3] = {back[1] * right[2] - back[2] * right[1], back[2] * right[0] - back[0] * right[2],
                 back[0] * right[1] - back[1] * right[0]};
  for (int i = 0; i < 3; i++) {
    c.position[i] = eye[i];
    c.rotation[0][i] = right[i];
    c.rotation[1][i] = up[i];
    c.rotation[2][i] = back[i];
  }
  return c;
}

void camera_env_matrix(const Camera& camera, float m[9]) {
  // Column-major element (row, col) of the transpose is rotation[col][row].
  for (int row = 0; row < 3; row++)
    for (int col = 0; col < 3; col++) m[col * 3 + row] = camera.rotation[col][row];
}

void overlay_begin(int w, int h) {
  if (!gl_context_exists() || w <= 0 || h <= 0) return;
  glViewport(0, 0, w, h);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, static_cast<double>(w) / h, 0, 1, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  glDisable(GL_FOG);
  glDisable(GL_CULL_FACE);
}

void camera_rotation_load(const Camera& camera) {
  if (!gl_context_exists()) return;
  GLfloat m[16] = {};
  for (int row = 0; row < 3; row++)
    for (int col = 0; col < 3; col++) m[col * 4 + row] = camera.rotation[row][col];
  m[15] = 1;
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixf(m);
}

void scene_light_setup() {
  if (!gl_context_exists()) return;
  const Lighting& l = lighting;
  // w = 0 makes the light directional: it shines along -sun_vector.
  GLfloat position[4] = {l.sun_vector[0], l.sun_vector[1], l.sun_vector[2], 0};
  GLfloat ambient[4] = {l.ambient[0], l.ambient[1], l.ambient[2], 1};
  GLfloat sun[4] = {l.sun_color[0], l.sun_color[1], l.sun_color[2], 1};
  GLfloat scene[4] = {l.global_ambient[0], l.global_ambient[1], l.global_ambient[2], 1};
  glLightfv(GL_LIGHT0, GL_POSITION, position);
  glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
  glLightfv(GL_LIGHT0, GL_DIFFUSE, sun);
  glLightfv(GL_LIGHT0, GL_SPECULAR, sun);
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, scene);
  glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, GL_TRUE);
  glEnable(GL_LIGHT0);
}

void sky_draw() {
  if (!gl_context_exists()) return;
  constexpr float h = 2886;
  // Corners of each face as seen from inside, top left first, then top
  // right, bottom right, bottom left.
  static const float faces[5][4][3] = {
      {{-h, h, -h}, {h, h, -h}, {h, -h, -h}, {-h, -h, -h}},  // north
      {{h, h, -h}, {h, h, h}, {h, -h, h}, {h, -h, -h}},      // east
      {{h, h, h}, {-h, h, h}, {-h, -h, h}, {h, -h, h}},      // south
      {{-h, h, h}, {-h, h, -h}, {-h, -h, -h}, {-h, -h, h}},  // west
      {{-h, h, -h}, {h, h, -h}, {h, h, h}, {-h, h, h}},      // up, its top edge north
  };
  // A small inset keeps the faces' borders from showing as seams.
  constexpr float lo = 1.0f / 128, hi = 127.0f / 128;
  static const float corners[4][2] = {{lo, lo}, {hi, lo}, {hi, hi}, {lo, hi}};
  glDisable(GL_CULL_FACE);
  glDisable(GL_LIGHTING);
  glDisable(GL_BLEND);
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
  glColor4f(1, 1, 1, 1);
  for (int f = 0; f < 5; f++) {
    TextureHandle t = lighting.sky_textures[f];
    if (!t) continue;
    glBindTexture(GL_TEXTURE_2D, t);
    frame_counter_add(&frame_counters.texture_changes);
    glBegin(GL_QUADS);
    for (int k = 0; k < 4; k++) {
      glTexCoord2fv(corners[k]);
      glVertex3fv(faces[f][k]);
    }
    glEnd();
  }
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glEnable(GL_CULL_FACE);
}

void fog_setup() {
  if (!gl_context_exists()) return;
  if (lighting.fog_density <= 0) {
    // The shader programs fog by the density whether or not fog is enabled.
    glFogf(GL_FOG_DENSITY, 0);
    glDisable(GL_FOG);
    return;
  }
  GLfloat colour[4] = {lighting.fog_colour[0], lighting.fog_colour[1], lighting.fog_colour[2], 1};
  glFogi(GL_FOG_MODE, GL_EXP);
  glFogf(GL_FOG_DENSITY, lighting.fog_density);
  glFogfv(GL_FOG_COLOR, colour);
  glEnable(GL_FOG);
}
