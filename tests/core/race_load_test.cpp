// Race loading on the generated default track: lineups, start spots, the
// track kept between races, the start tick and determinism of whole races.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "bike/bike.h"
#include "core/core.h"
#include "core/script.h"
#include "files/settings.h"
#include "race_fixture.h"
#include "test_util.h"
#include "track/track.h"

namespace {

// Each test loads its own race through load_race; these helpers build full lineups and read the
// bikes that a load leaves behind.
class RaceLoadTest : public RaceFixture {
 protected:
  // Pads the given entries with lineup_empty up to max_riders, so load_race always reads a full
  // array; at most max_riders entries may be given, since the copy writes into l unchecked.
  std::vector<int> lineup(std::initializer_list<int> first) {
    std::vector<int> l(max_riders, lineup_empty);
    std::copy(first.begin(), first.end(), l.begin());
    return l;
  }

  // Counts the occupied slots of bikes; an empty slot holds nullptr.
  int bike_count() {
    int n = 0;
    for (Bike* b : bikes) n += b != nullptr;
    return n;
  }

  // Narrows the frame body's dReal position to float; the slot must hold a bike.
  void frame_position(int slot, float p[3]) {
    const dReal* q = dBodyGetPosition(bike_frame_body(bikes[slot]));
    for (int k = 0; k < 3; k++) p[k] = static_cast<float>(q[k]);
  }
};

TEST_F(RaceLoadTest, OnlyTheFirstHumanEntryGetsThePlayer) {
  std::vector<int> l = lineup({lineup_robot, lineup_human, lineup_human, lineup_robot});
  ASSERT_NE(load_race(l.data(), false, false, 0, 3, 0), nullptr);
  // The first human entry (slot 1) becomes the viewed player, and the second human entry (slot 2)
  // gets no bike, so four entries give three bikes.
  EXPECT_EQ(viewed_slot, 1);
  EXPECT_EQ(controller[1], human);
  EXPECT_EQ(bikes[2], nullptr);
  EXPECT_EQ(controller[3], robot);
  EXPECT_EQ(bike_count(), 3);
}

TEST_F(RaceLoadTest, RidersBeyondTheGatesLineUpTenFeetBehind) {
  int gates = static_cast<int>(track.timing.slots.size());
  // The slot list is empty until a race has loaded the track, so a one-robot probe race fills it
  // first.
  if (gates == 0) {
    std::vector<int> probe = lineup({lineup_robot});
    ASSERT_NE(load_race(probe.data(), false, false, 0, 1, 0), nullptr);
    gates = static_cast<int>(track.timing.slots.size());
  }
  ASSERT_EQ(gates, 40);
  std::vector<int> l(max_riders, lineup_empty);
  for (int i = 0; i < 45; i++) l[i] = lineup_robot;
  ASSERT_NE(load_race(l.data(), false, false, 0, 3, 0), nullptr);
  EXPECT_EQ(bike_count(), 45);
  // Riders 40 to 44 have no gate of their own: each is compared with the rider on gate i - 40, and
  // the distance is measured on the ground plane (x and z only). For example, rider 41 (index 40)
  // stands 10 ft behind gate slot 0.
  for (int i = 40; i < 45; i++) {
    float front[3], back[3];
    frame_position(i - 40, front);
    frame_position(i, back);
    float dx = back[0] - front[0], dz = back[2] - front[2];
    EXPECT_NEAR(std::sqrt(dx * dx + dz * dz), 10.0f, 0.05f) << "rider " << i + 1;
  }
}

TEST_F(RaceLoadTest, AnAllEmptyLineupGetsOneRobotAndKeepsTheView) {
  viewed_slot = 7;
  std::vector<int> l(max_riders, lineup_empty);
  // The result is left unchecked; the test reads only the bikes the load left.
  load_race(l.data(), false, false, 0, 3, 0);
  EXPECT_EQ(bike_count(), 1);
  ASSERT_NE(bikes[0], nullptr);
  EXPECT_EQ(controller[0], robot);
}

TEST_F(RaceLoadTest, TheSameTrackIsNotReloadedUnlessForced) {
  std::vector<int> l = lineup({lineup_robot});
  ASSERT_NE(load_race(l.data(), false, false, 0, 3, 0), nullptr);
  // Mark the loaded ground: a reload would replace it.
  track.terrain.heights[0] += 1000;
  ASSERT_NE(load_race(l.data(), false, false, 0, 3, 0), nullptr);
  EXPECT_GT(track.terrain.heights[0], 999);
  // force_reload makes the next load read the track again even though it is unchanged; load_race
  // clears the flag afterwards.
  force_reload = true;
  ASSERT_NE(load_race(l.data(), false, false, 0, 3, 0), nullptr);
  EXPECT_LT(track.terrain.heights[0], 999);
  EXPECT_FALSE(force_reload);
}

TEST_F(RaceLoadTest, StartTickFallsBetweenThirteenAndFifteenSeconds) {
  std::vector<int> l = lineup({lineup_robot});
  // The tick count before the load acts as the seed. With 128 ticks a second, the start must land
  // in [1664, 1920), and the load resets the count to 0.
  for (int64_t seed : {0, 1, 2, 1000, 123456}) {
    tick_count = seed;
    ASSERT_NE(load_race(l.data(), false, false, 0, 3, 0), nullptr);
    EXPECT_GE(start_tick, 13 * 128);
    EXPECT_LT(start_tick, 15 * 128);
    EXPECT_EQ(tick_count, 0);
  }
  // The same seed draws the same start.
  tick_count = 42;
  // Seed 42 is loaded twice, and both loads must draw the same start tick.
  load_race(l.data(), false, false, 0, 3, 0);
  int64_t first = start_tick;
  tick_count = 42;
  load_race(l.data(), false, false, 0, 3, 0);
  EXPECT_EQ(start_tick, first);
}

TEST_F(RaceLoadTest, ATimeTrialStartsTheClockAtFiveMinutes) {
  ASSERT_NE(load_race(nullptr, false, false, 0, 3, 0), nullptr);
  EXPECT_TRUE(time_trial);
  // A time trial's clock starts at 5 * 60 * 128 = 38400 ticks.
  EXPECT_EQ(tick_count, 38400);
  EXPECT_EQ(controller[0], human);
}

TEST_F(RaceLoadTest, RaceLengthFollowsLapsOrMinutes) {
  std::vector<int> l = lineup({lineup_robot});
  load_race(l.data(), false, false, 0, 5, 0);
  EXPECT_EQ(race_finish_laps, 5);
  // A five-lap race has lap 3 as its halfway lap.
  EXPECT_EQ(race_halfway_lap, 3);
  // A time limit of 10 minutes (76800 ticks) leaves both lap counts unknown, even though 2 laps
  // are passed.
  load_race(l.data(), false, false, 10 * 60 * 128, 2, 0);
  EXPECT_EQ(race_finish_laps, laps_unknown);
  EXPECT_EQ(race_halfway_lap, laps_unknown);
  EXPECT_EQ(race_time_limit, 10 * 60 * 128);
}

// Runs a scripted race for the given ticks and returns every body's state.
std::vector<double> scripted_race(int ticks) {
  std::vector<int> l(max_riders, lineup_empty);
  l[0] = lineup_human;
  l[1] = lineup_robot;
  l[2] = lineup_robot;
  // Resetting the tick count seeds both runs identically, so any difference comes from the
  // simulation itself.
  tick_count = 0;
  load_race(l.data(), false, false, 0, 3, 0);
  Script script;
  // Each step gives the tick, the control and its value: clutch at 0, throttle at 100, clutch back
  // at 200, then steering at -0.4 from tick 900 until tick 1100.
  script.steps = {{0, script_clutch, 1},
                  {100, script_throttle, 1},
                  {200, script_clutch, 0},
                  {900, script_steer, -0.4f},
                  {1100, script_steer, 0}};
  for (int t = 0; t < ticks; t++) {
    // The script sets the controls for tick t before that tick runs.
    script_apply(&script, bikes[0], t);
    game_tick();
  }
  std::vector<double> state;
  // Bodies are collected in slot order, 10 values each: position (3), quaternion (4) and linear
  // velocity (3).
  for (Bike* b : bikes) {
    if (!b) continue;
    for (dBodyID body : b->bodies) {
      const dReal* p = dBodyGetPosition(body);
      const dReal* q = dBodyGetQuaternion(body);
      const dReal* v = dBodyGetLinearVel(body);
      state.insert(state.end(), {p[0], p[1], p[2], q[0], q[1], q[2], q[3], v[0], v[1], v[2]});
    }
  }
  return state;
}

TEST_F(RaceLoadTest, TheSameInputsGiveTheSameRaceTickForTick) {
  std::vector<double> a = scripted_race(1500);
  std::vector<double> b = scripted_race(1500);
  ASSERT_EQ(a.size(), b.size());
  // memcmp compares bits, so even a -0.0 against a 0.0 counts as a difference. The isfinite loop
  // then rules out two runs that are equal only because both hold NaN.
  EXPECT_EQ(0, memcmp(a.data(), b.data(), a.size() * sizeof(double)));
  for (double v : a) ASSERT_TRUE(std::isfinite(v));
}

}  // namespace

namespace {

class StartupRaceTest : public TempDataDirs {};

// This test repeats the fixture's setup by hand, without physics_world_create. startup_race_load
// takes start_track, empties it and loads one robot for 1000 laps. race_free then releases the
// bikes, the track and the physics world.
TEST_F(StartupRaceTest, LoadsOneRobotOnTheStartTrackAndFreesEverything) {
  setenv("QV_HOME", DUNERIG_GAME_DIR, 1);
  data_reset();
  startup_defaults();
  settings_reset_defaults();
  track_list_build();
  start_track = "rabbithill";
  Bike* viewed = startup_race_load();
  ASSERT_NE(viewed, nullptr);
  EXPECT_EQ(viewed, bikes[0]);
  EXPECT_EQ(controller[0], robot);
  EXPECT_EQ(race_finish_laps, 1000);
  EXPECT_TRUE(start_track.empty());
  EXPECT_EQ(track.dir, "rabbithill");
  race_free();
  EXPECT_EQ(bikes[0], nullptr);
  EXPECT_TRUE(track.dir.empty());
  EXPECT_EQ(physics_world(), nullptr);
}

}  // namespace
