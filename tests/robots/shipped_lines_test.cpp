// The racing lines the default track ships, ridden by robots: a robot keeps
// the speed its line arrives with over any stretch the line was ridden in the
// air, so the lines must reach the whoops (the sand stretch) slowly enough to
// be ridden through without falling.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "bike/bike.h"
#include "core/core.h"
#include "core/race_fixture.h"
#include "robots/robots.h"
#include "track/track.h"

namespace {

class ShippedLines : public RaceFixture {
 protected:
  void TearDown() override {
    lines_clear();
    RaceFixture::TearDown();
  }

  // Whether the ground at (x, z) is the sand of the whoops.
  static bool on_sand(float x, float z) {
    const Terrain& t = track.terrain;
    return t.surfaces[surface_at(&t, x, z)].base_name.rfind("sand", 0) == 0;
  }
};

TEST_F(ShippedLines, RobotsOfEverySkillRideThroughTheWhoops) {
  for (int skill = 0; skill < robot_skills; ++skill) {
    const int robots = 4;
    std::vector<int> lineup(max_riders, lineup_empty);
    for (int i = 0; i < robots; ++i) lineup[i] = lineup_robot;
    tick_count = 0;
    ASSERT_NE(load_race(lineup.data(), false, false, 0, 5, skill), nullptr);
    bool sand_seen = false;
    for (int x = 0; x < 1024 && !sand_seen; x += 4)
      for (int z = 0; z < 1024 && !sand_seen; z += 4) sand_seen = on_sand(x, z);
    ASSERT_TRUE(sand_seen) << "the track has whoops on sand";

    // Each robot's crossings of the sand, and its falls there, over the first lap and a half.
    int crossed[robots] = {}, fell[robots] = {};
    bool was_on[robots] = {}, was_crashed[robots] = {};
    while (tick_count < start_tick + 150 * 128) {
      game_tick();
      for (int i = 0; i < robots; ++i) {
        const dReal* p = dBodyGetPosition(bike_frame_body(bikes[i]));
        bool on = on_sand(static_cast<float>(p[0]), static_cast<float>(p[2]));
        bool down = crashed(bikes[i]);
        if (on && !was_on[i]) ++crossed[i];
        if (down && !was_crashed[i] && on) ++fell[i];
        was_on[i] = on;
        was_crashed[i] = down;
      }
    }
    int crossings = 0, falls = 0;
    for (int i = 0; i < robots; ++i) crossings += crossed[i], falls += fell[i];
    EXPECT_GE(crossings, robots) << robot_skill_names[skill] << ": every robot reached the whoops";
    // Riding in a pack, one may still be knocked down there by another; lines
    // that arrive too fast bring down nearly every robot.
    EXPECT_LE(falls, 1) << robot_skill_names[skill] << ": falls in the whoops";
  }
}

}  // namespace
