// The robot's pedals: throttle and brakes from its speed against the speed
// it wants, eased while the rear tyre spins.
#include <gtest/gtest.h>

#include <vector>

#include "bike/bike.h"
#include "core/core.h"
#include "core/race_fixture.h"
#include "race/race.h"
#include "robots/robots.h"

namespace {

class RobotPedals : public RaceFixture {};

// Puts the rear tyre on the ground, its contact point sliding at `slip` ft/s
// along the ground.
void rear_slipping(Bike* b, float slip) {
  WheelContact& w = b->wheels[1];
  w.depth = 0.05f;
  w.normal[0] = 0;
  w.normal[1] = 1;
  w.normal[2] = 0;
  w.point_velocity[0] = 0;
  w.point_velocity[1] = 0;
  w.point_velocity[2] = slip;
}

TEST_F(RobotPedals, ASpinningRearTyreEasesTheThrottleButNeverShutsIt) {
  std::vector<int> lineup(max_riders, lineup_empty);
  lineup[0] = lineup_robot;
  ASSERT_NE(load_race(lineup.data(), false, false, 0, 1, robot_skills - 1), nullptr);
  Bike* b = bikes[0];
  ASSERT_NE(b, nullptr);
  ASSERT_FALSE(crashed(b));

  // Far below the speed it wants: full throttle while the tyre grips.
  struct Case {
    float slip;  // ft/s
    float min_throttle, max_throttle;
  };
  const Case cases[] = {
      {0, 1, 1},          // gripping
      {1.5f, 1, 1},       // the slip every driven tyre has
      {6, 0.3f, 0.75f},   // spinning: eased
      {40, 0.2f, 0.45f},  // spinning hard: eased most, still driving
  };
  float last = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "slip " << c.slip << " ft/s");
    rear_slipping(b, c.slip);
    robot_pedals(b, 0, 30);
    EXPECT_GE(b->throttle, c.min_throttle);
    EXPECT_LE(b->throttle, c.max_throttle);
    EXPECT_LE(b->throttle, last) << "more spin, more throttle";
    EXPECT_EQ(b->front_brake, 0);
    EXPECT_EQ(b->rear_brake, 0);
    last = b->throttle;
  }

  // At the speed it wants it brakes as before, spin or not.
  rear_slipping(b, 6);
  robot_pedals(b, 30.5f, 30);
  EXPECT_EQ(b->throttle, 0);
  EXPECT_FLOAT_EQ(b->rear_brake, 0.5f);
}

}  // namespace
