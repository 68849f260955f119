// A robot knocked off its line and left lying on its side on a slope beside
// the track gets up, finds its line again and rides on within 30 s.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "bike/assists.h"
#include "bike/bike.h"
#include "core/core.h"
#include "core/race_fixture.h"
#include "race/race.h"
#include "robots/robots.h"
#include "track/track.h"

namespace {

class Recovery : public RaceFixture {};

constexpr int ticks_per_second = 128;

Vec frame_at(const Bike* b) {
  return vec(dBodyGetPosition(bike_frame_body(b)));
}

double speed_of(const Bike* b) {
  Vec v = vec(dBodyGetLinearVel(bike_frame_body(b)));
  return std::sqrt(dot(v, v));
}

// Degrees the ground at (x, z) tilts from level.
double ground_tilt(float x, float z) {
  float n[3];
  terrain_normal(&track.terrain, x, z, n);
  return std::atan2(std::hypot(n[0], n[2]), n[1]) * 180 / std::numbers::pi;
}

// Horizontal feet from the frame to the nearest sample of the robot's line
// (what it keeps behind its target and what lies ahead).
double off_line(const Bike* b) {
  const RobotState& st = robot_state[b->slot];
  Vec p = frame_at(b);
  double best = 1e9;
  int n = static_cast<int>(st.line.size());
  for (int k = 0; k < n; ++k)
    best = std::min(best, std::hypot(st.line[k].x - p.x, st.line[k].z - p.z));
  return best;
}

// Lays the bike at rest on its side at (x, z), heading along `ahead`, and
// lifts it clear of the ground.
void lay_on_side(Bike* b, float x, float z, Vec ahead, float lean) {
  bike_reset(b);
  float angle = static_cast<float>(std::atan2(-ahead.x, -ahead.z));
  dQuaternion yaw, roll, q;
  dQFromAxisAndAngle(yaw, 0, 1, 0, angle);
  dQFromAxisAndAngle(roll, 0, 0, 1, lean);
  dQMultiply0(q, yaw, roll);
  double half = std::acos(std::clamp(q[0], -1.0, 1.0));
  double s = std::sin(half);
  if (s > 1e-9) bike_rotate(b, q[1] / s, q[2] / s, q[3] / s, 2 * half);
  bike_translate(b, x, terrain_height(&track.terrain, x, z) + 1, z);
  for (int k = 0; k < 40 && bike_touches_ground(b); ++k) bike_translate(b, 0, 0.25f, 0);
  dJointGroupEmpty(physics_contacts());
}

TEST_F(Recovery, ARobotOnItsSideOnASlopeBesideTheTrackIsBackOnItsLineWithin30s) {
  struct Case {
    int samples_ahead;          // where along its line from its target the search starts
    bool right;                 // which side of the line
    double side_min, side_max;  // feet from the line
    float lean;                 // radians: positive lies it on its left
  };
  const Case cases[] = {{2, true, 12, 45, 1.4f},
                        {2, false, 12, 45, -1.4f},
                        {20, true, 12, 45, -1.4f},
                        {20, false, 12, 45, 1.4f}};
  constexpr double min_tilt = 6;  // degrees
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "from " << c.samples_ahead << " samples on, " << (c.right ? "right" : "left"));
    std::vector<int> lineup(max_riders, lineup_empty);
    lineup[0] = lineup_robot;
    tick_count = 0;
    ASSERT_NE(load_race(lineup.data(), false, false, 0, 3, robot_skills - 1), nullptr);
    Bike* b = bikes[0];
    ASSERT_NE(b, nullptr);
    // Ride until the stuck rules apply and the robot is on its way.
    while (tick_count < start_tick + 75 * ticks_per_second) game_tick();
    RobotState& st = robot_state[0];
    ASSERT_EQ(st.recover_state, 0) << "riding normally before it is knocked off";
    int n = static_cast<int>(st.line.size());
    ASSERT_GT(n, st.target_index + c.samples_ahead + 2);

    // The first sloping ground beside the line, on the case's side, from the
    // chosen sample on.
    int k = -1;
    float x = 0, zz = 0;
    double out = 0;
    Vec ahead{};
    for (int j = st.target_index + c.samples_ahead; j + 1 < n && k < 0; ++j) {
      const LineSample& a = st.line[j];
      const LineSample& next = st.line[j + 1];
      Vec along = {next.x - a.x, 0, next.z - a.z};
      double len = std::sqrt(dot(along, along));
      if (len < 1) continue;
      along = along * (1 / len);
      Vec right = {-along.z, 0, along.x};
      for (double d = c.side_min; d <= c.side_max && k < 0; d += 1) {
        double o = c.right ? d : -d;
        float px = static_cast<float>(a.x + right.x * o),
              pz = static_cast<float>(a.z + right.z * o);
        if (ground_tilt(px, pz) < min_tilt) continue;
        k = j;
        x = px;
        zz = pz;
        out = o;
        ahead = along;
      }
    }
    if (k < 0) {
      double steepest = 0;
      for (int j = st.target_index; j < n; ++j)
        for (double o = -45; o <= 45; o += 3)
          steepest =
              std::max(steepest, ground_tilt(st.line[j].x + static_cast<float>(o), st.line[j].z));
      FAIL() << "no sloping ground beside the line; steepest " << steepest;
    }
    double tilt = ground_tilt(x, zz);

    lay_on_side(b, x, zz, ahead, c.lean);
    st.target_index = k;
    st.target_tick = tick_count;
    int64_t put_down = tick_count;

    // Back on its line: within 10 ft of it, upright and riding on it at
    // more than a walking pace, no longer freeing itself.
    double back = -1;
    while (tick_count < put_down + 30 * ticks_per_second) {
      game_tick();
      if (off_line(b) < 10 && st.recover_state == 0 && !crashed(b) && speed_of(b) > 10) {
        back = static_cast<double>(tick_count - put_down) / ticks_per_second;
        break;
      }
    }
    EXPECT_GE(back, 0) << "still " << off_line(b) << " ft off its line after 30 s"
                       << " (slope " << tilt << " degrees, " << out << " ft out)";
  }
}

}  // namespace
