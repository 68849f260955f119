// The flaggers' pictures from the race state, the turning lineup, and the
// race that follows at once under "--warp".
#include "core/race_flow.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "bike/bike.h"
#include "core/core.h"
#include "files/settings.h"
#include "net/net.h"

// Filled by race_lineup_remember each time load_race runs; warp_next_race turns a copy of it, so
// the race it loads is remembered one gate further on.
int race_lineup[max_riders];

namespace {

// Read by menu_lineup_turn before it counts up, so the first menu race after lineup_turns_reset
// keeps the gates unturned.
int menu_races_started = 0;

}  // namespace

FlaggerRace flagger_race_now() {
  FlaggerRace r;
  r.clock = static_cast<float>(static_cast<double>(tick_count) * tick_length);
  r.start_time = static_cast<float>(std::floor(static_cast<double>(starter_tick) * tick_length));
  // The leader is null when there are no standings or its slot holds no bike, and the lap board
  // then shows gate 0.
  const Bike* lead = standings.empty() ? nullptr : bikes[standings[0].slot];
  r.board_index = lead ? lead->gate_index : 0;
  r.laps = race_finish_laps;
  r.marked_lap = race_halfway_lap;
  for (int slot = 0; slot < max_riders; slot++) {
    const Bike* b = bikes[slot];
    // Riders who have already finished are left out even when crashed.
    if (b && crashed(b) && !b->finished) r.crashed_indices.push_back(b->gate_index);
  }
  return r;
}

void flaggers_frame() {
  // Without timing gates or a positive normal lap there is nothing for the flaggers to show.
  if (track.timing.gates.empty() || track.timing.normal_lap <= 0) return;
  flaggers_update(&track, flagger_race_now());
}

void race_lineup_remember(const int* lineup) {
  if (lineup) std::copy(lineup, lineup + max_riders, race_lineup);
}

void lineup_rotate(int* lineup, int n) {
  constexpr int gates = settings_slot_count;
  // Brings any n into 0..gates-1: n = -1 gives gates - 1, which moves every entry one gate back.
  // Only the first settings_slot_count entries move.
  int turn = ((n % gates) + gates) % gates;
  std::rotate(lineup, lineup + gates - turn, lineup + gates);
}

void menu_lineup_turn(int* lineup) {
  // With rotate_lineup 1, the third race from the menu (count 2) is turned by 2 gates.
  if (rotate_lineup != 0) lineup_rotate(lineup, rotate_lineup * menu_races_started);
  menu_races_started++;
}

void lineup_turns_reset() {
  menu_races_started = 0;
}

bool warp_next_race(const MainLoop* loop) {
  if (!warp || loop->view_mode == title_view || time_trial || net_connected()) return false;
  if (standings.empty() || !bikes[standings[0].slot]) return false;
  if (laps_completed(bikes[standings[0].slot]) < race_finish_laps) return false;
  int lineup[max_riders];
  // A copy, so race_lineup itself is not changed before load_race remembers the turned lineup.
  std::copy(race_lineup, race_lineup + max_riders, lineup);
  lineup_rotate(lineup, 1);
  chosen_track = track.dir;
  // Minutes become ticks at 128 per second, so 5 minutes gives 38400.
  auto minutes = static_cast<int64_t>(setting_minutes.value);
  bool record = strcmp(choice_setting_text(&setting_record), "Yes") == 0;
  load_race(lineup, false, record, minutes * 60 * 128, static_cast<int>(setting_laps.value),
            setting_skill.index);
  return true;
}
