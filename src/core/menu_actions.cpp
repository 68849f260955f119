// What the menus' buttons do to the game: starting races, time trials and
// demo playbacks, switching the video mode, capturing bindings, applying a
// changed bike setup, and quitting.
#include <cstdio>
#include <cstring>

#include "bike/bike.h"
#include "core/console.h"
#include "core/controls.h"
#include "core/core.h"
#include "core/race_flow.h"
#include "core/series_start.h"
#include "files/settings.h"
#include "net/net.h"
#include "platform/platform.h"
#include "platform/window.h"
#include "race/demo.h"
#include "render/render.h"
#include "track/track.h"
#include "ui/menu.h"

namespace {

bool choice_yes(const ChoiceSetting* c) {
  return strcmp(choice_setting_text(c), "Yes") == 0;
}

// The track the "Track" choice names.
void chosen_track_take() {
  int i = menu_track.index;
  if (i >= 0 && i < static_cast<int>(track_dirs.size())) chosen_track = track_dirs[i];
}

// An offline race cannot run beside a server's: the connection closes at
// once rather than waiting for the server to answer the goodbye.
void race_start() {
  menu_open(menu_none);
  net_goodbye();
  int lineup[max_riders];
  for (int i = 0; i < max_riders; i++)
    lineup[i] = i < settings_slot_count ? setting_slots[i].index : lineup_empty;
  menu_lineup_turn(lineup);
  chosen_track_take();
  auto minutes = static_cast<int64_t>(setting_minutes.value);
  load_race(lineup, false, choice_yes(&setting_record), minutes * 60 * 128,
            static_cast<int>(setting_laps.value), setting_skill.index);
}

void time_trial_start() {
  menu_open(menu_none);
  net_goodbye();
  chosen_track_take();
  load_race(nullptr, false, false, 0, 1000, setting_skill.index);
}

void demo_play(int index) {
  if (index < 0 || index >= static_cast<int>(demo_paths.size())) return;
  menu_open(menu_none);
  int lineup[max_riders];
  for (int& e : lineup) e = lineup_empty;
  bool record = false;
  if (setting_playback_mode.index == 1) {  // "Race Against": the player rides in gate 1
    lineup[0] = lineup_human;
    record = choice_yes(&setting_record);
    std::string own = std::string(default_demo_name).substr(1);
    if (record && demo_paths[index] == own) {
      record = false;
      show_message("Can't record and play from same file - recording disabled");
    }
  }
  // A data name: the demo is looked for in the home folder and the game's data.
  playback_demo = "@" + demo_paths[index];
  load_race(lineup, true, record, 0, 10, setting_skill.index);
}

void video_mode_switch() {
  if (!game_window) return;
  int mode = setting_video_mode.index;
  window_windowed = mode == 1;
  int w = 0, h = 0;
  if (window_windowed) {
    w = xres;
    h = yres;
  } else if (mode >= 2 && sscanf(choice_setting_text(&setting_video_mode), "%dx%d", &w, &h) != 2) {
    w = h = 0;
  }
  window_set_mode(game_window, !window_windowed, w, h);
}

void binding_capture(int binding) {
  if (game_window) start_capture(game_window, static_cast<BindingIndex>(binding));
}

// The viewed player's bike takes the changed setup at once.
void setup_apply() {
  if (viewed_slot < 0 || viewed_slot >= max_riders) return;
  if (controller[viewed_slot] == human && bikes[viewed_slot]) bike_apply_setup(bikes[viewed_slot]);
}

void setting_apply(const void* setting) {
  if (setting == &setting_roost_density)
    bike_roost_frequency = roost_frequency = static_cast<int>(setting_roost_density.value);
  // The server and the other riders learn the rider's new looks.
  const void* identity[] = {&setting_bike,          &setting_name,         &setting_number,
                            &setting_rider_texture, &setting_head_texture, &setting_bike_texture,
                            &setting_wheel_texture};
  for (const void* s : identity)
    if (setting == s) net.info_changed = true;
}

void server_connect(const char* server) {
  server_history_push(server);
  game_connect(server);
}

void restart_request() {
  net_queue_reliable(reliable_restart_request, nullptr, 0);
}

void quit() {
  quit_requested = true;
}

}  // namespace

// The demo list is read again whenever "Playback Race" opens, so a demo
// recorded since start-up is there to be chosen.
void screen_opening(int screen) {
  if (screen != menu_playback) return;
  demos_discover();
  menu_demos_set(demo_names);
}

void menu_host_install() {
  menu_host.start_race = race_start;
  menu_host.start_time_trial = time_trial_start;
  menu_host.play_demo = demo_play;
  menu_host.switch_video_mode = video_mode_switch;
  menu_host.capture_binding = binding_capture;
  menu_host.setup_changed = setup_apply;
  menu_host.setting_changed = setting_apply;
  menu_host.quit = quit;
  menu_host.connected = net_connected;
  menu_host.connect = server_connect;
  menu_host.disconnect = net_disconnect;
  menu_host.request_restart = restart_request;
  menu_host.console_line = console_line;
  menu_host.start_series_event = start_series_event;
  menu_host.binding_text = binding_display;
  menu_host.screen_opening = screen_opening;
}
