// Riding behaviour of whole catalogue bikes on test ground, ticked as the game
// ticks offline bikes: acceleration and shifting, braking, steering and grip,
// landings and crashes, bikes meeting bikes or ghosts, and determinism.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bike/assembly_fixture.h"
#include "bike/assists.h"
#include "bike/bike.h"
#include "files/files.h"
#include "files/settings.h"
#include "test_util.h"
#include "track/track.h"

namespace {

constexpr double mph = 5280.0 / 3600;  // ft/s per mph
constexpr int ticks_per_second = 128;
constexpr const char* bike_450 = "crf450(2011)";
// Bikes start a little off the world axes: a bike placed exactly at heading 0
// with its brakes released meets a known solver degeneracy, fixed separately.
constexpr float heading = 0.3f;

// Friction and rolling-resistance tables of the generated track's hard pack
// and mud, the grippiest and the most slippery surfaces riders meet.
const std::initializer_list<FrictionPoint> hard_pack = {{1.15f, 4}, {0.95f, 40}};
const std::initializer_list<RollResistPoint> hard_pack_roll = {{4, 12, 1}, {5, 14, 60}};
const std::initializer_list<FrictionPoint> mud = {{0.60f, 4}, {0.45f, 40}};
const std::initializer_list<RollResistPoint> mud_roll = {{18, 60, 1}, {24, 70, 60}};

Vec forward_of(float angle) {
  return {-std::sin(angle), 0, -std::cos(angle)};  // a bike is built facing -z
}

double length(Vec v) {
  return std::sqrt(dot(v, v));
}

// A bike of the list; a ghost is posed from elsewhere and collides with nothing.
struct Rider {
  Bike* bike = nullptr;
  bool ghost = false;
};

// A physics world, the generated game folder as data directory (for the bike
// collision shapes) with a temporary home, a flat field and the offline tick.
class Ride : public TempDataDirs {
 public:
  Track ground;
  std::vector<Rider> riders;

  void SetUp() override {
    TempDataDirs::SetUp();
    setenv("QV_HOME", DUNERIG_GAME_DIR "/", 1);
    data_reset();
    physics_world_create();
    field_make(hard_pack, hard_pack_roll);
    bike_track = &ground;
    bike_tick = 1000;
    bike_start_tick = 0;  // the race has started
    game_rng.seed(1);
  }

  void TearDown() override {
    for (Rider& r : riders) bike_destroy(r.bike);
    riders.clear();
    dJointGroupEmpty(physics_contacts());
    bike_track = nullptr;
    physics_world_destroy();
    TempDataDirs::TearDown();
  }

  // A flat 1024 ft field at height 0 with one surface, or one from a formula.
  void field_make(
      std::initializer_list<FrictionPoint> friction, std::initializer_list<RollResistPoint> roll,
      const std::function<float(float, float)>& height = [](float, float) { return 0.0f; }) {
    fixture_ground(&ground, 8, 2, height, friction, roll);
  }

  Bike* bike_add(float x, float z, float angle, const char* name = bike_450, bool ghost = false) {
    Bike* bike =
        bike_create(name, static_cast<int>(riders.size()), "1", nullptr, nullptr, nullptr, nullptr);
    bike_place(bike, x, z, angle);
    dJointGroupEmpty(physics_contacts());
    riders.push_back({bike, ghost});
    return bike;
  }

  // One game tick for the bikes of the list, offline.
  void tick() {
    Bike* live[max_start_slots];
    int n = 0;
    for (Rider& r : riders) {
      if (r.ghost) continue;
      bike_collide(r.bike);
      live[n++] = r.bike;
    }
    std::stable_sort(live, live + n, [](const Bike* a, const Bike* b) {
      return origin_distance(a) > origin_distance(b);
    });
    for (int i = 0; i < n; i++) {
      for (int j = i + 1; j < n; j++) bike_collide_pair(live[i], live[j], false);
    }
    int count = static_cast<int>(riders.size());
    for (int k = 0; k < count; k++) {
      Rider& r = riders[(bike_tick + k) % count];
      bike_roost_step(r.bike, !r.ghost);
    }
    physics_step();
    for (Rider& r : riders) bike_post_step(r.bike, !r.ghost);
    bike_tick++;
  }

  static double origin_distance(const Bike* bike) {
    Vec p = vec(dBodyGetPosition(bike->bodies[body_frame]));
    return length(p);
  }
};

Vec position(const Bike* bike, int body = body_frame) {
  return vec(dBodyGetPosition(bike->bodies[body]));
}
Vec velocity(const Bike* bike, int body = body_frame) {
  return vec(dBodyGetLinearVel(bike->bodies[body]));
}
// The frame's up axis in world coordinates.
Vec up_axis(const Bike* bike) {
  return body_axis(bike->bodies[body_frame], 1);
}

Vec vec3(const float* v) {
  return {v[0], v[1], v[2]};
}

bool mounted(const Bike* bike) {
  return dJointGetBody(bike->joints[joint_rider_mount], 0) != nullptr;
}

// Riding controls for one tick: throttle, clutch let out (or pulled), steering.
void ride(Bike* bike, float throttle, float steer = 0, bool clutch_pulled = false) {
  set_throttle(bike, throttle);
  set_clutch(bike, clutch_pulled ? 1 : 0);
  set_steer(bike, steer);
}

// Throttle that holds the frame near a speed (ft/s).
float throttle_for(const Bike* bike, double speed) {
  double error = speed - length(velocity(bike));
  return static_cast<float>(std::clamp(0.2 + 0.1 * error, 0.0, 1.0));
}

// The heading's horizontal angle between the frame's forward axis and its velocity.
double slip_angle(const Bike* bike) {
  Vec f = body_axis(bike->bodies[body_frame], 2) * -1;
  Vec v = velocity(bike);
  Vec fh = {f.x, 0, f.z}, vh = {v.x, 0, v.z};
  double n = length(fh) * length(vh);
  return n > 0 ? std::acos(std::clamp(dot(fh, vh) / n, -1.0, 1.0)) : 0;
}

// Poses a reset bike at `at` with a heading and a lean about its own backward
// axis (positive leans it left), every body moving at velocity as it has for
// the last ticks (so the rider feels no sudden start).
void bike_pose(Bike* bike, Vec at, float angle, float lean, Vec v) {
  bike_reset(bike);
  dQuaternion yaw, roll, q;
  dQFromAxisAndAngle(yaw, 0, 1, 0, angle);
  dQFromAxisAndAngle(roll, 0, 0, 1, lean);
  dQMultiply0(q, yaw, roll);
  double half = std::acos(std::clamp(q[0], -1.0, 1.0));
  double s = std::sin(half);
  if (s > 1e-9) bike_rotate(bike, q[1] / s, q[2] / s, q[3] / s, 2 * half);
  bike_translate(bike, static_cast<float>(at.x), static_cast<float>(at.y),
                 static_cast<float>(at.z));
  for (dBodyID b : bike->bodies) dBodySetLinearVel(b, v.x, v.y, v.z);
  for (float* slot : bike->velocity_ring) {
    slot[0] = static_cast<float>(v.x);
    slot[1] = static_cast<float>(v.y);
    slot[2] = static_cast<float>(v.z);
  }
}

TEST_F(Ride, FullThrottleAcceleratesAlongTheHeadingAndShiftsUp) {
  struct Case {
    const char* what;
    bool auto_shift;
  };
  const Case cases[] = {{"automatic shifting", true}, {"held in first gear", false}};
  double top[2] = {};
  for (int k = 0; k < 2; k++) {
    const Case& c = cases[k];
    Bike* bike = bike_add(512, 900, heading);
    if (c.auto_shift) bike->aids |= aid_auto_shift;
    ASSERT_EQ(current_gear(bike), 0) << c.what;
    Vec start = position(bike);
    int reached_40 = -1, highest_gear = 0;
    double worst_lateral = 0;
    for (int t = 0; t < 10 * ticks_per_second; t++) {
      ride(bike, 1);
      tick();
      if (reached_40 < 0 && length(velocity(bike)) >= 40 * mph) reached_40 = t;
      highest_gear = std::max(highest_gear, current_gear(bike));
      Vec d = position(bike) - start;
      Vec along = forward_of(heading) * dot(d, forward_of(heading));
      Vec off = d - along;
      worst_lateral = std::max(worst_lateral, std::sqrt(off.x * off.x + off.z * off.z));
      ASSERT_FALSE(crashed(bike)) << c.what << " at tick " << t;
    }
    Vec v = velocity(bike);
    top[k] = length(v);
    // Straight ahead: the velocity along the heading, the path on its line.
    EXPECT_GT(dot(v, forward_of(heading)), 0.99 * length(v)) << c.what;
    EXPECT_LT(worst_lateral, 2.0) << c.what;
    EXPECT_GT(up_axis(bike).y, 0.95) << c.what;  // no looping out
    // A 450 passes 40 mph within a few seconds, even in first gear.
    EXPECT_GE(reached_40, 0) << c.what;
    EXPECT_LT(reached_40, 5 * ticks_per_second) << c.what;
    if (c.auto_shift) {
      EXPECT_GE(highest_gear, 3) << c.what;
      EXPECT_GT(top[k], 70 * mph) << c.what;
      EXPECT_LT(top[k], 110 * mph) << c.what;
    } else {
      EXPECT_EQ(highest_gear, 0) << c.what;
    }
    bike_destroy(bike);
    riders.clear();
  }
  // First gear alone runs into the engine's rev limit well short of top speed.
  EXPECT_LT(top[1], 0.75 * top[0]);
}

// Brakes hard with the front from 40 mph; the aids and brake torque vary.
struct BrakeResult {
  double distance = 0;   // feet from the first braking tick to the stop
  double max_pitch = 0;  // radians, the frame's forward axis above level
  double min_up = 1;     // lowest world y of the frame's up axis
  int rear_lifted = 0;   // ticks with the rear wheel in the air and the front down
  int front_held = 0;    // of those, ticks the front brake still held
  bool stopped = false;
  bool crashed = false;
};

TEST_F(Ride, HardFrontBrakingStopsWithoutFlipping) {
  struct Case {
    const char* what;
    float torque;
    unsigned aids;
    bool flips;
  };
  const Case cases[] = {
      {"stock brake", 250, aid_front_antilock | aid_stoppie_release, false},
      {"strong brake, stoppie release", 500, aid_front_antilock | aid_stoppie_release, false},
      {"strong brake, release only", 500, aid_stoppie_release, false},
      {"strong brake without the release", 500, aid_front_antilock, true},
  };
  for (const Case& c : cases) {
    Bike* bike = bike_add(512, 1000, heading);
    bike->aids = aid_auto_shift | c.aids;
    bike->front_brake_torque = c.torque;
    int t = 0;
    while (length(velocity(bike)) < 40 * mph && t++ < 10 * ticks_per_second) {
      ride(bike, 1);
      tick();
    }
    ASSERT_GE(length(velocity(bike)), 40 * mph) << c.what;
    BrakeResult r;
    Vec start = position(bike);
    for (t = 0; t < 8 * ticks_per_second && !r.stopped; t++) {
      ride(bike, 0, 0, true);
      set_front_brake(bike, 1);
      tick();
      Vec f = body_axis(bike->bodies[body_frame], 2) * -1;
      r.max_pitch = std::max(r.max_pitch, std::asin(std::clamp(f.y, -1.0, 1.0)));
      r.min_up = std::min(r.min_up, up_axis(bike).y);
      if (bike->wheels[1].depth == 0 && bike->wheels[0].depth > 0) {
        r.rear_lifted++;
        if (dJointGetHingeParam(bike->joints[joint_front_axle], dParamFMax) > 0) r.front_held++;
      }
      r.crashed = r.crashed || crashed(bike);
      r.stopped = length(velocity(bike)) < 0.5;
    }
    Vec d = position(bike) - start;
    r.distance = std::sqrt(d.x * d.x + d.z * d.z);
    if (c.flips) {
      // The release is what keeps a strong front brake from pitching the bike over.
      EXPECT_GT(r.max_pitch, 0.6) << c.what;
    } else {
      EXPECT_TRUE(r.stopped) << c.what;
      EXPECT_GT(r.distance, 40) << c.what;
      EXPECT_LT(r.distance, 120) << c.what;
      EXPECT_LT(r.max_pitch, 0.3) << c.what;  // the rear wheel rises a little at most
      EXPECT_GT(r.min_up, 0.9) << c.what;
      EXPECT_FALSE(r.crashed) << c.what;
      EXPECT_EQ(r.front_held, 0) << c.what << ": front brake held with the rear wheel up";
    }
    if (c.torque > 250 && !c.flips) {
      EXPECT_GT(r.rear_lifted, 0) << c.what;  // the release did get its chance
    }
    bike_destroy(bike);
    riders.clear();
  }
}

// A steady turn at 25 mph: the lean, yaw rate and slip averaged over its last seconds.
struct Turn {
  double roll = 0, yaw_rate = 0, speed = 0, slip = 0, min_up = 1;
  double slide = 0;  // ft/s, both tyres' contact points sliding over the ground
  bool crashed = false;
  double radius() const { return speed / std::fabs(yaw_rate); }
};

Turn turn_ride(Ride* test, Bike* bike, float steer);

TEST_F(Ride, SteeringLeansAndTurnsTighterWithMoreInput) {
  const float steers[] = {-0.02f, -0.04f, -0.06f, -0.08f};
  double last_radius = 1e9, last_roll = 0;
  for (float steer : steers) {
    Bike* bike = bike_add(512, 900, heading);
    Turn turn = turn_ride(this, bike, steer);
    // Left input (negative) leans the bike left and turns it left (positive yaw).
    EXPECT_FALSE(turn.crashed) << steer;
    EXPECT_GT(turn.roll, last_roll) << steer;
    EXPECT_GT(turn.yaw_rate, 0) << steer;
    EXPECT_LT(turn.radius(), 0.8 * last_radius) << steer;
    EXPECT_GT(turn.radius(), 40) << steer;
    EXPECT_LT(turn.slip, 0.1) << steer;  // hard pack holds the line
    last_radius = turn.radius();
    last_roll = turn.roll;
    bike_destroy(bike);
    riders.clear();
  }
  EXPECT_LT(last_radius, 150);

  // The same input to the right mirrors the turn.
  Bike* left = bike_add(512, 900, heading);
  Turn l = turn_ride(this, left, -0.06f);
  bike_destroy(left);
  riders.clear();
  Bike* right = bike_add(512, 900, heading);
  Turn r = turn_ride(this, right, 0.06f);
  EXPECT_NEAR(r.roll, -l.roll, 0.05);
  EXPECT_NEAR(r.yaw_rate, -l.yaw_rate, 0.05);
}

// The same turns on hard pack and on mud. Within the grip of both the tyres
// roll without sliding and the turns match; near mud's limit its tyres start
// to slide, and beyond it the mud bike slides out wide while hard pack holds.
TEST_F(Ride, LowGripSurfaceSlidesMoreInTheSameTurn) {
  enum Grip { both_hold, mud_near_limit, mud_lets_go };
  struct Case {
    float steer;
    Grip grip;
  };
  const Case cases[] = {{-0.02f, both_hold},   {-0.04f, both_hold},   {-0.05f, mud_near_limit},
                        {-0.06f, mud_lets_go}, {-0.07f, mud_lets_go}, {-0.08f, mud_lets_go}};
  for (const Case& c : cases) {
    Turn on[2];
    for (int surface = 0; surface < 2; surface++) {
      if (surface == 0)
        field_make(hard_pack, hard_pack_roll);
      else
        field_make(mud, mud_roll);
      Bike* bike = bike_add(512, 900, heading);
      on[surface] = turn_ride(this, bike, c.steer);
      bike_destroy(bike);
      riders.clear();
    }
    const Turn& hard = on[0];
    const Turn& soft = on[1];
    EXPECT_FALSE(hard.crashed) << c.steer;
    EXPECT_LT(hard.slide, 1.0) << c.steer;  // hard pack holds every one of these turns
    switch (c.grip) {
      case both_hold:
        EXPECT_LT(soft.slide, 1.0) << c.steer;
        EXPECT_NEAR(soft.radius(), hard.radius(), 0.1 * hard.radius()) << c.steer;
        break;
      case mud_near_limit:
        EXPECT_GT(soft.slide, 3 * hard.slide) << c.steer;
        break;
      case mud_lets_go:
        EXPECT_GT(soft.slide, 5.0) << c.steer;
        EXPECT_GT(soft.radius(), 1.2 * hard.radius()) << c.steer;
        break;
    }
  }
}

TEST_F(Ride, LandingCompressesTheSuspensionWithoutSinkingTheWheels) {
  const float drops[] = {0, 2, 4, 8};  // feet above the resting place
  double last_fork = 1, last_arm = 1;
  for (float drop : drops) {
    Bike* bike = bike_add(512, 512, heading);
    bike_translate(bike, 0, drop, 0);
    double fork = 0, arm = 0, depth = 0;
    for (int t = 0; t < 3 * ticks_per_second; t++) {
      tick();
      fork = std::min(fork,
                      static_cast<double>(dJointGetSliderPosition(bike->joints[joint_fork_slide])));
      arm = std::min(arm,
                     static_cast<double>(dJointGetHingeAngle(bike->joints[joint_swingarm_pivot])));
      for (const WheelContact& w : bike->wheels) depth = std::max(depth, double{w.depth});
    }
    // Higher drops compress both ends further, the wheels never sink in.
    EXPECT_LT(fork, last_fork - 0.1) << drop << " ft";
    EXPECT_LT(arm, last_arm - 0.05) << drop << " ft";
    EXPECT_GT(depth, 0) << drop << " ft";
    EXPECT_LT(depth, bike->wheels[0].tube_radius) << drop << " ft";
    EXPECT_GT(fork, -bike->info.fork_travel - 0.1) << drop << " ft";
    EXPECT_GT(arm, -bike->info.swingarm_travel - 0.05) << drop << " ft";
    EXPECT_FALSE(crashed(bike)) << drop << " ft";
    EXPECT_GT(up_axis(bike).y, 0.95) << drop << " ft";
    if (drop >= 8) {
      EXPECT_LT(fork, -0.8 * bike->info.fork_travel);  // near the bottom
    }
    last_fork = fork;
    last_arm = arm;
    bike_destroy(bike);
    riders.clear();
  }
}

TEST_F(Ride, LandingOnTheSideAtSpeedThrowsTheRiderWhoGetsBackOn) {
  struct Case {
    float mph_speed;
    bool crash;
  };
  const Case cases[] = {{5, false}, {20, true}, {30, true}};
  for (const Case& c : cases) {
    Bike* bike = bike_add(512, 512, heading);
    bike_pose(bike, {512, 3, 512}, heading, 1.5f, forward_of(heading) * (c.mph_speed * mph));
    int crash_tick = -1, back_tick = -1;
    bool detached = false;  // the rider mount let go while crashed
    for (int t = 0; t < 30 * ticks_per_second && back_tick < 0; t++) {
      tick();
      if (crash_tick < 0 && crashed(bike)) crash_tick = t;
      if (crash_tick >= 0 && !crashed(bike)) back_tick = t;
      if (crashed(bike) && !mounted(bike)) detached = true;
      if (crash_tick < 0 && t > 2 * ticks_per_second) break;  // lay there, no crash
    }
    if (!c.crash) {
      EXPECT_LT(crash_tick, 0) << c.mph_speed << " mph";
      EXPECT_TRUE(mounted(bike)) << c.mph_speed << " mph";
    } else {
      ASSERT_GE(crash_tick, 0) << c.mph_speed << " mph";
      EXPECT_TRUE(detached) << c.mph_speed << " mph";
      ASSERT_GE(back_tick, 0) << c.mph_speed << " mph: never got back on";
      EXPECT_GE(back_tick - crash_tick, 511) << c.mph_speed << " mph";  // recovery takes 4 s
      EXPECT_EQ(bike->crash_counter, 0);
      EXPECT_TRUE(mounted(bike)) << c.mph_speed << " mph";
    }
    bike_destroy(bike);
    riders.clear();
  }
}

// Two bikes ride head on towards each other at 15 mph, riders closing the
// throttle once they touch; with the oncoming bike a ghost, posed from the
// states it recorded riding alone, nothing touches.
TEST_F(Ride, BikesCollideAndSeparateButGhostsPassThrough) {
  const Vec fwd = forward_of(heading);
  const Vec a0 = {512, 0, 700};
  const Vec b0 = a0 + fwd * 80;
  const float b_heading = heading + 3.14159265f;
  auto controls = [](Bike* bike, bool touched) {
    ride(bike, touched ? 0 : throttle_for(bike, 15 * mph), 0, touched);
  };

  std::vector<std::vector<uint8_t>> states;
  Bike* alone = bike_add(static_cast<float>(b0.x), static_cast<float>(b0.z), b_heading);
  for (int t = 0; t < 6 * ticks_per_second; t++) {
    controls(alone, false);
    tick();
    states.emplace_back(state_record_size);
    encode_state(alone, states.back().data());
  }
  bike_destroy(alone);
  riders.clear();

  for (bool ghost : {false, true}) {
    bike_tick = 1000;
    Bike* a = bike_add(static_cast<float>(a0.x), static_cast<float>(a0.z), heading);
    Bike* b =
        bike_add(static_cast<float>(b0.x), static_cast<float>(b0.z), b_heading, bike_450, ghost);
    if (ghost) bike_freeze(b);
    int touch = -1;
    double closest = 1e9, apart = 0, a_speed_before = 0, a_speed_min = 1e9;
    float bump = 0;  // the highest bump timer either bike had
    bool order_kept = true;
    for (int t = 0; t < 6 * ticks_per_second; t++) {
      bool touched = touch >= 0;
      controls(a, touched);
      if (ghost)
        bike_apply_state(b, states[t].data(), 1);
      else
        controls(b, touched);
      tick();
      if (touch < 0 && a->last_bike_contact_tick >= 0) touch = t;
      bump = std::max({bump, a->bump_timer, b->bump_timer});
      double d = length(position(a) - position(b));
      closest = std::min(closest, d);
      if (touch >= 0 && t == touch + 2 * ticks_per_second) apart = d;
      if (t == 2 * ticks_per_second) a_speed_before = length(velocity(a));
      if (t > 2 * ticks_per_second && touch < 0)
        a_speed_min = std::min(a_speed_min, length(velocity(a)));
      if (dot(position(a) - a0, fwd) > dot(position(b) - a0, fwd)) order_kept = false;
    }
    if (!ghost) {
      ASSERT_GE(touch, 0) << "the bikes never touched";
      EXPECT_GT(closest, 4.0);  // front wheels meet; frames never pass through
      EXPECT_TRUE(order_kept);
      EXPECT_GT(apart, closest + 2.0);  // pushed back apart, not stuck together
      EXPECT_GE(bump, 191);  // a head-on bump (192, read after one step down) unsettles both
    } else {
      EXPECT_LT(touch, 0);
      EXPECT_LT(closest, 1.0);  // straight through each other
      EXPECT_FALSE(order_kept);
      EXPECT_GT(a_speed_min, 0.8 * a_speed_before);  // rode on undisturbed
      EXPECT_EQ(bump, 0);
    }
    for (Rider& r : riders) bike_destroy(r.bike);
    riders.clear();
  }
}

// Every body's position, quaternion and velocities, as the solver holds them.
std::vector<dReal> bodies_state(const std::vector<Rider>& riders) {
  std::vector<dReal> out;
  for (const Rider& r : riders) {
    for (dBodyID b : r.bike->bodies) {
      for (const dReal* v : {dBodyGetPosition(b), dBodyGetLinearVel(b), dBodyGetAngularVel(b)})
        out.insert(out.end(), v, v + 3);
      const dReal* q = dBodyGetQuaternion(b);
      out.insert(out.end(), q, q + 4);
    }
  }
  return out;
}

TEST_F(Ride, SameControlsGiveIdenticalStatesAfterTenThousandTicks) {
  constexpr int run_ticks = 10000;
  std::vector<dReal> runs[2];
  double travelled = 0;
  for (std::vector<dReal>& result : runs) {
    physics_world_destroy();
    physics_world_create();
    game_rng.seed(7);
    bike_tick = 1000;
    Bike* a = bike_add(500, 520, heading);
    Bike* b = bike_add(530, 540, -1.64f, "yz250(2012)");
    Vec start = position(a);
    for (int t = 0; t < run_ticks; t++) {
      // Weaving at changing speeds, braking now and then; the two meet at times.
      float steer = static_cast<float>(0.05 * std::sin(t * 0.004));
      bool braking = t % 2000 > 1800;
      ride(a, braking ? 0 : throttle_for(a, 20 + 10 * std::sin(t * 0.001)), steer, braking);
      ride(b, braking ? 0 : throttle_for(b, 25), -steer, braking);
      set_front_brake(a, braking ? 0.8f : 0);
      set_rear_brake(b, braking ? 1 : 0);
      tick();
    }
    travelled = length(position(a) - start);
    result = bodies_state(riders);
    for (Rider& r : riders) bike_destroy(r.bike);
    riders.clear();
  }
  ASSERT_EQ(runs[0].size(), runs[1].size());
  EXPECT_EQ(memcmp(runs[0].data(), runs[1].data(), runs[0].size() * sizeof(dReal)), 0);
  EXPECT_GT(travelled, 50);  // the bikes went somewhere, not two identical rests
}

Turn turn_ride(Ride* test, Bike* bike, float steer) {
  bike->aids |= aid_auto_shift;
  int t = 0;
  while (length(velocity(bike)) < 25 * mph && t++ < 10 * ticks_per_second) {
    ride(bike, 1);
    test->tick();
  }
  Turn turn;
  int n = 0;
  for (t = 0; t < 5 * ticks_per_second; t++) {
    ride(bike, throttle_for(bike, 25 * mph), steer);
    test->tick();
    turn.crashed = turn.crashed || crashed(bike);
    turn.min_up = std::min(turn.min_up, up_axis(bike).y);
    if (t < 3 * ticks_per_second) continue;
    turn.roll += roll_angle(bike->bodies[body_frame]);
    turn.yaw_rate += dBodyGetAngularVel(bike->bodies[body_frame])[1];
    turn.speed += length(velocity(bike));
    turn.slip += slip_angle(bike);
    for (const WheelContact& w : bike->wheels) turn.slide += length(vec3(w.point_velocity));
    n++;
  }
  turn.roll /= n;
  turn.yaw_rate /= n;
  turn.speed /= n;
  turn.slip /= n;
  turn.slide /= n;
  return turn;
}

}  // namespace

namespace {

// Ticks to 40 mph and the speed after 10 s at full throttle with automatic shifting.
struct Sprint {
  int ticks_to_40 = -1;
  double top = 0;
};

}  // namespace

TEST_F(Ride, A450AcceleratesHarderAndGoesFasterThanA125) {
  auto sprint = [this](const char* name) {
    Bike* bike = bike_add(512, 900, heading, name);
    bike->aids |= aid_auto_shift;
    Sprint s;
    for (int t = 0; t < 10 * ticks_per_second; t++) {
      ride(bike, 1);
      tick();
      if (s.ticks_to_40 < 0 && length(velocity(bike)) >= 40 * mph) s.ticks_to_40 = t;
    }
    s.top = length(velocity(bike));
    bike_destroy(bike);
    riders.clear();
    return s;
  };
  Sprint big = sprint("crf450(2011)");
  Sprint small = sprint("cr125");
  ASSERT_GE(big.ticks_to_40, 0);
  ASSERT_GE(small.ticks_to_40, 0) << "a 125 still passes 40 mph within 10 s";
  EXPECT_LT(big.ticks_to_40, small.ticks_to_40);
  EXPECT_GT(big.top, small.top);
  // Believable motocross figures: a 125 tops out between 45 and 80 mph.
  EXPECT_GT(small.top, 45 * mph);
  EXPECT_LT(small.top, 80 * mph);
  printf("40 mph: 450 in %.2f s, 125 in %.2f s; after 10 s: 450 %.1f mph, 125 %.1f mph\n",
         big.ticks_to_40 / 128.0, small.ticks_to_40 / 128.0, big.top / mph, small.top / mph);
}

TEST_F(Ride, APlacedBikeSettlesAndStaysUprightForTenSeconds) {
  // The default setup and assists: a stopped rider puts a foot down.
  settings_reset_defaults();
  Bike* bike = bike_add(512, 512, 0);
  bike_apply_setup(bike);
  for (int t = 0; t < 10 * ticks_per_second; t++) {
    ride(bike, 0);
    tick();
  }
  EXPECT_GT(up_axis(bike).y, 0.98);
  EXPECT_LT(length(velocity(bike)), 0.5);
  EXPECT_FALSE(crashed(bike));
  // Resting on the wheels: both tyres touch, neither sinks past its tube.
  for (const WheelContact& w : bike->wheels) {
    EXPECT_GT(w.depth, 0);
    EXPECT_LT(w.depth, w.tube_radius);
  }
}
