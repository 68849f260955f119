// The HUD's rules: the tachometer needle, the race introduction's length
// text, and the results table waiting for the leader.
#include "ui/hud.h"

#include <gtest/gtest.h>

#include "core/race_fixture.h"
#include "race/race.h"

namespace {

TEST(Hud, NeedleSweepsFromLowerLeftThroughUprightAt8000Rpm) {
  EXPECT_FLOAT_EQ(tach_needle_degrees(8000), 0);
  EXPECT_FLOAT_EQ(tach_needle_degrees(0), -135);
  EXPECT_FLOAT_EQ(tach_needle_degrees(16000), 135);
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

}  // namespace
