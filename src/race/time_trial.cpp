// The time trial: flying laps in slot 0 against the best lap's ghost, lap
// times, the ghost and lap recordings; and the false-start penalty of a
// connected race.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "bike/bike.h"
#include "files/files.h"
#include "files/settings.h"
#include "platform/platform.h"
#include "race/demo.h"
#include "race/race.h"
#include "track/track.h"

int64_t false_start_ticks;

namespace {

constexpr int player_slot = 0;
constexpr int first_ghost_slot = 1;
constexpr int64_t false_start_penalty = 15 * 128;   // ticks
constexpr double false_start_distance_squared = 9;  // feet², from the start position

// Lap counts before this tick's work; -1 when the slot had no bike.
int player_laps_before = -1;
int ghost_laps_before = -1;

bool track_has_laps() {
  const TrackTiming& t = track.timing;
  return !t.gates.empty() && t.first_lap > 0 && t.normal_lap > 0;
}

// The first gate index of a flying lap's run-up (before) or the finish line.
int run_up_gate() {
  return std::max(track.timing.first_lap - 2, 0);
}
int finish_gate() {
  return std::max(track.timing.first_lap - 1, 0);
}

// Ticks from the first finish line to the next, or 0 when a gate between was skipped.
int64_t lap_length(const Bike* bike) {
  const int first = track.timing.first_lap - 1, n = track.timing.normal_lap;
  for (int k = first; k <= first + n; k++) {
    if (gate_tick(bike, k) < 0) return 0;
  }
  return gate_tick(bike, first + n) - gate_tick(bike, first);
}

void best_lap_update(int64_t lap) {
  if (lap > 0 && (best_lap_ticks == 0 || lap < best_lap_ticks)) best_lap_ticks = lap;
}

void ghosts_free() {
  for (int i = first_ghost_slot; i < max_riders; i++) {
    bike_destroy(bikes[i]);
    bikes[i] = nullptr;
    controller[i] = replay;
    ghost_visible[i] = false;
  }
}

// Ghosts for every rider of the demo being played, in slots 1, 2, ...
void ghosts_create() {
  const DemoHeader* header = playback_header();
  if (!header) return;
  int slot = first_ghost_slot;
  for (const DemoRider& r : header->riders) {
    if (slot >= max_riders) break;
    auto name = [](const std::string& s) { return s.empty() ? nullptr : s.c_str(); };
    Bike* bike = bike_create(r.model.c_str(), slot, r.number.c_str(), name(r.gear_texture),
                             name(r.helmet_texture), name(r.bike_texture), name(r.wheel_texture));
    bike_freeze(bike);  // posed from the records, never simulated
    bikes[slot] = bike;
    controller[slot] = replay;
    ghost_visible[slot] = false;
    slot++;
  }
}

bool file_exists(const std::string& name) {
  DataFile* f = data_open(name.c_str(), "rb");
  data_close(f);
  return f != nullptr;
}

// Copies a file byte for byte; the target is left alone when the source cannot be read.
void file_copy(const std::string& from, const std::string& to) {
  DataFile* in = data_open(from.c_str(), "rb");
  if (!in) return;
  DataFile* out = data_open(to.c_str(), "wb");
  if (out) {
    char buf[8192];
    size_t n;
    while ((n = data_read(in, buf, sizeof buf)) > 0) data_write(out, buf, n);
    data_close(out);
  }
  data_close(in);
}

}  // namespace

void abort_time_trial_attempt() {
  close_playback();
  ghosts_free();
  Bike* player = bikes[player_slot];
  if (player && track_has_laps()) {
    const int gate = run_up_gate();
    const int32_t entry = lap_entry(&track.timing, gate) % pass_through_flag;
    const int count = static_cast<int>(track.timing.gates.size());
    const TimingGate& g = track.timing.gates[std::clamp(entry, 0, count - 1)];
    // A bike is built facing -z, so this heading faces it along the gate's direction.
    float heading = std::atan2(-g.direction[0], -g.direction[2]);
    bike_place(player, g.centre[0], g.centre[2], heading);
    dJointGroupEmpty(physics_contacts());
    set_gate_index(player, gate);
  }
  last_lap_ticks = 0;
  refresh_results();
}

void time_trial_laps_remember() {
  Bike* player = bikes[player_slot];
  Bike* ghost = bikes[first_ghost_slot];
  player_laps_before = player ? laps_completed(player) : -1;
  ghost_laps_before = ghost ? laps_completed(ghost) : -1;
}

void time_trial_lap_check() {
  if (!time_trial || !track_has_laps()) return;
  Bike* ghost = bikes[first_ghost_slot];
  if (ghost && ghost_laps_before >= 0 && laps_completed(ghost) != ghost_laps_before) {
    best_lap_update(lap_length(ghost));
  }
  Bike* player = bikes[player_slot];
  if (!player || player_laps_before < 0 || laps_completed(player) == player_laps_before) return;

  const int player_gate = player->gate_index;
  const int ghost_gate = ghost ? ghost->gate_index : -1;
  close_playback();
  finish_recording();
  ghosts_free();
  const int64_t lap = lap_length(player);
  best_lap_update(lap);
  last_lap_ticks = lap;

  const std::string fast = time_trial_demo_name(track.dir, "fastlap");
  const std::string last = time_trial_demo_name(track.dir, "lastlap");
  if (!file_exists(fast) || (lap > 0 && ghost_gate < player_gate)) file_copy(last, fast);
  if (open_playback(fast.c_str())) ghosts_create();
  start_recording();

  const int finish = finish_gate();
  for (int i = first_ghost_slot; i < max_riders; i++) {
    if (bikes[i]) set_gate_index(bikes[i], finish);
  }
  set_gate_index(player, finish);
  timing_gate_check(player);
  refresh_results();
}

bool time_trial_abort_check(float back_up, bool menu_open) {
  if (!time_trial || menu_open || !(back_up > 0.5f)) return false;
  if (viewed_slot != player_slot || !bikes[player_slot] || controller[player_slot] != human) {
    return false;
  }
  if (strcmp(choice_setting_text(&setting_time_trial_abort), "Yes") != 0) return false;
  abort_time_trial_attempt();
  return true;
}

void false_start_check(Bike* bike, const float start_position[3]) {
  if (false_start_ticks == 0 && tick_count <= start_tick) {
    const dReal* p = dBodyGetPosition(bike_frame_body(bike));
    double d2 = 0;
    for (int k = 0; k < 3; k++) d2 += (p[k] - start_position[k]) * (p[k] - start_position[k]);
    if (d2 >= false_start_distance_squared) {
      false_start_ticks = false_start_penalty + (start_tick - tick_count);
      show_message("15 second false start penalty");
    }
  }
  if (false_start_ticks <= 0) return;
  false_start_ticks--;
  set_front_brake(bike, 1);
  set_rear_brake(bike, 1);
  set_back_up(bike, 0);
  set_clutch(bike, 0);
  set_throttle(bike, 0);
  set_sit(bike, 1);
}
