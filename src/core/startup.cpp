// Start-up in its fixed order, and the orderly shutdown.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "bike/bike.h"
#include "bike/bike_files.h"
#include "core/command_help.h"
#include "core/controls.h"
#include "core/core.h"
#include "core/view.h"
#include "editor/editor.h"
#include "files/files.h"
#include "files/font.h"
#include "files/settings.h"
#include "net/net.h"
#include "platform/gamepad.h"
#include "platform/platform.h"
#include "platform/window.h"
#include "race/demo.h"
#include "race/series.h"
#include "race/workers.h"
#include "render/render.h"
#include "track/track.h"
#include "ui/menu.h"

namespace {

// The orderly end of a run.
int shutdown_run() {
  net_goodbye();
  record_series_event();  // a series event under way counts as it stands
  race_free();
  bindings_free();
  sound_output_close();
  render_gl_detach();
  gl_window_close(game_window);
  game_window = nullptr;
  // The window size and the HUD switches are settings the run may have changed.
  setting_xres.value = xres;
  setting_yres.value = yres;
  setting_draw_fps.value = draw_fps;
  setting_draw_time.value = draw_time;
  setting_draw_ping.value = draw_ping;
  settings_write();
  net_shutdown();
  return 0;
}

// The "Video Mode" choices: the display modes of the first mode's depth.
void video_modes_list() {
  std::vector<int> widths, heights;
  const std::vector<DisplayMode>& modes = display_modes();
  for (const DisplayMode& m : modes) {
    if (m.width == 0 && m.height == 0) break;
    if (m.depth != modes[0].depth) continue;
    widths.push_back(m.width);
    heights.push_back(m.height);
  }
  settings_set_video_modes(widths.data(), heights.data(), static_cast<int>(widths.size()));
}

// Opens the window in the chosen video mode: 0 the desktop's fullscreen
// mode, 1 windowed at xres × yres, then the listed display modes.
GameWindow* window_open_for_video_mode() {
  int mode = setting_video_mode.index;
  int w = 0, h = 0;
  window_windowed = mode == 1;
  if (window_windowed) {
    w = xres;
    h = yres;
  } else if (mode >= 2 && sscanf(choice_setting_text(&setting_video_mode), "%dx%d", &w, &h) != 2) {
    w = h = 0;
  }
  int flags = colour_depth & window_flag_depth_mask;
  if (!window_windowed) flags |= window_flag_fullscreen;
  return gl_window_open("Dunerig", w, h, flags, 0, 16, 0, 0);
}

// Polls until the window reports a drawable size: up to 161 tries, 62.5 ms apart.
bool window_wait_ready(GameWindow* win) {
  for (int i = 0; i < 161; i++) {
    window_messages_handle(win);
    FrameSize size;
    if (frame_begin(win, &size)) {
      frame_end(win);
      return true;
    }
    sleep_for(0, 62500);
  }
  return false;
}

// The choice texts of a variant list, as the settings take them.
void variant_choices(const TextureVariants& v, std::vector<const char*>* out) {
  out->clear();
  for (const std::string& c : v.choices) out->push_back(c.c_str());
}

// The variant lists of the gear, helmet, wheel and bike-graphics choices.
void texture_variant_lists_build() {
  static TextureVariants body, head, wheels;
  static std::vector<const char*> body_names, head_names, wheel_names;
  body = list_texture_variants(gear_variant_prefix);
  head = list_texture_variants(helmet_variant_prefix);
  wheels = list_texture_variants(wheel_variant_prefix);
  variant_choices(body, &body_names);
  variant_choices(head, &head_names);
  variant_choices(wheels, &wheel_names);
  settings_set_rider_textures(body_names.data(), static_cast<int>(body_names.size()));
  settings_set_head_textures(head_names.data(), static_cast<int>(head_names.size()));
  settings_set_wheel_textures(wheel_names.data(), static_cast<int>(wheel_names.size()));
  settings_set_bike_graphics_lister([](const char* bike_name) {
    static TextureVariants variants;
    static std::vector<const char*> names;
    std::string prefix = bike_graphics_prefix(bike_info_find(bike_name));
    variants = prefix.empty() ? TextureVariants{{"default"}, {"default"}}
                              : list_texture_variants(prefix.c_str());
    variant_choices(variants, &names);
    return NameList{names.data(), static_cast<int>(names.size())};
  });
}

// The "Track" choice lists the tracks by display name, the start track chosen.
void menu_tracks_list() {
  const std::string& wanted = start_track.empty() ? std::string("rabbithill") : start_track;
  int selected = 0;
  for (size_t i = 0; i < track_dirs.size(); i++)
    if (track_dirs[i] == wanted) selected = static_cast<int>(i);
  menu_tracks_set(track_names, selected);
}

}  // namespace

void settings_bike_names_set() {
  static std::vector<const char*> names;
  names.clear();
  for (int i = 0; i < bike_info_count(); i++) names.push_back(bike_info_at(i)->name);
  settings_set_bike_names(names.data(), static_cast<int>(names.size()));
}

bool game_data_load() {
  if (!identify_data()) return false;
  settings_read();
  track_list_build();
  return true;
}

void menus_prepare() {
  menu_tracks_list();
  menu_demos_set(demo_names);
  menu_build();
  menu_host_install();
  net_host_install();
}

void race_free() {
  lines_remember();
  if (physics_world()) dJointGroupEmpty(physics_contacts());
  log_printf("Deallocating bikes\n");
  for (int i = 0; i < max_riders; i++) {
    bike_destroy(bikes[i]);
    bikes[i] = nullptr;
  }
  log_printf("Finished deallocating bikes\n");
  close_playback();
  finish_recording();
  if (!track.dir.empty()) track_free(&track);
  track.dir.clear();
  physics_world_destroy();
}

Bike* startup_race_load() {
  physics_world_create();
  bike_track = &track;
  // A demo named on the command line brings its own track.
  if (!playback_file.empty()) {
    if (DataFile* f = data_open(playback_file.c_str(), "rb")) {
      DemoHeader header;
      long length;
      if (demo_header_read(f, &header, &length)) start_track = header.track;
      data_close(f);
    }
  }
  int lineup[max_riders];
  for (int i = 0; i < max_riders; i++) {
    bikes[i] = nullptr;
    controller[i] = replay;
    lineup[i] = lineup_empty;
  }
  if (playback_file.empty()) lineup[0] = lineup_robot;
  if (start_track.empty()) return nullptr;
  chosen_track = start_track;
  start_track.clear();
  playback_demo = playback_file;
  Bike* viewed = load_race(lineup, !playback_file.empty(), false, 0, 1000, setting_skill.index);
  playback_file.clear();
  return viewed;
}

void graphics_values_derive() {
  // A geometric detail of 0 would make the terrain's error bound infinite;
  // the menu's smallest step is used instead.
  double ground_detail = std::max(setting_ground_detail.value, 1.0);
  detail = static_cast<float>(0.125 / ground_detail);
  ground_texture_detail = static_cast<int>(
      std::lround(std::clamp(10 - setting_ground_texture_detail.value, 0.0, 10.0)));
  ground_texture_size = 32 << setting_ground_texture_dim.index;
  double scale = std::clamp(100 - setting_model_detail.value, 0.0, 100.0) * 0.02;
  if (scale > 1) scale = scale * scale * scale;
  lod_scale = static_cast<float>(scale);
  lod_bias =
      static_cast<float>(50 - 50 * std::clamp((setting_model_detail.value - 10) * 0.05, 0.0, 1.0));
  texture_detail =
      static_cast<int>(std::lround(std::clamp(10 - setting_model_texture_detail.value, 0.0, 10.0)));
  roost_frequency = static_cast<int>(std::lround(setting_roost_density.value));
}

int game_main(int argc, char** argv) {
  // --help and --version answer at once, before the log or the window.
  if (int status = command_line_info(argc, argv); status >= 0) return status;
  startup_defaults();

  // Find the game's data; this also opens the log in the home directory.
  if (!identify_data()) {
    platform_message_box("Problem starting Dunerig", "Can't find game data\n");
    return 0;
  }

  // The remembered server names are kept only as far as the settings file has them.
  for (TextSetting& hist : setting_server_name_hist) text_setting_set(&hist, "");

  video_modes_list();
  if (!have_mmx) log_printf("This CPU does not have MMX!\n");

  // The riding assists start from the stability preset; reading the
  // settings applies it again whenever the file sets "stability".
  stability_preset_apply(std::floor(setting_stability.value));
  settings_set_stability_hook([](double stability) { stability_preset_apply(stability); });
  settings_bike_names_set();
  // The graphics items start from the most compatible preset; the settings
  // file overrides them.
  graphics_preset_apply(preset_compatibility);
  texture_variant_lists_build();

  settings_read();
  xres = setting_xres.value;
  yres = setting_yres.value;
  draw_fps = setting_draw_fps.value;
  draw_time = setting_draw_time.value;
  draw_ping = setting_draw_ping.value;
  sim_workers_setting = std::clamp(setting_workers.value, 0, max_sim_workers);
  graphics_values_derive();

  int status = command_line_parse(argc, argv);
  if (status >= 0) return status;
  // Every track loaded from now on, the start-up race's included, gets the
  // editor's state.
  if (editor_enabled) editor_enable();
  // The model passes take the detail values as the command line left them.
  model_lod_scale = lod_scale;
  model_lod_bias = lod_bias;
  model_detail_setting = static_cast<float>(setting_model_detail.value);
  if (!server_address.empty()) start_track.clear();  // the server chooses the track
  net_fake_lag = fake_lag;
  net_fake_loss = fake_loss;

  if (track_list_build() == 0) {
    fputs("No tracks found\n", stderr);
    return 1;
  }
  demos_discover();
  load_series_list();
  menus_prepare();

  if (start_track.empty() && server_address.empty()) start_track = "rabbithill";

  // Gamepad mappings from the data folders, then the home folder's, so a
  // player's own file wins.
  std::vector<std::string> mapping_files;
  for (int i = data_dir_count() - 1; i >= 0; i--)
    mapping_files.push_back(std::string(data_dir(i)) + "gamecontrollerdb.txt");
  gamepad_mapping_files_set(std::move(mapping_files));

  game_window = window_open_for_video_mode();
  if (!game_window) {
    platform_message_box("Problem starting Dunerig", "Can't create window!\n");
    return 1;
  }
  if (!window_wait_ready(game_window)) return shutdown_run();
  sound_output_open();
  render_gl_attach();
  // The driver's offer is remembered; the settings may still turn a path off.
  if (strcmp(choice_setting_text(&setting_use_shader), "No") == 0) shaders = false;
  if (strcmp(choice_setting_text(&setting_use_fbo), "No") == 0) has_fbo = false;
  ground_framebuffers = has_fbo;
  static std::string driver_info;
  driver_info = gl_strings.renderer + " " + gl_strings.version;
  menu_host.driver_info = driver_info.c_str();
  menu_host.has_fbo = fbo_detected;
  menu_host.has_shaders = shaders_detected;
  view_status_install();
  gl_state_init(flat_shading);
  // The fonts and the HUD and title pictures; a picture that is missing only
  // leaves its part of the screen undrawn.
  fonts_load();
  for (const char* image : {"!@tach.png", "!@shifter.png", "!@pitboard.png", "!@title.ppm"}) {
    if (!texture_load(image)) log_printf("Warning: can't load %s\n", image);
  }
  bind_all(game_window);
  startup_race_load();
  if (server_address.empty()) {
    menu_open(menu_main);
  } else {
    game_connect(server_address.c_str());
  }

  MainLoop loop;
  main_loop_run(&loop);
  return shutdown_run();
}
