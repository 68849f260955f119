// Suspension and setup: the setup formulas and setters, the settings applied in
// one go, the setup-menu texts, and the fork, shock and rider-body springs on a
// small rig of bodies and joints.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "bike/assembly_fixture.h"
#include "bike/bike.h"
#include "files/settings.h"

namespace {

// A record with round numbers; fields the suspension does not read stay 0.
BikeInfo test_info() {
  // Value-initialising the record sets every field not assigned below to zero, so the suspension
  // code sees zeros for anything it should not read.
  BikeInfo info = {};
  info.name = "test";
  info.engine_class = "450f";
  info.frame_pos[1] = 2;
  info.frame_mass = 10;
  info.rider_body_pos[1] = 4.5f;
  info.rider_body_pos[2] = 0.5f;
  info.rider_mass = 4.6875f;  // 150 lb: the rider-spring scale is exactly 1
  // The init test expects the mid-point of each spring and preload range: (400 + 900) / 2 = 650
  // for the fork spring and 0.083333 / 2 = 0.0416665 for its preload.
  info.fork_spring_min = 400, info.fork_spring_max = 900;
  info.fork_preload_min = 0, info.fork_preload_max = 0.083333f;
  // The smaller oil level leaves the larger air gap (0.416667 ft) and the larger oil level the
  // smaller one (0.25 ft), so "min" and "max" here name the oil, not the gap.
  info.fork_air_gap_min_oil = 0.416667f, info.fork_air_gap_max_oil = 0.25f;
  info.fork_compression_damping = 60, info.fork_rebound_damping = 32;
  info.fork_travel = 1;
  info.shock_spring_min = 2000, info.shock_spring_max = 5000;
  info.shock_preload_min = 0, info.shock_preload_max = 0.0275f;
  info.shock_compression_damping = 800, info.shock_rebound_damping = 650;
  info.swingarm_travel = 0.55f;
  // Equal top and bottom ratios keep the shock ratio constant over the whole travel; ShockTorque
  // changes both fields for its rising-ratio row.
  info.shock_ratio_top = 0.615385f, info.shock_ratio_bottom = 0.615385f;
  // A new bike's final drive is rear over front teeth, 48 / 13 ≈ 3.69.
  info.countershaft_teeth = 13, info.rear_sprocket_teeth = 48;
  info.engine_inertia = 0.0088501f;
  return info;
}

// The expected factors follow 2 raised to (adjustment − 50) / 50. For example, 25 gives 2^−0.5 ≈
// 0.7071 and 75 gives √2, so each 50 steps doubles the factor and 50 itself is neutral.
TEST(SetupFormulas, DampingFactorDoublesEveryFiftySteps) {
  struct Case {
    float adjustment, factor;
  };
  const Case cases[] = {{0, 0.5f}, {25, 0.70710678f}, {50, 1}, {75, 1.41421356f}, {100, 2}};
  for (const Case& c : cases)
    EXPECT_NEAR(setup_damping_factor(c.adjustment), c.factor, 1e-6) << c.adjustment;
}

// The rows expect a + (b − a)·t with t held to 0..1. For example, 10..20 at 0.25 gives 12.5, t =
// −1 gives 10 and t = 3 gives 20. Reversed ends also work (0.4 to 0.2 at 0.5 gives 0.3), and a NaN
// fraction gives a, the same as 0.
TEST(SetupFormulas, LerpClampsItsFraction) {
  struct Case {
    float a, b, t, value;
  };
  const Case cases[] = {{10, 20, 0, 10},  {10, 20, 0.25f, 12.5f}, {10, 20, 1, 20},
                        {10, 20, -1, 10}, {10, 20, 3, 20},        {0.4f, 0.2f, 0.5f, 0.3f},
                        {10, 20, NAN, 10}};
  for (const Case& c : cases)
    EXPECT_NEAR(setup_lerp(c.a, c.b, c.t), c.value, 1e-6) << c.a << " " << c.b << " " << c.t;
}

// Damping starts at the record's base values and springs and preloads at mid-range (shock spring
// (2000 + 5000) / 2 = 3500, shock preload 0.0275 / 2). The air gap starts at the min-oil value and
// the rider springs and damping start at 0.5.
TEST(SuspensionInit, NewBikeHasBaseDampingMidRangeSpringsAndLargestAirGap) {
  Bike bike;
  bike.info = test_info();
  bike_suspension_init(&bike);
  EXPECT_FLOAT_EQ(bike.fork_compression, 60);
  EXPECT_FLOAT_EQ(bike.fork_rebound, 32);
  EXPECT_FLOAT_EQ(bike.fork_spring, 650);
  EXPECT_FLOAT_EQ(bike.fork_preload, 0.0416665f);
  EXPECT_FLOAT_EQ(bike.fork_air_gap, 0.416667f);
  EXPECT_FLOAT_EQ(bike.shock_compression, 800);
  EXPECT_FLOAT_EQ(bike.shock_rebound, 650);
  EXPECT_FLOAT_EQ(bike.shock_spring, 3500);
  EXPECT_FLOAT_EQ(bike.shock_preload, 0.01375f);
  EXPECT_FLOAT_EQ(bike.rider_y_spring, 0.5f);
  EXPECT_FLOAT_EQ(bike.rider_z_damping, 0.5f);
  EXPECT_FLOAT_EQ(bike.final_drive, 48.0f / 13);
  EXPECT_FLOAT_EQ(bike.engine_inertia, 0.0088501f);
}

TEST(SuspensionSetters, DampingFactorsClampToZeroAndTwice) {
  Bike bike;
  bike.info = test_info();
  // The first two arguments are factors on the base damping, clamped to 0..2. For example, 7
  // becomes 2 and gives 2 × 32 = 64. The other three are fractions clamped to 0..1: spring 2 gives
  // the 900 maximum, preload −1 gives 0, and air gap 5 gives the max-oil gap 0.25.
  set_fork(&bike, -0.5f, 7, 2, -1, 5);
  EXPECT_EQ(bike.fork_compression, 0);
  EXPECT_FLOAT_EQ(bike.fork_rebound, 64);
  EXPECT_FLOAT_EQ(bike.fork_spring, 900);
  EXPECT_FLOAT_EQ(bike.fork_preload, 0);
  EXPECT_FLOAT_EQ(bike.fork_air_gap, 0.25f);
  // Compression factor 2.5 is clamped to 2, giving 1600. Rebound −3 gives 0. Spring fraction −1
  // gives the 2000 minimum and preload 4 gives the 0.0275 maximum.
  set_shock(&bike, 2.5f, -3, -1, 4);
  EXPECT_FLOAT_EQ(bike.shock_compression, 1600);
  EXPECT_EQ(bike.shock_rebound, 0);
  EXPECT_FLOAT_EQ(bike.shock_spring, 2000);
  EXPECT_FLOAT_EQ(bike.shock_preload, 0.0275f);
  set_rider_springs(&bike, -1, 1.5f);
  // A NaN damping ends up as 0, like a negative one, while 1.5 on the spring clamps to 1.
  set_rider_dampings(&bike, NAN, 0.25f);
  EXPECT_EQ(bike.rider_y_spring, 0);
  EXPECT_EQ(bike.rider_z_spring, 1);
  EXPECT_EQ(bike.rider_y_damping, 0);
  EXPECT_EQ(bike.rider_z_damping, 0.25f);
}

// The rows show each adjustment held to ±2 teeth before the count is applied. For example, 13 + 9
// is limited to 15 and 48 − 9 to 46. Each tooth count is then raised to at least 3: 4 − 2 = 2
// becomes 3, and 3.5 − 2 = 1.5 becomes 3, giving 12 / 3.
TEST(SuspensionSetters, SprocketsNeverGoBelowThreeTeeth) {
  struct Case {
    float countershaft, rear, front_adjust, rear_adjust, final_drive;
  };
  const Case cases[] = {{13, 48, 0, 0, 48.0f / 13},  {13, 48, -2, 2, 50.0f / 11},
                        {13, 48, 9, -9, 46.0f / 15}, {4, 4, -2, 0, 4.0f / 3},
                        {4, 4, -1, -2, 3.0f / 3},    {2, 1, 0, 0, 3.0f / 3},
                        {3.5f, 12, -2, 0, 12.0f / 3}};
  for (const Case& c : cases) {
    Bike bike;
    bike.info = test_info();
    bike.info.countershaft_teeth = c.countershaft;
    bike.info.rear_sprocket_teeth = c.rear;
    set_sprocket_adjustments(&bike, c.front_adjust, c.rear_adjust);
    EXPECT_FLOAT_EQ(bike.final_drive, c.final_drive)
        << c.countershaft << "/" << c.rear << " " << c.front_adjust << " " << c.rear_adjust;
  }
}

// The settings are process-wide; every test leaves them at their defaults.
class ApplySetup : public ::testing::Test {
 protected:
  Bike bike;
  // Each test starts from default settings and a freshly initialised bike, so only the settings a
  // test assigns differ from the init values.
  void SetUp() override {
    settings_reset_defaults();
    bike.info = test_info();
    bike_suspension_init(&bike);
  }
  void TearDown() override { settings_reset_defaults(); }
};

// apply_setup scales each base damping by setup_damping_factor of its adjustment: 100 gives 2 × 60
// = 120 and 0 gives 0.5 × 32 = 16.
TEST_F(ApplySetup, DampingAdjustmentHundredDoublesAndZeroHalves) {
  setting_fork_compression_adjustment.value = 100;
  setting_fork_rebound_adjustment.value = 0;
  setting_shock_compression_adjustment.value = 0;
  setting_shock_rebound_adjustment.value = 100;
  bike_apply_setup(&bike);
  EXPECT_FLOAT_EQ(bike.fork_compression, 120);
  EXPECT_FLOAT_EQ(bike.fork_rebound, 16);
  EXPECT_FLOAT_EQ(bike.shock_compression, 400);
  EXPECT_FLOAT_EQ(bike.shock_rebound, 1300);
}

TEST_F(ApplySetup, SpringsPreloadsOilRiderAndSprockets) {
  setting_fork_spring_rate_adjustment.value = 0;
  setting_fork_preload_adjustment.value = 100;
  setting_fork_oil_level_adjustment.value = 100;
  setting_shock_spring_rate_adjustment.value = 100;
  setting_shock_preload_adjustment.value = 0;
  setting_rider_yspring.value = 0;
  setting_rider_ydamping.value = 100;
  setting_rider_zspring.value = 25;
  setting_rider_zdamping.value = 75;
  setting_front_sprocket_adjustment.value = -1;
  setting_rear_sprocket_adjustment.value = 2;
  bike_apply_setup(&bike);
  EXPECT_FLOAT_EQ(bike.fork_spring, 400);
  EXPECT_FLOAT_EQ(bike.fork_preload, 0.083333f);
  EXPECT_FLOAT_EQ(bike.fork_air_gap, 0.25f);
  EXPECT_FLOAT_EQ(bike.shock_spring, 5000);
  EXPECT_FLOAT_EQ(bike.shock_preload, 0);
  EXPECT_FLOAT_EQ(bike.rider_y_spring, 0);
  EXPECT_FLOAT_EQ(bike.rider_y_damping, 1);
  EXPECT_FLOAT_EQ(bike.rider_z_spring, 0.25f);
  EXPECT_FLOAT_EQ(bike.rider_z_damping, 0.75f);
  EXPECT_FLOAT_EQ(bike.final_drive, 50.0f / 12);
}

TEST_F(ApplySetup, DrivetrainValuesAndAidChoices) {
  // Brake torques and the auto-clutch speed are expected to be copied into the bike unchanged.
  setting_brake_torque.value = 320;
  setting_rear_brake_torque.value = 90;
  setting_auto_clutch_rpms.value = 2500;
  bike_apply_setup(&bike);
  EXPECT_FLOAT_EQ(bike.front_brake_torque, 320);
  EXPECT_FLOAT_EQ(bike.rear_brake_torque, 90);
  EXPECT_FLOAT_EQ(bike.auto_clutch_rpm, 2500);

  struct Case {
    const char *front, *rear, *wheelies, *auto_shift, *arcade, *auto_dab;
    unsigned aids;
  };
  // "Yes" on stopping wheelies sets both the wheelie-cut and stoppie-release flags, while "Front
  // Only" sets only stoppie release. Every other choice maps to a single flag.
  const Case cases[] = {
      {"Normal", "Normal", "No", "No", "No", "No", 0},
      {"Antilock", "Normal", "No", "No", "No", "No", aid_front_antilock},
      {"Normal", "Antilock", "No", "No", "No", "No", aid_rear_antilock},
      {"Normal", "Normal", "Yes", "No", "No", "No", aid_wheelie_cut | aid_stoppie_release},
      {"Normal", "Normal", "Front Only", "No", "No", "No", aid_stoppie_release},
      {"Normal", "Normal", "No", "Yes", "No", "No", aid_auto_shift},
      {"Normal", "Normal", "No", "No", "Yes", "No", aid_arcade},
      {"Normal", "Normal", "No", "No", "No", "Yes", aid_auto_dab},
      {"Antilock", "Antilock", "Yes", "Yes", "Yes", "Yes", 127},
  };
  for (const Case& c : cases) {
    // choice_setting_select returns false for an unknown label. ASSERT stops the test there rather
    // than applying a choice left over from the previous row.
    ASSERT_TRUE(choice_setting_select(&setting_front_brake, c.front));
    ASSERT_TRUE(choice_setting_select(&setting_rear_brake, c.rear));
    ASSERT_TRUE(choice_setting_select(&setting_stop_wheelies, c.wheelies));
    ASSERT_TRUE(choice_setting_select(&setting_auto_shift, c.auto_shift));
    ASSERT_TRUE(choice_setting_select(&setting_arcade, c.arcade));
    ASSERT_TRUE(choice_setting_select(&setting_auto_dab, c.auto_dab));
    bike.aids = 0x55;  // replaced whole, not merged
    bike_apply_setup(&bike);
    EXPECT_EQ(bike.aids, c.aids) << c.front << " " << c.rear << " " << c.wheelies << " "
                                 << c.auto_shift << " " << c.arcade << " " << c.auto_dab;
  }
}

// Each row names a setting, the value written to it, and the Bike member expected to hold the
// converted result. The rows show degrees turned to radians (90 → π/2), the roll-limit factor
// capped at 64 and the slow-damping factor raised to at least 1.
TEST_F(ApplySetup, AssistValuesAreConvertedAndClamped) {
  struct Case {
    NumberSetting* setting;
    double value;
    // A pointer to a float member lets one loop read whichever Bike field the row names through
    // bike.*field.
    float Bike::*field;
    double stored;
  };
  // Distinct values, all set at once, so a setting sent to the wrong field shows.
  const Case cases[] = {
      {&setting_leveling, 55, &Bike::leveling, 55},
      {&setting_roll_damping, 66, &Bike::roll_damping, 66},
      {&setting_roll_limit_angle, 90, &Bike::roll_limit_angle, M_PI / 2},
      {&setting_roll_limit_factor, 12, &Bike::roll_limit_factor, 12},
      {&setting_roll_limit_factor, 70, &Bike::roll_limit_factor, 64},
      {&setting_steering_damping, 33, &Bike::steering_damping, 33},
      {&setting_steering_strength, 88, &Bike::steering_strength, 88},
      {&setting_max_steering_force, 725, &Bike::max_steering_force, 725},
      {&setting_direct_steering, 0.375, &Bike::direct_steering, 0.375},
      {&setting_slow_damping_speed, 17, &Bike::slow_damping_speed, 17},
      {&setting_slow_damping_factor, 3.25, &Bike::slow_damping_factor, 3.25},
      {&setting_slow_damping_factor, 0.5, &Bike::slow_damping_factor, 1},
      {&setting_land_damping_falloff, 0.4375, &Bike::land_damping_falloff, 0.4375},
      {&setting_land_damping_factor, 2.75, &Bike::land_damping_factor, 2.75},
      // Miles per hour to feet per second, within 7..30 ft/s.
      {&setting_max_dab_speed, 10, &Bike::max_dab_speed, 14.6666667},
      {&setting_max_dab_speed, 4, &Bike::max_dab_speed, 7},
      {&setting_max_dab_speed, 5, &Bike::max_dab_speed, 7.3333333},
      {&setting_max_dab_speed, 20, &Bike::max_dab_speed, 29.333333},
      {&setting_max_dab_speed, 25, &Bike::max_dab_speed, 30},
  };
  // For each row, the settings are reset and then every row's value is written, except other rows
  // of the same setting. The setting under test therefore holds only this row's value, while all
  // other listed settings hold their distinct values. For example, 10 mph × 22 / 15 = 14.67 ft/s,
  // and 25 mph would be 36.7 ft/s, so it is capped at 30.
  for (const Case& c : cases) {
    settings_reset_defaults();
    for (const Case& d : cases)
      if (&d == &c || d.setting != c.setting) d.setting->value = d.value;
    bike_apply_setup(&bike);
    EXPECT_NEAR(bike.*c.field, c.stored, 1e-4) << c.setting->label << " = " << c.value;
  }
}

// Feet become millimetres: 0.083333 × 304.8 = 25.40 and 0.416667 × 304.8 = 127.00. Shock fraction
// 0.5 picks 3500, and 3500 / 12 × 0.45359 / 25.4 ≈ 5.21. The fork texts match the same conversion
// applied to half the rate (400 / 24 gives 0.298). Out-of-range fractions show the clamped value.
TEST(SetupDisplay, MenuTextsInMetricUnits) {
  const BikeInfo info = test_info();
  struct Case {
    std::string text, expected;
  };
  const Case cases[] = {
      {setup_display_fork_spring(&info, 0), "0.298 kg/mm"},
      {setup_display_fork_spring(&info, 1), "0.670 kg/mm"},
      {setup_display_fork_spring(&info, 2), "0.670 kg/mm"},
      {setup_display_fork_preload(&info, 1), "25.40 mm"},
      {setup_display_fork_preload(&info, -1), "0.00 mm"},
      {setup_display_fork_oil_level(&info, 0), "127.00 mm"},
      {setup_display_fork_oil_level(&info, 1), "76.20 mm"},
      {setup_display_shock_spring(&info, 0.5f), "5.21 kg/mm"},
      {setup_display_shock_preload(&info, 1), "8.38 mm"},
      {setup_display_front_sprocket(&info, -2), "11.00 teeth"},
      {setup_display_rear_sprocket(&info, 1), "49.00 teeth"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.text, c.expected);
}

// Frame, rider, the two fork bodies on a slide and a swing arm on a pivot,
// built like the bike's own joints (fork axis straight up, so the slide
// position is the upper fork's height change). The rider mount exists but is
// detached, as during a crash: only the rider springs act on the rider body.
class SuspensionRig : public ::testing::Test {
 protected:
  Bike bike;

  // A fresh world per test; the bike's suspension values come from init, not from the settings.
  void SetUp() override {
    physics_world_create();
    bike.info = test_info();
    bike_suspension_init(&bike);
    dWorldID world = physics_world();
    for (int b = 0; b < body_count; b++) {
      bike.bodies[b] = dBodyCreate(world);
      dMass m;
      // Every body is a sphere of radius 0.5. The frame gets 10, the rider body 1.5625 and all
      // other bodies 0.5.
      dMassSetSphereTotal(&m, b == body_frame ? 10 : b == body_rider ? 1.5625 : 0.5, 0.5);
      dBodySetMass(bike.bodies[b], &m);
    }
    // The bodies are placed at the build pose before the slider axis and hinge axis are set, so
    // the joints' zero position and angle are that pose. fork_pose and swingarm_pose rely on this
    // zero.
    rig_rest();
    dJointID slide = dJointCreateSlider(world, nullptr);
    dJointAttach(slide, bike.bodies[body_fork_upper], bike.bodies[body_fork_lower]);
    dJointSetSliderAxis(slide, 0, 1, 0);
    bike.joints[joint_fork_slide] = slide;
    dJointID pivot = dJointCreateHinge(world, nullptr);
    dJointAttach(pivot, bike.bodies[body_swingarm], bike.bodies[body_frame]);
    dJointSetHingeAnchor(pivot, 0, 1.6, 0.7);
    dJointSetHingeAxis(pivot, 1, 0, 0);
    bike.joints[joint_swingarm_pivot] = pivot;
    // The mount is created with no bodies attached, so it exerts nothing. suspension_step still
    // writes its parameters, which the mount-damping check reads back.
    bike.joints[joint_rider_mount] = dJointCreateHinge2(world, nullptr);
  }

  // Contact joints are emptied before the bodies are destroyed. Gravity is set back to −32 because
  // RiderSpringsPullTowardsTheTarget sets it to zero.
  void TearDown() override {
    dJointGroupEmpty(physics_contacts());
    for (dJointID j : bike.joints)
      if (j) dJointDestroy(j);
    for (dBodyID b : bike.bodies)
      if (b) dBodyDestroy(b);
    dWorldSetGravity(physics_world(), 0, -32, 0);
  }

  // Every body at its build position turned by heading (radians about y)
  // around the origin, at rest.
  void rig_rest(double heading = 0) {
    // Rows follow the body indices. The fork_upper row (0, 2.875, −2) is the one fork_pose moves.
    // The frame row (0, 2, 0) sits 2.5 ft below the (0, 4.5, 0.5) row, which is the rest offset
    // rider_offset subtracts.
    const double positions[body_count][3] = {{0, 2, 0},      {0, 1, -3},    {0, 1, 3},
                                             {0, 2.875, -2}, {0, 1.75, -2}, {0, 1.375, 1.5},
                                             {0, 4.5, 0.5}};
    dMatrix3 r;
    dRFromAxisAndAngle(r, 0, 1, 0, heading);
    for (int b = 0; b < body_count; b++) {
      dBodyID body = bike.bodies[b];
      dVector3 p;
      // Both each position and each body's orientation are turned by the same rotation, so the
      // whole rig keeps its shape at any heading.
      dMultiply0_331(p, r, positions[b]);
      dBodySetPosition(body, p[0], p[1], p[2]);
      dBodySetRotation(body, r);
      dBodySetLinearVel(body, 0, 0, 0);
      dBodySetAngularVel(body, 0, 0, 0);
    }
  }

  // Compresses the fork to slide position x (feet, ≤ 0) moving at rate v.
  void fork_pose(double x, double v) {
    // Only the upper fork body moves. The ASSERTs confirm the slider reads back x and v, but a
    // fatal failure in a helper returns only from the helper, so the test body carries on.
    dBodySetPosition(bike.bodies[body_fork_upper], 0, 2.875 + x, -2);
    dBodySetLinearVel(bike.bodies[body_fork_upper], 0, v, 0);
    ASSERT_NEAR(dJointGetSliderPosition(bike.joints[joint_fork_slide]), x, 1e-9);
    ASSERT_NEAR(dJointGetSliderPositionRate(bike.joints[joint_fork_slide]), v, 1e-9);
  }

  // Turns the swing arm to pivot angle a (radians, ≤ 0) at rate w.
  void swingarm_pose(double a, double w) {
    dMatrix3 r;
    // The rotation is about x, the hinge axis, so the pivot angle equals a.
    dRFromAxisAndAngle(r, 1, 0, 0, a);
    dBodySetRotation(bike.bodies[body_swingarm], r);
    dBodySetAngularVel(bike.bodies[body_swingarm], w, 0, 0);
    ASSERT_NEAR(dJointGetHingeAngle(bike.joints[joint_swingarm_pivot]), a, 1e-9);
    ASSERT_NEAR(dJointGetHingeAngleRate(bike.joints[joint_swingarm_pivot]), w, 1e-9);
  }

  // A motor's force as a signed value: positive pushes towards extension
  // (full force at speed 100), negative holds (speed 0).
  static double motor_signed(double vel, double fmax) {
    // Zero force is expected as speed 100 with FMax 0, which gives 0. Any other speed, or speed 0
    // with no positive force, fails the check.
    EXPECT_TRUE(vel == 100 || (vel == 0 && fmax > 0)) << vel << " " << fmax;
    return vel == 100 ? fmax : -fmax;
  }

  double fork_motor_force() {
    dJointID slide = bike.joints[joint_fork_slide];
    return motor_signed(dJointGetSliderParam(slide, dParamVel),
                        dJointGetSliderParam(slide, dParamFMax));
  }

  double shock_motor_torque() {
    dJointID pivot = bike.joints[joint_swingarm_pivot];
    return motor_signed(dJointGetHingeParam(pivot, dParamVel),
                        dJointGetHingeParam(pivot, dParamFMax));
  }

  // Counts contact joints on the rider body. The rider springs are expected to appear as contacts,
  // one per active axis.
  int rider_contacts() {
    int n = 0;
    dBodyID rider = bike.bodies[body_rider];
    for (int i = 0; i < dBodyGetNumJoints(rider); i++)
      if (dJointGetType(dBodyGetJoint(rider, i)) == dJointTypeContact) n++;
    return n;
  }

  // The rider body's offset from its rest point in the frame's axes.
  void rider_offset(double out[3]) {
    const dReal* p = dBodyGetPosition(bike.bodies[body_rider]);
    dVector3 local;
    dBodyGetPosRelPoint(bike.bodies[body_frame], p[0], p[1], p[2], local);
    out[0] = local[0];
    // The rest point is 2.5 ft above the frame's origin and 0.5 ft forward along its z axis.
    out[1] = local[1] - 2.5;
    out[2] = local[2] - 0.5;
  }

  // Puts the rider body at an offset from its rest point (frame's axes).
  void rider_place(const double offset[3]) {
    dVector3 p;
    dBodyGetRelPointPos(bike.bodies[body_frame], offset[0], 2.5 + offset[1], 0.5 + offset[2], p);
    dBodySetPosition(bike.bodies[body_rider], p[0], p[1], p[2]);
  }
};

TEST_F(SuspensionRig, ForkForce) {
  struct Case {
    const char* what;
    double x, v, preload, spring;
    double force;
  };
  // Air term at full compression with the largest gap: 82.46169·(1.416667/0.416667 − 1).
  const double air_full = 82.46169 * (1.416667 / 0.416667 - 1);
  const double air_half = 82.46169 * (1.416667 / 0.916667 - 1);
  // The rows expect spring force (compression + preload) × spring, so full compression with 0.05
  // preload gives 1.05 × 650. Compressing at 2 ft/s adds 2 × 60 and extending at 20 ft/s subtracts
  // 20 × 32. At zero compression the whole force, preload and rebound included, is 0.
  const Case cases[] = {
      {"extended, no preload, at rest", 0, 0, 0, 650, 0},
      {"extended with preload: faded out", 0, 0, 0.05, 650, 0},
      {"extended and extending", 0, 3, 0, 650, 0},
      {"full compression, air only", -1, 0, 0, 0, air_full},
      {"full compression with spring", -1, 0, 0.05, 650, 1.05 * 650 + air_full},
      {"half way, compressing", -0.5, -2, 0, 650, 0.5 * 650 + 2 * 60 + air_half},
      {"half way, extending fast", -0.5, 20, 0, 650, 0.5 * 650 - 20 * 32 + air_half},
      {"within the fade", -1.0 / 64, 0, 0, 640,
       0.5 * (10 + 82.46169 * (1.416667 / (1.416667 - 1.0 / 64) - 1))},
  };
  for (const Case& c : cases) {
    fork_pose(c.x, c.v);
    // Spring and preload are written straight into the bike, bypassing the setters' clamping.
    bike.fork_preload = static_cast<float>(c.preload);
    bike.fork_spring = static_cast<float>(c.spring);
    suspension_step(&bike);
    // The relative tolerance plus 1e-4 lets the zero-force rows pass.
    EXPECT_NEAR(fork_motor_force(), c.force, 1e-3 * std::fabs(c.force) + 1e-4) << c.what;
  }
  EXPECT_NEAR(air_full, 197.9, 0.05);
}

TEST_F(SuspensionRig, ShockTorque) {
  struct Case {
    const char* what;
    double angle, rate, r0, r1, travel, preload;
    double torque;
  };
  // Same ratio as test_info, so only the rising-ratio row varies it.
  const double r = 0.615385;
  // Shock stroke s grows with the ratio over the fraction of travel used. With a constant r, full
  // compression gives s = r, and the torque is (s + preload) × 3500 × r. Damping adds 800 × r² per
  // unit compressing rate, and rebound subtracts 650 × r² per unit extending rate. The spring
  // stays at init's 3500 mid-point throughout.
  const Case cases[] = {
      {"fully extended", 0, 0, r, r, 0.55, 0.0275, 0},
      {"full compression", -0.55, 0, r, r, 0.55, 0.01, (r + 0.01) * 3500 * r},
      {"compressing", -0.275, -1, r, r, 0.55, 0, 0.5 * r * 3500 * r + 800 * r * r},
      {"rebounding", -0.275, 1, r, r, 0.55, 0, 0.5 * r * 3500 * r - 650 * r * r},
      // Rising ratio: n = 0.5, r = 0.5 + 0.2·0.5/0.5 = 0.7, s = 0.25 + 0.1·0.25/0.5 = 0.3.
      {"rising ratio", -0.25, 0, 0.5, 0.7, 0.5, 0, 0.3 * 3500 * 0.7},
      {"within the fade", -0.55 / 64, 0, r, r, 0.55, 0.0275, 0.5 * (r / 64 + 0.0275) * 3500 * r},
  };
  for (const Case& c : cases) {
    bike.info.shock_ratio_top = static_cast<float>(c.r0);
    bike.info.shock_ratio_bottom = static_cast<float>(c.r1);
    bike.info.swingarm_travel = static_cast<float>(c.travel);
    bike.shock_preload = static_cast<float>(c.preload);
    swingarm_pose(c.angle, c.rate);
    suspension_step(&bike);
    EXPECT_NEAR(shock_motor_torque(), c.torque, 1e-4 * std::fabs(c.torque) + 1e-4) << c.what;
  }
}

TEST_F(SuspensionRig, RiderContactsAndMountDamping) {
  struct Case {
    const char* what;
    double offset[3];  // rider body from its rest point, feet
    float y_spring, y_damping, z_spring;
    int contacts;
  };
  // Vertical spring or damping alone keeps the vertical contact, and a fore-and-aft spring keeps
  // the other. With no springs, a contact appears only when the body is far from the target, as a
  // hard stop.
  const Case cases[] = {
      {"at rest, default springs", {0, 0, 0}, 0.5f, 0.5f, 0.5f, 2},
      {"no vertical spring or damping", {0, 0, 0}, 0, 0, 0.5f, 1},
      {"vertical damping alone", {0, 0, 0}, 0, 0.5f, 0.5f, 2},
      {"no fore-and-aft spring, on target", {0, 0.125, 0.0625}, 0.5f, 0.5f, 0, 1},
      {"no springs at all", {0, 0, 0}, 0, 0, 0, 0},
      {"no springs, a foot above: hard stop", {0, 1, 0.5}, 0, 0, 0, 1},
      {"no springs, far back: hard stop", {0, 0, 1}, 0, 0, 0, 1},
  };
  for (const Case& c : cases) {
    // At heading 0 with the frame at (0, 2, 0), world height 4.5 is the 2.5 ft rest height above
    // the frame.
    dBodySetPosition(bike.bodies[body_rider], c.offset[0], 4.5 + c.offset[1], 0.5 + c.offset[2]);
    set_rider_springs(&bike, c.y_spring, c.z_spring);
    set_rider_dampings(&bike, c.y_damping, 0.5f);
    suspension_step(&bike);
    EXPECT_EQ(rider_contacts(), c.contacts) << c.what;
    // Contacts are emptied between rows, otherwise the count would include the previous row's
    // contacts.
    dJointGroupEmpty(physics_contacts());
  }
  dJointID mount = bike.joints[joint_rider_mount];
  set_rider_dampings(&bike, 0.5f, 0.25f);
  bike.info.rider_mass = 4.6875f * 2;  // a 300 lb rider doubles the scale
  suspension_step(&bike);
  EXPECT_EQ(dJointGetHinge2Param(mount, dParamSuspensionERP), 0);
  // The mount's CFM follows the fore-and-aft damping. With damping 0.25 and scale 2 it is 1 / ((30
  // × 0.25 + 5) × 2) = 0.04, and ERP is 0.
  EXPECT_NEAR(dJointGetHinge2Param(mount, dParamSuspensionCFM), 1 / ((30 * 0.25 + 5) * 2.0), 1e-12);
}

// The contacts must pull the rider towards the rest point, and the lean and
// sit controls must move that point the right way.
TEST_F(SuspensionRig, RiderSpringsPullTowardsTheTarget) {
  struct Case {
    const char* what;
    double start[3];  // offset from the rest point
    float sit, lean;
    int axis;
    double low, high;  // where the offset along axis must settle after one second
  };
  const Case cases[] = {
      {"lifted rider comes down", {0, 0.4, 0}, 0, 0, 1, 0.05, 0.2},
      {"standing rider rests an eighth above", {0, 0, 0}, 0, 0, 1, 0.05, 0.2},
      {"sitting rider rests lower", {0, 0, 0}, 1, 0, 1, -0.5, -0.25},
      {"rider pushed back comes forward", {0, 0.125, 0.4}, 0, 0, 2, -0.25, 0.25},
      {"leaning back moves the rider back", {0, 0.125, 0}, 0, 1, 2, 0.4, 1.2},
      {"leaning forward moves the rider forward", {0, 0.125, 0}, 0, -1, 2, -1.2, -0.4},
  };
  // Weightless, with the frame held still (infinite mass).
  dWorldSetGravity(physics_world(), 0, 0, 0);
  // A kinematic body is not moved by the contacts, so only the rider body responds.
  dBodySetKinematic(bike.bodies[body_frame]);
  // The bike facing −z as built, and turned to face +x.
  for (double heading : {0.0, M_PI / 2})
    for (const Case& c : cases) {
      rig_rest(heading);
      rider_place(c.start);
      bike.sit = c.sit;
      bike.lean = c.lean;
      // Average over the second second, as the springs without damping oscillate.
      double sum = 0;
      // The rows' one-second windows are 128 ticks, so the loop covers two seconds and averages
      // ticks 128..255.
      for (int tick = 0; tick < 256; tick++) {
        suspension_step(&bike);
        physics_step();
        double offset[3];
        rider_offset(offset);
        // Axis 1 is the frame's vertical and axis 2 its fore-and-aft direction.
        if (tick >= 128) sum += offset[c.axis];
      }
      double mean = sum / 128;
      EXPECT_GT(mean, c.low) << c.what << ", heading " << heading;
      EXPECT_LT(mean, c.high) << c.what << ", heading " << heading;
    }
}

// A catalogue bike assembled on flat ground, stepped with its contacts and
// springs only (no steering or assists).
class AssembledSuspension : public PhysicsTest {
 protected:
  Track ground;
  Bike* bike = nullptr;

  void SetUp() override {
    PhysicsTest::SetUp();
    settings_reset_defaults();
    // A flat 4 × 4 ground of height zero. bike_track points the bike at it for collision.
    fixture_ground(&ground, 4, 4, [](float, float) { return 0.0f; });
    bike_track = &ground;
    bike = bike_create("crf450(2011)", 0, "1", nullptr, nullptr, nullptr, nullptr);
  }

  void TearDown() override {
    bike_destroy(bike);
    dJointGroupEmpty(physics_contacts());
    // Settings are reset so that changes made by these tests do not leak into later tests.
    settings_reset_defaults();
    PhysicsTest::TearDown();
  }

  // Places the bike and lets it settle for two seconds, brakes on.
  void settle() {
    bike_place(bike, 64, 64, 0);
    set_front_brake(bike, 1);
    set_rear_brake(bike, 1);
    for (int tick = 0; tick < 256; tick++) {
      // Contacts are generated before each physics step. suspension_step then writes the fork and
      // shock motors that the next physics_step uses.
      bike_collide(bike);
      physics_step();
      suspension_step(bike);
      drivetrain_step(bike);
      bike_tick++;
    }
  }

  double fork_position() { return dJointGetSliderPosition(bike->joints[joint_fork_slide]); }
  double swingarm_angle() { return dJointGetHingeAngle(bike->joints[joint_swingarm_pivot]); }
};

// The fork and shock must sag at least 0.02 but stay within 90% of their travel. A frame speed
// under 0.5 ft/s shows the bike has come to rest.
TEST_F(AssembledSuspension, BikeSagsOnItsSpringsWithinTheTravel) {
  settle();
  EXPECT_LT(fork_position(), -0.02);
  EXPECT_GT(fork_position(), -0.9 * bike->info.fork_travel);
  EXPECT_LT(swingarm_angle(), -0.02);
  EXPECT_GT(swingarm_angle(), -0.9 * bike->info.swingarm_travel);
  const dReal* v = dBodyGetLinearVel(bike->bodies[body_frame]);
  EXPECT_LT(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]), 0.5);
}

TEST_F(AssembledSuspension, SofterSpringsSagFurther) {
  setting_fork_spring_rate_adjustment.value = 0;
  setting_shock_spring_rate_adjustment.value = 0;
  bike_apply_setup(bike);
  // settle re-places the bike, so the stiff run starts from the same pose, not from the soft run's
  // sag.
  settle();
  const double soft_fork = fork_position(), soft_arm = swingarm_angle();

  setting_fork_spring_rate_adjustment.value = 100;
  setting_shock_spring_rate_adjustment.value = 100;
  bike_apply_setup(bike);
  settle();
  // The softest springs must sag at least 0.02 ft further at the fork and 0.01 rad further at the
  // swing arm than the stiffest.
  EXPECT_LT(soft_fork, fork_position() - 0.02);
  EXPECT_LT(soft_arm, swingarm_angle() - 0.01);
}

TEST_F(AssembledSuspension, SetupSharesTheRiderMassBetweenRiderAndFrame) {
  const float rider = bike->info.rider_mass;
  dMass before;
  dBodyGetMass(bike->bodies[body_frame], &before);
  setting_rider_mass_distribution.value = 0.5;
  // With distribution 0.5, half the rider's mass goes to the rider body and the rest is added to
  // the frame's own mass. Since the frame ends up lighter than before, the default distribution
  // had put more than half of the rider's mass on the frame.
  bike_apply_setup(bike);
  dMass frame, body;
  dBodyGetMass(bike->bodies[body_frame], &frame);
  dBodyGetMass(bike->bodies[body_rider], &body);
  EXPECT_NEAR(body.mass, 0.5 * rider, 1e-5);
  EXPECT_NEAR(frame.mass, bike->info.frame_mass + 0.5 * rider, 1e-5);
  EXPECT_LT(frame.mass, before.mass);
}

}  // namespace
