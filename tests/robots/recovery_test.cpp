// A robot knocked off the track onto the slope beside it finds its way back
// to its line: it gets up, rides (or is helped) to the nearest point of the
// line it can reach and rides on from there.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "bike/bike.h"
#include "core/core.h"
#include "core/race_fixture.h"
#include "race/race.h"
#include "robots/robots.h"
#include "track/track.h"

namespace {

class Recovery : public RaceFixture {
 protected:
  void TearDown() override {
    lines_clear();
    RaceFixture::TearDown();
  }

  static double slope_at(float x, float z) {
    float n[3];
    terrain_normal(&track.terrain, x, z, n);
    double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    return len > 0 ? std::acos(std::clamp(n[1] / len, -1.0, 1.0)) : 0;
  }

  // Horizontal distance from the frame to the robot's line (its polyline).
  static double off_line(const Bike* b) {
    const RobotState& st = robot_state[b->slot];
    const dReal* p = dBodyGetPosition(bike_frame_body(b));
    double best = 1e9;
    for (size_t k = 0; k + 1 < st.line.size(); ++k) {
      const LineSample &a = st.line[k], &c = st.line[k + 1];
      double dx = c.x - a.x, dz = c.z - a.z, len2 = dx * dx + dz * dz;
      double u = len2 > 0 ? ((p[0] - a.x) * dx + (p[2] - a.z) * dz) / len2 : 0;
      u = std::clamp(u, 0.0, 1.0);
      best = std::min(best, std::hypot(p[0] - (a.x + u * dx), p[2] - (a.z + u * dz)));
    }
    return best;
  }
};

struct KnockCase {
  double seconds;  // into the race when the robot is knocked off
  int side;        // -1 left of its line, +1 right
};

TEST_F(Recovery, ARobotOnItsSideOnASlopeBesideTheTrackIsBackOnItsLineWithin30Seconds) {
  const KnockCase cases[] = {{30, -1}, {30, 1}, {45, -1}, {45, 1}, {60, -1}, {60, 1}};
  for (const KnockCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.seconds << " s, side " << c.side);
    std::vector<int> lineup(max_riders, lineup_empty);
    lineup[0] = lineup_robot;
    tick_count = 0;
    ASSERT_NE(load_race(lineup.data(), false, false, 0, 5, 2), nullptr);
    Bike* b = bikes[0];
    while (tick_count < start_tick + static_cast<int64_t>(c.seconds * 128)) game_tick();
    ASSERT_FALSE(crashed(b));

    // Beside the sample the robot aims at: the steepest ground 15 to 40 ft
    // off the line on that side.
    const RobotState& st = robot_state[0];
    ASSERT_GT(st.line.size(), 2u);
    int t = std::clamp(st.target_index, 1, static_cast<int>(st.line.size()) - 1);
    const LineSample &s = st.line[t], &prev = st.line[t - 1];
    double dx = s.x - prev.x, dz = s.z - prev.z, len = std::hypot(dx, dz);
    ASSERT_GT(len, 0);
    dx /= len;
    dz /= len;
    double rx = -dz * c.side, rz = dx * c.side;  // across the line, to the chosen side
    float x = s.x, z = s.z;
    double slope = -1;
    for (double d = 15; d <= 40; d += 1) {
      float cx = static_cast<float>(s.x + rx * d), cz = static_cast<float>(s.z + rz * d);
      double a = slope_at(cx, cz);
      if (a > slope) {
        slope = a;
        x = cx;
        z = cz;
      }
    }
    EXPECT_GT(slope, 3 * M_PI / 180) << "the spot should be on a slope";

    // Lay it on its side there, heading along the line, and knock the rider off.
    float heading = static_cast<float>(std::atan2(-dx, -dz));
    bike_place(b, x, z, heading);
    const dReal* p = dBodyGetPosition(bike_frame_body(b));
    float px = static_cast<float>(p[0]), py = static_cast<float>(p[1]),
          pz = static_cast<float>(p[2]);
    bike_translate(b, -px, -py, -pz);
    bike_rotate(b, static_cast<float>(dx), 0, static_cast<float>(dz), 1.3f * c.side);
    bike_translate(b, px, py + 0.5f, pz);
    crash_start(b);

    int64_t knocked = tick_count;
    bool back = false;
    while (!back && tick_count < knocked + 30 * 128) {
      game_tick();
      back = !crashed(b) && st.recover_state == 0 && off_line(b) < 8;
    }
    EXPECT_TRUE(back) << "still " << off_line(b) << " ft off its line after 30 s";
  }
}

}  // namespace

namespace {

class BackRow : public RaceFixture {
 protected:
  void TearDown() override {
    lines_clear();
    RaceFixture::TearDown();
  }
};

// A robot in the second row holds its launch until the bike in front of it
// in its lane has got clear, instead of riding into its back.
TEST_F(BackRow, RobotsBehindAnotherBikeLaunchOnlyOnceItIsClear) {
  const int lanes = 40, riders = 60;  // a full first row and half a second
  std::vector<int> lineup(max_riders, lineup_empty);
  for (int i = 0; i < riders; ++i) lineup[i] = lineup_robot;
  tick_count = 0;
  ASSERT_NE(load_race(lineup.data(), false, false, 0, 5, 2), nullptr);
  ASSERT_EQ(track.timing.slots.size(), static_cast<size_t>(lanes));
  // Where each back-row bike stands, and the gap to the bike in front of it
  // when it first moved off.
  std::vector<std::array<double, 2>> home(riders);
  for (int i = lanes; i < riders; ++i) {
    const dReal* p = dBodyGetPosition(bike_frame_body(bikes[i]));
    home[i] = {p[0], p[2]};
  }
  std::vector<double> gap(riders, -1);
  while (tick_count < start_tick + 6 * 128) {
    game_tick();
    for (int i = lanes; i < riders; ++i) {
      if (gap[i] >= 0) continue;
      const dReal* p = dBodyGetPosition(bike_frame_body(bikes[i]));
      if (std::hypot(p[0] - home[i][0], p[2] - home[i][1]) < 2) continue;
      const dReal* q = dBodyGetPosition(bike_frame_body(bikes[i - lanes]));
      gap[i] = std::hypot(p[0] - q[0], p[2] - q[2]);
    }
  }
  for (int i = lanes; i < riders; ++i) {
    ASSERT_GE(gap[i], 0) << "slot " << i << " never left its place";
    EXPECT_GT(gap[i], 20) << "slot " << i << " moved off into the bike in front";
  }
}

}  // namespace
