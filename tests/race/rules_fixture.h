// Test helpers for the race rules and results: a small in-memory lap layout,
// real bikes in a physics world, and riders driven through the gates by
// putting their frames in a gate's zone at a chosen tick.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "bike/bike.h"
#include "race/race.h"
#include "test_util.h"
#include "track/track.h"

// Four gates 200 ft apart, radius 10, travel along +z. The first lap runs
// from the start through gate 2 to the finish line at gate 3 (F = 2); a
// normal lap is gates 0, 1 (a pass-through entry), 2, 3 (P = 4). Finish
// lines are the running indices 1, 5, 9, 13, ...
inline TrackTiming rules_test_timing() {
  TrackTiming t;
  for (int g = 0; g < 4; g++) {
    TimingGate gate;
    gate.centre[0] = 100.0f + 200.0f * g;
    gate.centre[2] = 500;
    gate.direction[0] = 0;
    gate.direction[2] = 1;
    gate.radius = 10;
    t.gates.push_back(gate);
  }
  t.sequence = {2, 3, 0, pass_through_flag + 1, 2, 3};
  t.first_lap = 2;
  t.normal_lap = 4;
  t.first_lap_timed = 2;
  t.normal_lap_timed = 3;
  return t;
}

// One gate reached: at tick, the rider in slot stands in the zone of the
// gate of running index k.
struct GatePass {
  int64_t tick;
  int slot;
  int k;
};

class RaceRules : public TempDataDirs {
 protected:
  void SetUp() override {
    TempDataDirs::SetUp();
    physics_world_create();
    track.dir = "testtrack";
    track.timing = rules_test_timing();
    for (int i = 0; i < max_riders; i++) {
      bikes[i] = nullptr;
      controller[i] = robot;
    }
    tick_count = 0;
    start_tick = 0;
    time_trial = false;
    lap_race(3);
    race_state_clear();
  }

  void TearDown() override {
    for (int i = 0; i < max_riders; i++) {
      bike_destroy(bikes[i]);
      bikes[i] = nullptr;
    }
    race_state_clear();
    race_rider_passed_over = nullptr;
    race_rider_unaveraged = nullptr;
    race_series_record = nullptr;
    track.timing = TrackTiming();
    track.dir.clear();
    physics_world_destroy();
    TempDataDirs::TearDown();
  }

  static void lap_race(int laps) {
    race_time_limit = 0;
    race_extra_laps = laps;
    race_finish_laps = laps;
    race_halfway_lap = (laps + 1) / 2;
  }

  static void timed_race(int minutes, int laps) {
    race_time_limit = minutes * 60 * 128;
    race_extra_laps = laps;
    race_finish_laps = laps_unknown;
    race_halfway_lap = laps_unknown;
  }

  static Bike* add(int slot, const char* name, const char* number) {
    bikes[slot] = bike_create(name, slot, number, nullptr, nullptr, nullptr, nullptr);
    return bikes[slot];
  }

  // The frame 2 ft past the centre of gate k's line, well inside its zone.
  static void place(Bike* bike, int k) {
    const TimingGate& g = track.timing.gates[lap_entry(&track.timing, k) % pass_through_flag];
    dBodySetPosition(bike_frame_body(bike), g.centre[0] + 2 * g.direction[0], 3,
                     g.centre[2] + 2 * g.direction[2]);
  }

  // Runs the passes in tick order (stable for equal ticks), one gate check each.
  static void run(std::vector<GatePass> passes) {
    std::stable_sort(passes.begin(), passes.end(),
                     [](const GatePass& a, const GatePass& b) { return a.tick < b.tick; });
    for (const GatePass& p : passes) {
      tick_count = p.tick;
      place(bikes[p.slot], p.k);
      timing_gate_check(bikes[p.slot]);
    }
  }

  // Passes of running indices first..last at tick t0 + step × k, leaving out skip.
  static std::vector<GatePass> lane(int slot, int first, int last, int64_t t0, int64_t step,
                                    std::vector<int> skip = {}) {
    std::vector<GatePass> out;
    for (int k = first; k <= last; k++) {
      if (std::find(skip.begin(), skip.end(), k) == skip.end())
        out.push_back({t0 + step * k, slot, k});
    }
    return out;
  }

  static std::vector<GatePass> join(std::initializer_list<std::vector<GatePass>> parts) {
    std::vector<GatePass> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  }

  // A three-lap race in which rider C (slot 2, "33") cuts gates 3 and 7 by
  // 10 ticks each while A ("7") and B ("12") ride cleanly, 400 and 420 ticks
  // a gate from tick 1000. C starts 1700 ticks later and crosses the last
  // finish line between A and B. The clean average for both stretches is
  // (800 + 840) / 2 = 820, so C owes 820 + 128 - 10 = 938 ticks twice: 1876,
  // more than two of C's 810-tick laps, leaving 256 ticks and one lap.
  void cut_race() {
    add(0, "rm125", "7");
    add(1, "kx125", "12");
    add(2, "yz125", "33");
    std::vector<GatePass> c = {{2700, 2, 0}, {3100, 2, 1}, {3500, 2, 2}, {3510, 2, 4}, {3910, 2, 5},
                               {4310, 2, 6}, {4320, 2, 8}, {4720, 2, 9}, {5120, 2, 10}};
    run(join({lane(0, 0, 10, 1000, 400), lane(1, 0, 10, 1000, 420), c}));
  }
};
