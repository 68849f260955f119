// The HUD's rules: the tachometer needle, the lean indicator's angle, the race
// introduction's length text, and the results table waiting for the leader.
#include "ui/hud.h"

#include <gtest/gtest.h>
#include <ode/ode.h>

#include <cmath>
#include <cstring>

#include "core/race_fixture.h"
#include "race/race.h"
#include "track/track.h"

namespace {

TEST(Hud, NeedleSweepsFromLowerLeftThroughUprightAt8000Rpm) {
  EXPECT_FLOAT_EQ(tach_needle_degrees(8000), 0);
  EXPECT_FLOAT_EQ(tach_needle_degrees(0), -135);
  EXPECT_FLOAT_EQ(tach_needle_degrees(16000), 135);
}

TEST(Hud, PingLineShowsWholeMillisecondsCutTowardsZero) {
  struct Case {
    int ping_ticks;
    int64_t offset_ticks;
    const char* expect;
  };
  const Case cases[] = {
      {0, 0, "Ping - 0ms (0ms offset)"},
      {1, 1, "Ping - 7ms (7ms offset)"},          // 7.8125 ms each
      {13, 128, "Ping - 101ms (1000ms offset)"},  // 101.5625 ms
      {5, -3, "Ping - 39ms (-23ms offset)"},      // -23.4375 ms: cut towards zero
  };
  for (const Case& c : cases)
    EXPECT_EQ(ping_line_text(c.ping_ticks, c.offset_ticks), c.expect) << c.ping_ticks;
}

// A 16 ft square field of 5 × 5 samples whose ground rises towards +x at
// slope radians (0 for level ground).
Terrain ground_tilted(double slope) {
  Terrain t;
  t.grid_shift = 1;
  t.grid_size = 5;
  t.spacing = 4;
  t.tile_size = 8;
  t.extent = 16;
  for (int j = 0; j < 5; j++)
    for (int i = 0; i < 5; i++) t.heights.push_back(static_cast<float>(i * 4 * std::tan(slope)));
  return t;
}

TEST(Hud, LeanAngleIsTheGroundNormalSeenFromTheBike) {
  struct Case {
    const char* what;
    double slope;    // ground rising towards +x, radians
    double heading;  // turn about the vertical, radians (0 faces -z)
    double roll;     // about the bike's forward axis, positive raising its right side
    double lean;     // expected, positive leaning left
  };
  const Case cases[] = {
      {"upright on level ground", 0, 0, 0, 0},
      {"rolled left on level ground", 0, 0, 0.3, 0.3},
      {"rolled right on level ground", 0, 0, -0.5, -0.5},
      {"turned and rolled on level ground", 0, 1.2, 0.4, 0.4},
      {"upright across a slope rising to its right", 0.2, 0, 0, -0.2},
      {"rolled square to that slope", 0.2, 0, 0.2, 0},
      {"riding straight up the slope", 0.2, -std::acos(-1.0) / 2, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Terrain t = ground_tilted(c.slope);
    // Roll in the bike's own frame first, then the heading.
    dQuaternion yaw, roll, q;
    dQFromAxisAndAngle(yaw, 0, 1, 0, c.heading);
    dQFromAxisAndAngle(roll, 0, 0, 1, c.roll);
    dQMultiply0(q, yaw, roll);
    dMatrix3 rotation;
    dRfromQ(rotation, q);
    const double position[3] = {7, 1, 9};
    EXPECT_NEAR(lean_angle(&t, position, rotation), c.lean, 1e-5);
  }
}

TEST(Hud, LeanTurnsRedBeyond36DegreesEitherWay) {
  const struct {
    double a;
    bool red;
  } cases[] = {{0, false},    {0.6, false},   {0.628, false},
               {0.629, true}, {-0.629, true}, {1.2, true}};
  for (const auto& c : cases) EXPECT_EQ(lean_warning(c.a), c.red) << c.a;
}

TEST(Hud, RaceLengthTextNamesLapsMinutesOrBoth) {
  struct Case {
    int64_t limit_ticks;
    int laps;
    const char* text;
  };
  const Case cases[] = {
      {0, 5, "5 laps"},
      {20 * 60 * 128, 2, "20 minutes + 2 laps"},
      {15 * 60 * 128, 0, "15 minutes"},
  };
  int64_t limit = race_time_limit;
  int laps = race_extra_laps;
  for (const Case& c : cases) {
    race_time_limit = c.limit_ticks;
    race_extra_laps = c.laps;
    EXPECT_EQ(race_length_text(), c.text);
  }
  race_time_limit = limit;
  race_extra_laps = laps;
}

using HudRaceTest = RaceFixture;

TEST_F(HudRaceTest, ResultsTableWaitsForTheLeaderToFinish) {
  int lineup[max_riders] = {};
  lineup[0] = lineup[1] = lineup_robot;
  ASSERT_NE(load_race(lineup, false, false, 0, 1, 0), nullptr);
  ASSERT_EQ(standings.size(), 2u);
  EXPECT_FALSE(results_table_shown());
  // The rider behind finishing first is not enough: the leader must.
  bikes[standings[1].slot]->finished = true;
  EXPECT_FALSE(results_table_shown());
  bikes[standings[0].slot]->finished = true;
  EXPECT_TRUE(results_table_shown());
}

TEST_F(HudRaceTest, TheGapsLineKeepsRidersWithin3SecondsAtAGatePassedInTheLast15) {
  int lineup[max_riders] = {};
  lineup[0] = lineup[1] = lineup[2] = lineup_robot;
  ASSERT_NE(load_race(lineup, false, false, 0, 3, 0), nullptr);
  // Slot 0 passed gates 0..4; slots 1 and 2 are ahead, through gate 5.
  auto pass = [](int slot, int gates, int64_t gate4) {
    Bike* b = bikes[slot];
    b->gate_ticks.assign(gates, 0);
    for (int k = 0; k < gates; k++) b->gate_ticks[k] = gate4 - (4 - k) * 640;
    b->gate_index = gates;
  };
  struct Case {
    int64_t now;             // race tick
    int64_t ahead1, ahead2;  // the riders ahead at gate 4, ticks before slot 0
    const char* line;
  } cases[] = {
      {20000, 128, 256, " 2 (2.0)  1 (1.0) "},             // both within 3 s
      {20000, 128, 512, " 1 (1.0) "},                      // 4 s is too far
      {20000 + 15 * 128, 128, 256, " 2 (2.0)  1 (1.0) "},  // 15 s after the gate still counts
      {20000 + 16 * 128, 128, 256, ""},                    // 16 s is stale
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    pass(0, 5, 20000);
    pass(1, 6, 20000 - c.ahead1);
    pass(2, 6, 20000 - c.ahead2);
    strcpy(bikes[1]->number, "1");
    strcpy(bikes[2]->number, "2");
    refresh_results();
    ASSERT_EQ(standings.back().slot, 0);
    tick_count = c.now;
    EXPECT_EQ(gaps_line(0), c.line);
  }
}

}  // namespace
