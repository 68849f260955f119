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

class Recovery : public RaceFixture {
 protected:
  // Loads a three-lap race with one expert robot; its bike, or nullptr.
  static Bike* one_robot() {
    std::vector<int> lineup(max_riders, lineup_empty);
    lineup[0] = lineup_robot;
    tick_count = 0;
    if (!load_race(lineup.data(), false, false, 0, 3, robot_skills - 1)) return nullptr;
    return bikes[0];
  }
};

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
    Bike* b = one_robot();
    ASSERT_NE(b, nullptr);
    // Ride until the stuck rules apply and the robot is on its way, and on
    // until its line reaches far enough ahead (the next line is picked only
    // near the end of the one it rides).
    RobotState& st = robot_state[0];
    auto enough_ahead = [&] {
      return static_cast<int>(st.line.size()) > st.target_index + c.samples_ahead + 2;
    };
    while (tick_count < start_tick + 75 * ticks_per_second ||
           (!enough_ahead() && tick_count < start_tick + 90 * ticks_per_second))
      game_tick();
    ASSERT_EQ(st.recover_state, 0) << "riding normally before it is knocked off";
    ASSERT_TRUE(enough_ahead());
    int n = static_cast<int>(st.line.size());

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

// A gate counts only when the bike passes within its radius. A robot freeing
// itself wide of the next gate, with its target on the far side of it, makes
// for a point just through the gate, where the gate will count, instead of
// slipping past it and losing a lap's credit; the point it makes for is also
// where it pivots on its foot when stopped. Riding normally, an aim that
// would take it through the gate's plane wide of the gate is bent into it.
TEST_F(Recovery, ARobotWideOfTheNextGateMakesForTheGate) {
  Bike* b = one_robot();
  ASSERT_NE(b, nullptr);
  while (gate_tick(b, 0) == -1 && tick_count < start_tick + 60 * ticks_per_second) game_tick();
  ASSERT_NE(gate_tick(b, 0), -1) << "the first gate in a minute";
  ASSERT_EQ(b->gate_index, 0);

  const int k = 1;
  const TimingGate& g = track.timing.gates[lap_entry(&track.timing, k) % pass_through_flag];
  Vec centre = {g.centre[0], g.centre[1], g.centre[2]};
  Vec dir = {g.direction[0], 0, g.direction[2]};
  dir = dir * (1 / std::sqrt(dot(dir, dir)));
  Vec right = {-dir.z, 0, dir.x};

  // Samples of its line 100 ft through the gate and 30 ft short of it, once
  // it has picked the line that goes through.
  RobotState& st = robot_state[0];
  int through = -1, shy = -1;
  auto along = [&](int i) { return dot(Vec{st.line[i].x, centre.y, st.line[i].z} - centre, dir); };
  while (through < 0 && gate_tick(b, k) == -1 && tick_count < start_tick + 90 * ticks_per_second) {
    game_tick();
    int n = static_cast<int>(st.line.size());
    for (int i = st.target_index; i < n && through < 0; ++i)
      if (along(i) >= 100) through = i;
  }
  ASSERT_GE(through, 0) << "no sample of the line through the gate";
  ASSERT_EQ(gate_tick(b, k), -1) << "through the gate before it was moved";
  for (int i = through; i >= 0 && shy < 0; --i)
    if (along(i) <= -30) shy = i;
  ASSERT_GE(shy, 0);

  auto aim = [&](int target, int recovering) {
    st.target_index = target;
    st.target_tick = tick_count;
    st.recover_state = recovering;
    float p[3] = {};
    EXPECT_TRUE(bike_guide_point(b, p));
    return Vec{p[0], centre.y, p[2]};
  };
  auto at_sample = [&](Vec p, int i) {
    return std::hypot(p.x - st.line[i].x, p.z - st.line[i].z) < 0.01;
  };
  for (double across : {45.0, -45.0}) {
    SCOPED_TRACE(testing::Message() << across << " ft across");
    Vec at = centre + right * across - dir * 30;
    Vec to = Vec{st.line[through].x, 0, st.line[through].z} - Vec{at.x, 0, at.z};
    lay_on_side(b, static_cast<float>(at.x), static_cast<float>(at.z), to, 0);

    // Freeing itself towards the far side: just through the gate, well inside it.
    Vec p = aim(through, 3);
    EXPECT_GT(dot(p - centre, dir), 0);
    EXPECT_LT(dot(p - centre, dir), 10);
    EXPECT_LT(std::hypot(p.x - centre.x, p.z - centre.z), g.radius * 0.75);
    // Its target still short of the gate: the target.
    EXPECT_TRUE(at_sample(aim(shy, 3), shy));
    // Riding normally it pivots towards its target; but riding wide of the
    // gate, the aim it would ride through the gate's plane to is bent into
    // the gate.
    EXPECT_TRUE(at_sample(aim(through, 0), through));
    Vec far = {st.line[through].x, centre.y, st.line[through].z};
    Vec bent = gate_aim(b, far, false);
    EXPECT_GT(dot(bent - centre, dir), 0);
    EXPECT_LT(std::hypot(bent.x - centre.x, bent.z - centre.z), g.radius * 0.75);
  }
  // Riding straight at the gate's centre: its aim is left alone.
  Vec at = centre - dir * 30;
  lay_on_side(b, static_cast<float>(at.x), static_cast<float>(at.z), dir, 0);
  Vec through_centre = centre + dir * 60;
  Vec kept = gate_aim(b, through_centre, false);
  EXPECT_LT(std::hypot(kept.x - through_centre.x, kept.z - through_centre.z), 0.01);
}

}  // namespace
