// View modes and cameras: the per-frame rules and Tab, rider switching along
// the standings, the smoothed ground height, and the cameras' rules on a
// real bike on rabbithill.
#include "core/view.h"

#include <gtest/gtest.h>
#include <ode/ode.h>

#include <cmath>

#include "platform/window.h"
#include "race/race.h"
#include "race_fixture.h"

namespace {

TEST(ViewMode, RulesAndTabKeepOwnRiderOnRiderAndChaseViews) {
  struct Case {
    ViewMode mode;
    bool track, bike, human;
    ViewMode expected;
  };
  const Case cases[] = {
      {title_view, true, true, false, rider_view},  // a track arrived
      {free_view, true, true, true, rider_view},    // own bike: no free camera
      {chase_view, true, true, true, chase_view},
      {editor_view, true, true, true, editor_view},  // the editor stays
      {rider_view, true, false, false, free_view},   // no bike to look through
      {chase_view, false, true, false, title_view},  // no track
      {free_view, true, true, false, free_view},     // spectating may fly
  };
  for (const Case& c : cases)
    EXPECT_EQ(view_mode_rules(c.mode, c.track, c.bike, c.human), c.expected) << c.mode;

  // Tab on one's own bike alternates between rider and chase views; with the
  // editor it goes rider, editor, chase.
  auto tab = [](ViewMode m, bool editor) {
    return view_mode_rules(view_mode_next(m, editor), true, true, true);
  };
  EXPECT_EQ(tab(rider_view, false), chase_view);
  EXPECT_EQ(tab(chase_view, false), rider_view);
  EXPECT_EQ(tab(rider_view, true), editor_view);
  EXPECT_EQ(tab(editor_view, true), chase_view);
  // Spectating, the free camera is part of the cycle; the title stays.
  EXPECT_EQ(view_mode_next(chase_view, false), free_view);
  EXPECT_EQ(view_mode_next(free_view, false), rider_view);
  EXPECT_EQ(view_mode_next(title_view, false), title_view);
}

TEST(ViewMode, RiderSwitchingWalksTheStandingsAndStopsAtTheEnds) {
  standings = {{7, 0, 0, 0, 0}, {2, 0, 0, 0, 0}, {5, 0, 0, 0, 0}};
  EXPECT_EQ(viewed_slot_step(2, +1), 5);
  EXPECT_EQ(viewed_slot_step(2, -1), 7);
  EXPECT_EQ(viewed_slot_step(5, +1), 5);  // "Next Bike" on the last keeps the view
  EXPECT_EQ(viewed_slot_step(7, -1), 7);
  EXPECT_EQ(viewed_slot_step(9, +1), 9);  // not racing: stays
  standings.clear();
}

TEST(GroundHeightNear, WeightsSamplesInsideTheRadiusFullyAndFadesTheRing) {
  Terrain t;
  t.grid_shift = 3;
  t.grid_size = 17;
  t.spacing = 1;
  t.heights.assign(17 * 17, 0);
  EXPECT_FLOAT_EQ(ground_height_near(&t, 8, 8, 3), 0);
  // One raised sample at the centre: its share is 1 over the total weight.
  t.heights[8 + 8 * 17] = 10;
  float total = 0;
  for (int j = 0; j < 17; j++)
    for (int i = 0; i < 17; i++) {
      float d = std::hypot(i - 8.0f, j - 8.0f);
      if (d < 4) total += d < 3 ? 1 : 4 - d;
    }
  EXPECT_NEAR(ground_height_near(&t, 8, 8, 3), 10 / total, 1e-5f);
  // Beyond the field the border samples stand in.
  t.heights.assign(17 * 17, 2);
  EXPECT_NEAR(ground_height_near(&t, -30, 50, 4), 2, 1e-5f);
}

class CameraTest : public RaceFixture {
 protected:
  Bike* bike = nullptr;
  void SetUp() override {
    RaceFixture::SetUp();
    int lineup[max_riders] = {};
    lineup[0] = lineup_robot;
    bike = load_race(lineup, false, false, 0, 1, 0);
    ASSERT_NE(bike, nullptr);
    for (int k = 0; k < 128 * 4; k++) game_tick();
  }
};

TEST_F(CameraTest, ChaseCameraTrailsTheBikeAndNeverSinksBelowFiveFeetOverTheGround) {
  const dReal* p = dBodyGetPosition(bike->bodies[body_frame]);
  Camera c = chase_camera(bike, true, true, &track.terrain);
  // Rigid: straight behind along the bike's heading, 10 ft back horizontally.
  const dReal* r = dBodyGetRotation(bike->bodies[body_frame]);
  float back[2] = {static_cast<float>(r[2]), static_cast<float>(r[10])};
  float n = std::hypot(back[0], back[1]);
  float dx = c.position[0] - static_cast<float>(p[0]),
        dz = c.position[2] - static_cast<float>(p[2]);
  EXPECT_GT((dx * back[0] + dz * back[1]) / n, 7);
  float ground = ground_height_near(&track.terrain, c.position[0], c.position[2], 10);
  EXPECT_GE(c.position[1], ground + 5 - 1e-3f);

  // Spectating from low down into the ground: lifted to 5 ft above it.
  chase_height = -50;
  for (float angle : {0.0f, 1.5f, -2.5f}) {
    chase_angle = angle;
    Camera low = chase_camera(bike, false, false, &track.terrain);
    float g = ground_height_near(&track.terrain, low.position[0], low.position[2], 10);
    EXPECT_NEAR(low.position[1], g + 5, 1e-3f) << angle;
  }
  view_reset(c.position);
}

TEST_F(CameraTest, FreeCameraFliesAlongItsHeadingAndStaysTwoFeetUp) {
  float start[3] = {400, -100, 400};  // underground
  view_reset(start);
  SpectatorControls c;
  c.throttle = 1;
  for (int k = 0; k < 128; k++) free_camera_tick(c, nullptr, false, &track.terrain);
  // Speeding up by 80 and slowing by 60 per second nets 20 ft/s per second.
  EXPECT_NEAR(free_speed, 20, 0.5f);
  EXPECT_GT(free_position[2], 405);  // yaw 0 looks along +z
  EXPECT_NEAR(free_position[0], 400, 1e-3f);
  float g = ground_height_near(&track.terrain, free_position[0], free_position[2], 10);
  EXPECT_GE(free_position[1], g + 2 - 1e-3f);

  // Holding Sit turns the camera toward the viewed bike.
  c = SpectatorControls();
  c.sit = 1;
  for (int k = 0; k < 128 * 4; k++) free_camera_tick(c, bike, false, &track.terrain);
  const dReal* p = dBodyGetPosition(bike->bodies[body_frame]);
  float bearing = std::atan2(static_cast<float>(p[0]) - free_position[0],
                             static_cast<float>(p[2]) - free_position[2]);
  EXPECT_NEAR(std::remainder(free_yaw - bearing, 2 * static_cast<float>(M_PI)), 0, 0.1f);
}

TEST_F(CameraTest, RiderCameraSitsOnTheRiderAndPrintsItsOrientation) {
  const dReal* p = dBodyGetPosition(bike->bodies[body_rider]);
  Camera low = rider_camera(bike, 0, 0), high = rider_camera(bike, 1, 0);
  float d_low = 0, d_high = 0;
  for (int k = 0; k < 3; k++) {
    d_low += std::pow(low.position[k] - static_cast<float>(p[k]), 2.0f);
    d_high += std::pow(high.position[k] - static_cast<float>(p[k]), 2.0f);
  }
  EXPECT_NEAR(std::sqrt(d_low), std::hypot(0.5f, 0.4f), 1e-3f);
  EXPECT_NEAR(std::sqrt(d_high), std::hypot(1.0583830f, 1.1933695f), 1e-3f);
  // Pitching down tips the backward axis up.
  Camera pitched = rider_camera(bike, 0, 30);
  EXPECT_GT(pitched.rotation[2][1], low.rotation[2][1] + 0.3f);
  std::string line = orientation_line(1.5, low);
  EXPECT_EQ(line.rfind("t=1.500000 p0=", 0), 0u) << line;
  EXPECT_EQ(line.back(), '\n');
}

TEST_F(CameraTest, TheEnginesListenerIsTheDrawnCameraMovingWithIt) {
  MainLoop loop;
  loop.view_mode = chase_view;
  const FrameSize size = {320, 240};
  float p0[3], v[3], right[3];
  while (tick_count < start_tick + 256) game_tick();  // under way
  game_clock = 10;
  view_frame_draw(&loop, size);
  ASSERT_TRUE(view_camera_motion(p0, v, right));
  EXPECT_EQ(v[0], 0);  // a first frame has nothing to move from
  // The bike is ridden on for a fifth of a second; the camera follows it.
  for (int k = 0; k < 128 / 5; k++) game_tick();
  game_clock += 0.2;
  view_frame_draw(&loop, size);
  float p1[3];
  ASSERT_TRUE(view_camera_motion(p1, v, right));
  float moved = 0;
  for (int k = 0; k < 3; k++) {
    EXPECT_NEAR(v[k], (p1[k] - p0[k]) / 0.2f, 1e-2f) << k;
    moved += std::fabs(p1[k] - p0[k]);
  }
  EXPECT_NEAR(std::hypot(right[0], right[1], right[2]), 1, 1e-4f);
  EXPECT_NEAR(right[1], 0, 1e-4f);  // the chase camera's right is level
  EXPECT_GT(moved, 0.5f) << "the robot should be on its way";
  // A camera that jumps (the bike put back far away) is a cut, not a
  // 1500 ft/s flight: the listener starts again from rest.
  const dReal* at = dBodyGetPosition(bike->bodies[body_frame]);
  bike_place(bike, static_cast<float>(at[0]) + 300, static_cast<float>(at[2]), 0);
  game_clock += 0.2;
  view_frame_draw(&loop, size);
  ASSERT_TRUE(view_camera_motion(p1, v, right));
  EXPECT_EQ(std::hypot(v[0], v[1], v[2]), 0);
}

}  // namespace
