// The robot's pedals: throttle and brakes from its speed against the speed
// it wants, eased while the rear tyre spins.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "bike/assists.h"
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

class RobotFollowing : public RaceFixture {
 protected:
  // Sets a bike on the flat of the start straight at (x, z), heading `degrees`
  // from +x towards +z, every body moving at `speed` ft/s that way, its rear
  // tyre on the ground and gripping.
  static void ride(Bike* b, float x, float z, float degrees, float speed) {
    float a = degrees * 3.14159265f / 180;
    float dx = std::cos(a), dz = std::sin(a);
    bike_place(b, x, z, std::atan2(-dx, -dz));
    for (dBodyID body : b->bodies)
      if (body) dBodySetLinearVel(body, dx * speed, 0, dz * speed);
    rear_slipping(b, 0);
  }
};

// A robot riding its line at 40 ft/s where the line asks for 45 meets a bike
// going 20 ft/s: ahead in its way it slows, elsewhere it rides on.
TEST_F(RobotFollowing, ARobotSlowsBehindABikeInItsWayAndOnlyThen) {
  std::vector<int> lineup(max_riders, lineup_empty);
  lineup[0] = lineup_robot;
  lineup[1] = lineup_robot;
  ASSERT_NE(load_race(lineup.data(), false, false, 0, 1, robot_skills - 1), nullptr);
  Bike* me = bikes[0];
  Bike* other = bikes[1];
  ASSERT_NE(me, nullptr);
  ASSERT_NE(other, nullptr);

  // A straight line along +x over the flat of the start straight.
  const float x0 = 300, z0 = 830;
  RobotState& st = robot_state[me->slot];
  st.line.clear();
  for (int k = 0; k < 40; ++k) {
    LineSample s;
    s.x = x0 - 50 + 10.0f * k;
    s.z = z0;
    s.y = terrain_height(&track.terrain, s.x, s.z);
    s.speed = 45;
    st.line.push_back(s);
  }
  st.target_index = 11;  // 60 ft ahead
  st.recover_state = 0;
  tick_count = start_tick + 200 * 128;  // well into the race

  struct Case {
    const char* what;
    float along, across;  // feet from the robot, along and to the right of its way
    float heading;        // degrees the other bike's way turns from the robot's
    float speed;          // the other bike's, ft/s
    bool slows;
  };
  const Case cases[] = {
      {"right ahead on the same line", 16, 0, 0, 20, true},
      {"ahead, a foot and a half aside, parallel", 16, 1.5f, 0, 20, true},
      {"ahead, turning slightly across", 25, 0.5f, 4, 20, true},
      {"ahead in another lane", 16, 9, 0, 20, false},
      {"behind on the same line", -16, 0, 0, 20, false},
      {"far ahead", 120, 0, 0, 20, false},
      {"stopped right ahead", 10, 0, 0, 0, true},
      // Waiting for a bike that stands beside would hold both still.
      {"stopped beside on the left", 1, -2.5f, 0, 0, false},
      {"stopped beside on the right", 1, 2.5f, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ride(me, x0, z0, 0, 40);
    // +x along, +z to the right of a rider heading +x.
    ride(other, x0 + c.along, z0 + c.across, c.heading, c.speed);
    st.target_tick = tick_count;
    st.speed_cap_tick = -1000000;
    st.robot_throttle = 0;
    robot_drive(me);
    if (c.slows) {
      EXPECT_EQ(me->throttle, 0);
      EXPECT_GT(me->rear_brake, 0);
    } else {
      EXPECT_GT(me->throttle, 0.9f);
      EXPECT_EQ(me->rear_brake, 0);
    }
  }
}

}  // namespace
