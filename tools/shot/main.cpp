// dunerig-shot: loads a robot race, lets it run for a while, then draws one
// frame of it from a chosen view (or the title) with a caption, and writes
// the picture (and optionally the depth buffer) as PNG files. It opens a
// window, so it needs a display; under xvfb-run it needs no screen.
#include <GL/gl.h>
#include <ode/ode.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bike/bike.h"
#include "bike/bike_files.h"
#include "core/core.h"
#include "core/view.h"
#include "files/files.h"
#include "files/font.h"
#include "files/image.h"
#include "files/settings.h"
#include "files/texture.h"
#include "platform/platform.h"
#include "platform/version.h"
#include "platform/window.h"
#include "race/race.h"
#include "race/series.h"
#include "render/render.h"
#include "render/scene.h"
#include "render/shaders.h"
#include "render/text.h"
#include "track/track.h"
#include "ui/menu.h"

namespace {

// Laid out as gen-man reads help text: a "usage:" line, a summary ending at the blank line, and
// option lines whose text follows a run of two spaces, continued on deeper-indented lines. Keeping
// that shape keeps a page generated from it right. It is printed by --help and again after any
// unknown option.
const char* const usage_text =
    "usage: dunerig-shot [options]\n"
    "Runs a robot race for a while, then draws one frame of it into a picture.\n"
    "\n"
    "  --out FILE       the picture (default shot.png)\n"
    "  --depth FILE     also write the depth buffer as a 16-bit grey PNG\n"
    "  --size WxH       picture size in pixels (default 800x600)\n"
    "  --seconds T      simulated seconds raced before the picture (default 6)\n"
    "  --robots N       robots in the race (default 6)\n"
    "  --view V         front, side (the first robot up close), chase, rider,\n"
    "                   free, sun (from the first robot toward the sun),\n"
    "                   outside (200 ft beyond the field's south edge, 40 ft up,\n"
    "                   looking away from it), edge (inside the field near that\n"
    "                   edge, looking out over it), near (the front view from\n"
    "                   three quarters of \"Ghost Fade Distance\", where a ghost\n"
    "                   is half faded) or title (no race) (default front)\n"
    "  --ghost          the first robot is drawn as a demo ghost is, fading\n"
    "                   near the eye\n"
    "  --caption TEXT   the line of text across the top (default: the rider)\n"
    "  --no-shaders     draw with fixed-function OpenGL only\n"
    "  --no-riders      leave the bikes and riders out\n"
    "  --no-objects     leave the statues and billboards out\n"
    "  --full-detail    draw the ground at full resolution everywhere\n"
    "  --fugly          no sky\n"
    "  --method N       ground textures composed in memory (1), drawn and\n"
    "                   copied (2) or drawn into the texture (3)\n"
    "  --track DIR      track directory (default rabbithill)\n"
    "  --laps N         the race's laps (default 5)\n"
    "  --hud            the chase or rider view drawn as the game draws it,\n"
    "                   with the HUD and the results once the leader is in\n"
    "  --menu N         that menu screen open over the game's frame\n"
    "  --series NAME    the points series NAME.series is the one the series\n"
    "                   screen (--menu 5) shows (default the first listed)\n"
    "  --gear NAME      the player rides in gate 1 (the robots after) in the\n"
    "                   riding gear variant NAME; the front view shows the player\n"
    "  --helmet NAME    the same, with the helmet variant NAME\n"
    "  --player         the player rides in gate 1 in the default look\n"
    "  --help           this text\n"
    "  --version        print the version and exit\n";

// Holds the parsed command line, with defaults matching the usage text.
struct Options {
  std::string out = "shot.png";
  std::string depth;
  int width = 800, height = 600;
  double seconds = 6;
  int robots = 6;
  std::string view = "front";
  std::string caption;
  // Tells an explicit caption apart from none, so --caption "" turns the caption off instead of
  // falling back to the rider line.
  bool caption_given = false;
  bool no_shaders = false, no_riders = false, no_objects = false, full_detail = false;
  bool fugly = false;
  bool ghost = false;
  int method = 0;  // 0: as the settings say
  std::string track = "rabbithill";
  int laps = 5;
  bool hud = false;
  // -1 means no menu screen; any --menu value also turns on hud in options_parse.
  int menu = -1;
  std::string series;   // the series file the series screen shows
  bool player = false;  // a player in gate 1, in this gear and helmet ("" for the default)
  std::string gear, helmet;
};

// Returns 0 after --help or --version, 1 after an error, and -1 to go on; main exits with any
// value of 0 or more. An option that takes a value but is last gets nullptr from value(), so its
// branch fails and the argument ends up reported as a bad option.
int options_parse(int argc, char** argv, Options* o) {
  for (int a = 1; a < argc; a++) {
    std::string arg = argv[a];
    // Advances a past the value it returns. It runs only after the option name has matched,
    // because && stops at the name test, so no other branch consumes the argument.
    auto value = [&]() -> const char* { return a + 1 < argc ? argv[++a] : nullptr; };
    const char* v = nullptr;
    if (arg == "--help") {
      fputs(usage_text, stdout);
      return 0;
    } else if (arg == "--version") {
      version_print("dunerig-shot");
      return 0;
    } else if (arg == "--no-shaders") {
      o->no_shaders = true;
    } else if (arg == "--no-riders") {
      o->no_riders = true;
    } else if (arg == "--no-objects") {
      o->no_objects = true;
    } else if (arg == "--full-detail") {
      o->full_detail = true;
    } else if (arg == "--fugly") {
      o->fugly = true;
    } else if (arg == "--ghost") {
      o->ghost = true;
    } else if (arg == "--out" && (v = value())) {
      o->out = v;
    } else if (arg == "--depth" && (v = value())) {
      o->depth = v;
    } else if (arg == "--size" && (v = value())) {
      // "1024x768" gives 1024 and 768. "800" matches one field only, and "8x8" is under the
      // minimum of 16, so both are rejected.
      if (sscanf(v, "%dx%d", &o->width, &o->height) != 2 || o->width < 16 || o->height < 16 ||
          o->width > 4096 || o->height > 4096)
        return fprintf(stderr, "bad size '%s'\n", v), 1;
    } else if (arg == "--seconds" && (v = value())) {
      // Not checked: text atof cannot read gives 0, and like a negative value that runs no ticks
      // before the picture.
      o->seconds = atof(v);
    } else if (arg == "--robots" && (v = value())) {
      o->robots = atoi(v);
      if (o->robots < 1 || o->robots > max_riders)
        return fprintf(stderr, "bad robots '%s'\n", v), 1;
    } else if (arg == "--view" && (v = value())) {
      o->view = v;
      const char* views[] = {"front", "side",    "chase", "rider", "free",
                             "sun",   "outside", "edge",  "near",  "title"};
      bool known = false;
      for (const char* name : views) known = known || o->view == name;
      if (!known) return fprintf(stderr, "unknown view '%s'\n", v), 1;
    } else if (arg == "--method" && (v = value())) {
      o->method = atoi(v);
      if (o->method < 1 || o->method > 3) return fprintf(stderr, "bad method '%s'\n", v), 1;
    } else if (arg == "--caption" && (v = value())) {
      o->caption = v;
      o->caption_given = true;
    } else if (arg == "--laps" && (v = value())) {
      o->laps = atoi(v);
    } else if (arg == "--hud") {
      o->hud = true;
    } else if (arg == "--menu" && (v = value())) {
      // A menu is drawn only by the game's own frame, so it forces the hud path.
      o->menu = atoi(v);
      o->hud = true;
    } else if (arg == "--track" && (v = value())) {
      o->track = v;
    } else if (arg == "--series" && (v = value())) {
      o->series = v;
    } else if (arg == "--player") {
      o->player = true;
    } else if (arg == "--gear" && (v = value())) {
      // Naming a gear or helmet variant also puts the player in gate 1.
      o->gear = v;
      o->player = true;
    } else if (arg == "--helmet" && (v = value())) {
      o->helmet = v;
      o->player = true;
    } else {
      return fprintf(stderr, "bad option '%s'\n%s", arg.c_str(), usage_text), 1;
    }
  }
  return -1;
}

// A close view of the bike, levelled to its heading: in front and to its
// right, or square from its side.
Camera close_camera(const Bike* bike, bool side) {
  // ODE's rotation is 3x4 row-major, so r[2] and r[10] are the x and z parts of the body's local z
  // axis. Negated and with y dropped, they give the level heading.
  const dReal* p = dBodyGetPosition(bike->bodies[body_frame]);
  const dReal* r = dBodyGetRotation(bike->bodies[body_frame]);
  float fx = -static_cast<float>(r[2]), fz = -static_cast<float>(r[10]);
  float n = std::hypot(fx, fz);
  // When that axis points nearly straight up or down, the heading is undefined, so it falls back
  // to -z.
  if (n < 1e-4f) fx = 0, fz = -1, n = 1;
  fx /= n, fz /= n;
  // Rotating the heading a quarter turn: for a heading of (0, -1) this gives a right of (1, 0).
  float rx = -fz, rz = fx;  // the bike's right, levelled
  // Front view: 6.5 ahead, 5.5 right and 4 up. Side view: 0.5 ahead, 9 right and 3.5 up. Both aim
  // 1 unit above the frame's origin.
  float along = side ? 0.5f : 6.5f, across = side ? 9 : 5.5f, up = side ? 3.5f : 4;
  float eye[3] = {static_cast<float>(p[0]) + fx * along + rx * across,
                  static_cast<float>(p[1]) + up,
                  static_cast<float>(p[2]) + fz * along + rz * across};
  float target[3] = {static_cast<float>(p[0]), static_cast<float>(p[1]) + 1,
                     static_cast<float>(p[2])};
  return camera_look_at(eye, target);
}

// The free camera up and to the side of the bike, looking at it.
Camera free_view_camera(const Bike* bike) {
  const dReal* p = dBodyGetPosition(bike->bodies[body_frame]);
  // free_camera() builds its camera from these shared globals, so they are set first. The eye sits
  // 30, 15 and 30 away on x, y and z. That gives a yaw of atan2(-30, -30) = -135 degrees and a
  // pitch of about -19.5 degrees down toward the bike.
  free_position[0] = static_cast<float>(p[0]) + 30;
  free_position[1] = static_cast<float>(p[1]) + 15;
  free_position[2] = static_cast<float>(p[2]) + 30;
  float dx = static_cast<float>(p[0]) - free_position[0];
  float dy = static_cast<float>(p[1]) - free_position[1];
  float dz = static_cast<float>(p[2]) - free_position[2];
  free_yaw = std::atan2(dx, dz);
  free_pitch = std::atan2(dy, std::hypot(dx, dz));
  return free_camera();
}

// Above the bike, looking a little to the left of the sun, so that the
// flares string out across the picture.
Camera sun_camera(const Bike* bike) {
  const dReal* p = dBodyGetPosition(bike->bodies[body_frame]);
  float eye[3] = {static_cast<float>(p[0]), static_cast<float>(p[1]) + 4, static_cast<float>(p[2])};
  const float* s = lighting.sun_vector;
  // (s[2], -s[0]) is the sun vector's horizontal perpendicular. A quarter of it swings the aim off
  // the sun, and the -0.1 tips it slightly down.
  float target[3] = {eye[0] + s[0] + 0.25f * s[2], eye[1] + s[1] - 0.1f,
                     eye[2] + s[2] - 0.25f * s[0]};
  return camera_look_at(eye, target);
}

// Beyond the field's south edge looking away from it (outside), or inside the
// field near that edge looking out over it (edge); level with the horizon.
Camera edge_camera(bool outside) {
  const Terrain& t = track.terrain;
  // The camera stands on the field's centre line in x. Outside, it is 200 beyond z = extent; for
  // the edge view, it is 60 inside.
  float x = t.extent / 2, z = outside ? t.extent + 200 : t.extent - 60;
  // Height is sampled no farther than the edge itself. The outside eye therefore rises 40 above
  // the edge's ground, not above a point off the field.
  float ground = terrain_height(&t, x, std::min(z, t.extent));
  float eye[3] = {x, ground + (outside ? 40 : 12), z};
  // The target is at the eye's own height and 100 further along +z, so the view is level.
  float target[3] = {x, eye[1], z + 100};
  return camera_look_at(eye, target);
}

// The front view's camera brought in to three quarters of the ghost fade
// distance from the bike, where a ghost is drawn half faded.
Camera ghost_camera(const Bike* bike) {
  Camera c = close_camera(bike, false);
  const dReal* p = dBodyGetPosition(bike->bodies[body_frame]);
  // The front camera keeps 6.5, 4 and 5.5 offsets, about 9.4 from the frame, so n is never zero
  // here.
  float d[3] = {c.position[0] - static_cast<float>(p[0]), c.position[1] - static_cast<float>(p[1]),
                c.position[2] - static_cast<float>(p[2])};
  float n = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  float want = 0.75f * static_cast<float>(setting_ghost_fade_distance.value);
  float eye[3],
      target[3] = {static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])};
  // The eye is moved along the same line to the wanted distance. A fade distance of 100 puts it 75
  // from the frame, and it aims at the frame itself.
  for (int k = 0; k < 3; k++) eye[k] = target[k] + d[k] * want / n;
  return camera_look_at(eye, target);
}

// A line of text across the top of the picture.
void caption_draw(int w, int h, const char* text) {
  glViewport(0, 0, w, h);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // Gives a pixel-unit projection over the whole picture. Depth test, lighting and fog are off so
  // the text lies flat over the rendered frame.
  glOrtho(0, w, 0, h, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  glDisable(GL_FOG);
  // The text height is one eighteenth of the picture. For 600 pixels that is about 33.3, with the
  // baseline placed about 46.7 below the top and 20 in from the left.
  float size = h / 18.0f;
  glTranslatef(size * 0.6f, h - size * 1.4f, 0);
  glScalef(size, size, 1);
  text_draw_shadowed_white(text);
}

bool depth_write(const char* name, int w, int h) {
  std::vector<uint16_t> depth(static_cast<size_t>(w) * h), top_first(depth.size());
  // Rows of GL_UNSIGNED_SHORT are 2w bytes. With the default alignment of 4, an odd width would be
  // padded, and the rows would no longer pack into the w-per-row buffer.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, w, h, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, depth.data());
  // GL rows run bottom-up; the grey writer takes the top row first.
  for (int y = 0; y < h; y++)
    memcpy(&top_first[static_cast<size_t>(y) * w], &depth[static_cast<size_t>(h - 1 - y) * w],
           sizeof(uint16_t) * w);
  return write_png_gray16(name, top_first.data(), w, h);
}

}  // namespace

// The player's look as the menus choose it: the variant lists the game
// offers, and the named choices from them. False names a variant not found.
bool player_look_choose(const Options& o) {
  // The names handed to the settings are c_str() pointers into these lists, so both lists and
  // pointer arrays are static to outlive the call.
  static TextureVariants gear, helmet;
  static std::vector<const char*> gear_names, helmet_names;
  gear = list_texture_variants(gear_variant_prefix);
  helmet = list_texture_variants(helmet_variant_prefix);
  for (const std::string& c : gear.choices) gear_names.push_back(c.c_str());
  for (const std::string& c : helmet.choices) helmet_names.push_back(c.c_str());
  settings_set_rider_textures(gear_names.data(), static_cast<int>(gear_names.size()));
  settings_set_head_textures(helmet_names.data(), static_cast<int>(helmet_names.size()));
  // ok is computed first so that the helmet is still selected when the gear name is not found. The
  // result is false if either named variant is missing.
  bool ok = o.gear.empty() || choice_setting_select(&setting_rider_texture, o.gear.c_str());
  return (o.helmet.empty() || choice_setting_select(&setting_head_texture, o.helmet.c_str())) && ok;
}

int main(int argc, char** argv) {
  startup_defaults();
  Options o;
  int status = options_parse(argc, argv, &o);
  if (status >= 0) return status;
  if (!game_data_load()) {
    fputs("Can't find game data\n", stderr);
    return 1;
  }
  // --method 1 to 3 selects setting index 0 to 2; 0 leaves the setting as loaded.
  if (o.method) setting_render_texture.index = o.method - 1;
  flat_shading = false;

  game_window = gl_window_open("Dunerig", o.width, o.height, 0, 0, 16, 0, 0);
  if (!game_window) {
    fputs("Can't open a window (is there a display?)\n", stderr);
    return 1;
  }
  // Wait until the window gives a frame; it is handed back at once, as the
  // race's loading draws frames of its own.
  FrameSize size = {};
  // Tries up to 160 times, handling window messages and sleeping between tries. If no frame ever
  // comes, the later frame_begin decides the size.
  for (int tries = 0; tries < 160; tries++) {
    if (frame_begin(game_window, &size)) {
      frame_end(game_window);
      break;
    }
    window_messages_handle(game_window);
    sleep_for(0, 62500);
  }
  if (!render_gl_attach()) {
    fputs("Can't set up OpenGL\n", stderr);
    return 1;
  }
  if (o.no_shaders) shaders_release();
  fonts_load();
  physics_world_create();

  Bike* bike = nullptr;
  // The title view loads no race, so bike stays null and the game's title frame is drawn.
  if (o.view != "title") {
    chosen_track = o.track;
    int lineup[max_riders] = {};
    int first = 0;
    if (o.player) {
      if (!player_look_choose(o)) {
        fprintf(stderr, "no gear '%s' or helmet '%s'\n", o.gear.c_str(), o.helmet.c_str());
        return 1;
      }
      // The player takes gate 1 and robots fill the gates after. With a player present, at most
      // max_riders - 1 robots fit, and the rest are dropped.
      lineup[first++] = lineup_human;
    }
    for (int i = 0; i < o.robots && first + i < max_riders; i++) lineup[first + i] = lineup_robot;
    bike = load_race(lineup, false, false, 0, o.laps, 2);
    if (!bike) {
      fprintf(stderr, "Can't load the race on '%s'\n", o.track.c_str());
      return 1;
    }
    // Runs 128 ticks per simulated second: the default 6 gives 768. Fractions truncate, so 0.01
    // gives one tick.
    for (int64_t k = static_cast<int64_t>(o.seconds * 128); k > 0; k--) game_tick();
    if (o.full_detail) {
      // No error allowed: every node splits down to the samples.
      lod_init(&track.terrain, 1e-9f);
      lod_recompute(&track.terrain, -1);
    }
  }

  window_messages_handle(game_window);
  bool framed = frame_begin(game_window, &size);
  // Without a frame, the requested size is used for drawing and reading. frame_end is skipped at
  // the end.
  if (!framed) size = {o.width, o.height};
  // Magenta shows wherever nothing was drawn (no sky with --fugly).
  glClearColor(1, 0, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  if (o.menu >= 0) {
    load_series_list();
    if (!o.series.empty()) selected_series = series_index_of(o.series);
    // Also fails when no series is selected and none was named, which prints an empty name.
    if (selected_series < 0) return fprintf(stderr, "no series '%s'\n", o.series.c_str()), 1;
    menus_prepare();
    menu_open(o.menu);
  }
  if (!bike || o.hud) {
    // The game's own frame: world, HUD, results and any open menu.
    MainLoop loop;
    // With --hud, every view but rider is drawn as the chase view.
    loop.view_mode = !bike ? title_view : o.view == "rider" ? rider_view : chase_view;
    view_frame_draw(&loop, size);
  } else {
    Camera camera;
    // options_parse admits only known views and title takes the other branch, so exactly one of
    // these assignments sets the camera.
    if (o.view == "front" || o.view == "side") camera = close_camera(bike, o.view == "side");
    if (o.view == "chase") camera = chase_camera(bike, true, false, &track.terrain);
    if (o.view == "rider") {
      camera = rider_camera(bike, 0, 0);
      camera.watched_rider = viewed_slot;
    }
    if (o.view == "free") camera = free_view_camera(bike);
    if (o.view == "sun") camera = sun_camera(bike);
    if (o.view == "outside" || o.view == "edge") camera = edge_camera(o.view == "outside");
    if (o.view == "near") camera = ghost_camera(bike);
    FrameOptions options;
    options.fugly = o.fugly;
    options.riders = !o.no_riders;
    options.objects = !o.no_objects;
    options.ground = view_ground();
    if (o.ghost) options.ghost = bike->slot;
    render_frame(camera, size.width, size.height, options);
  }
  // ok starts true when no depth file is asked for. The depth is read before the caption is drawn.
  bool ok = o.depth.empty() || depth_write(o.depth.c_str(), size.width, size.height);

  std::string caption = o.caption;
  if (!o.caption_given && bike) {
    const dReal* v = dBodyGetLinearVel(bike->bodies[body_frame]);
    // The speed of the frame body, turned from feet per second to mph: 44 ft/s gives 30 mph.
    double mph = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]) * 3600 / 5280;
    char text[128];
    snprintf(text, sizeof text, "Rider %s on %s  -  %.0f mph", bike->number, bike->info.name, mph);
    caption = text;
  }
  // With --hud the game frame has its own text, so no caption is drawn over it.
  if (!caption.empty() && !o.hud) caption_draw(size.width, size.height, caption.c_str());

  std::vector<uint8_t> rgb;
  // The colour is read after the caption so that the caption appears in the picture. If the depth
  // file failed, ok is already false and the picture is not written.
  ok = ok && gl_pixels_read(size.width, size.height, &rgb) &&
       write_png_rgb(o.out.c_str(), rgb.data(), size.width, size.height);
  if (framed) frame_end(game_window);
  if (!ok) fprintf(stderr, "Can't write '%s'\n", o.out.c_str());
  // Tears down in reverse order of setup: race, physics world, GL, then the window.
  race_free();
  physics_world_destroy();
  render_gl_detach();
  gl_window_close(game_window);
  game_window = nullptr;
  return ok ? 0 : 1;
}
