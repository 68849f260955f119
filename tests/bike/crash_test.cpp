// Crash and recovery, and the post-step update on an assembled bike standing
// on flat ground: crash causes, the crashed rider's controls, the slide, the
// recovery and remount, the leg particles, the automatic hold and arcade lean.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "bike/assists.h"
#include "files/files.h"
#include "test_util.h"
#include "track/track.h"

namespace {

// A flat 128 × 128 ft field at height 0 with one grippy surface.
void flat_track_make(Track* t) {
  Terrain& g = t->terrain;
  g.grid_shift = 4;
  g.grid_size = 33;
  g.spacing = 4;
  g.tile_size = 8;
  g.extent = 128;
  g.heights.assign(33 * 33, 0.0f);
  g.tile_map.assign(16 * 16, 0);
  g.surfaces.resize(256);
  g.surface_count = 1;
  g.surfaces[0].friction[0] = {1, 1000};
  g.surfaces[0].roll_resist[0] = {1, 2, 1000};
}

double length3(Vec v) {
  return std::sqrt(dot(v, v));
}

// The bike's collision shapes come from the game folder, whatever the tests
// before this one left in the environment.
class BikeRig : public TempDataDirs {
 protected:
  Track ground;
  Bike* bike = nullptr;

  void SetUp() override {
    TempDataDirs::SetUp();
    setenv("QV_HOME", DUNERIG_GAME_DIR "/", 1);
    data_reset();
    physics_world_create();
    flat_track_make(&ground);
    bike_track = &ground;
    bike_tick = 1000;
    bike_start_tick = 0;
    bike = bike_create(bike_info_at(0)->name, 0, "1", nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(bike->shapes[part_frame], nullptr) << message_recent(0);
    bike_place(bike, 64, 64, 0);
  }

  void TearDown() override {
    bike_destroy(bike);
    dJointGroupEmpty(physics_contacts());
    bike_track = nullptr;
    bike_tick = 0;
    TempDataDirs::TearDown();
  }

  // One game tick for this bike alone.
  void tick() {
    bike_collide(bike);
    physics_step();
    bike_post_step(bike, true);
    bike_tick++;
  }

  void ticks(int n) {
    for (int i = 0; i < n; i++) tick();
  }

  dBodyID body(int b) const { return bike->bodies[b]; }
  Vec rider_velocity() const { return vec(dBodyGetLinearVel(body(body_rider))); }
  bool mounted() const { return dJointGetBody(bike->joints[joint_rider_mount], 0) != nullptr; }

  // The rider body's offset from its riding place on the frame, feet.
  double rider_offset() const {
    const BikeInfo& in = bike->info;
    Vec place =
        body_point(body(body_frame), in.rider_body_pos[0] - in.frame_pos[0],
                   in.rider_body_pos[1] - in.frame_pos[1], in.rider_body_pos[2] - in.frame_pos[2]);
    return length3(vec(dBodyGetPosition(body(body_rider))) - place);
  }
};

TEST_F(BikeRig, SettledBikeDoesNotCrash) {
  ticks(256);
  EXPECT_GT(dBodyGetPosition(body(body_frame))[1], 0.5);  // standing on its wheels
  EXPECT_FALSE(crashed(bike));
  EXPECT_TRUE(mounted());
  EXPECT_LT(rider_offset(), 1.0);
}

TEST_F(BikeRig, CrashCausesTable) {
  // The frame at rest; the rider body given a velocity, and the ring slot of
  // four ticks ago a remembered one.
  struct Case {
    const char* name;
    Vec rider, remembered;
    float bump_timer;
    bool crash;
  };
  const Case cases[] = {
      {"at rest", {0, 0, 0}, {0, 0, 0}, 0, false},
      {"separating at 30 ft/s", {30, 0, 0}, {30, 0, 0}, 0, false},
      {"separating at 32 ft/s", {32, 0, 0}, {32, 0, 0}, 0, true},
      // Impact: (v - v4)·0.25/h + 32 upwards.
      {"stopping from 40 ft/s down", {0, 0, 0}, {0, -40, 0}, 0, false},
      {"stopping from 43 ft/s down", {0, 0, 0}, {0, -43, 0}, 0, true},
      {"struck bike keeps its rider", {32, 0, 0}, {32, 0, 0}, -10, false},
  };
  for (const Case& c : cases) {
    bike_reset(bike);
    bike_place(bike, 64, 64, 0);
    dBodySetLinearVel(body(body_rider), c.rider.x, c.rider.y, c.rider.z);
    float* slot = bike->velocity_ring[bike_tick & 3];
    slot[0] = static_cast<float>(c.remembered.x);
    slot[1] = static_cast<float>(c.remembered.y);
    slot[2] = static_cast<float>(c.remembered.z);
    bike->bump_timer = c.bump_timer;
    crash_check(bike);
    EXPECT_EQ(crashed(bike), c.crash) << c.name;
    EXPECT_EQ(mounted(), !c.crash) << c.name;
  }
}

TEST_F(BikeRig, CrashStartPutsTheFeetOnThePegs) {
  ticks(16);
  crash_start(bike);
  ASSERT_EQ(bike->crash_counter, 512);
  EXPECT_FALSE(mounted());
  const float* feet[2] = {bike->left_foot, bike->right_foot};
  for (int side = 0; side < 2; side++) {
    Vec peg = body_point(body(body_frame), bike->info.peg[side]);
    EXPECT_NEAR(feet[side][0], peg.x, 1e-4);
    EXPECT_NEAR(feet[side][1], peg.y, 1e-4);
    EXPECT_NEAR(feet[side][2], peg.z, 1e-4);
  }
  // A second crash while crashed changes nothing.
  bike->crash_counter = 300;
  crash_start(bike);
  EXPECT_EQ(bike->crash_counter, 300);
}

TEST_F(BikeRig, CrashedRiderControlsAreZeroAndShiftsRefused) {
  ticks(16);
  shift(bike, 0);
  crash_start(bike);
  set_throttle(bike, 1);
  set_sit(bike, 1);
  set_back_up(bike, 1);
  set_lean(bike, -1);
  EXPECT_EQ(bike->throttle, 0);
  EXPECT_EQ(bike->sit, 0);
  EXPECT_EQ(bike->back_up, 0);
  EXPECT_EQ(bike->lean, 0);
  int gear = bike->gear;
  shift(bike, 1);
  EXPECT_EQ(bike->gear, gear);
}

TEST_F(BikeRig, SlidingRiderHoldsTheCounterThenRecoveryRemounts) {
  ticks(16);
  crash_start(bike);
  // Keep the rider body sliding at 5 ft/s: the first phase lasts.
  for (int i = 0; i < 200; i++) {
    dBodySetLinearVel(body(body_rider), 5, 0, 0);
    tick();
    ASSERT_EQ(bike->crash_counter, 512) << "tick " << i;
  }
  // Let go: once the rider is slower than 2 ft/s the counter falls by one a tick.
  int first_drop = -1;
  for (int i = 0; i < 2000 && crashed(bike); i++) {
    int before = bike->crash_counter;
    tick();
    if (bike->crash_counter < before && first_drop < 0) first_drop = i;
    if (bike->crash_counter != 0 && bike->crash_counter < 512) {
      ASSERT_GE(bike->crash_counter, before - 1);
    }
  }
  EXPECT_GE(first_drop, 0);
  ASSERT_FALSE(crashed(bike));
  EXPECT_TRUE(mounted());
  EXPECT_LT(rider_offset(), 1e-6);  // placed exactly at its riding place
  // Riding continues: the controls take effect again.
  set_sit(bike, 1);
  EXPECT_EQ(bike->sit, 1);
  ticks(128);
  EXPECT_FALSE(crashed(bike));
  EXPECT_LT(rider_offset(), 1.0);
}

// Contact joints between the rider body and another body, made for the coming step.
int contacts_between(dBodyID rider, dBodyID other) {
  int n = 0;
  for (int i = 0; i < dBodyGetNumJoints(rider); i++) {
    dJointID j = dBodyGetJoint(rider, i);
    if (dJointGetType(j) != dJointTypeContact) continue;
    if (dJointGetBody(j, 0) == other || dJointGetBody(j, 1) == other) n++;
  }
  return n;
}

TEST_F(BikeRig, TheSlidingRiderCollidesWithItsOwnFrame) {
  // The sliding rider body moved into the frame, or 20 ft above it.
  for (double lift : {0.0, 20.0}) {
    ticks(16);
    crash_start(bike);
    dJointGroupEmpty(physics_contacts());
    const dReal* f = dBodyGetPosition(body(body_frame));
    dBodySetPosition(body(body_rider), f[0], f[1] + lift, f[2]);
    dBodySetLinearVel(body(body_rider), 5, 0, 0);
    crash_step(bike);
    int n = contacts_between(body(body_rider), body(body_frame));
    if (lift == 0)
      EXPECT_GT(n, 0) << "the rider's spheres inside the frame's push it out";
    else
      EXPECT_EQ(n, 0) << "nothing touches 20 ft apart";
    dJointGroupEmpty(physics_contacts());
    bike_reset(bike);
  }
}

TEST_F(BikeRig, RecoveryPullsTheRiderBack) {
  ticks(16);
  crash_start(bike);
  // Throw the rider body 4 ft sideways, at rest.
  const dReal* p = dBodyGetPosition(body(body_rider));
  dBodySetPosition(body(body_rider), p[0] + 4, p[1], p[2]);
  dBodySetLinearVel(body(body_rider), 0, 0, 0);
  bike->crash_counter = 200;
  double start = rider_offset();
  ticks(40);
  EXPECT_LT(rider_offset(), start - 1);
}

TEST_F(BikeRig, LegParticlesFallToTheGroundWithinReach) {
  ticks(16);
  crash_start(bike);
  // Lift both feet and let them drop.
  bike->left_foot[1] += 1.5f;
  bike->right_foot[1] += 1.5f;
  for (int i = 0; i < 256; i++) {
    legs_step(bike);
    for (int side = 0; side < 2; side++) {
      const float* foot = side == 0 ? bike->left_foot : bike->right_foot;
      ASSERT_GE(foot[1], 0.25f - 1e-4f);
      Vec hip = body_point(body(body_rider), bike->info.hip[side]);
      ASSERT_LE(length3(Vec{foot[0], foot[1], foot[2]} - hip),
                bike->info.thigh + bike->info.shin + 1e-3);
    }
  }
  EXPECT_EQ(bike->dab_blend, 0);
}

TEST_F(BikeRig, StoppedBikeWithAutoDabGetsFullBrakesAndHold) {
  set_auto_dab(bike, true);
  ticks(128);
  ASSERT_GT(bike->wheels[0].depth, 0);
  ASSERT_GT(bike->wheels[1].depth, 0);
  set_front_brake(bike, 0);
  set_rear_brake(bike, 0);
  tick();
  // The controls keep what the rider set, yet the axles were braked in full.
  EXPECT_EQ(bike->front_brake, 0);
  EXPECT_EQ(bike->rear_brake, 0);
  EXPECT_EQ(bike->sit, 0);
  EXPECT_NEAR(dJointGetHingeParam(bike->joints[joint_front_axle], dParamFMax),
              bike->front_brake_torque, 1e-6);
  EXPECT_NEAR(dJointGetHingeParam(bike->joints[joint_rear_axle], dParamFMax),
              bike->rear_brake_torque, 1e-6);
  // A push does not roll the held bike away.
  for (int b = 0; b < body_count; b++) dBodySetLinearVel(body(b), 1.5, 0, 0);
  ticks(64);
  EXPECT_LT(length3(vec(dBodyGetLinearVel(body(body_frame)))), 0.5);

  // Without the aid nothing brakes.
  set_auto_dab(bike, false);
  tick();
  EXPECT_EQ(dJointGetHingeParam(bike->joints[joint_front_axle], dParamFMax), 0);
}

TEST_F(BikeRig, ArcadeLeanMotorLeansTowardsTheSteering) {
  set_arcade(bike, true);
  set_auto_dab(bike, false);
  bike_track = nullptr;  // in the air: nothing else leans the bike
  set_steer(bike, -1);   // full left: lean left, positive roll
  ticks(16);
  EXPECT_GT(roll_angle(body(body_frame)), 0.05);
  dJointGroupEmpty(physics_contacts());
}

}  // namespace
