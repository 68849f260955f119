// Time trial: the attempt abort, lap times, the fastlap ghost and its
// replacement, the backing-up abort; and the false-start penalty.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "bike/assembly_fixture.h"
#include "bike/bike.h"
#include "files/files.h"
#include "files/settings.h"
#include "platform/platform.h"
#include "race/demo_fixture.h"
#include "race/race.h"
#include "test_util.h"
#include "track/track.h"

namespace {

constexpr float ground = 10;  // feet, the flat ground's height

// A square loop on flat ground: gates A (0), B (1), the finish C (2) and D
// (3); the first lap is A B C, a normal lap D A B C (F = 3, P = 4).
void loop_track(Track* t) {
  *t = Track{};
  t->dir = "loop";
  fixture_ground(t, 4, 16, [](float, float) { return ground; });
  auto gate = [](float x, float z, float dx, float dz) {
    TimingGate g;
    g.centre[0] = x;
    g.centre[2] = z;
    g.direction[0] = dx;
    g.direction[2] = dz;
    g.radius = 20;
    return g;
  };
  t->timing.gates = {gate(150, 100, 1, 0), gate(300, 100, 1, 0), gate(400, 250, 0, 1),
                     gate(250, 400, -1, 0)};
  t->timing.sequence = {0, 1, 2, 3, 0, 1, 2};
  t->timing.first_lap = t->timing.first_lap_timed = 3;
  t->timing.normal_lap = t->timing.normal_lap_timed = 4;
}

class TimeTrialTest : public RaceSlotsTest {
 protected:
  void SetUp() override {
    RaceSlotsTest::SetUp();
    loop_track(&track);
    time_trial = true;
    tick_count = 38400;
    start_tick = 1700;
    race_time_limit = 0;
    race_extra_laps = 0;
    race_finish_laps = 0;
    best_lap_ticks = last_lap_ticks = 0;
    viewed_slot = 0;
    false_start_ticks = 0;
  }

  static Bike* bike_add(int slot, int ctrl, float x, float z) {
    return slot_bike_add(slot, ctrl, "kx125", "42", x, z);
  }

  // Moves the player's frame to (x, z), keeping its height.
  static void player_move(float x, float z) {
    const dReal* p = frame_of(0);
    bike_translate(bikes[0], x - static_cast<float>(p[0]), 0, z - static_cast<float>(p[2]));
  }

  // The game tick's parts that the time trial takes part in, up to the
  // demo player; tick_end runs the lap handling.
  void tick_begin(float x, float z) {
    time_trial_laps_remember();
    player_move(x, z);
    timing_gate_check(bikes[0]);
    tick_count++;
    write_frame();
    read_frame();
  }
  void tick_end() { time_trial_lap_check(); }
  void tick(float x, float z) {
    tick_begin(x, z);
    tick_end();
  }

  // Two feet past gate g along its direction.
  static void past_gate(int g, float* x, float* z) {
    const TimingGate& gate = track.timing.gates[g];
    *x = gate.centre[0] + 2 * gate.direction[0];
    *z = gate.centre[2] + 2 * gate.direction[2];
  }
  void tick_past(int g) {
    float x, z;
    past_gate(g, &x, &z);
    tick(x, z);
  }

  // The race load's part: the player in slot 0, the lap recording, the
  // abort that places the player, the first frame.
  void time_trial_begin() {
    bike_add(0, human, 50, 50);
    ASSERT_TRUE(start_recording());
    abort_time_trial_attempt();
    write_frame();
  }

  // From the run-up through the finish to the first gate after it; the
  // lap handling runs on that last tick. Returns the lap recording as it
  // was just before the handling.
  std::string first_attempt() {
    tick_past(1);
    tick_past(2);
    float x, z;
    past_gate(3, &x, &z);
    tick_begin(x, z);
    // The lap being recorded, written beside its name until it finishes.
    std::string lastlap = home_file("loop/lastlap.qvdemo.new");
    tick_end();
    return lastlap;
  }
};

TEST_F(TimeTrialTest, AbortPutsThePlayerBeforeTheFinishAlone) {
  bike_add(0, human, 50, 50);
  bike_add(1, replay, 60, 50);
  bike_add(5, replay, 70, 50);
  write_file(home + "loop/fastlap.qvdemo", "QV05 0 0 0 0\nloop\n");
  ASSERT_TRUE(open_playback("@loop/fastlap.qvdemo"));
  last_lap_ticks = 777;

  abort_time_trial_attempt();
  EXPECT_EQ(bikes[1], nullptr);
  EXPECT_EQ(bikes[5], nullptr);
  EXPECT_FALSE(playback_active());
  EXPECT_EQ(last_lap_ticks, 0);
  ASSERT_NE(bikes[0], nullptr);
  EXPECT_EQ(bikes[0]->gate_index, 1);  // max(F - 2, 0)

  // At gate B, facing its direction (+x): a bike's forward is its -z axis.
  const TimingGate& b = track.timing.gates[1];
  const dReal* p = frame_of(0);
  EXPECT_LT(std::hypot(p[0] - b.centre[0], p[2] - b.centre[2]), 6);
  dVector3 forward;
  dBodyVectorToWorld(bike_frame_body(bikes[0]), 0, 0, -1, forward);
  EXPECT_NEAR(forward[0], 1, 1e-5);
  EXPECT_NEAR(forward[2], 0, 1e-5);
  // Raised until free of the ground, and no higher than a quarter foot above that.
  EXPECT_FALSE(bike_touches_ground(bikes[0]));
  dJointGroupEmpty(physics_contacts());
  bike_translate(bikes[0], 0, -0.25f, 0);
  EXPECT_TRUE(bike_touches_ground(bikes[0]));
  dJointGroupEmpty(physics_contacts());
}

TEST_F(TimeTrialTest, FirstRunCopiesTheLapRecordingAndTheGhostRidesTheNextAttempt) {
  time_trial_begin();
  const dReal* start = frame_of(0);
  const double start_x = start[0], start_z = start[2];
  EXPECT_EQ(home_file("loop/fastlap.qvdemo"), "<none>");

  std::string lastlap = first_attempt();
  // The first counted lap skipped the timed finish-to-finish stretch: no time.
  EXPECT_EQ(last_lap_ticks, 0);
  EXPECT_EQ(best_lap_ticks, 0);
  // No fastlap existed, so the lap recording became it byte for byte.
  EXPECT_EQ(lastlap.rfind("QV05 1 0 0 1700\nloop\nkx125||||\n42\n", 0), 0u);
  EXPECT_EQ(home_file("loop/fastlap.qvdemo"), lastlap);
  // The finished lap took the name; a fresh lap recording holds only its header so far.
  EXPECT_EQ(home_file("loop/lastlap.qvdemo"), lastlap);
  EXPECT_EQ(home_file("loop/lastlap.qvdemo.new"), "QV05 1 0 0 1700\nloop\nkx125||||\n42\n");

  // The ghost: slot 1, driven by the recording, with the recorded identity.
  ASSERT_NE(bikes[1], nullptr);
  EXPECT_EQ(controller[1], replay);
  EXPECT_STREQ(bike_name(bikes[1]), "kx125");
  EXPECT_STREQ(bike_number(bikes[1]), "42");
  EXPECT_EQ(bikes[2], nullptr);
  EXPECT_TRUE(playback_active());
  EXPECT_EQ(bikes[1]->gate_index, 2);  // max(F - 1, 0)

  // The next tick poses the ghost where the attempt began.
  tick_past(3);
  EXPECT_TRUE(ghost_visible[1]);
  const dReal* g = frame_of(1);
  EXPECT_NEAR(g[0], start_x, 0.01);
  EXPECT_NEAR(g[2], start_z, 0.01);
}

struct LapCase {
  const char* name;
  int ghost_gate;  // the ghost's gate index when the player's lap ends
  bool skip_gate;  // the player missed a gate of the lap
  int64_t best_before;
  bool replaced;  // fastlap becomes the lap recording
  int64_t last_after, best_after;
};

TEST_F(TimeTrialTest, FinishedLapSetsTimesAndReplacesTheGhostOnlyWhenAhead) {
  const int lap = 2000;  // ticks from finish line to finish line
  const LapCase cases[] = {
      {"ahead of the ghost", 5, false, 0, true, lap, lap},
      {"behind the ghost", 8, false, 0, false, lap, lap},
      {"level with the ghost", 7, false, 0, false, lap, lap},
      {"slower than the best", 5, false, 1500, true, lap, 1500},
      {"faster than the best", 5, false, 2500, true, lap, lap},
      {"a skipped gate", 5, true, 0, false, 0, 0},
  };
  for (const LapCase& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    time_trial_begin();
    first_attempt();
    ASSERT_NE(bikes[1], nullptr);
    for (int k = 0; k < 3; k++) tick_past(3);  // the new lap recording grows
    const std::string fast_before = home_file("loop/fastlap.qvdemo");
    const std::string last_before = home_file("loop/lastlap.qvdemo.new");
    ASSERT_NE(fast_before, last_before);
    best_lap_ticks = c.best_before;

    // The player completes a lap: finish line (2) to finish line (6), then gate 7.
    time_trial_laps_remember();
    Bike* p = bikes[0];
    p->gate_ticks = {38000, 38100, 40000, 40500, 41000, 41500, 40000 + lap, 40000 + lap + 50};
    if (c.skip_gate) p->gate_ticks[4] = -1;
    p->gate_index = 7;
    bikes[1]->gate_index = c.ghost_gate;
    time_trial_lap_check();

    EXPECT_EQ(last_lap_ticks, c.last_after);
    EXPECT_EQ(best_lap_ticks, c.best_after);
    EXPECT_EQ(home_file("loop/fastlap.qvdemo"), c.replaced ? last_before : fast_before);
    // Either way the ghost starts again from the fastlap and a new lap is recorded.
    EXPECT_NE(bikes[1], nullptr);
    EXPECT_EQ(bikes[1]->gate_index, 2);
    EXPECT_EQ(home_file("loop/lastlap.qvdemo"), last_before);
    EXPECT_EQ(home_file("loop/lastlap.qvdemo.new"), "QV05 1 0 0 1700\nloop\nkx125||||\n42\n");
  }
}

TEST_F(TimeTrialTest, GhostLapSetsTheBestLap) {
  time_trial_begin();
  first_attempt();
  ASSERT_NE(bikes[1], nullptr);
  best_lap_ticks = 2500;

  // A ghost lap with a missing gate is not timed.
  time_trial_laps_remember();
  Bike* g = bikes[1];
  g->gate_ticks = {-1, -1, 40000, 40400, 40800, -1, 42000, 42050};
  g->gate_index = 7;
  time_trial_lap_check();
  EXPECT_EQ(best_lap_ticks, 2500);

  time_trial_laps_remember();
  g->gate_index = 2;
  time_trial_laps_remember();
  g->gate_ticks = {-1, -1, 40000, 40400, 40800, 41200, 42000, 42050};
  g->gate_index = 7;
  time_trial_lap_check();
  EXPECT_EQ(best_lap_ticks, 2000);
  EXPECT_EQ(last_lap_ticks, 0);  // the player's lap time is the player's own
}

TEST_F(TimeTrialTest, BackingUpAbortsOnlyThePlayersRideWhenSetTo) {
  struct Case {
    const char* name;
    bool trial;
    int viewed;
    bool menu;
    float back_up;
    const char* setting;
    bool aborts;
  };
  const Case cases[] = {
      {"backing up", true, 0, false, 0.6f, "Yes", true},
      {"half pressed", true, 0, false, 0.5f, "Yes", false},
      {"setting off", true, 0, false, 1, "No", false},
      {"menu open", true, 0, true, 1, "Yes", false},
      {"viewing the ghost", true, 1, false, 1, "Yes", false},
      {"not a time trial", false, 0, false, 1, "Yes", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    slots_clear();
    bike_add(0, human, 50, 50);
    bike_add(1, replay, 60, 60);
    time_trial = c.trial;
    viewed_slot = c.viewed;
    ASSERT_TRUE(choice_setting_select(&setting_time_trial_abort, c.setting));
    last_lap_ticks = 5;
    EXPECT_EQ(time_trial_abort_check(c.back_up, c.menu), c.aborts);
    EXPECT_EQ(bikes[1] == nullptr, c.aborts);
    EXPECT_EQ(last_lap_ticks, c.aborts ? 0 : 5);
  }
  settings_reset_defaults();
}

// ---- False start ----

TEST_F(TimeTrialTest, FalseStartHoldsTheBikeForFifteenSecondsAndTheWait) {
  time_trial = false;
  Bike* b = bike_add(0, human, 100, 100);
  const dReal* p = frame_of(0);
  const float start[3] = {static_cast<float>(p[0]), static_cast<float>(p[1]),
                          static_cast<float>(p[2])};
  tick_count = 1000;
  start_tick = 1700;
  messages_clear();

  bike_translate(b, 2.9f, 0, 0);
  false_start_check(b, start);
  EXPECT_EQ(false_start_ticks, 0);

  bike_translate(b, 0.2f, 0, 0);  // 3.1 feet out
  b->throttle = 1;
  false_start_check(b, start);
  // 15 s plus the 700 ticks still to wait, one of them spent this tick.
  EXPECT_EQ(false_start_ticks, 1920 + 700 - 1);
  EXPECT_STREQ(message_recent(0), "15 second false start penalty");
  EXPECT_EQ(b->front_brake, 1);
  EXPECT_EQ(b->rear_brake, 1);
  EXPECT_EQ(b->throttle, 0);
  EXPECT_EQ(b->back_up, 0);
  EXPECT_EQ(b->sit, 1);

  // The penalty runs down whatever happens, and is not given twice.
  tick_count = 1001;
  bike_translate(b, 10, 0, 0);
  false_start_check(b, start);
  EXPECT_EQ(false_start_ticks, 1920 + 700 - 2);

  false_start_ticks = 1;
  false_start_check(b, start);
  EXPECT_EQ(false_start_ticks, 0);
  b->throttle = 1;
  tick_count = 1701;  // after the start, distance no longer matters
  false_start_check(b, start);
  EXPECT_EQ(false_start_ticks, 0);
  EXPECT_EQ(b->throttle, 1);
}

}  // namespace
