// Bike assembly: bodies, masses and joints as built, reset, moving, placing,
// freezing, and the rider state record.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "bike/assembly_fixture.h"
#include "bike/bike.h"

namespace {

// This is the time one physics_step advances. After one step under gravity −32, every body moves
// at −32 × h = −0.25.
constexpr double h = 1.0 / 128;
constexpr double pi = 3.14159265358979323846;

using AssemblyTest = PhysicsTest;

double body_mass(dBodyID b) {
  dMass m;
  dBodyGetMass(b, &m);
  return m.mass;
}

// Compares the three components within tol and labels any failure with what and the axis.
void expect_near3(const dReal* a, const dReal* b, double tol, const char* what) {
  for (int k = 0; k < 3; k++) EXPECT_NEAR(a[k], b[k], tol) << what << " axis " << k;
}

// A freshly reset bike must have coincident anchors, zero hinge angles and a zero fork position.
// Any mismatch would make the first step push bodies apart.
TEST_F(AssemblyTest, FreshBikeHasNoJointErrorAtFirstStep) {
  Bike* bike = fixture_bike_make();
  for (int j : {joint_front_axle, joint_rear_axle, joint_steering_head, joint_swingarm_pivot}) {
    dVector3 a1, a2;
    dJointGetHingeAnchor(bike->joints[j], a1);
    dJointGetHingeAnchor2(bike->joints[j], a2);
    expect_near3(a1, a2, 1e-12, "hinge anchor");
    EXPECT_NEAR(dJointGetHingeAngle(bike->joints[j]), 0, 1e-12);
  }
  dVector3 a1, a2;
  dJointGetHinge2Anchor(bike->joints[joint_rider_mount], a1);
  dJointGetHinge2Anchor2(bike->joints[joint_rider_mount], a2);
  expect_near3(a1, a2, 1e-12, "rider mount anchor");
  EXPECT_NEAR(dJointGetSliderPosition(bike->joints[joint_fork_slide]), 0, 1e-12);

  // Without gravity nothing moves; with it every body falls alike.
  dWorldSetGravity(physics_world(), 0, 0, 0);
  dReal before[body_count][3];
  for (int i = 0; i < body_count; i++)
    std::memcpy(before[i], dBodyGetPosition(bike->bodies[i]), sizeof before[i]);
  physics_step();
  for (int i = 0; i < body_count; i++) {
    expect_near3(dBodyGetPosition(bike->bodies[i]), before[i], 1e-12, "position, no gravity");
  }
  dWorldSetGravity(physics_world(), 0, -32, 0);
  physics_step();
  const dReal fall[3] = {0, -32 * h, 0};
  const dReal still[3] = {0, 0, 0};
  for (int i = 0; i < body_count; i++) {
    expect_near3(dBodyGetLinearVel(bike->bodies[i]), fall, 1e-9, "velocity, gravity");
    expect_near3(dBodyGetAngularVel(bike->bodies[i]), still, 1e-9, "spin, gravity");
  }
  fixture_bike_free(bike);
}

TEST_F(AssemblyTest, BodyMassesFollowTheRecordAndTheRiderDistribution) {
  Bike* bike = fixture_bike_make();
  const BikeInfo& i = bike->info;
  // The frame carries two thirds of the rider's mass and the rider body one third. The swing arm
  // counts its record mass twice, and each fork body takes the full fork mass.
  struct Case {
    int body;
    double mass;
  } cases[] = {
      {body_frame, i.frame_mass + 2.0 / 3 * i.rider_mass},
      {body_front_wheel, i.front_hub_mass + i.front_ring_mass},
      {body_rear_wheel, i.rear_hub_mass + i.rear_ring_mass},
      {body_fork_upper, i.fork_mass},
      {body_fork_lower, i.fork_mass},
      {body_swingarm, 2 * i.swingarm_mass},
      {body_rider, i.rider_mass / 3},
  };
  double sum = 0;
  for (const Case& c : cases) {
    EXPECT_NEAR(body_mass(bike->bodies[c.body]), c.mass, 1e-6) << "body " << c.body;
    sum += c.mass;
  }
  // total_mass must equal the sum of the bodies as built.
  EXPECT_NEAR(bike->total_mass, sum, 1e-5);

  // The ring of balls: about the axle every ball sits at the ring radius,
  // about a diameter only half of them on average.
  dMass m;
  dBodyGetMass(bike->bodies[body_front_wheel], &m);
  // The ring is 16 balls of ring_mass / 16. The hub and each ball add 0.4·m·r² as solid spheres.
  // About the axle (I[0]), each ball sits at the ring radius, giving 16·ball·r². About a diameter
  // (I[5], I[10]), the mean squared distance is half, giving 8·ball·r².
  double ball = i.front_ring_mass / 16, r = i.front_ring_radius, b = i.front_ring_ball_radius;
  double hub = 0.4 * i.front_hub_mass * i.front_hub_radius * i.front_hub_radius;
  double own = 16 * 0.4 * ball * b * b;
  EXPECT_NEAR(m.I[0], hub + own + 16 * ball * r * r, 1e-9);
  EXPECT_NEAR(m.I[5], hub + own + 8 * ball * r * r, 1e-9);
  EXPECT_NEAR(m.I[10], hub + own + 8 * ball * r * r, 1e-9);

  // Moving the split to one half changes only the frame and rider bodies, and the sum over all
  // bodies stays the same.
  set_rider_mass_distribution(bike, 0.5f);
  EXPECT_NEAR(body_mass(bike->bodies[body_frame]), i.frame_mass + i.rider_mass / 2, 1e-6);
  EXPECT_NEAR(body_mass(bike->bodies[body_rider]), i.rider_mass / 2, 1e-6);
  double total = 0;
  for (dBodyID body : bike->bodies) total += body_mass(body);
  EXPECT_NEAR(total, sum, 1e-5);
  fixture_bike_free(bike);
}

TEST_F(AssemblyTest, JointsJoinTheListedBodiesWithTheirStops) {
  Bike* bike = fixture_bike_make();
  const BikeInfo& i = bike->info;
  struct Case {
    int joint, type, first, second;
    double lo, hi;
  } cases[] = {
      {joint_front_axle, dJointTypeHinge, body_fork_lower, body_front_wheel, -dInfinity, dInfinity},
      {joint_rear_axle, dJointTypeHinge, body_swingarm, body_rear_wheel, -dInfinity, dInfinity},
      {joint_steering_head, dJointTypeHinge, body_fork_upper, body_frame, -pi / 4, pi / 4},
      {joint_fork_slide, dJointTypeSlider, body_fork_upper, body_fork_lower, -i.fork_travel, 0},
      {joint_swingarm_pivot, dJointTypeHinge, body_swingarm, body_frame, -i.swingarm_travel, 0},
      {joint_rider_mount, dJointTypeHinge2, body_rider, body_frame, 0, 0},
  };
  for (const Case& c : cases) {
    dJointID j = bike->joints[c.joint];
    EXPECT_EQ(dJointGetType(j), c.type) << "joint " << c.joint;
    EXPECT_EQ(dJointGetBody(j, 0), bike->bodies[c.first]) << "joint " << c.joint;
    EXPECT_EQ(dJointGetBody(j, 1), bike->bodies[c.second]) << "joint " << c.joint;
    // Each joint's feedback must point into the bike's own slot for that joint.
    EXPECT_EQ(dJointGetFeedback(j), &bike->joint_feedback[c.joint]);
    double lo = c.type == dJointTypeSlider  ? dJointGetSliderParam(j, dParamLoStop)
                : c.type == dJointTypeHinge ? dJointGetHingeParam(j, dParamLoStop)
                                            : dJointGetHinge2Param(j, dParamLoStop);
    double hi = c.type == dJointTypeSlider  ? dJointGetSliderParam(j, dParamHiStop)
                : c.type == dJointTypeHinge ? dJointGetHingeParam(j, dParamHiStop)
                                            : dJointGetHinge2Param(j, dParamHiStop);
    // Free joints report infinite stops.
    if (std::isinf(c.lo)) {
      EXPECT_EQ(lo, c.lo) << "joint " << c.joint;
      EXPECT_EQ(hi, c.hi) << "joint " << c.joint;
    } else {
      EXPECT_NEAR(lo, c.lo, 1e-6) << "joint " << c.joint;
      EXPECT_NEAR(hi, c.hi, 1e-6) << "joint " << c.joint;
    }
  }
  dVector3 axis;
  dJointGetHingeAxis(bike->joints[joint_steering_head], axis);
  // The steering axis must be the unit vector from the lower fork position to the upper one, which
  // lies in the y–z plane.
  double dy = i.fork_upper_pos[1] - i.fork_lower_pos[1],
         dz = i.fork_upper_pos[2] - i.fork_lower_pos[2];
  double len = std::sqrt(dy * dy + dz * dz);
  const dReal steer[3] = {0, dy / len, dz / len};
  expect_near3(axis, steer, 1e-6, "steering axis");
  dVector3 anchor;
  dJointGetHinge2Anchor(bike->joints[joint_rider_mount], anchor);
  const dReal mount[3] = {0, i.rider_body_pos[1], -50};
  expect_near3(anchor, mount, 1e-5, "rider mount");
  // Only the wheels use finite rotation mode, and the frame is checked to stay without it.
  EXPECT_TRUE(dBodyGetFiniteRotationMode(bike->bodies[body_front_wheel]));
  EXPECT_TRUE(dBodyGetFiniteRotationMode(bike->bodies[body_rear_wheel]));
  EXPECT_FALSE(dBodyGetFiniteRotationMode(bike->bodies[body_frame]));
  fixture_bike_free(bike);
}

TEST_F(AssemblyTest, ResetPutsBodiesBackAndClearsRideState) {
  Bike* bike = fixture_bike_make();
  bike_rotate(bike, 0, 1, 0, 1.0f);
  bike_translate(bike, 10, 5, 20);
  for (dBodyID b : bike->bodies) {
    dBodySetLinearVel(b, 1, 2, 3);
    dBodySetAngularVel(b, 4, 5, 6);
    dBodyAddForce(b, 7, 8, 9);
  }
  // Besides moving and pushing every body, the rider mount is detached, so reset must also
  // reattach it.
  dJointAttach(bike->joints[joint_rider_mount], nullptr, nullptr);
  bike->throttle = bike->clutch = bike->front_brake = bike->rear_brake = 1;
  bike->steer = bike->lean = bike->sit = bike->back_up = 0.5f;
  bike->gear = 3;
  bike->engine_speed = 900;
  bike->driveline_angle = 1;
  bike->crash_counter = 300;
  bike->left_foot[1] = 4;
  bike->bump_timer = 200;
  bike->fallen = true;
  bike->wheels[0].depth = 0.2f;
  bike->last_bike_contact_tick = 5;
  bike->gate_index = 4;
  bike->gate_ticks = {10, 20, -1, 40};
  bike->finished = true;

  bike_reset(bike);
  const BikeInfo& i = bike->info;
  // The table is indexed by body number, so its order must follow the body enum.
  const float* build[body_count] = {i.frame_pos,      i.front_wheel_pos, i.rear_wheel_pos,
                                    i.fork_upper_pos, i.fork_lower_pos,  i.swingarm_pos,
                                    i.rider_body_pos};
  const dReal zero[3] = {0, 0, 0};
  for (int b = 0; b < body_count; b++) {
    dBodyID body = bike->bodies[b];
    const dReal p[3] = {build[b][0], build[b][1], build[b][2]};
    expect_near3(dBodyGetPosition(body), p, 1e-6, "position");
    // A quaternion w of 1 is the identity, so reset undoes the earlier rotation as well.
    EXPECT_NEAR(dBodyGetQuaternion(body)[0], 1, 1e-12);
    expect_near3(dBodyGetLinearVel(body), zero, 0, "velocity");
    expect_near3(dBodyGetAngularVel(body), zero, 0, "spin");
    expect_near3(dBodyGetForce(body), zero, 0, "force");
    // previous_positions must also go back to the build positions, or the next motion computed
    // from them would jump.
    for (int k = 0; k < 3; k++) EXPECT_FLOAT_EQ(bike->previous_positions[b][k], build[b][k]);
  }
  EXPECT_EQ(dJointGetBody(bike->joints[joint_rider_mount], 0), bike->bodies[body_rider]);
  EXPECT_EQ(dJointGetBody(bike->joints[joint_rider_mount], 1), bike->bodies[body_frame]);
  EXPECT_EQ(bike->throttle + bike->clutch + bike->front_brake + bike->rear_brake, 0);
  EXPECT_EQ(bike->steer + bike->lean + bike->sit + bike->back_up, 0);
  EXPECT_EQ(bike->gear, 0);
  EXPECT_EQ(bike->engine_speed, 0);
  EXPECT_EQ(bike->driveline_angle, 0);
  EXPECT_EQ(bike->crash_counter, 0);
  EXPECT_EQ(bike->left_foot[1], 0);
  EXPECT_EQ(bike->bump_timer, 0);
  EXPECT_FALSE(bike->fallen);
  EXPECT_EQ(bike->last_bike_contact_tick, -1);
  EXPECT_EQ(bike->gate_index, 0);
  EXPECT_TRUE(bike->gate_ticks.empty());
  EXPECT_FALSE(bike->finished);
  // Both wheel contact records must be rebuilt from the record's radii, with the axle along x and
  // no depth.
  struct Wheel {
    int index, body;
    float ring, tube;
  } wheels[] = {{0, body_front_wheel, i.front_ring_radius, i.front_ring_ball_radius},
                {1, body_rear_wheel, i.rear_ring_radius, i.rear_ring_ball_radius}};
  for (const Wheel& w : wheels) {
    const WheelContact& c = bike->wheels[w.index];
    EXPECT_EQ(c.body, bike->bodies[w.body]);
    EXPECT_EQ(c.ring_radius, w.ring);
    EXPECT_EQ(c.tube_radius, w.tube);
    EXPECT_EQ(c.axle[0], 1);
    EXPECT_EQ(c.depth, 0);
  }
  fixture_bike_free(bike);
}

TEST_F(AssemblyTest, RotateTurnsAboutTheOriginAndTranslateAdds) {
  Bike* bike = fixture_bike_make();
  // A quarter turn about y takes (x, y, z) to (z, y, −x), and the rear wheel's forward −z becomes
  // −x. The roll stays zero because the turn is about the vertical.
  bike_rotate(bike, 0, 1, 0, static_cast<float>(pi / 2));
  // A quarter turn about y takes (x, y, z) to (z, y, -x).
  const float* f = bike->info.frame_pos;
  const dReal turned[3] = {f[2], f[1], -f[0]};
  expect_near3(dBodyGetPosition(bike->bodies[body_frame]), turned, 1e-6, "turned");
  EXPECT_NEAR(roll_angle(bike->bodies[body_frame]), 0, 1e-6);
  dVector3 forward;
  dBodyVectorToWorld(bike->bodies[body_rear_wheel], 0, 0, -1, forward);
  const dReal minus_x[3] = {-1, 0, 0};
  expect_near3(forward, minus_x, 1e-6, "heading");
  bike_translate(bike, 1, 2, 3);
  // Translation adds to the turned position and does not turn it again.
  const dReal moved[3] = {f[2] + 1, f[1] + 2.0, -f[0] + 3.0};
  expect_near3(dBodyGetPosition(bike->bodies[body_frame]), moved, 1e-6, "moved");
  fixture_bike_free(bike);
}

TEST_F(AssemblyTest, FreezeThawAndSavedVelocities) {
  Bike* bike = fixture_bike_make();
  bike_freeze(bike);
  for (dBodyID b : bike->bodies) EXPECT_FALSE(dBodyIsEnabled(b));
  bike_thaw(bike);
  for (dBodyID b : bike->bodies) EXPECT_TRUE(dBodyIsEnabled(b));

  // Restoring before anything has been saved must leave the bike at rest.
  bike_restore_velocities(bike);  // nothing saved yet: stays at rest
  EXPECT_EQ(dBodyGetLinearVel(bike->bodies[body_frame])[0], 0);
  for (int i = 0; i < body_count; i++) {
    // Each body gets different values, so a restore that mixed up bodies would fail.
    dBodySetLinearVel(bike->bodies[i], i, 2 * i, 3);
    dBodySetAngularVel(bike->bodies[i], -i, 1, 0.5);
  }
  bike_save_velocities(bike);
  for (dBodyID b : bike->bodies) {
    dBodySetLinearVel(b, 0, 0, 0);
    dBodySetAngularVel(b, 0, 0, 0);
  }
  bike_restore_velocities(bike);
  for (int i = 0; i < body_count; i++) {
    const dReal v[3] = {static_cast<dReal>(i), 2.0 * i, 3};
    const dReal w[3] = {static_cast<dReal>(-i), 1, 0.5};
    // A tolerance of 0 requires an exact copy back.
    expect_near3(dBodyGetLinearVel(bike->bodies[i]), v, 0, "restored velocity");
    expect_near3(dBodyGetAngularVel(bike->bodies[i]), w, 0, "restored spin");
  }
  EXPECT_EQ(bike_frame_body(bike), bike->bodies[body_frame]);
  fixture_bike_free(bike);
}

TEST_F(AssemblyTest, PlacementAboveASteepSlopeRaisesInQuarterFeet) {
  Track track;
  // The ground has 65 samples per side at 2 ft spacing and rises 1.5 ft per ft along x. x = 64.5
  // and z = 63.7 fall at samples 32.25 and 31.85, truncated to 32 and 31, so h = 1.5 × 64 = 96.
  fixture_ground(&track, 5, 2, [](float x, float) { return 1.5f * x; });
  bike_track = &track;
  Bike* bike = fixture_bike_make();
  const float x = 64.5f, z = 63.7f, heading = 0.4f;
  bike_place(bike, x, z, heading);
  float h = track.terrain.heights[32 + 31 * track.terrain.grid_size];  // nearest sample, truncated
  // lift is the rise above the build height plus that sample height. It must be a whole number of
  // quarter-foot steps, and at least one step.
  double lift = dBodyGetPosition(bike->bodies[body_frame])[1] - bike->info.frame_pos[1] - h;
  double steps = lift / 0.25;
  EXPECT_GE(steps, 1) << "the slope forces at least one raise";
  EXPECT_NEAR(steps, std::round(steps), 1e-4);
  EXPECT_FALSE(bike_touches_ground(bike));
  // One quarter step lower touches the ground, so placement raised the bike by the fewest steps
  // that clear it.
  bike_translate(bike, 0, -0.25f, 0);
  EXPECT_TRUE(bike_touches_ground(bike)) << "one step lower still touches";
  dJointGroupEmpty(physics_contacts());
  EXPECT_NEAR(roll_angle(bike->bodies[body_frame]), 0, 1e-6);
  fixture_bike_free(bike);
}

TEST_F(AssemblyTest, SettlingLiftsSunkenBikesClearOfTheGround) {
  Track track;
  fixture_ground(&track, 5, 2, [](float, float) { return 3.0f; });
  bike_track = &track;
  // The null entry checks that bikes_settle and the free loop pass over empty slots.
  Bike* bikes[3] = {fixture_bike_make(), nullptr, fixture_bike_make()};
  bike_translate(bikes[0], 30, 2.0f, 30);   // wheels 1 ft into the ground
  bike_translate(bikes[2], 40, 10.0f, 40);  // in the air
  bikes_settle(bikes, 3);
  double y0 = dBodyGetPosition(bikes[0]->bodies[body_frame])[1];
  double y2 = dBodyGetPosition(bikes[2]->bodies[body_frame])[1];
  // Ground at 3 ft with the bike raised 2 ft leaves the wheels 1 ft deep, so settling lifts it in
  // four quarter-foot steps. The bike in the air stays where it was.
  EXPECT_NEAR(y0, bikes[0]->info.frame_pos[1] + 2.0 + 0.25 * 4, 1e-5);
  EXPECT_NEAR(y2, bikes[2]->info.frame_pos[1] + 10.0, 1e-5);
  for (Bike* b : bikes) {
    if (b) fixture_bike_free(b);
  }
}

// ---- The state record ----

// A flat field 128 ft on a side whose lowest height is 10 ft.
class StateTest : public PhysicsTest {
 protected:
  Track track;
  void SetUp() override {
    PhysicsTest::SetUp();
    // The ground is flat at 10 ft with a two-point friction table and a one-point rolling
    // resistance table.
    fixture_ground(&track, 5, 2, [](float, float) { return 10.0f; }, {{1.2f, 5}, {0.9f, 40}},
                   {{2, 10, 5}});
    bike_track = &track;
  }
};

TEST_F(StateTest, AppliedRecordPosesJointsAsDecodedAndEncodesTheSame) {
  uint8_t record[39] = {};
  auto put = [&](int at, uint32_t v, int n) {
    for (int k = 0; k < n; k++) record[at + k] = static_cast<uint8_t>(v >> (8 * k));
  };
  // Bytes 0–8 hold three 3-byte values and bytes 9–16 four 2-byte values. The assertions below tie
  // byte 17 to steering, 18 to the swing arm, 19 to the fork, 34–35 to the wheels, 36 to gear, dab
  // and throttle, and 37–38 to engine speed.
  put(0, 8000000, 3);
  put(3, 600000, 3);
  put(6, 9000000, 3);
  // Frame orientation: a quarter turn about y, in counts.
  const uint16_t quarter[4] = {55937, 32767, 55937, 32767};
  for (int k = 0; k < 4; k++) put(9 + 2 * k, quarter[k], 2);
  record[17] = 200;  // steered left
  record[18] = 101;  // swing arm part compressed
  record[19] = 60;   // fork well compressed
  put(20, 32767, 2);
  put(22, 40000, 2);
  put(24, 33000, 2);
  for (int k = 0; k < 4; k++) put(26 + 2 * k, quarter[k], 2);
  record[34] = 17;
  record[35] = 240;
  record[36] = 3 | 8 | 9 << 4;
  put(37, 20000, 2);

  Bike* bike = fixture_bike_make();
  bike_apply_state(bike, record, 0);
  const BikeInfo& i = bike->info;
  // Each joint reads back the middle of its quantisation step.
  struct Case {
    const char* what;
    double got, want, tol;
  } cases[] = {
      {"steering", dJointGetHingeAngle(bike->joints[joint_steering_head]),
       (200.5 / 255) * (pi / 2) - pi / 4, 1e-6},
      {"swing arm", dJointGetHingeAngle(bike->joints[joint_swingarm_pivot]),
       -i.swingarm_travel + 101.0 / 255 * i.swingarm_travel, 1e-6},
      {"fork", dJointGetSliderPosition(bike->joints[joint_fork_slide]),
       -i.fork_travel + 61.0 / 255 * i.fork_travel, 1e-6},
      {"front wheel", dJointGetHingeAngle(bike->joints[joint_front_axle]), 17.5 / 255 * 2 * pi - pi,
       1e-6},
      {"rear wheel", dJointGetHingeAngle(bike->joints[joint_rear_axle]), 240.5 / 255 * 2 * pi - pi,
       1e-6},
  };
  for (const Case& c : cases) EXPECT_NEAR(c.got, c.want, c.tol) << c.what;
  // The posed bodies sit on their joints: every hinge's anchors coincide.
  for (int j : {joint_front_axle, joint_rear_axle, joint_steering_head, joint_swingarm_pivot}) {
    dVector3 a1, a2;
    dJointGetHingeAnchor(bike->joints[j], a1);
    dJointGetHingeAnchor2(bike->joints[j], a2);
    expect_near3(a1, a2, 1e-5, ("posed anchor of joint " + std::to_string(j)).c_str());
  }
  EXPECT_EQ(bike->gear, 3);
  EXPECT_FLOAT_EQ(bike->throttle, 9 / 15.0f);
  EXPECT_FLOAT_EQ(bike->dab_blend, static_cast<float>(8 * h));
  // 20000 of 65535 counts scales to 32768 rpm: 20000 × 32768 / 65535 ≈ 10000.2 rpm.
  EXPECT_NEAR(bike->engine_speed * rpm_per_rad_s, 20000.0 / 65535 * 32768, 1e-2);

  uint8_t again[39];
  encode_state(bike, again);
  for (int k = 0; k < 37; k++) {
    // The fork byte comes back with its low bit cleared, and every other byte comes back as given.
    EXPECT_EQ(again[k], k == 19 ? (record[k] & 0xfe) : record[k]) << "byte " << k;
  }
  // The engine speed is held as a float: it may come back one count lower.
  EXPECT_NEAR(again[37] | again[38] << 8, 20000, 1);
  fixture_bike_free(bike);
}

// Steps a bike rolling forward on the ground while turning its bars.
void ride(Bike* bike, int ticks) {
  for (int t = 0; t < ticks; t++) {
    bike_collide(bike);
    dVector3 axis;
    dJointGetHingeAxis(bike->joints[joint_steering_head], axis);
    dBodyAddTorque(bike->bodies[body_fork_upper], 20 * axis[0], 20 * axis[1], 20 * axis[2]);
    dBodyAddTorque(bike->bodies[body_frame], -20 * axis[0], -20 * axis[1], -20 * axis[2]);
    physics_step();
    suspension_step(bike);
    bike_tick++;
  }
}

TEST_F(StateTest, RoundTripOfARiddenBikeIsWithinQuantisation) {
  Bike* a = fixture_bike_make();
  bike_suspension_init(a);
  bike_place(a, 60, 70, 0.3f);
  for (dBodyID b : a->bodies) dBodySetLinearVel(b, -3, 0, -15);
  ride(a, 40);
  a->gear = 2;
  a->throttle = 0.7f;
  a->engine_speed = 700;

  uint8_t record[39];
  encode_state(a, record);
  Bike* b = fixture_bike_make();
  bike_apply_state(b, record, 0);

  for (int i = 0; i < body_count; i++) {
    expect_near3(dBodyGetPosition(b->bodies[i]), dBodyGetPosition(a->bodies[i]), 0.02,
                 ("body " + std::to_string(i)).c_str());
  }
  struct Case {
    const char* what;
    double a, b, tol;
  } cases[] = {
      {"steering", dJointGetHingeAngle(a->joints[joint_steering_head]),
       dJointGetHingeAngle(b->joints[joint_steering_head]), pi / 2 / 255},
      {"fork", dJointGetSliderPosition(a->joints[joint_fork_slide]),
       dJointGetSliderPosition(b->joints[joint_fork_slide]), 2.0 / 255},
      {"swing arm", dJointGetHingeAngle(a->joints[joint_swingarm_pivot]),
       dJointGetHingeAngle(b->joints[joint_swingarm_pivot]), 0.55 * 2 / 255},
      {"front wheel", dJointGetHingeAngle(a->joints[joint_front_axle]),
       dJointGetHingeAngle(b->joints[joint_front_axle]), 2 * pi / 255},
      {"rear wheel", dJointGetHingeAngle(a->joints[joint_rear_axle]),
       dJointGetHingeAngle(b->joints[joint_rear_axle]), 2 * pi / 255},
      {"engine", a->engine_speed, b->engine_speed, 32768 / 65535.0 / rpm_per_rad_s},
      {"throttle", 10 / 15.0, b->throttle, 1e-6},
  };
  for (const Case& c : cases) EXPECT_NEAR(c.a, c.b, c.tol) << c.what;
  EXPECT_GT(std::fabs(dJointGetHingeAngle(a->joints[joint_steering_head])), 0.05)
      << "the ride should have turned the bars";
  EXPECT_EQ(b->gear, 2);
  fixture_bike_free(a);
  fixture_bike_free(b);
}

TEST_F(StateTest, VelocitiesComeFromTheMotionBetweenRecords) {
  Bike* a = fixture_bike_make();
  bike_translate(a, 50, 10, 50);
  uint8_t first[39], second[39];
  encode_state(a, first);
  dVector3 from;
  std::memcpy(from, dBodyGetPosition(a->bodies[body_frame]), sizeof from);
  // Resetting first makes the rotation act on the build positions, so both records differ by a
  // known turn and shift.
  bike_reset(a);
  bike_rotate(a, 0, 1, 0, 0.1f);
  bike_translate(a, 50.5f, 10, 49.75f);
  encode_state(a, second);
  const dReal* to = dBodyGetPosition(a->bodies[body_frame]);

  Bike* b = fixture_bike_make();
  bike_apply_state(b, first, 0);
  bike_apply_state(b, second, 4);
  // The second record is applied 4 ticks after the first. A 0.5 ft move in x over 4 / 128 s is 16
  // ft/s, and −0.25 ft in z is −8 ft/s. A 0.1 rad turn gives 3.2 rad/s about y, and the rear wheel
  // must turn with the frame.
  const dReal v[3] = {(to[0] - from[0]) / (4 * h), 0, (to[2] - from[2]) / (4 * h)};
  expect_near3(dBodyGetLinearVel(b->bodies[body_frame]), v, 0.01, "frame velocity");
  const dReal w[3] = {0, 0.1 / (4 * h), 0};
  expect_near3(dBodyGetAngularVel(b->bodies[body_frame]), w, 0.01, "frame spin");
  expect_near3(dBodyGetAngularVel(b->bodies[body_rear_wheel]), w, 0.01, "wheel turns along");
  for (int k = 0; k < 3; k++) {
    // After applying, previous_positions must equal the applied position, so the next record's
    // velocity starts from it.
    EXPECT_FLOAT_EQ(b->previous_positions[body_frame][k],
                    static_cast<float>(dBodyGetPosition(b->bodies[body_frame])[k]));
  }
  fixture_bike_free(a);
  fixture_bike_free(b);
}

TEST_F(StateTest, DriveStateByte) {
  Bike* bike = fixture_bike_make();
  struct Case {
    int gear;
    float throttle, dab;
    int crash;
    float rpm;
    uint8_t drive;
    uint16_t engine;
  } cases[] = {
      {0, 0, 0, 0, 0, 0, 0},
      {3, 0.5f, 0, 0, 10000, 3 | 7 << 4, 19999},
      {9, 1, 0.3f, 0, 40000, 6 | 8 | 15 << 4, 65535},
      {-2, 0.99f, 0, 0, -50, 0 | 14 << 4, 0},
      {4, 1, 0, 1, 5000, 7, 9999},
      {4, 1, 1, 512, 5000, 7 | 15 << 4, 9999},
      {4, 1, 0, 100, 5000, 7 | 11 << 4, 9999},
  };
  for (const Case& c : cases) {
    bike->gear = c.gear;
    bike->throttle = c.throttle;
    bike->dab_blend = c.dab;
    bike->crash_counter = c.crash;
    bike->engine_speed = static_cast<float>(c.rpm / rpm_per_rad_s);
    uint8_t out[39];
    encode_state(bike, out);
    EXPECT_EQ(out[36], c.drive) << "gear " << c.gear << " crash " << c.crash;
    EXPECT_EQ(out[37] | out[38] << 8, c.engine) << "rpm " << c.rpm;
  }
  // crash_counter is cleared before the bike is freed, so no crash state is left over.
  bike->crash_counter = 0;
  fixture_bike_free(bike);
}

TEST_F(StateTest, AReplayedFootComesUpAsTheRecordingsDoes) {
  // A ghost driven by records: foot down for 64 ticks, then up. Each tick
  // runs the replay bike's post-step update, then applies the next record.
  Bike* bike = fixture_bike_make();
  bike_translate(bike, 60, 10, 60);
  uint8_t record[39];
  encode_state(bike, record);
  // Each tick runs the post-step update before applying the next record, the order a replay bike
  // follows. The drive byte sets gear 2 and sets or clears the foot flag.
  auto replay_tick = [&](bool foot_down) {
    bike_post_step(bike, false);
    record[36] = static_cast<uint8_t>(2 | (foot_down ? 8 : 0));
    bike_apply_state(bike, record, 1);
  };
  for (int i = 0; i < 64; i++) replay_tick(true);
  EXPECT_EQ(bike->dab_blend, 1) << "down";
  for (int i = 0; i < 64; i++) replay_tick(false);
  EXPECT_EQ(bike->dab_blend, 0) << "up again a quarter second after the record says so";
  // A second dab goes down and comes up the same way.
  for (int i = 0; i < 64; i++) replay_tick(true);
  EXPECT_GT(bike->dab_blend, 0.9f);
  for (int i = 0; i < 64; i++) replay_tick(false);
  EXPECT_EQ(bike->dab_blend, 0);
  fixture_bike_free(bike);
}

TEST_F(StateTest, CrashCodePutsTheBikeIntoTheCrashedState) {
  Bike* bike = fixture_bike_make();
  bike_translate(bike, 60, 10, 60);
  uint8_t record[39];
  bike->throttle = 1;
  encode_state(bike, record);
  // This crash code must put the bike into the crashed state and drop its throttle. The next
  // ordinary record must bring it out again with that record's gear.
  record[36] = 7 | 15 << 4;
  bike_apply_state(bike, record, 1);
  EXPECT_TRUE(crashed(bike));
  EXPECT_EQ(bike->throttle, 0);
  record[36] = 2 | 4 << 4;
  bike_apply_state(bike, record, 1);
  EXPECT_FALSE(crashed(bike));
  EXPECT_EQ(bike->gear, 2);
  fixture_bike_free(bike);
}

}  // namespace
