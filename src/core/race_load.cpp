// Race loading: tears the previous race down and builds the next one from a
// lineup, keeping the track when it can.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "bike/bike.h"
#include "bike/bike_files.h"
#include "core/core.h"
#include "core/race_flow.h"
#include "core/view.h"
#include "files/settings.h"
#include "files/texture.h"
#include "net/net.h"
#include "platform/platform.h"
#include "race/demo.h"
#include "race/roost.h"
#include "race/roster.h"
#include "race/series.h"
#include "robots/robots.h"
#include "track/track.h"

std::string chosen_track;
std::string playback_demo;
bool force_reload;
int robot_order[robot_roster_size];
float human_start_position[3];
int learned_lines_skill = -1;

namespace {

void (*status_hook)(const char*) = nullptr;

// A status line: logged, and shown at once when a window can show it.
void race_status(const char* text) {
  log_printf("%s\n", text);
  if (status_hook) status_hook(text);
}

// Next robot from the unused part of robot_order; with a model filter, the
// last unused robot whose bike contains it is swapped to the front first.
int robot_next(int* used, const char* filter) {
  if (*used >= robot_roster_size) return -1;
  if (filter) {
    for (int k = robot_roster_size - 1; k >= *used; k--) {
      if (strstr(roster_entry(robot_order[k]).bike, filter)) {
        std::swap(robot_order[k], robot_order[*used]);
        break;
      }
    }
  }
  return robot_order[(*used)++];
}

struct Identity {
  std::string model, number, personality;
  std::string body, head, bike, wheel;  // empty for the defaults
  int controller = replay;
};

const char* or_null(const std::string& s) {
  return s.empty() ? nullptr : s.c_str();
}

Identity identity_of_robot(int n) {
  const RosterEntry& e = roster_entry(n);
  Identity id;
  id.model = bike_legacy_name(e.bike);
  id.number = e.number;
  id.personality = e.personality;
  if (e.body_texture) id.body = e.body_texture;
  if (e.head_texture) id.head = e.head_texture;
  if (e.bike_texture) id.bike = e.bike_texture;
  if (e.wheel_texture) id.wheel = e.wheel_texture;
  id.controller = robot;
  return id;
}

// The data name of a texture-variant choice ("@rider_body-forest.png" for
// the gear "forest"); empty for "default" and for a choice the data no
// longer holds, so the bike takes its default look.
std::string variant_data_name(const ChoiceSetting& c, const std::string& prefix) {
  std::string text = choice_setting_text(&c);
  if (text == "default" || prefix.empty()) return {};
  TextureVariants v = list_texture_variants(prefix.c_str());
  int n = static_cast<int>(v.choices.size());
  // The list the menu showed was built the same way; by its index first, as
  // two folders may hold variants of one name.
  if (c.index > 0 && c.index < n && v.choices[c.index] == text) return v.names[c.index];
  for (int i = 1; i < n; i++)
    if (v.choices[i] == text) return v.names[i];
  return {};
}

// The player's identity from the bike section of the settings.
Identity identity_of_player() {
  Identity id;
  id.model = bike_legacy_name(choice_setting_text(&setting_bike));
  id.number = setting_number.text[0] ? setting_number.text : "999";
  id.body = variant_data_name(setting_rider_texture, gear_variant_prefix);
  id.head = variant_data_name(setting_head_texture, helmet_variant_prefix);
  id.bike =
      variant_data_name(setting_bike_texture,
                        bike_graphics_prefix(bike_info_find(choice_setting_text(&setting_bike))));
  id.wheel = variant_data_name(setting_wheel_texture, wheel_variant_prefix);
  id.controller = human;
  return id;
}

// The header place of the ghost that is the player (the same number, and the
// same bike when several riders carry it), or 0.
int player_ghost(const DemoHeader& demo) {
  Identity me = identity_of_player();
  const char* my_model = bike_info_lookup(me.model.c_str())->name;
  int numbered = -1;
  for (int i = 0; i < static_cast<int>(demo.riders.size()); i++) {
    const DemoRider& g = demo.riders[i];
    if (g.number != me.number) continue;
    if (g.model == my_model) return i;
    if (numbered < 0) numbered = i;
  }
  return std::max(numbered, 0);
}

// A rider the server described, as its description names it.
Identity identity_of_network_rider(int slot) {
  Identity id;
  const RiderDescription* d = net_rider_info(slot);
  if (!d) return id;
  id.model = bike_legacy_name(d->bike.c_str());
  id.number = d->number;
  id.body = d->gear;
  id.head = d->helmet;
  id.bike = d->graphics;
  id.wheel = d->wheel;
  id.controller = replay;
  return id;
}

// Starting spot and heading of slot i (for a network race the local player's
// slot is the gate the server gave it).
void start_spot(int i, float* x, float* z, float* heading) {
  const std::vector<StartSlot>& slots = track.timing.slots;
  if (!slots.empty()) {
    int g = i % static_cast<int>(slots.size());
    int row = i / static_cast<int>(slots.size());
    const StartSlot& s = slots[g];
    *x = s.x + std::sin(s.angle) * (row + 0.0625f) * 10;
    *z = s.z + std::cos(s.angle) * (row + 0.0625f) * 10;
    *heading = s.angle;
  } else {
    float side = track.terrain.extent;
    *x = side / 2 + 5.0f * i;
    *z = side / 2;
    *heading = 0;
  }
}

void bikes_free() {
  log_printf("Deallocating bikes\n");
  for (int i = 0; i < max_riders; i++) {
    bike_destroy(bikes[i]);
    bikes[i] = nullptr;
    ghost_visible[i] = false;
  }
  standings.clear();
  log_printf("Finished deallocating bikes\n");
}

// Where a network race puts the riders the server described: off the track
// until their states arrive.
void network_rider_spot(int i, float* x, float* z, float* heading) {
  *x = 25.0f * i + 25;
  *z = 25;
  *heading = 0;
}

// Whether the loaded track must be loaded again for the next race: another
// track, a forced reload, or ground deformed since loading when a network
// race needs it as the server has it.
bool track_reload_needed(const std::string& dir, bool network) {
  return track.dir.empty() || track.dir != dir || force_reload || (network && track.terrain.dirty);
}

// Loads the chosen track when it is not the loaded one (or a reload is forced).
bool track_ensure(const std::string& dir, bool network) {
  if (!track_reload_needed(dir, network)) return true;
  if (!track.dir.empty()) track_free(&track);
  force_reload = false;
  texture_bytes = 0;
  track.dir = dir;
  bike_track = &track;
  return track_load(&track) == 1;
}

}  // namespace

RiderDescription local_rider_description() {
  Identity id = identity_of_player();
  RiderDescription d;
  // The catalogue's own name, so the other machines build the same bike.
  d.bike = bike_info_lookup(id.model.c_str())->name;
  d.gear = id.body;
  d.graphics = id.bike;
  d.wheel = id.wheel;
  d.helmet = id.head;
  d.number = id.number;
  d.name = setting_name.text;
  return d;
}

void lines_remember() {
  line_learning = learn_lines;
  if (learned_lines_skill >= 0 && !track.dir.empty()) lines_save(&track, learned_lines_skill);
}

void race_status_hook_set(void (*hook)(const char*)) {
  status_hook = hook;
}

namespace {

Bike* race_build(const int* lineup, bool play_demo, bool record_demo, int64_t time_limit_ticks,
                 int laps, int robot_skill, bool network) {
  // A series event left before its results were final counts as it stands.
  record_series_event();
  race_status("Resetting...");

  // The shared generator, and the order robots are handed out in.
  game_rng.seed(static_cast<uint32_t>(tick_count));
  for (int i = 0; i < robot_roster_size; i++) robot_order[i] = i;
  for (int i = robot_roster_size - 1; i >= 1; i--) {
    uint32_t r = game_rng();
    std::swap(robot_order[i], robot_order[(r >> 16) % static_cast<uint32_t>(i)]);
  }

  race_status("Remembering lines...");
  if (!track.dir.empty()) {
    lines_remember();
    lines_clear();
  }
  close_playback();
  finish_recording();
  race_status("Cleaning up...");
  bikes_free();

  tick_count = 0;
  starter_tick = 640;
  race_time_limit = time_limit_ticks;
  race_extra_laps = laps;
  if (network) {
    start_tick = net.server_start_tick;
  } else {
    uint32_t r = game_rng();
    double u = static_cast<double>(r & 0x7FFFFFFF) / 2147483648.0;
    start_tick = static_cast<int64_t>(std::floor((13 + 2 * u) * 128));
  }
  time_trial = lineup == nullptr;
  false_start_ticks = 0;
  // The race rules and the demo recorder treat a connected race's riders apart.
  net_race_hooks_install(network);

  // A played demo brings its own track, race length and start; a network
  // race runs on the server's track.
  std::string dir = network ? net.server_track_name : chosen_track;
  if (play_demo) {
    std::string name = playback_demo.empty() ? default_demo_name : playback_demo;
    if (open_playback(name.c_str())) {
      const DemoHeader* h = playback_header();
      dir = h->track;
      race_time_limit = h->time_limit;
      race_extra_laps = laps = h->laps;
      start_tick = h->start_tick;
    }
  }
  bool track_reloaded = track_reload_needed(dir, network);
  if (track_reloaded) {
    view_track_changed();
    view_loading_show();
    texture_generation_next();  // what the new track does not ask for again goes
  }
  if (!track_ensure(dir, network)) {
    close_playback();
    return nullptr;
  }
  // A network race rides the ground as the server has it; offline, the ground
  // keeps what earlier races did to it and takes new ruts.
  track.terrain.locked = network;

  // The working lineup.
  int entries[max_riders];
  if (time_trial) {
    std::fill(entries, entries + max_riders, lineup_empty);
    entries[0] = lineup_human;
    tick_count = 38400;  // 300 s: the start gate is long down
    best_lap_ticks = 0;
    last_lap_ticks = 0;
  } else {
    std::copy(lineup, lineup + max_riders, entries);
  }
  // The ghosts of a played demo fill the empty entries in order.
  const DemoHeader* demo = playback_active() ? playback_header() : nullptr;
  int ghosts = demo ? static_cast<int>(demo->riders.size()) : 0;
  int first = -1;
  for (int i = 0; i < max_riders && first < 0; i++) {
    if (entries[i] != lineup_empty) first = i;
  }
  if (first >= 0) {
    viewed_slot = first;
  } else if (ghosts > 0) {
    // Every ghost takes the slot of its place in the header: the player's
    // own ride is watched when the demo holds it.
    viewed_slot = player_ghost(*demo);
  } else {
    entries[0] = lineup_robot;  // an empty race still gets one robot
  }
  bool have_human = false;
  for (int i = 0; i < max_riders; i++) {
    if (entries[i] != lineup_human) continue;
    if (have_human) {
      entries[i] = lineup_empty;
    } else {
      have_human = true;
      viewed_slot = i;
    }
  }

  learned_lines_skill = std::clamp(robot_skill, 0, robot_skills - 1);
  lines_load(&track, learned_lines_skill);
  race_status("Analyzing lines...");
  lines_analyse(&line_table);

  race_status("Loading bikes...");
  bike_roost_frequency = roost_frequency;
  int robots_used = 0;
  int ghost = 0;
  for (int i = 0; i < max_riders; i++) {
    controller[i] = replay;
    robot_reset(i);
    int code = entries[i];
    Identity id;
    if (code == lineup_server) {
      if (!network || !net_rider_info(i)) continue;
      id = identity_of_network_rider(i);
    } else if (code == lineup_empty) {
      if (ghost >= ghosts) continue;
      const DemoRider& g = demo->riders[ghost++];
      id.model = g.model;
      id.number = g.number;
      id.body = g.gear_texture;
      id.head = g.helmet_texture;
      id.bike = g.bike_texture;
      id.wheel = g.wheel_texture;
      id.controller = replay;
    } else if (code == lineup_human) {
      id = identity_of_player();
    } else if (code == lineup_robot || code == lineup_robot_two_stroke ||
               code == lineup_robot_four_stroke) {
      const char* filter = code == lineup_robot_two_stroke    ? "125"
                           : code == lineup_robot_four_stroke ? "250"
                                                              : nullptr;
      int n = robot_next(&robots_used, filter);
      if (n < 0) continue;
      id = identity_of_robot(n);
    } else if (code >= lineup_roster && roster_index_of_number(code - lineup_roster) >= 0) {
      id = identity_of_robot(roster_index_of_number(code - lineup_roster));
    } else {
      id.model = "rm125";
      id.controller = robot;
    }
    Bike* bike = bike_create(id.model.c_str(), i, id.number.c_str(), or_null(id.body),
                             or_null(id.head), or_null(id.bike), or_null(id.wheel));
    bikes[i] = bike;
    controller[i] = id.controller;
    float x, z, heading;
    if (network && code == lineup_server) {
      network_rider_spot(i, &x, &z, &heading);
    } else if (network && id.controller == human && net.client_slot < max_riders) {
      start_spot(net.client_slot, &x, &z, &heading);
    } else {
      start_spot(i, &x, &z, &heading);
    }
    bike_place(bike, x, z, heading);
    dJointGroupEmpty(physics_contacts());
    if (id.controller == human) {
      const dReal* p = dBodyGetPosition(bike_frame_body(bike));
      for (int k = 0; k < 3; k++) human_start_position[k] = static_cast<float>(p[k]);
    }
    if (id.controller == replay) bike_freeze(bike);
    if (id.controller == robot)
      set_personality(bike, practice ? personality_names[4] : id.personality.c_str());
    if (id.controller == human && local_autopilot)
      set_personality(bike, practice ? personality_names[4] : personality_names[1]);
  }
  roost_erode = erode;
  roost_install();
  roost_reset();
  // Only now do the textures the new track and the bikes no longer use go:
  // purged before the bikes were made, every bike texture would be read again.
  if (track_reloaded) texture_purge();
  lines_best_times_reset();

  if (record_demo) start_recording();
  show_messagef("%d MB texture memory used\n", static_cast<int>(texture_bytes >> 20));

  if (race_time_limit > 0) {
    race_finish_laps = laps_unknown;
    race_halfway_lap = laps_unknown;
  } else {
    race_finish_laps = laps;
    race_halfway_lap = (laps + 1) / 2;
  }
  gate_bar_angle.assign(track.timing.slots.size(), 1.0f);
  // The bars' placed orientation is kept once per track load, since the
  // tick turns the statues from it.
  if (gate_bar_base.size() != track.timing.slots.size() || track_reloaded) {
    gate_bar_base.clear();
    for (const StartSlot& slot : track.timing.slots) {
      GateBarBase b{};
      if (slot.gate_statue >= 0)
        memcpy(b.axes, track.objects.statues[slot.gate_statue].orientation, sizeof b.axes);
      gate_bar_base.push_back(b);
    }
  }
  bike_tick = tick_count;
  bike_start_tick = start_tick;

  if (time_trial) abort_time_trial_attempt();
  if (recording_active()) write_frame();
  if (playback_active()) read_frame();

  results_final = false;
  refresh_results();
  if (!bikes[viewed_slot] && !standings.empty()) viewed_slot = standings[0].slot;
  dJointGroupEmpty(physics_contacts());
  Bike* viewed = bikes[viewed_slot];
  if (viewed && controller[viewed_slot] == human) bike_apply_setup(viewed);
  if (viewed) {
    // The free camera starts just above the viewed bike.
    const dReal* p = dBodyGetPosition(viewed->bodies[body_frame]);
    for (int k = 0; k < 3; k++) free_position[k] = static_cast<float>(p[k]) + (k == 1 ? 5 : 0);
  }
  return viewed;
}

}  // namespace

Bike* load_race(const int* lineup, bool play_demo, bool record_demo, int64_t time_limit_ticks,
                int laps, int robot_skill) {
  race_lineup_remember(lineup);
  return race_build(lineup, play_demo, record_demo, time_limit_ticks, laps, robot_skill, false);
}

Bike* load_network_race(const int* lineup, int64_t race_ticks, int laps) {
  bool record = strcmp(choice_setting_text(&setting_record), "Yes") == 0;
  return race_build(lineup, false, record, race_ticks, laps, setting_skill.index, true);
}
