// Rider controls: setter clamps, the stability preset, and the steering,
// landing, bump, slow-riding and dab laws checked on measured states.
#include <gtest/gtest.h>

#include <cmath>

#include "bike/assists.h"
#include "files/settings.h"

namespace {

// Float π for building expected angles, such as the π/4 roll limit, in the same precision the bike
// code works in.
constexpr float pi = 3.14159265358979f;

// A front wheel rolling forward on the ground at speed v (0.833 ft ring radius).
SteeringState rolling(float speed, float roll = 0, float roll_rate = 0) {
  SteeringState s;
  s.front_contact = true;
  // Spin rate that matches the ground speed for a 0.8333 ft radius, so the wheel neither skids nor
  // spins: 30 ft/s gives 36 per second.
  s.front_rate = speed / 0.8333f;
  s.speed = speed;
  s.roll = roll;
  s.roll_rate = roll_rate;
  return s;
}

TEST(ControlSetters, ClampAndCrashRule) {
  Bike bike{};
  // Out-of-range inputs clamp: steer and lean to [-1, 1], sit and back_up to [0, 1], so 2 becomes
  // 1 and -3 becomes -1.
  set_steer(&bike, 2);
  set_lean(&bike, -3);
  set_sit(&bike, 1.5f);
  set_back_up(&bike, -1);
  EXPECT_EQ(bike.steer, 1);
  EXPECT_EQ(bike.lean, -1);
  EXPECT_EQ(bike.sit, 1);
  EXPECT_EQ(bike.back_up, 0);
  set_back_up(&bike, 0.5f);
  EXPECT_EQ(bike.back_up, 0.5f);

  // A crash_counter of 300 makes crashed() true. From then on the sit, back_up and lean setters
  // store 0 whatever they are given.
  bike.crash_counter = 300;
  ASSERT_TRUE(crashed(&bike));
  set_sit(&bike, 1);
  set_back_up(&bike, 1);
  set_lean(&bike, 0.5f);
  set_steer(&bike, -0.5f);
  EXPECT_EQ(bike.sit, 0);
  EXPECT_EQ(bike.back_up, 0);
  EXPECT_EQ(bike.lean, 0);
  EXPECT_EQ(bike.steer, -0.5f);  // steering still reaches the bars while crashed
}

TEST(ControlSetters, AssistParameterClamps) {
  struct Case {
    const char* name;
    void (*set)(Bike*, float);
    float in;
    float Bike::*field;
    float expected;
  };
  // Each row runs one setter on a fresh Bike and reads back its field through a member pointer.
  // The roll limit is given in degrees, stored in radians and capped at π. The dab speed is given
  // in mph and stored in ft/s: 20 mph gives 29.33 ft/s, and the stored value is held between 7 and
  // 30, so 4 mph gives 7 and 30 mph gives 30.
  const Case cases[] = {
      {"leveling high", set_leveling, 500, &Bike::leveling, 200},
      {"roll damping low", set_roll_damping, -5, &Bike::roll_damping, 0},
      {"roll limit degrees", set_roll_limit_angle, 45, &Bike::roll_limit_angle, pi / 4},
      {"roll limit above half turn", set_roll_limit_angle, 270, &Bike::roll_limit_angle, pi},
      {"roll limit factor", set_roll_limit_factor, 100, &Bike::roll_limit_factor, 64},
      {"steering damping", set_steering_damping, 101, &Bike::steering_damping, 100},
      {"steering strength", set_steering_strength, 250, &Bike::steering_strength, 200},
      {"max steering force", set_max_steering_force, 2000, &Bike::max_steering_force, 1000},
      {"direct steering", set_direct_steering, 1.5f, &Bike::direct_steering, 1},
      {"slow damping speed", set_slow_damping_speed, -1, &Bike::slow_damping_speed, 0},
      {"slow damping factor", set_slow_damping_factor, 0, &Bike::slow_damping_factor, 1},
      {"land falloff", set_land_damping_falloff, 2, &Bike::land_damping_falloff, 1},
      {"land factor low", set_land_damping_factor, 0.5f, &Bike::land_damping_factor, 1},
      {"land factor high", set_land_damping_factor, 4, &Bike::land_damping_factor, 3},
      {"dab speed 20 mph", set_max_dab_speed, 20, &Bike::max_dab_speed, 29.333334f},
      {"dab speed 4 mph", set_max_dab_speed, 4, &Bike::max_dab_speed, 7},
      {"dab speed 30 mph", set_max_dab_speed, 30, &Bike::max_dab_speed, 30},
  };
  for (const Case& c : cases) {
    Bike bike{};
    c.set(&bike, c.in);
    EXPECT_NEAR(bike.*c.field, c.expected, 1e-5) << c.name;
  }
  // A fresh Bike already has aid_front_antilock set. Each aid setter flips only its own bit, which
  // the last check relies on.
  Bike bike{};
  set_arcade(&bike, true);
  set_auto_dab(&bike, true);
  EXPECT_EQ(bike.aids & (aid_arcade | aid_auto_dab), aid_arcade | aid_auto_dab);
  set_arcade(&bike, false);
  EXPECT_EQ(bike.aids & (aid_arcade | aid_auto_dab), aid_auto_dab);
  EXPECT_TRUE(bike.aids & aid_front_antilock);  // other aids untouched
}

TEST(StabilityPreset, InterpolatesTheTable) {
  struct Row {
    double stability;
    double land_factor, land_falloff, slow_factor, direct, roll_factor, roll_angle, roll_damping;
  };
  // Stability 250 gives the same values as 100, so the preset saturates at 100. Rows between the
  // anchors check the interpolated values.
  const Row rows[] = {
      {0, 1, 0, 1, 1, 0, 90, 40},           {10, 1.25, 0.0625, 1, 1, 2.5, 67.5, 45},
      {50, 2, 0.25, 1.75, 1, 21, 42.5, 65}, {90, 2, 0.25, 2, 0.5, 32, 35, 77.5},
      {100, 2, 0.25, 2, 0, 32, 35, 80},     {250, 2, 0.25, 2, 0, 32, 35, 80},
  };
  for (const Row& r : rows) {
    // The settings are globals, so each row starts from the defaults. Leveling and slow damping
    // speed are then set to odd values to prove that the preset overwrites its constant columns.
    settings_reset_defaults();
    setting_leveling.value = 99;
    setting_slow_damping_speed.value = 3;
    stability_preset_apply(r.stability);
    SCOPED_TRACE(r.stability);
    EXPECT_DOUBLE_EQ(setting_land_damping_factor.value, r.land_factor);
    EXPECT_DOUBLE_EQ(setting_land_damping_falloff.value, r.land_falloff);
    EXPECT_DOUBLE_EQ(setting_slow_damping_factor.value, r.slow_factor);
    EXPECT_DOUBLE_EQ(setting_direct_steering.value, r.direct);
    EXPECT_DOUBLE_EQ(setting_roll_limit_factor.value, r.roll_factor);
    EXPECT_DOUBLE_EQ(setting_roll_limit_angle.value, r.roll_angle);
    EXPECT_DOUBLE_EQ(setting_roll_damping.value, r.roll_damping);
    // Constant columns overwrite whatever was set.
    EXPECT_DOUBLE_EQ(setting_leveling.value, 20);
    EXPECT_DOUBLE_EQ(setting_slow_damping_speed.value, 40);
    EXPECT_DOUBLE_EQ(setting_max_steering_force.value, 400);
    EXPECT_DOUBLE_EQ(setting_steering_strength.value, 75);
    EXPECT_DOUBLE_EQ(setting_steering_damping.value, 45);
  }
  // Restores the defaults so later tests do not see the last row's preset.
  settings_reset_defaults();
}

TEST(NormalSteering, TorqueTable) {
  struct Case {
    const char* name;
    float steer;
    SteeringState state;
    float expected;
    float slow_speed = 0;  // slow_damping_speed (factor 2 when set)
  };
  // Expected torques carry an overall 1.5 factor. Full bars give ±75 before it (-1 gives -112.5),
  // leveling gives 30 per radian of roll (0.2 gives 6), and roll damping gives 60 per unit of roll
  // rate (0.5 gives 45). Rolling back toward upright subtracts the damping: 1.5·(20 - 6) = 21.
  // Below a slow speed of 40 at 20 ft/s, the leveling rises from 6 to 9.
  const Case cases[] = {
      {"upright straight: nothing", 0, rolling(30), 0},
      {"left steers right first", -1, rolling(30), -112.5f},
      {"leveling", 0, rolling(30, 0.2f), 6},
      {"roll damping", 0, rolling(30, 0, 0.5f), 45},
      {"slow-speed boost", 0, rolling(20, 0.2f), 9, 40},
      {"no boost above the slow speed", 0, rolling(50, 0.2f), 6, 40},
      // Rolling further past the limit angle: damping times 1 + (1 - π/4)·10.
      {"roll limit", 0, rolling(30, 1, 0.1f), 1.5f * (20 + 6 * (1 + (1 - pi / 4) * 10))},
      {"no roll limit when rolling back", 0, rolling(30, 1, -0.1f), 21},
      {"clamped to max force", 1, rolling(30, 3, 1), 400},
      {"slow front wheel self-centres", -1,
       [] {
         // At 0.5 ft/s the 0.3 roll adds nothing. The result is -75 from full left bars plus -5
         // from a head angle of 0.1, which is -50 per radian.
         SteeringState s = rolling(0.5f, 0.3f);
         s.head_angle = 0.1f;
         return s;
       }(),
       1.5f * (-5 - 75)},
      {"airborne self-centres", 0,
       [] {
         // In the air the roll and roll-rate terms drop out. Only the head angle acts: -0.2 times
         // -50 gives 10, and times 1.5 gives 15.
         SteeringState s = rolling(30, 0.3f, 1);
         s.front_contact = false;
         s.head_angle = -0.2f;
         return s;
       }(),
       15},
  };
  for (const Case& c : cases) {
    Bike bike{};
    // A fresh Bike per case, so land_damping and other state left by one call cannot leak into the
    // next.
    bike.steer = c.steer;
    if (c.slow_speed > 0) {
      bike.slow_damping_speed = c.slow_speed;
      bike.slow_damping_factor = 2;
    }
    EXPECT_NEAR(steering_normal_torque(&bike, c.state), c.expected, 1e-3) << c.name;
  }
}

TEST(NormalSteering, LeanFollowingOnlyBelowFullDirectSteering) {
  // Leaning left 0.3 rad with no roll rate and the bars straight: the leveling
  // alone gives 1.5·6 = 9; lean following steers left (positive) to stand up.
  struct Case {
    float direct;
    float roll_limit_angle;
    float expected;
  };
  const Case cases[] = {
      {1, pi / 4, 9},       // direct steering 1: lean following skipped
      {1, 0.1f, 9},         // whatever the lean allowance
      {0, pi / 4, 121.5f},  // pure lean following: 1.5·(6 + 75)
      {0.5f, pi / 4, 65.25f},
  };
  // Lean following is scaled by 1 - direct_steering: at 0.5, 1.5·(6 + 37.5) = 65.25.
  for (const Case& c : cases) {
    Bike bike{};
    bike.direct_steering = c.direct;
    bike.roll_limit_angle = c.roll_limit_angle;
    EXPECT_NEAR(steering_normal_torque(&bike, rolling(30, 0.3f)), c.expected, 1e-3)
        << "direct " << c.direct;
  }
}

TEST(NormalSteering, LeanAllowanceTable) {
  struct Case {
    float speed;
    int exponent;
    float expected;
  };
  const float limit = pi / 4;
  // Between 15 and 30 ft/s the allowance climbs from the limit angle to 2π on the square of speed:
  // at 20, (400 - 225)/(900 - 225) = 175/675 of the way. At 30 ft/s and above it is a full turn,
  // and at 0 it is 0.
  const Case cases[] = {
      {0, 4, 0},
      {15, 4, static_cast<float>(limit * (1 - std::pow(0.75f, 4)))},
      {15, 32, static_cast<float>(limit * (1 - std::pow(0.75f, 32)))},
      {20, 4, limit + (175.0f / 675) * (2 * pi - limit)},
      {30, 4, 2 * pi},
      {100, 32, 2 * pi},
  };
  Bike bike{};
  for (const Case& c : cases)
    EXPECT_NEAR(lean_allowance(&bike, c.speed, c.exponent), c.expected, 1e-5)
        << c.speed << " ft/s, exponent " << c.exponent;
}

TEST(LandingDamping, DecaysOnTheGround) {
  struct Case {
    float falloff;
    int ticks;
    float expected;
  };
  const Case cases[] = {
      {0, 1, 1},                  // falloff 0: back to 1 on the first rolling tick
      {0.25f, 1, 2 - 1.0f / 32},  // (2 - 1)·h/0.25 per tick
      {0.25f, 16, 1.5f},
      {0.25f, 32, 1},
      {0.25f, 40, 1},  // never below 1
  };
  for (const Case& c : cases) {
    Bike bike{};
    bike.land_damping_falloff = c.falloff;
    // One airborne call loads land_damping with land_damping_factor (2 by default). Each rolling
    // tick after that lowers it.
    SteeringState air = rolling(30);
    air.front_contact = false;
    steering_normal_torque(&bike, air);
    ASSERT_EQ(bike.land_damping, bike.land_damping_factor);
    // With falloff 0.25 each tick removes 1/32, so 16 ticks reach 1.5 and 32 reach 1. The value
    // then stays at 1.
    for (int t = 0; t < c.ticks; t++) steering_normal_torque(&bike, rolling(30));
    EXPECT_NEAR(bike.land_damping, c.expected, 1e-5)
        << "falloff " << c.falloff << ", " << c.ticks << " ticks";
  }
}

TEST(LandingDamping, MultipliesTheRollDampingOnTouchdown) {
  Bike bike{};
  // 1.5 · 0.5 rate · 60 per unit rate · landing multiplier 2 = 90.
  bike.land_damping = 2;
  // The first tick back on the ground still uses the full landing multiplier.
  EXPECT_NEAR(steering_normal_torque(&bike, rolling(30, 0, 0.5f)), 1.5f * 0.5f * 60 * 2, 1e-3);
}

TEST(BumpTimer, StepsTowardsZero) {
  // Each step moves one unit toward zero and clamps anything within one unit of zero to 0, from
  // either sign.
  const float cases[][2] = {{256, 255}, {1.5f, 0.5f}, {1, 0},   {0.5f, 0},
                            {-0.5f, 0}, {-1, 0},      {-3, -2}, {-640, -639}};
  for (const auto& c : cases) EXPECT_EQ(bump_timer_step(c[0]), c[1]) << c[0];
}

TEST(BumpTimer, StabilityTermTable) {
  // From timer 256 down to 192, g is scaled from -1 up to 0: 224 gives -g/2. Below 192 the sign is
  // restored, but the magnitude is capped at 200·(192 - timer)/192, so 96 allows ±100 and 1 allows
  // 200·191/192. At 0 or below, g passes unchanged.
  const float cases[][3] = {
      // g, timer, result
      {4, 256, -4},
      {4, 224, -2},
      {4, 192, 0},
      {300, 96, 100},
      {-300, 96, -100},
      {50, 1, 50},
      {300, 1, 200 * 191.0f / 192},
      {4, 0, 4},
      {4, -10, 4},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(bump_stability_term(c[0], c[1]), c[2], 1e-4) << c[0] << " at " << c[1];
}

TEST(BumpTimer, RamReversesStabilityFor64Ticks) {
  // A bike leaning left whose stability torque normally stands it up (positive).
  Bike bike{};
  // The baseline torque for a 0.2 lean at 30 ft/s is 6, which is positive.
  ASSERT_GT(steering_normal_torque(&bike, rolling(30, 0.2f)), 0);
  bike.bump_timer = 256;
  int reversed = 0, normal = 0, tick = 0;
  for (; tick < 64; tick++) {
    // The timer is stepped before each torque call, so the 64 ticks see 255 down to 192.
    bike.bump_timer = bump_timer_step(bike.bump_timer);
    float t = steering_normal_torque(&bike, rolling(30, 0.2f));
    reversed += t < 0;
    normal += t > 0;
  }
  EXPECT_EQ(reversed, 63);  // timer 255 down to 193; at 192 the term is 0
  EXPECT_EQ(normal, 0);
  // The remaining 192 steps bring the timer from 192 to 0, and the torque returns to its baseline
  // of 6.
  for (; tick < 256; tick++) bike.bump_timer = bump_timer_step(bike.bump_timer);
  EXPECT_EQ(bike.bump_timer, 0);
  EXPECT_NEAR(steering_normal_torque(&bike, rolling(30, 0.2f)), 6, 1e-4);
}

TEST(AutoHold, DecisionTable) {
  struct Case {
    const char* name;
    float speed, throttle, clutch, roll, sit;
    bool both_wheels;
    unsigned aids;
    bool active;
    float expected_sit;
    bool hold;
    int crash_counter = 0;
    float bump_timer = 0;
  };
  const unsigned dab = aid_auto_dab;
  // Positional fields are name, speed, throttle, clutch, roll, sit, both_wheels, aids, active,
  // expected_sit and hold, then optional crash_counter and bump_timer. With the default dab speed
  // of 30, the auto sit is 1 - speed/30 (15 gives 0.5). The larger of that value and the control
  // sit wins. Riding on needs throttle and clutch together plus an upright bike. A bump timer of
  // -600 raises the dab speed to 75, so 50 ft/s sits 1/3.
  const Case cases[] = {
      {"stopped: full brakes and hold", 0, 0, 0, 0, 0, true, dab, true, 1, true},
      {"throttle alone does not release", 0, 1, 0, 0, 0, true, dab, true, 1, true},
      {"clutch alone does not release", 0, 0, 1, 0, 0, true, dab, true, 1, true},
      {"throttle and clutch release", 0, 1, 1, 0, 0, true, dab, true, 1, false},
      {"one wheel up: no hold", 0, 0, 0, 0, 0, false, dab, true, 1, false},
      {"half the dab speed sits half", 15, 0, 0, 0, 0, true, dab, true, 0.5f, false},
      {"the control may sit further", 15, 0, 0, 0, 0.8f, true, dab, true, 0.8f, false},
      {"riding on", 10, 1, 1, 0, 0.2f, true, dab, false, 0.2f, false},
      {"riding on needs upright", 10, 1, 1, 0.3f, 0, true, dab, true, 2.0f / 3, false},
      {"above dab speed", 31, 0, 0, 0, 0, true, dab, false, 0, false},
      {"auto dab off", 0, 0, 0, 0, 0, true, 0, false, 0, false},
      {"crashed rider does not sit", 0, 0, 0, 0, 0, true, dab, true, 0, true, 200},
      {"struck: dab speed 75", 50, 0, 0, 0, 0, true, dab, true, 1.0f / 3, false, 0, -600},
  };
  for (const Case& c : cases) {
    Bike bike{};
    bike.aids = c.aids;
    bike.throttle = c.throttle;
    bike.clutch = c.clutch;
    bike.sit = c.sit;
    bike.crash_counter = c.crash_counter;
    bike.bump_timer = c.bump_timer;
    AutoHold h = auto_hold_decide(&bike, c.speed, c.roll, c.both_wheels);
    EXPECT_EQ(h.active, c.active) << c.name;
    EXPECT_NEAR(h.sit, c.expected_sit, 1e-5) << c.name;
    EXPECT_EQ(h.hold, c.hold) << c.name;
  }
}

TEST(BackUp, PulseTable) {
  struct Case {
    int64_t tick, start;
    float expected;
  };
  const float k = 0.049473900056532176f;
  // The pulse is (1 - cos(n·k))/2 with n from the low bits of tick, so 320 and 1100 reuse the
  // phases 64 and 76. The start tick and bits 128 and 256 decide whether it is zeroed.
  const Case cases[] = {
      {0, 0, 0},
      {64, 0, (1 - std::cos(64 * k)) / 2},
      {383, 0, 0},                               // the end of each one-second swell
      {200, 100, 0},                             // race just started and (tick & 384) set
      {64, 100, (1 - std::cos(64 * k)) / 2},     // (tick & 384) clear
      {320, 100, (1 - std::cos(64 * k)) / 2},    // from tick 256 on, always
      {1000, 1000, 0},                           // before 1152 with bits 128 and 256 set
      {1100, 1000, (1 - std::cos(76 * k)) / 2},  // before 1152, bits clear
  };
  for (const Case& c : cases)
    EXPECT_NEAR(back_up_pulse(c.tick, c.start), c.expected, 1e-6) << c.tick << " from " << c.start;
}

TEST(FootPush, ForceTable) {
  struct Case {
    const char* name;
    float roll, roll_rate, speed, steer, expected;
  };
  // Below π/32 of lean the 400 push scales with roll·32/π. It is then cut to 0.2 unless the bars
  // point away from the lean.
  const float small = 400 * 0.05f * 32 / pi;  // the push fades in below π/32 of lean
  const Case cases[] = {
      {"leaning left pushes right", 0.5f, 0, 0, 0, 400},
      {"leaning right pushes left", -0.5f, 0, 0, 0, -400},
      {"already rolling back", 0.5f, -1, 0, 0, 0},
      {"small lean, bars straight", 0.05f, 0, 0, 0, small * 0.2f},
      {"small lean, steering away", 0.05f, 0, 0, 1, small},
      {"small lean, steering into it", 0.05f, 0, 0, -1, small * 0.2f},
      {"at speed the lean is allowed", 0.5f, 0, 30, 0, 0},
      {"at speed, steering away", 0.5f, 0, 30, 1, 400},
  };
  for (const Case& c : cases) {
    Bike bike{};
    bike.steer = c.steer;
    EXPECT_NEAR(foot_push_force(&bike, c.roll, c.roll_rate, c.speed), c.expected, 1e-2) << c.name;
  }
}

TEST(Arcade, RollMotorTable) {
  struct Case {
    float steer, roll, roll_damping, expected;
  };
  // Full bars target a lean of π/4. Speed is 1.5 - 0.5·L, where L runs from 0 at roll damping 40
  // to 1 at 100. It reverses past the target and fades as 16 times the remaining distance near it.
  const Case cases[] = {
      {0, 0, 60, 0},
      {-1, 0, 60, 1.25f},   // towards a left lean of π/4, L = 0.5
      {-1, 1, 60, -1.25f},  // leaned past the target
      {-1, pi / 4 - 0.01f, 60, 1.25f * 16 * 0.01f},
      {1, 0, 40, -1.5f},  // L = 0
      {1, 0, 100, -1},    // L = 1
  };
  for (const Case& c : cases) {
    Bike bike{};
    bike.steer = c.steer;
    bike.roll_damping = c.roll_damping;
    EXPECT_NEAR(arcade_roll_velocity(&bike, c.roll), c.expected, 1e-4)
        << c.steer << " " << c.roll << " " << c.roll_damping;
  }
}

TEST(Arcade, SteerTorqueTable) {
  struct Case {
    float steer, slip, head_angle, head_rate, expected;
  };
  const float dead = 0.00041666666666666669f;
  // Full bars are capped at ±50. Slip inside 1/32 adds nothing, and past that it pushes at 8 per
  // unit. Head rate damps on its own, and tiny slip and rate together fall inside a second dead
  // zone and give 0.
  const Case cases[] = {
      {0, 0, 0, 0, 0},
      {-1, 0, 0, 0, 50},  // capped at 2/3 of strength 75
      {1, 0, 0, 0, -50},
      {0, 0.02f, 0, 0, 0},                 // inside the 1/32 dead zone
      {0, 0, 0, 1, 75 * (-1 + dead) / 2},  // rate damping alone
      {0, 0.1f, 0, 0, 75 * (8 * (0.1f - 1.0f / 32) - dead) / 2},
      {0, 0.0001f, 0, 0.0002f, 0},  // below the second dead zone
  };
  for (const Case& c : cases) {
    Bike bike{};
    bike.steer = c.steer;
    EXPECT_NEAR(arcade_steer_torque(&bike, c.slip, c.head_angle, c.head_rate), c.expected, 1e-3)
        << c.steer << " " << c.slip << " " << c.head_rate;
  }
}

}  // namespace
