// The frame: the passes in their order, each with the GL state it needs.
#include "render/scene.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "bike/bike.h"
#include "files/settings.h"
#include "files/texture.h"
#include "net/net.h"
#include "platform/platform.h"
#include "race/demo.h"
#include "race/race.h"
#include "render/billboards.h"
#include "render/counters.h"
#include "render/flares.h"
#include "render/gl_extensions.h"
#include "render/ground_textures.h"
#include "render/model_draw.h"
#include "render/shaders.h"
#include "render/terrain_draw.h"
#include "robots/robots.h"
#include "track/track.h"

namespace {

// Whether slot i's rider is drawn: a ghost whose recording has no place for
// this tick is hidden.
bool rider_shown(int i) {
  return bikes[i] && !(controller[i] == replay && !ghost_visible[i]);
}

// The riders of one opacity class: solid ones (translucent false) or those
// between 0 and 1, each with its own alpha.
void riders_draw(const Camera& camera, const FrameOptions& options, bool translucent) {
  if (!options.riders) return;
  for (int i = 0; i < max_riders; i++) {
    if (!rider_shown(i)) continue;
    float alpha = rider_opacity(i, camera, options.ghost);
    if (alpha <= 0 || (alpha < 1) != translucent) continue;
    int mode = i == camera.watched_rider ? (options.hide_first_person_rider ? 1 : 2) : 0;
    bike_draw(bikes[i], camera.position, mode, alpha);
  }
}

// The robots' recorded racing lines as white strips, fading with distance
// from the eye.
void racing_lines_draw(const Camera& camera) {
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_LIGHTING);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDepthMask(GL_FALSE);
  for (const auto& segment : line_table.segments)
    for (const LineSlot& line : segment) {
      if (line.sample_count <= 1) continue;
      glBegin(GL_LINE_STRIP);
      for (const LineSample& s : line.samples) {
        float dx = s.x - camera.position[0], dy = s.y - camera.position[1],
              dz = s.z - camera.position[2];
        float alpha = std::clamp(1 - 0.001f * (dx * dx + dy * dy + dz * dz), 0.0625f, 1.0f);
        glColor4f(1, 1, 1, alpha);
        glVertex3f(s.x, s.y, s.z);
      }
      glEnd();
    }
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
}

}  // namespace

float ghost_opacity(float distance) {
  float fade = static_cast<float>(setting_ghost_fade_distance.value);  // feet
  if (!(fade > 0)) return 1;
  return std::clamp((distance - fade / 2) / (fade / 2), 0.0f, 1.0f);
}

float rider_opacity(int slot, const Camera& camera, int ghost) {
  if (slot < 0 || slot >= max_riders || !bikes[slot]) return 0;
  const dReal* p = dBodyGetPosition(bikes[slot]->bodies[body_frame]);
  auto distance_to = [p](const float q[3]) {
    return std::sqrt(std::pow(static_cast<float>(p[0]) - q[0], 2.0f) +
                     std::pow(static_cast<float>(p[1]) - q[1], 2.0f) +
                     std::pow(static_cast<float>(p[2]) - q[2], 2.0f));
  };
  if (slot == ghost) return ghost_opacity(distance_to(camera.position));
  if (controller[slot] != replay) return 1;
  // Online, a rider the local bike passes through (one not heard from, or off
  // course while the local rider is not) fades as it comes near the local bike.
  if (net.race_running && slot != net.client_slot) {
    const Bike* local = net.client_slot >= 0 && net.client_slot < max_riders
                            ? bikes[net.client_slot]
                            : nullptr;
    if (!local || net_rider_collides(slot)) return 1;
    const dReal* q = dBodyGetPosition(local->bodies[body_frame]);
    const float at[3] = {static_cast<float>(q[0]), static_cast<float>(q[1]),
                         static_cast<float>(q[2])};
    return ghost_opacity(distance_to(at));
  }
  // A demo ghost fades out as the eye comes near it, so it never hides the
  // way ahead; the rider being watched stays solid.
  if (!playback_active() || slot == viewed_slot) return 1;
  return ghost_opacity(distance_to(camera.position));
}

void render_frame(const Camera& camera, int w, int h, const FrameOptions& options) {
  frame_counters_reset();
  anim_update(tick_count);
  if (!gl_context_exists()) return;
  // Ground textures are composed before anything else is drawn: one way of
  // composing them draws in the back buffer.
  if (options.ground) {
    ground_changes_take(options.ground, &track.terrain);
    ground_textures_update(options.ground, &track.terrain, camera.position);
  }
  set_projection(w, h);
  camera_rotation_load(camera);
  if (shaders) {
    float m[9];
    camera_env_matrix(camera, m);
    set_env_matrix(m);
  }
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_ALWAYS);
  if (options.fugly) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  } else {
    glClear(GL_DEPTH_BUFFER_BIT);
    sky_draw();
  }
  fog_setup();
  glTranslatef(-camera.position[0], -camera.position[1], -camera.position[2]);
  glDepthFunc(GL_LEQUAL);
  const float forward[3] = {-camera.rotation[2][0], -camera.rotation[2][1], -camera.rotation[2][2]};
  terrain_draw(&track.terrain, options.ground, camera.position, forward);
  scene_light_setup();
  glEnable(GL_ALPHA_TEST);
  glAlphaFunc(GL_GEQUAL, 0.75f);
  riders_draw(camera, options, false);
  if (options.objects) statues_draw(&track, camera.position);
  glDisable(GL_ALPHA_TEST);
  if (options.objects) billboards_draw(track.objects.billboards, camera);
  riders_draw(camera, options, true);
  use_program(program_fixed);
  if (debug_level >= 2) racing_lines_draw(camera);
  glDisable(GL_FOG);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glDepthFunc(GL_ALWAYS);
  flares_draw(camera);
}
