// Drawing the game's frame: the world through the view mode's camera, the
// title picture with the loading status while no track is loaded, "Paused",
// and the frames written out under "--record-video".
#include <GL/gl.h>
#include <ode/ode.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bike/bike.h"
#include "core/draw_options.h"
#include "core/editor_input.h"
#include "core/race_flow.h"
#include "core/view.h"
#include "files/settings.h"
#include "files/texture.h"
#include "net/net.h"
#include "platform/window.h"
#include "race/race.h"
#include "render/ground_textures.h"
#include "render/scene.h"
#include "render/terrain_draw.h"
#include "render/text.h"
#include "track/track.h"
#include "ui/hud.h"
#include "ui/menu.h"

namespace {

GroundTextureSet* ground = nullptr;

// The cameras of the latest two world frames, for the engines' listener.
struct CameraMotion {
  bool valid = false, moving = false;
  float position[3] = {}, velocity[3] = {}, right[3] = {1, 0, 0};
  double clock = 0;  // game_clock when drawn, seconds
};
CameraMotion camera_motion;

constexpr float camera_jump_speed = 400;  // ft/s: faster is a cut, not a move

void camera_motion_note(const Camera& c) {
  CameraMotion& m = camera_motion;
  double dt = game_clock - m.clock;
  float v[3];
  float speed2 = 0;
  for (int k = 0; k < 3; k++) {
    v[k] = dt > 0 ? static_cast<float>((c.position[k] - m.position[k]) / dt) : 0;
    speed2 += v[k] * v[k];
  }
  bool cut = !m.valid || !(speed2 < camera_jump_speed * camera_jump_speed);
  // Frames drawn without time passing (paused, or twice in a pass) keep the last velocity.
  if (cut || dt > 0)
    for (int k = 0; k < 3; k++) m.velocity[k] = cut ? 0 : v[k];
  for (int k = 0; k < 3; k++) {
    m.position[k] = c.position[k];
    m.right[k] = c.rotation[0][k];
  }
  m.clock = game_clock;
  m.valid = true;
}
std::string status_text;  // the latest loading status, shown over the title

// Text of size n (n lines to the window's height) centred across the window
// with its baseline at height y.
void text_centred(float y, int n, float aspect, const char* text) {
  glPushMatrix();
  glTranslatef(0, y, 0);
  glScalef(1.0f / n, 1.0f / n, 1);
  text_draw_centred_shadowed(1, 1, 1, 1, 0, aspect * n, text);
  glPopMatrix();
}

void title_draw(int w, int h) {
  overlay_begin(w, h);
  float aspect = static_cast<float>(w) / h;
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  if (TextureHandle title = texture_load("!@title.ppm")) {
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, title);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 1);
    glVertex2f(0, 0);
    glTexCoord2f(1, 1);
    glVertex2f(aspect, 0);
    glTexCoord2f(1, 0);
    glVertex2f(aspect, 1);
    glTexCoord2f(0, 0);
    glVertex2f(0, 1);
    glEnd();
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  }
  if (!status_text.empty()) {
    glPushMatrix();
    glTranslatef(0.5f / 25, 1.5f / 25, 0);
    glScalef(1.0f / 25, 1.0f / 25, 1);
    text_draw_shadowed(1, 1, 1, 1, status_text.c_str());
    glPopMatrix();
  }
  glPushMatrix();
  const char* label = "2011-12-14 snapshot";
  glTranslatef(aspect - 0.5f / 40, 0.5f / 40, 0);
  glScalef(1.0f / 40, 1.0f / 40, 1);
  text_draw_right(0.8f, 0.8f, 0.8f, 1, 0, label);
  glPopMatrix();
}

Camera view_camera(ViewMode mode, const Bike* bike) {
  switch (mode) {
    case rider_view: {
      Camera c = rider_camera(bike, static_cast<float>(setting_first_person_height.value),
                              static_cast<float>(setting_first_person_angle.value));
      c.watched_rider = viewed_slot;
      return c;
    }
    case editor_view:
      return editor_camera_view(editor_camera, &track.terrain);
    case chase_view:
      return chase_camera(bike, controller[viewed_slot] == human, setting_rigid_camera.index == 1,
                          &track.terrain);
    default:
      return free_camera();
  }
}

// Writes the back buffer to standard output as a binary PPM, top row first.
void video_frame_write(int w, int h) {
  std::vector<uint8_t> rgb;
  if (!gl_pixels_read(w, h, &rgb)) return;
  printf("P6\n%d %d\n255\n", w, h);
  for (int y = h - 1; y >= 0; y--) fwrite(&rgb[static_cast<size_t>(y) * w * 3], 1, w * 3, stdout);
  fflush(stdout);
}

// A loading status line: drawn over the title picture and shown at once.
void status_show(const char* text) {
  status_text = text;
  FrameSize size;
  if (!game_window || !frame_begin(game_window, &size)) return;
  title_draw(size.width, size.height);
  frame_end(game_window);
}

}  // namespace

GroundTextureSet* view_ground() {
  if (!ground && !track.terrain.heights.empty()) {
    int method = track.terrain.texture_method;  // 0 when loaded without a window
    // The track's resolution: the setting, up to 1024 where the ground is
    // drawn straight into its textures and 256 otherwise.
    int size = method ? track.terrain.texture_resolution : std::clamp(ground_texture_size, 32, 256);
    terrain_vertex_arrays = !no_vertex_arrays;
    ground = ground_textures_create(&track.terrain, size, std::clamp(ground_texture_detail, 0, 4),
                                    method == 0 ? 1 : method);
  }
  return ground;
}

bool view_camera_motion(float position[3], float velocity[3], float right[3]) {
  const CameraMotion& m = camera_motion;
  if (!m.valid) return false;
  for (int k = 0; k < 3; k++) {
    position[k] = m.position[k];
    velocity[k] = m.velocity[k];
    right[k] = m.right[k];
  }
  return true;
}

void view_track_changed() {
  ground_textures_free(ground);
  ground = nullptr;
}

void view_status_install() {
  race_status_hook_set(status_show);
}

void view_loading_show() {
  FrameSize size;
  if (!game_window || !frame_begin(game_window, &size)) return;
  overlay_begin(size.width, size.height);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  text_centred(0.5f, 25, static_cast<float>(size.width) / size.height, "Loading track...");
  frame_end(game_window);
}

void view_frame_draw(MainLoop* loop, const FrameSize& size) {
  Bike* bike = viewed_slot >= 0 && viewed_slot < max_riders ? bikes[viewed_slot] : nullptr;
  bool track_loaded = !track.terrain.heights.empty();
  loop->view_mode = view_mode_rules(loop->view_mode, track_loaded, bike != nullptr,
                                    bike && controller[viewed_slot] == human);
  if (loop->view_mode == title_view) {
    camera_motion.valid = false;
    title_draw(size.width, size.height);
    draw_menu(size.width, size.height);
    frame_finish();
    return;
  }
  status_text.clear();
  // The rules may have taken the view out of the editor: the bikes are
  // settled before anything else is drawn or ticked.
  editor_view_follow(loop->view_mode);
  flaggers_frame();
  draw_options_apply();
  Camera camera = view_camera(loop->view_mode, bike);
  camera_motion_note(camera);
  if (print_orientation && loop->view_mode == rider_view)
    fputs(orientation_line(static_cast<double>(tick_count) * tick_length, camera).c_str(), stdout);
  FrameOptions options;
  options.fugly = flat_shading;
  options.hide_first_person_rider = setting_hide_rider.index == 1;
  options.ground = view_ground();
  // Every frame starts from a cleared screen, so nothing of the last frame
  // or a menu can show where the world draws nothing.
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  if (loop->view_mode == editor_view) {
    editor_view_draw(options, size.width, size.height);
  } else {
    render_frame(camera, size.width, size.height, options);
  }
  overlay_begin(size.width, size.height);
  if (show_hud) {
    static bool images_loaded = false;
    if (!images_loaded) hud_images_load();
    images_loaded = true;
    if (loop->view_mode == rider_view || loop->view_mode == chase_view)
      draw_race_hud(viewed_slot, size.width, size.height, viewed_player_name(viewed_slot));
    HudStats stats;
    stats.fps = draw_fps;
    stats.time = draw_time;
    stats.render = draw_render_stats;
    stats.frame_time = loop->last_frame_time;
    stats.ping = draw_ping && net_connected();
    if (stats.ping) {
      stats.ping_ticks = net.client_slot < max_riders ? net_ping_ticks(net.client_slot) : 0;
      stats.offset_ticks = net.server_tick_estimate - tick_count;
    }
    draw_overlay(viewed_slot, size.width, size.height, stats);
  }
  if (record_video && !loop->paused) video_frame_write(size.width, size.height);
  float aspect = static_cast<float>(size.width) / size.height;
  if (loop->paused && show_pause) text_centred(0.5f, 30, aspect, "Paused");
  if (warmup_notice_shown())
    text_centred(0.5f - 1.0f / 30, 30, aspect, "Warmup mode - collisions disabled");
  draw_menu(size.width, size.height);
  frame_finish();
}
