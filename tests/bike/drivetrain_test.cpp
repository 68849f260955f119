// Engine, clutch and gearbox: the controls, shifting, the torque curve and its
// wheelie cut, automatic shifting, the driveline spring and clutch, and the
// brakes with their aids, on a small rig of bodies and joints.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "bike/assembly_fixture.h"
#include "bike/bike.h"

namespace {

constexpr double h = 1.0 / 128;

// Five gears, 3:1 primary, 12/48 sprockets. The closed-throttle curve falls
// from 2 ft·lbf at 0 rpm by 0.2 per 500 rpm; the open curve is 20 up to
// 11000 rpm and falls through 0 at 12000 (its maximum) to be negative above.
BikeInfo drive_info() {
  BikeInfo info = {};
  info.name = "test";
  info.engine_class = "250f";
  info.primary_ratio = 3;
  info.countershaft_teeth = 12, info.rear_sprocket_teeth = 48;
  const float gears[gear_count] = {2, 1.5f, 1.2f, 1, 0.8f, -1};
  for (int g = 0; g < gear_count; g++) info.gear_ratio[g] = gears[g];
  for (int i = 0; i < torque_points; i++) {
    info.closed_torque[i] = 2 - 0.2f * i;
    info.open_torque[i] = i <= 22 ? 20 : i == 23 ? 10 : -20.0f * (i - 24);
  }
  info.max_rpm = 12000;
  info.engine_inertia = 0.01f;
  info.driveline_stiffness = 7500;
  info.driveline_damping = 0.75f;
  info.shift_down_rpm = 6000, info.shift_up_rpm = 10500;
  return info;
}

Bike drive_bike() {
  Bike bike;
  bike.info = drive_info();
  bike.engine_inertia = bike.info.engine_inertia;
  bike.final_drive = 4;
  bike.aids = 0;
  return bike;
}

void rpm_set(Bike* bike, double rpm) {
  bike->engine_speed = static_cast<float>(rpm / rpm_per_rad_s);
}

TEST(DrivetrainControls, ClutchLeverMapsToEngagementAndLetsOutGradually) {
  struct Case {
    float clutch, lever, result;
  };
  const float growth = 4.0f / 128;
  const Case cases[] = {
      {1, 0, 1},                      // released lever, engaged clutch
      {1, 0.5f, 1 - 0.5f * 8 / 7},    // pulling disengages at once
      {1, 7.0f / 8, 0},               // fully out from 7/8 of the pull
      {1, 1, 0},                      //
      {1, 2, 0},                      // lever beyond its range
      {0, 0, growth},                 // letting out grows 4 per second
      {0.5f, 0, 0.5f + growth},       //
      {0.99f, 0, 1},                  // never past engaged
      {0.2f, 0.5f, 0.2f + growth},    // growing towards a partial target
      {0.42f, 0.5f, 0.42f + growth},  // may pass the target by one step
      {0.5f, -1, 0.5f + growth},      // a negative lever counts as released
      {0.5f, NAN, 0},                 // a broken lever reading disengages
  };
  for (const Case& c : cases) {
    Bike bike = drive_bike();
    bike.clutch = c.clutch;
    set_clutch(&bike, c.lever);
    EXPECT_NEAR(bike.clutch, c.result, 1e-6) << c.clutch << " lever " << c.lever;
  }

  Bike bike = drive_bike();
  bike.clutch = 0;
  for (int tick = 0; tick < 31; tick++) set_clutch(&bike, 0);
  EXPECT_LT(bike.clutch, 1);
  set_clutch(&bike, 0);
  EXPECT_EQ(bike.clutch, 1);  // a quarter second from pulled to engaged
}

TEST(DrivetrainControls, ThrottleAndBrakesClampAndThrottleIsShutWhileCrashed) {
  struct Case {
    float input, stored;
  };
  const Case cases[] = {{0.25f, 0.25f}, {-1, 0}, {1.5f, 1}, {NAN, 0}, {INFINITY, 1}};
  for (const Case& c : cases) {
    Bike bike = drive_bike();
    set_throttle(&bike, c.input);
    set_front_brake(&bike, c.input);
    set_rear_brake(&bike, c.input);
    EXPECT_EQ(bike.throttle, c.stored) << c.input;
    EXPECT_EQ(bike.front_brake, c.stored) << c.input;
    EXPECT_EQ(bike.rear_brake, c.stored) << c.input;
  }
  Bike bike = drive_bike();
  bike.throttle = 0.5f;
  bike.crash_counter = 512;
  set_throttle(&bike, 1);
  EXPECT_EQ(bike.throttle, 0);
  set_front_brake(&bike, 1);
  EXPECT_EQ(bike.front_brake, 1);  // brakes stay with the rider
}

TEST(DrivetrainShift, OncePerPressWithinExistingGears) {
  struct Case {
    const char* what;
    int gear;
    std::vector<int> inputs;
    bool crashed;
    bool no_third;  // the third gear is missing from the record
    int result;
    int last_input;
  };
  const Case cases[] = {
      {"up from first", 0, {1}, false, false, 1, 1},
      {"held up shifts once", 0, {1, 1, 1}, false, false, 1, 1},
      {"released between presses", 0, {1, 0, 1}, false, false, 2, 1},
      {"down and up", 3, {-1, 1}, false, false, 3, 1},
      {"up in fifth of a five-speed keeps fifth", 4, {1}, false, false, 4, 1},
      {"down in first keeps first", 0, {-1}, false, false, 0, -1},
      {"outside -1..1 is ignored", 0, {2, -5}, false, false, 0, 0},
      {"crashed refuses", 1, {1}, true, false, 1, 0},
      {"a missing gear is skipped downwards", 1, {1}, false, true, 1, 1},
      {"down from above a missing gear", 3, {-1}, false, true, 1, -1},
  };
  for (const Case& c : cases) {
    Bike bike = drive_bike();
    if (c.no_third) bike.info.gear_ratio[2] = 0;
    bike.gear = c.gear;
    if (c.crashed) bike.crash_counter = 100;
    for (int input : c.inputs) shift(&bike, input);
    EXPECT_EQ(bike.gear, c.result) << c.what;
    EXPECT_EQ(current_gear(&bike), c.result) << c.what;
    EXPECT_EQ(bike.last_shift_input, c.last_input) << c.what;
  }

  Bike six = drive_bike();
  six.info.gear_ratio[5] = 0.7f;
  six.gear = 4;
  shift(&six, 1);
  EXPECT_EQ(six.gear, 5);
  shift(&six, 0);
  shift(&six, 1);
  EXPECT_EQ(six.gear, 5);
}

TEST(DrivetrainEngine, TorqueInterpolatesAndBlendsWithThrottle) {
  struct Case {
    double rpm;
    float throttle;
    double torque;
  };
  const Case cases[] = {
      {0, 0, 2},                                 // closed throttle at rest
      {0, 1, 20},                                //
      {750, 0, 1.7},                             // half way between 500 and 1000
      {750, 0.5f, 1.7 + (20 - 1.7) * 0.5},       //
      {11750, 1, 5},                             // open curve half way from 10 to 0
      {11750, 0.25f, -2.7 + (5 + 2.7) * 0.25},   //
      {13000, 1, -40},                           // negative above its maximum
      {24500, 1, -20.0 * 25},                    // last point
      {40000, 0.5f, -7.8 + (-500 + 7.8) * 0.5},  // held at the last point
      {-3000, 1, 20},                            // below zero uses the first
  };
  for (const Case& c : cases) {
    Bike bike = drive_bike();
    rpm_set(&bike, c.rpm);
    bike.throttle = c.throttle;
    EXPECT_NEAR(engine_torque(&bike), c.torque, 1e-4) << c.rpm << " rpm, throttle " << c.throttle;
    EXPECT_NEAR(engine_rpm(&bike), c.rpm, 1e-3 * std::fabs(c.rpm) + 1e-3);
  }
}

// Frame, wheels, lower fork and swing arm with the front axle, rear axle and
// swing arm pivot hinges, placed as on a bike facing −z.
class DrivetrainRig : public ::testing::Test {
 protected:
  Bike bike = drive_bike();

  void SetUp() override {
    physics_world_create();
    dWorldID world = physics_world();
    const float positions[][3] = {{0, 2, 0},     {0, 1, -3},       {0, 1, 3},
                                  {0, 2.9f, -2}, {0, 1.8f, -2.8f}, {0, 1.4f, 1.5f}};
    for (int b = 0; b <= body_swingarm; b++) {
      bike.bodies[b] = dBodyCreate(world);
      dMass m;
      dMassSetSphereTotal(&m, b == body_frame ? 10 : 0.5, 0.5);
      dBodySetMass(bike.bodies[b], &m);
      dBodySetPosition(bike.bodies[b], positions[b][0], positions[b][1], positions[b][2]);
    }
    hinge_make(joint_front_axle, body_fork_lower, body_front_wheel, positions[body_front_wheel]);
    hinge_make(joint_rear_axle, body_swingarm, body_rear_wheel, positions[body_rear_wheel]);
    const float pivot[3] = {0, 1.6f, 0.7f};
    hinge_make(joint_swingarm_pivot, body_swingarm, body_frame, pivot);
    bike_tick = 0;
  }

  void TearDown() override {
    for (dJointID j : bike.joints)
      if (j) dJointDestroy(j);
    for (dBodyID b : bike.bodies)
      if (b) dBodyDestroy(b);
    bike_tick = 0;
  }

  void hinge_make(int joint, int first, int second, const float anchor[3]) {
    dJointID j = dJointCreateHinge(physics_world(), nullptr);
    dJointAttach(j, bike.bodies[first], bike.bodies[second]);
    dJointSetHingeAnchor(j, anchor[0], anchor[1], anchor[2]);
    dJointSetHingeAxis(j, 1, 0, 0);
    bike.joints[joint] = j;
  }

  // Turns a body about x by angle and spins it about x at rate.
  void body_turn(int body, double angle, double rate) {
    dMatrix3 r;
    dRFromAxisAndAngle(r, 1, 0, 0, angle);
    dBodySetRotation(bike.bodies[body], r);
    dBodySetAngularVel(bike.bodies[body], rate, 0, 0);
  }

  // The rear axle at hinge angle a, rolling forward at rate w (rad/s), with
  // the swing arm turned to pivot angle arm.
  void rear_axle_pose(double a, double w, double arm = 0) {
    body_turn(body_rear_wheel, arm - a, -w);
    ASSERT_NEAR(dJointGetHingeAngle(bike.joints[joint_rear_axle]), a, 1e-9);
    ASSERT_NEAR(dJointGetHingeAngleRate(bike.joints[joint_rear_axle]), w, 1e-9);
  }

  void swingarm_pose(double a) {
    body_turn(body_swingarm, a, 0);
    ASSERT_NEAR(dJointGetHingeAngle(bike.joints[joint_swingarm_pivot]), a, 1e-9);
  }

  double torque_x(int body) { return dBodyGetTorque(bike.bodies[body])[0]; }

  void torques_clear() {
    for (dBodyID b : bike.bodies)
      if (b) dBodySetTorque(b, 0, 0, 0);
  }
};

TEST_F(DrivetrainRig, WheelieCutOnlyWhileTheFrontRisesOnTheRearWheel) {
  struct Case {
    const char* what;
    bool cut_on;
    float front_depth, rear_depth;
    double pitch_rate;  // frame's own x angular velocity, positive front rising
    float throttle;
    bool cut;
  };
  const Case cases[] = {
      {"wheelie, rising", true, 0, 0.1f, 0.5, 1, true},
      {"wheelie, holding still", true, 0, 0.1f, 0, 1, true},
      {"wheelie, slowly falling", true, 0, 0.1f, -0.02, 1, true},
      {"wheelie, falling back", true, 0, 0.1f, -0.04, 1, false},
      {"aid off", false, 0, 0.1f, 0.5, 1, false},
      {"both wheels down", true, 0.1f, 0.1f, 0.5, 1, false},
      {"both wheels in the air", true, 0, 0, 0.5, 1, false},
      {"stoppie", true, 0.1f, 0, 0.5, 1, false},
      {"engine braking is kept", true, 0, 0.1f, 0.5, 0, false},
  };
  // The frame faces +x, so its own x axis is world −z: rates must be taken
  // in the frame's axes.
  dMatrix3 r;
  dRFromAxisAndAngle(r, 0, 1, 0, M_PI / 2);
  dBodySetRotation(bike.bodies[body_frame], r);
  for (const Case& c : cases) {
    bike.aids = c.cut_on ? aid_wheelie_cut : 0u;
    bike.wheels[0].depth = c.front_depth;
    bike.wheels[1].depth = c.rear_depth;
    dBodySetAngularVel(bike.bodies[body_frame], 0.3, 0, -c.pitch_rate);
    bike.throttle = c.throttle;
    rpm_set(&bike, 8000);
    const double uncut = c.throttle == 1 ? 20 : 2 - 0.2 * 16;
    EXPECT_NEAR(engine_torque(&bike), c.cut ? 0 : uncut, 1e-5) << c.what;
  }
}

TEST_F(DrivetrainRig, AutomaticShiftNeedsLoadedSuspensionAndAGrippingWheel) {
  struct Case {
    const char* what;
    bool aid;
    int64_t tick;
    double pivot;
    float rear_depth, rear_slide;
    int gear;
    double wheel_rpm;  // engine speed the rear wheel implies in the starting gear
    int result;
  };
  const Case cases[] = {
      {"up above the shift point", true, 0, -0.1, 0.1f, 0, 1, 11000, 2},
      {"on the next 32nd tick", true, 64, -0.1, 0.1f, 1.9f, 1, 11000, 2},
      {"between decision ticks", true, 33, -0.1, 0.1f, 0, 1, 11000, 1},
      {"swing arm fully extended (airborne)", true, 0, 0, 0, 0, 1, 11000, 1},
      {"swing arm barely loaded", true, 0, -0.005, 0.1f, 0, 1, 11000, 1},
      {"rear wheel spinning", true, 0, -0.1, 0.1f, 2.5f, 1, 11000, 1},
      {"rear wheel off the ground", true, 0, -0.1, 0, 9, 1, 11000, 2},
      {"down below the shift point", true, 0, -0.1, 0.1f, 0, 1, 5000, 0},
      {"between the shift points", true, 0, -0.1, 0.1f, 0, 1, 8000, 1},
      {"top gear of a five-speed", true, 0, -0.1, 0.1f, 0, 4, 11000, 4},
      {"down in first", true, 0, -0.1, 0.1f, 0, 0, 1000, 0},
      {"aid off", false, 0, -0.1, 0.1f, 0, 1, 11000, 1},
  };
  for (const Case& c : cases) {
    bike.aids = c.aid ? aid_auto_shift : 0u;
    bike_tick = c.tick;
    swingarm_pose(c.pivot);
    bike.wheels[1].depth = c.rear_depth;
    bike.wheels[1].point_velocity[0] = c.rear_slide;
    bike.gear = c.gear;
    const double reduction = 3 * bike.info.gear_ratio[c.gear] * 4;
    rear_axle_pose(0, c.wheel_rpm / rpm_per_rad_s / reduction, c.pivot);
    rpm_set(&bike, c.wheel_rpm);
    drivetrain_step(&bike);
    EXPECT_EQ(bike.gear, c.result) << c.what;
  }
}

TEST_F(DrivetrainRig, AntilockAndStoppieReleaseLetTheBrakesGo) {
  struct Case {
    const char* what;
    unsigned aids;
    float front_depth, front_slide, rear_depth, rear_slide;
    double front, rear;  // braking torques applied
  };
  const Case cases[] = {
      {"plain braking", 0, 0.1f, 3, 0.1f, 3, 250, 100},
      {"front antilock, sliding", aid_front_antilock, 0.1f, 3, 0.1f, 3, 0, 100},
      {"front antilock, gripping", aid_front_antilock, 0.1f, 1.5f, 0.1f, 3, 250, 100},
      {"front antilock, wheel in the air", aid_front_antilock, 0, 3, 0.1f, 3, 250, 100},
      {"rear antilock, sliding", aid_rear_antilock, 0.1f, 3, 0.1f, 3, 250, 0},
      {"rear antilock, wheel in the air", aid_rear_antilock, 0.1f, 3, 0, 3, 250, 100},
      {"stoppie release, rear up", aid_stoppie_release, 0.1f, 0, 0, 0, 0, 100},
      {"stoppie release, both down", aid_stoppie_release, 0.1f, 0, 0.1f, 0, 250, 100},
      {"stoppie release, both up", aid_stoppie_release, 0, 0, 0, 0, 250, 100},
  };
  bike.front_brake_torque = 250;
  bike.rear_brake_torque = 200;
  for (const Case& c : cases) {
    bike.aids = c.aids;
    set_front_brake(&bike, 1);
    set_rear_brake(&bike, 0.5f);
    bike.wheels[0].depth = c.front_depth;
    bike.wheels[1].depth = c.rear_depth;
    // The slide is the contact point's whole speed, not one component.
    bike.wheels[0].point_velocity[0] = c.front_slide * 0.6f;
    bike.wheels[0].point_velocity[2] = c.front_slide * 0.8f;
    bike.wheels[1].point_velocity[1] = c.rear_slide;
    drivetrain_step(&bike);
    dJointID front = bike.joints[joint_front_axle], rear = bike.joints[joint_rear_axle];
    EXPECT_NEAR(dJointGetHingeParam(front, dParamFMax), c.front, 1e-4) << c.what;
    EXPECT_NEAR(dJointGetHingeParam(rear, dParamFMax), c.rear, 1e-4) << c.what;
    EXPECT_EQ(dJointGetHingeParam(front, dParamVel), 0) << c.what;
    EXPECT_EQ(dJointGetHingeParam(rear, dParamVel), 0) << c.what;
  }
}

TEST_F(DrivetrainRig, AutomaticClutchKeepsAnIdlingEngineFromTheWheel) {
  bike.clutch = 1;
  bike.driveline_angle = 0.2f;  // wound up: the spring alone would drive
  drivetrain_step(&bike);
  EXPECT_EQ(torque_x(body_rear_wheel), 0);
  EXPECT_EQ(torque_x(body_frame), 0);
  // The closed-throttle torque of 2 ft·lbf spins the free engine up.
  EXPECT_NEAR(bike.engine_speed, h * 2 / 0.01, 1e-5);
  // No engagement, no hold: the driveline follows the axle.
  EXPECT_NEAR(bike.driveline_angle, h * bike.engine_speed / 24, 1e-6);
}

TEST_F(DrivetrainRig, EngagedDrivelineDrivesTheWheelAndLiftsTheFront) {
  // The frame turned to face +x: its own x axis is world −z, and the
  // reaction acts about the frame's own axis.
  dMatrix3 r;
  dRFromAxisAndAngle(r, 0, 1, 0, M_PI / 2);
  dBodySetRotation(bike.bodies[body_frame], r);
  bike.clutch = 1;
  rpm_set(&bike, 8000);  // above the automatic clutch's range
  bike.driveline_angle = 0.1f;
  const double speed = bike.engine_speed;
  drivetrain_step(&bike);
  // Damping term capped at 500, spring 7500·0.1; full engagement.
  const double drive = 500 + 750;
  EXPECT_NEAR(torque_x(body_rear_wheel), -drive, 0.01);
  const dReal* frame_torque = dBodyGetTorque(bike.bodies[body_frame]);
  EXPECT_NEAR(frame_torque[0], 0, 0.01);
  EXPECT_NEAR(frame_torque[2], -drive, 0.01);
  const double torque = 2 - 0.2 * 16;  // closed throttle at 8000 rpm
  EXPECT_NEAR(bike.engine_speed, speed + h * (torque - drive / 24) / 0.01, 1e-3);
  EXPECT_NEAR(bike.driveline_angle, 0.1 + h * bike.engine_speed / 24, 1e-5);
}

TEST_F(DrivetrainRig, EngineBrakingBypassesTheAutomaticClutch) {
  bike.clutch = 1;
  rpm_set(&bike, 1000);   // well inside the automatic clutch's range
  rear_axle_pose(0, 10);  // the wheel drives the engine at 240 rad/s
  drivetrain_step(&bike);
  const double braking = (1000 / rpm_per_rad_s - 240) * 0.75;
  EXPECT_LT(braking, 0);
  EXPECT_NEAR(torque_x(body_rear_wheel), -braking, 0.01);

  torques_clear();
  bike.clutch = 0.5f;
  bike.driveline_angle = 0;
  rpm_set(&bike, 1000);
  drivetrain_step(&bike);
  EXPECT_NEAR(torque_x(body_rear_wheel), -braking * 0.25, 0.01);
}

TEST_F(DrivetrainRig, ClutchSlipsPastWhatItsEngagementHolds) {
  bike.clutch = 0.5f;
  rpm_set(&bike, 8000);
  bike.driveline_angle = 1;
  drivetrain_step(&bike);
  // The transmitted torque comes from the spring before it slipped.
  EXPECT_NEAR(torque_x(body_rear_wheel), -(500 + 7500) * 0.25, 0.01);
  EXPECT_NEAR(bike.driveline_angle, 0.5 * M_PI / 4 + h * bike.engine_speed / 24, 1e-5);

  torques_clear();
  rpm_set(&bike, 8000);
  bike.driveline_angle = -1;
  drivetrain_step(&bike);
  EXPECT_NEAR(bike.driveline_angle, -0.5 * M_PI / 4 + h * bike.engine_speed / 24, 1e-5);
}

TEST_F(DrivetrainRig, AnglesWrapAcrossHalfATurn) {
  bike.clutch = 1;
  rpm_set(&bike, 8000);
  rear_axle_pose(-3, 0);
  bike.driveline_angle = 3;  // 0.283 rad behind the axle across ±π, not 6 ahead
  drivetrain_step(&bike);
  const double twist = 3 - (-3) - 2 * M_PI;
  EXPECT_NEAR(torque_x(body_rear_wheel), -(500 + 7500 * twist), 0.05);

  rear_axle_pose(3.1, 0);
  rpm_set(&bike, 8000);
  bike.driveline_angle = 3.1f;
  drivetrain_step(&bike);
  const double advanced = 3.1 + h * bike.engine_speed / 24;
  ASSERT_GT(advanced, M_PI);
  EXPECT_NEAR(bike.driveline_angle, advanced - 2 * M_PI, 1e-5);
}

// Above its maximum the open-throttle curve turns negative, and that alone
// holds the engine speed down: with the clutch pulled and the wheel still,
// full throttle for four seconds never passes the curve's zero by more than
// one tick's gain.
TEST_F(DrivetrainRig, NegativeCurveAboveMaximumLimitsTheEngine) {
  bike.throttle = 1;
  bike.clutch = 0;
  double highest = 0;
  for (int tick = 0; tick < 512; tick++) {
    drivetrain_step(&bike);
    highest = std::fmax(highest, engine_rpm(&bike));
  }
  const double one_tick = h * 20 / 0.01 * rpm_per_rad_s;
  EXPECT_GT(highest, 11900);
  EXPECT_LT(highest, 12000 + one_tick);
  EXPECT_NEAR(engine_rpm(&bike), 12000, 50);

  rpm_set(&bike, 14000);
  for (int tick = 0; tick < 512; tick++) drivetrain_step(&bike);
  EXPECT_NEAR(engine_rpm(&bike), 12000, 50);
}

// A catalogue bike on flat ground (or in the air without a track), stepped
// with its contacts, springs and drivetrain.
class AssembledDrivetrain : public PhysicsTest {
 protected:
  Track ground;
  Bike* bike = nullptr;

  void SetUp() override {
    PhysicsTest::SetUp();
    fixture_ground(&ground, 4, 4, [](float, float) { return 0.0f; });
    bike_track = &ground;
    bike = bike_create("crf450(2011)", 0, "1", nullptr, nullptr, nullptr, nullptr);
    bike_place(bike, 64, 96, 0);
  }

  void TearDown() override {
    bike_destroy(bike);
    dJointGroupEmpty(physics_contacts());
    PhysicsTest::TearDown();
  }

  void tick() {
    if (bike_track) bike_collide(bike);
    physics_step();
    suspension_step(bike);
    drivetrain_step(bike);
    bike_tick++;
  }

  // The engine speed where the full-throttle curve first reaches 0, rpm.
  double open_curve_zero() {
    for (int i = 1; i < torque_points; i++)
      if (bike->info.open_torque[i] <= 0) return 500.0 * i;
    return 500.0 * (torque_points - 1);
  }

  double swingarm_angle_now() { return dJointGetHingeAngle(bike->joints[joint_swingarm_pivot]); }
};

// With the clutch pulled and the rear wheel braked, full throttle for four
// seconds: the negative end of the curve alone holds the engine near the
// curve's zero, never more than one tick's gain past it.
TEST_F(AssembledDrivetrain, OpenThrottleCurveLimitsTheEngine) {
  set_clutch(bike, 1);
  set_rear_brake(bike, 1);
  set_front_brake(bike, 1);
  set_throttle(bike, 1);
  double highest = 0;
  for (int i = 0; i < 512; i++) {
    tick();
    highest = std::fmax(highest, engine_rpm(bike));
  }
  const double zero = open_curve_zero();
  float peak = 0;
  for (float t : bike->info.open_torque) peak = std::fmax(peak, t);
  const double one_tick = h * peak / bike->engine_inertia * rpm_per_rad_s;
  EXPECT_GT(zero, bike->info.max_rpm - 1000);
  EXPECT_GT(highest, zero - 500);
  EXPECT_LT(highest, zero + one_tick);
  EXPECT_NEAR(engine_rpm(bike), zero, 500);
  EXPECT_LT(std::fabs(dJointGetHingeAngleRate(bike->joints[joint_rear_axle])), 1);
}

// In the air the swing arm hangs fully extended: a fast-spinning rear wheel
// must not make the automatic shifting change up.
TEST_F(AssembledDrivetrain, NoAutomaticShiftInTheAir) {
  bike_track = nullptr;
  bike->aids |= aid_auto_shift;
  set_clutch(bike, 1);  // pulled: the wheel spins free of the engine
  for (int i = 0; i < 64; i++) tick();
  ASSERT_GT(swingarm_angle_now(), -0.01);
  const double reduction = bike->info.primary_ratio * bike->info.gear_ratio[0] * bike->final_drive;
  const double spin = (bike->info.shift_up_rpm + 2000) / rpm_per_rad_s / reduction;
  dBodyID wheel = bike->bodies[body_rear_wheel];
  const dReal* w = dBodyGetAngularVel(bike->bodies[body_swingarm]);
  dBodySetAngularVel(wheel, w[0] - spin, w[1], w[2]);
  ASSERT_GT(dJointGetHingeAngleRate(bike->joints[joint_rear_axle]), 0.9 * spin);
  for (int i = 0; i < 128; i++) tick();
  EXPECT_EQ(current_gear(bike), 0);
}

}  // namespace
