// Tyre and ground contact: the wheel and sphere queries against analytic
// ground, the tyre contact parameters, bikes on the ground and against each
// other, objects, the bump timer and the roost step.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "bike/assembly_fixture.h"
#include "bike/bike.h"

namespace {

constexpr double h = 1.0 / 128;
constexpr double pi = 3.14159265358979323846;

using ContactTest = PhysicsTest;

// The body's orientation: a turn about an axis.
void body_turn(dBodyID b, double ax, double ay, double az, double angle) {
  dMatrix3 r;
  dRFromAxisAndAngle(r, ax, ay, az, angle);
  dBodySetRotation(b, r);
}

TEST_F(ContactTest, RollAngleIsPositiveLeaningLeft) {
  dBodyID b = dBodyCreate(physics_world());
  // A bike faces -z, so a turn about +z tips its top towards -x, its left.
  for (double lean : {0.0, 0.3, -0.7, 1.2, -1.5}) {
    body_turn(b, 0, 0, 1, lean);
    EXPECT_NEAR(roll_angle(b), lean, 1e-5) << lean;
  }
  // Heading does not matter, pitch alone is no lean.
  dMatrix3 yaw, roll, both;
  dRFromAxisAndAngle(yaw, 0, 1, 0, 2.0);
  dRFromAxisAndAngle(roll, 0, 0, 1, 0.4);
  dMultiply0_333(both, yaw, roll);
  dBodySetRotation(b, both);
  EXPECT_NEAR(roll_angle(b), 0.4, 1e-5);
  body_turn(b, 1, 0, 0, 0.6);
  EXPECT_NEAR(roll_angle(b), 0, 1e-6);
  dBodyDestroy(b);
}

// A wheel of the test bike's front size, its axle along x unless turned.
struct QueryWheel {
  dBodyID body;
  WheelContact contact;
  QueryWheel(double x, double y, double z) {
    body = dBodyCreate(physics_world());
    dBodySetPosition(body, x, y, z);
    contact.body = body;
    contact.ring_radius = 0.833333f;
    contact.tube_radius = 0.333333f;
  }
  ~QueryWheel() { dBodyDestroy(body); }
};

TEST_F(ContactTest, WheelQueryMatchesAnalyticGround) {
  const double rr = 0.833333, tube = 0.333333;
  const double a = 0.4;  // slope of the inclined planes
  const double la = std::sqrt(1 + a * a);
  struct Case {
    const char* what;
    std::function<float(float, float)> ground;
    double x, y, z;  // wheel centre
    double yaw;      // turn of the wheel about y
    bool found;
    double depth, point[3], normal[3];
  } cases[] = {
      {"flat, light touch",
       [](float, float) { return 2.0f; },
       20.3,
       2 + rr + tube - 0.1,
       21.7,
       0,
       true,
       0.1,
       {20.3, 2, 21.7},
       {0, 1, 0}},
      {"flat, clear by a hair",
       [](float, float) { return 2.0f; },
       20.3,
       2 + rr + tube + 0.01,
       21.7,
       0,
       false,
       0,
       {},
       {}},
      {"flat, deeper than the tube",
       [](float, float) { return 2.0f; },
       20.3,
       2 + rr + tube - 0.5,
       21.7,
       0,
       true,
       0.5,
       {20.3, 2, 21.7},
       {0, 1, 0}},
      {"flat, turned wheel",
       [](float, float) { return 2.0f; },
       19,
       2 + rr + tube - 0.2,
       18,
       0.7,
       true,
       0.2,
       {19, 2, 18},
       {0, 1, 0}},
      // Ground rising along the wheel's plane (z): the tyre meets it off-centre.
      {"slope along travel",
       [=](float, float z) { return static_cast<float>(a * (z - 20)); },
       21,
       rr + tube - 0.15,
       20,
       0,
       true,
       0,
       {},
       {0, 1 / la, -a / la}},
      // Ground rising across the wheel (x): the lowest tyre point still
      // leads, the normal tilts sideways.
      {"slope across",
       [=](float x, float) { return static_cast<float>(a * (x - 20)); },
       20,
       rr + tube - 0.2,
       20,
       0,
       true,
       0,
       {},
       {-a / la, 1 / la, 0}},
      // A crest across the path: the tyre rests on the ridge line.
      {"ridge",
       [](float, float z) { return static_cast<float>(5 - std::fabs(z - 21)); },
       17.3,
       5 + rr + tube - 0.1,
       21,
       0,
       true,
       0.1,
       {17.3, 5, 21},
       {0, 1, 0}},
  };
  // Expected values that need the geometry worked out.
  {
    // Slope along z: the circle's point nearest the plane lies along -n.
    Case& c = cases[4];
    double dist = (c.y - a * (c.z - 20)) / la;  // centre to plane along n
    c.depth = rr + tube - dist;
    double n[3] = {0, 1 / la, -a / la};
    for (int k = 0; k < 3; k++) c.point[k] = (k == 0 ? c.x : k == 1 ? c.y : c.z) - dist * n[k];
  }
  {
    // Slope across: the circle is in the y-z plane; its lowest point along
    // the normal is straight down; the signed distance of that point.
    Case& c = cases[5];
    double low[3] = {c.x, c.y - rr, c.z};
    double sd = (low[1] - a * (low[0] - 20)) / la;
    c.depth = tube - sd;
    double n[3] = {-a / la, 1 / la, 0};
    for (int k = 0; k < 3; k++) c.point[k] = low[k] - sd * n[k];
  }
  for (const Case& c : cases) {
    Track track;
    fixture_ground(&track, 5, 1.5f, c.ground);
    QueryWheel w(c.x, c.y, c.z);
    body_turn(w.body, 0, 1, 0, c.yaw);
    GroundHit hit = wheel_ground_query(&track.terrain, &w.contact);
    ASSERT_EQ(hit.found, c.found) << c.what;
    if (!c.found) continue;
    EXPECT_NEAR(hit.depth, c.depth, 2e-4) << c.what;
    for (int k = 0; k < 3; k++) {
      EXPECT_NEAR(hit.point[k], c.point[k], 2e-3) << c.what << " point " << k;
      EXPECT_NEAR(hit.normal[k], c.normal[k], 1e-4) << c.what << " normal " << k;
    }
  }
}

TEST_F(ContactTest, WheelQueryKeepsTheFirstListedOfEquallyDeepContacts) {
  // Level ground, the tyre a hair off upright above a grid corner: an edge of an
  // earlier triangle and the face of a later one touch it equally deep. The
  // triangles are listed row by row, and the first listed holds, so the contact is
  // the edge's, whose normal leans a trace along z; the face's is straight up.
  Track track;
  fixture_ground(&track, 5, 1.5f, [](float, float) { return 2.0f; });
  QueryWheel w(40.5, 3.0983471220041796, 33);
  const dMatrix3 r = {0.99999999759152147,    -6.7467853764747982e-05, -1.6280230932581489e-05, 0,
                      6.7456174643483254e-05, 0.99999974116912593,     -0.00071631790827697865, 0,
                      1.632855515063979e-05,  0.00071631680834964139,  0.99999974331177144,     0};
  dBodySetRotation(w.body, r);
  GroundHit hit = wheel_ground_query(&track.terrain, &w.contact);
  ASSERT_TRUE(hit.found);
  EXPECT_NEAR(hit.depth, 0.0683189, 1e-6);
  EXPECT_NEAR(hit.point[1], 2, 1e-6);
  EXPECT_EQ(hit.normal[1], 1.0f);
  EXPECT_GT(hit.normal[2], 0.0f);
}

TEST_F(ContactTest, WheelQueryOverAStepReportsTheEdge) {
  // Flat at 3 ft up to z = 30, then a steep ramp down to 0 at z = 31. The
  // tyre hangs past the top corner, its circle just outside the corner line.
  Track track;
  fixture_ground(&track, 5, 1, [](float, float z) { return z <= 30 ? 3.0f : 0.0f; });
  const double rr = 0.833333, tube = 0.333333;
  const double c[3] = {12, 3.5, 30.7};
  const double d = std::hypot(c[1] - 3, c[2] - 30);  // centre to the corner line
  ASSERT_GT(d, rr);
  QueryWheel w(c[0], c[1], c[2]);
  GroundHit hit = wheel_ground_query(&track.terrain, &w.contact);
  ASSERT_TRUE(hit.found);
  EXPECT_NEAR(hit.depth, tube - (d - rr), 1e-4);
  const double point[3] = {12, 3, 30};
  // From the corner straight towards the circle, neither face's normal.
  const double normal[3] = {0, (c[1] - 3) / d, (c[2] - 30) / d};
  for (int k = 0; k < 3; k++) {
    EXPECT_NEAR(hit.point[k], point[k], 1e-4) << k;
    EXPECT_NEAR(hit.normal[k], normal[k], 1e-4) << k;
  }
}

TEST_F(ContactTest, SphereQueryMatchesAnalyticGround) {
  const double a = 0.5, la = std::sqrt(1 + a * a);
  struct Case {
    const char* what;
    std::function<float(float, float)> ground;
    float centre[3];
    float radius;
    bool found;
    double depth, point[3], normal[3];
  } cases[] = {
      {"flat",
       [](float, float) { return 1.0f; },
       {10.2f, 1.7f, 12.9f},
       1,
       true,
       0.3,
       {10.2, 1, 12.9},
       {0, 1, 0}},
      {"flat, clear",
       [](float, float) { return 1.0f; },
       {10.2f, 2.05f, 12.9f},
       1,
       false,
       0,
       {},
       {}},
      {"below the ground",
       [](float, float) { return 1.0f; },
       {10.2f, 0.5f, 12.9f},
       0.25f,
       true,
       0.75,
       {10.2, 1, 12.9},
       {0, 1, 0}},
      {"slope",
       [=](float x, float) { return static_cast<float>(a * x); },
       {10, 5.8f, 10},
       1,
       true,
       1 - (5.8 - 5) / la,
       {10 + a * (0.8 / la) / la, 5.8 - (0.8 / la) / la, 10},
       {-a / la, 1 / la, 0}},
      {"ridge corner",
       [](float x, float) { return static_cast<float>(4 - 2 * std::fabs(x - 10)); },
       {10, 4.6f, 7},
       0.7f,
       true,
       0.1,
       {10, 4, 7},
       {0, 1, 0}},
  };
  for (const Case& c : cases) {
    Track track;
    fixture_ground(&track, 5, 2, c.ground);
    GroundHit hit = sphere_ground_query(&track.terrain, c.centre, c.radius);
    ASSERT_EQ(hit.found, c.found) << c.what;
    if (!c.found) continue;
    EXPECT_NEAR(hit.depth, c.depth, 1e-5) << c.what;
    for (int k = 0; k < 3; k++) {
      EXPECT_NEAR(hit.point[k], c.point[k], 1e-4) << c.what << " point " << k;
      EXPECT_NEAR(hit.normal[k], c.normal[k], 1e-5) << c.what << " normal " << k;
    }
  }
  // No terrain: nothing to touch.
  float centre[3] = {0, -5, 0};
  EXPECT_FALSE(sphere_ground_query(nullptr, centre, 1).found);
}

// ---- The tyre contact ----

class TyreTest : public PhysicsTest {
 protected:
  Track track;
  Bike* bike = nullptr;
  void SetUp() override {
    PhysicsTest::SetUp();
    // Grip 1.2 below 5 ft/s, 0.9 at 20, 0.7 from 40 on.
    fixture_ground(&track, 5, 2, [](float, float) { return 0.0f; },
                   {{1.2f, 5}, {0.9f, 20}, {0.7f, 40}}, {{2, 10, 5}, {4, 20, 30}});
    bike_track = &track;
    bike = fixture_bike_make();
    bike_translate(bike, 30, 0, 30);
  }
  void TearDown() override {
    fixture_bike_free(bike);
    PhysicsTest::TearDown();
  }
  // The front wheel's record as a contact at depth d sliding at v.
  dContact contact_at(float d, const float v[3]) {
    WheelContact& w = bike->wheels[0];
    const dReal* c = dBodyGetPosition(w.body);
    w.point[0] = static_cast<float>(c[0]);
    w.point[1] = 0;
    w.point[2] = static_cast<float>(c[2]);
    w.normal[0] = w.normal[2] = 0;
    w.normal[1] = 1;
    w.depth = d;
    for (int k = 0; k < 3; k++) w.point_velocity[k] = v[k];
    return tyre_contact_make(bike, &track.terrain, &w);
  }
};

TEST_F(TyreTest, CompressionSetsSoftness) {
  const float still[3] = {0, 0, 0};
  const float tube = bike->wheels[0].tube_radius;
  struct Case {
    float depth;
    double k, c;
  } cases[] = {
      {tube / 2, 1000 + 24000 / 8.0, 200 + 2300 / 8.0},
      {tube, 25000, 2500},
      {tube * 3, 25000, 2500},  // pressed past the tube: fully compressed
      {0.0001f, 1000, 200},
  };
  for (const Case& c : cases) {
    dContact contact = contact_at(c.depth, still);
    double hk = h * c.k;
    EXPECT_NEAR(contact.surface.soft_erp, hk / (hk + c.c), 1e-4) << c.depth;
    EXPECT_NEAR(contact.surface.soft_cfm, 1 / (hk + c.c), 1e-6) << c.depth;
    EXPECT_EQ(contact.geom.depth, c.depth);
  }
}

TEST_F(TyreTest, FrictionDirectionFromSlidingOrFromTheAxle) {
  struct Case {
    const char* what;
    float velocity[3];
    double yaw;
    double dir[3];
  } cases[] = {
      {"standing still", {0, 0, 0}, 0, {0, 0, -1}},
      {"creeping", {0.01f, 0, 0.01f}, 0, {0, 0, -1}},
      {"standing, turned", {0, 0, 0}, pi / 2, {-1, 0, 0}},
      {"sliding sideways", {3, 0, 0}, 0, {0, 0, -1}},
      {"rolling forward", {0, 0, -10}, 0, {-1, 0, 0}},
  };
  for (const Case& c : cases) {
    body_turn(bike->bodies[body_front_wheel], 0, 1, 0, c.yaw);
    dContact contact = contact_at(0.1f, c.velocity);
    EXPECT_EQ(contact.surface.mode, 12312 + 2) << c.what;
    EXPECT_EQ(contact.surface.mode, dContactSoftERP | dContactSoftCFM | dContactApprox1_1 |
                                        dContactApprox1_2 | dContactFDir1);
    for (int k = 0; k < 3; k++) EXPECT_NEAR(contact.fdir1[k], c.dir[k], 1e-6) << c.what << k;
  }
}

TEST_F(TyreTest, FrictionFromTheSurfaceTableAndArcadeGrip) {
  struct Case {
    float slip;
    double mu;
  } cases[] = {
      {0, 1.2},  {2, 1.2},
      {5, 1.2},  {10, 1.2 - 0.3 * (100 - 25) / (400.0 - 25)},
      {20, 0.9}, {39.9f, 0.7 + 0.2 * (1 - (39.9 * 39.9 - 400) / 1200)},
      {60, 0.7}, {500, 0.7},
  };
  for (const Case& c : cases) {
    float v[3] = {0, 0, -c.slip};
    EXPECT_NEAR(contact_at(0.1f, v).surface.mu, c.mu, 1e-4) << c.slip;
  }
  // Arcade grip falls linearly with the lean to 62.5 percent at 45 degrees.
  struct Lean {
    bool arcade;
    double lean, factor;
  } leans[] = {{false, 0.9, 1},       {true, 0, 1},           {true, 0.2, 1 - 0.375 * 0.8 / pi},
               {true, pi / 4, 0.625}, {true, -pi / 4, 0.625}, {true, 1.2, 0.625}};
  for (const Lean& l : leans) {
    bike->aids = l.arcade ? static_cast<unsigned>(aid_arcade) : 0u;
    body_turn(bike->bodies[body_frame], 0, 0, 1, l.lean);
    EXPECT_NEAR(arcade_grip_factor(bike), l.factor, 1e-5) << l.lean;
    float v[3] = {0, 0, -2};
    EXPECT_NEAR(contact_at(0.1f, v).surface.mu, 1.2 * l.factor, 1e-4) << l.lean;
  }
}

// Runs the tick's bike work: contacts, the step, the suspension forces.
void run_ticks(Bike* const* bikes, int n, int ticks) {
  for (int t = 0; t < ticks; t++) {
    for (int i = 0; i < n; i++) bike_collide(bikes[i]);
    for (int i = 0; i < n; i++) {
      for (int j = i + 1; j < n; j++) bike_collide_pair(bikes[i], bikes[j], false);
    }
    physics_step();
    for (int i = 0; i < n; i++) suspension_step(bikes[i]);
    bike_tick++;
  }
}

TEST_F(TyreTest, DroppedBikeComesToRestOnItsWheels) {
  bike_suspension_init(bike);
  bike_place(bike, 30, 30, 0.3f);
  bike_translate(bike, 0, 1.5f, 0);
  run_ticks(&bike, 1, 3 * 128);
  const dReal* v = dBodyGetLinearVel(bike->bodies[body_frame]);
  EXPECT_LT(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]), 0.2);
  for (const WheelContact& w : bike->wheels) {
    EXPECT_GT(w.depth, 0) << "resting on the tyre";
    EXPECT_LT(w.depth, w.tube_radius) << "not through the tyre";
    EXPECT_GT(dBodyGetPosition(w.body)[1], w.ring_radius) << "axle above the ground";
    EXPECT_NEAR(w.normal[1], 1, 1e-6);
  }
  // Nothing steers it, so it starts to tip slowly; it is still on its wheels.
  EXPECT_NEAR(roll_angle(bike->bodies[body_frame]), 0, 0.1);
  EXPECT_FALSE(bike->fallen);
}

TEST_F(TyreTest, RollingResistanceOpposesTheGroundSpeed) {
  // Table at 2 ft/s (below 5): r0 2, r1 10. Half compressed: 6 lbf.
  WheelContact& w = bike->wheels[0];
  double tube = w.tube_radius;
  dBodySetPosition(w.body, 30, w.ring_radius + tube / 2, 30);
  dBodySetLinearVel(w.body, 0, -1, -0.5);  // the sinking part does not count
  bike_collide(bike);
  const dReal* f = dBodyGetForce(w.body);
  EXPECT_NEAR(f[0], 0, 1e-6);
  EXPECT_NEAR(f[1], 0, 1e-6);
  EXPECT_NEAR(f[2], 6 * 0.5, 1e-3);  // -F·v while slower than 1 ft/s
  dJointGroupEmpty(physics_contacts());
  dBodySetForce(w.body, 0, 0, 0);
  // Faster: between points 5 and 30 ft/s, the force is F along -v/|v|.
  dBodySetLinearVel(w.body, 0, 0, -17.5);
  bike_collide(bike);
  double r0 = 3, r1 = 15;  // halfway
  EXPECT_NEAR(dBodyGetForce(w.body)[2], r0 + (r1 - r0) * 0.5, 1e-3);
}

TEST_F(TyreTest, PartShapesTouchingDownMarkTheRiderFallen) {
  CollisionShape frame = fixture_shape({{0, 0, 0, 0.5f, 0.8f, 1000, 100}});
  CollisionShape fork = fixture_shape({{0, 0, 0, 0.3f, 0.5f, 1000, 100}});
  bike->shapes[part_frame] = &frame;
  bike->shapes[part_fork_lower] = &fork;
  bike_place(bike, 30, 30, 0);
  EXPECT_FALSE(bike->fallen);
  // Frame on the ground: a touch, but the rider has not fallen.
  dBodySetPosition(bike->bodies[body_frame], 30, 0.4, 33);
  int joints = dBodyGetNumJoints(bike->bodies[body_frame]);
  EXPECT_TRUE(bike_touches_ground(bike));
  EXPECT_EQ(dBodyGetNumJoints(bike->bodies[body_frame]), joints + 1);
  EXPECT_FALSE(bike->fallen);
  dJointGroupEmpty(physics_contacts());
  dBodySetPosition(bike->bodies[body_fork_lower], 30, 0.2, 29);
  EXPECT_TRUE(bike_collide(bike));
  EXPECT_TRUE(bike->fallen);
  bike_reset(bike);
  EXPECT_FALSE(bike->fallen);
}

TEST_F(TyreTest, RiderLandingOnTheHeadCrashes) {
  CollisionShape head = fixture_shape({{0, 1, 0, 0.5f, 0.5f, 1000, 100}});
  bike->shapes[part_rider] = &head;
  struct Case {
    const char* what;
    double turn, speed;
    bool crash;
  } cases[] = {
      {"upside down and fast", pi, 8, true},
      {"upside down, slow", pi, 4, false},
      {"upright and fast", 0, 20, false},
  };
  for (const Case& c : cases) {
    bike_reset(bike);
    bike_translate(bike, 30, 0, 30);
    dBodyID rider = bike->bodies[body_rider];
    body_turn(rider, 0, 0, 1, c.turn);
    // The head sphere sits 1 ft along the body's own y axis.
    dBodySetPosition(rider, 30, c.turn > 0 ? 1.3 : -0.7, 34);
    dBodySetLinearVel(rider, 0, -c.speed, 0);
    EXPECT_TRUE(bike_collide(bike)) << c.what;
    EXPECT_EQ(crashed(bike), c.crash) << c.what;
    dJointGroupEmpty(physics_contacts());
  }
}

TEST_F(ContactTest, DeterministicDropOfTenThousandTicks) {
  auto run = [](std::vector<dReal>* out) {
    physics_world_create();
    Track track;
    fixture_ground(&track, 5, 2,
                   [](float x, float z) { return 0.05f * x + 0.5f * std::sin(z * 0.3f); },
                   {{1.1f, 5}, {0.8f, 30}}, {{2, 10, 5}});
    bike_track = &track;
    bike_tick = 0;
    Bike* bike = fixture_bike_make();
    bike_suspension_init(bike);
    bike_place(bike, 31, 29, 0.7f);
    bike_translate(bike, 0, 2, 0);
    dBodySetLinearVel(bike->bodies[body_frame], 1, 0, -6);
    run_ticks(&bike, 1, 10000);
    for (dBodyID b : bike->bodies) {
      out->insert(out->end(), dBodyGetPosition(b), dBodyGetPosition(b) + 3);
      out->insert(out->end(), dBodyGetQuaternion(b), dBodyGetQuaternion(b) + 4);
      out->insert(out->end(), dBodyGetLinearVel(b), dBodyGetLinearVel(b) + 3);
      out->insert(out->end(), dBodyGetAngularVel(b), dBodyGetAngularVel(b) + 3);
    }
    fixture_bike_free(bike);
    bike_track = nullptr;
    physics_world_destroy();
  };
  physics_world_destroy();
  std::vector<dReal> first, second;
  run(&first);
  run(&second);
  physics_world_create();
  ASSERT_EQ(first.size(), second.size());
  EXPECT_EQ(std::memcmp(first.data(), second.data(), first.size() * sizeof(dReal)), 0);
  for (dReal v : first) ASSERT_TRUE(std::isfinite(v));
}

// ---- Bike against bike ----

class PairTest : public PhysicsTest {
 protected:
  CollisionShape ball = fixture_shape({{0, 0, 0, 1, 0.8f, 5000, 200}});
  Bike* bikes[3] = {};
  void SetUp() override {
    PhysicsTest::SetUp();
    dWorldSetGravity(physics_world(), 0, 0, 0);
    for (int i = 0; i < 3; i++) {
      bikes[i] = fixture_bike_make();
      bikes[i]->shapes[part_frame] = &ball;
    }
  }
  void TearDown() override {
    for (Bike* b : bikes) fixture_bike_free(b);
    PhysicsTest::TearDown();
  }
  void set_velocity(Bike* b, double vx) {
    for (dBodyID body : b->bodies) dBodySetLinearVel(body, vx, 0, 0);
  }
  double momentum_x() {
    double p = 0;
    for (Bike* b : bikes) {
      for (dBodyID body : b->bodies) {
        dMass m;
        dBodyGetMass(body, &m);
        p += m.mass * dBodyGetLinearVel(body)[0];
      }
    }
    return p;
  }
};

TEST_F(PairTest, TwoBikesCollideAndSeparate) {
  Bike* a = bikes[0];
  Bike* b = bikes[1];
  bike_translate(bikes[2], 0, 100, 0);  // out of the way
  bike_translate(b, 2.5f, 0, 0);
  set_velocity(b, -8);
  double before = momentum_x();
  bool touched = false;
  for (int t = 0; t < 256; t++) {
    bike_collide_pair(a, b, false);
    touched = touched || a->last_bike_contact_tick == bike_tick;
    physics_step();
    bike_tick++;
  }
  EXPECT_TRUE(touched);
  EXPECT_EQ(a->last_bike_contact_tick, b->last_bike_contact_tick);
  double va = dBodyGetLinearVel(a->bodies[body_frame])[0];
  double vb = dBodyGetLinearVel(b->bodies[body_frame])[0];
  EXPECT_LT(va, -0.5) << "a was pushed away";
  EXPECT_GT(vb, va) << "moving apart";
  double gap =
      dBodyGetPosition(b->bodies[body_frame])[0] - dBodyGetPosition(a->bodies[body_frame])[0];
  EXPECT_GT(gap, 2);
  EXPECT_NEAR(momentum_x(), before, 1e-6 * std::fabs(before));
}

TEST_F(PairTest, OnlyTheFirstPairOfATickGetsJoints) {
  Bike* a = bikes[0];
  bike_translate(bikes[1], 1.5f, 0, 0);   // overlaps a by 0.5
  bike_translate(bikes[2], -1.9f, 0, 0);  // overlaps a by 0.1
  dBodyID fa = a->bodies[body_frame], fb = bikes[1]->bodies[body_frame];
  dBodyID fc = bikes[2]->bodies[body_frame];
  int base = dBodyGetNumJoints(fa);
  bike_tick = 7;
  bike_collide_pair(a, bikes[1], false);
  EXPECT_EQ(dBodyGetNumJoints(fa), base + 1);
  EXPECT_EQ(dBodyGetNumJoints(fb), base + 1);
  EXPECT_EQ(a->last_bike_contact_tick, 7);
  // a already has its joint this tick: c is pushed by a force instead.
  bike_collide_pair(a, bikes[2], false);
  EXPECT_EQ(dBodyGetNumJoints(fa), base + 1);
  EXPECT_EQ(dBodyGetNumJoints(fc), base);
  EXPECT_NEAR(dBodyGetForce(fc)[0], -0.1 * 5000, 1e-3);  // depth·k with the bodies at rest
  EXPECT_NEAR(dBodyGetForce(fa)[0], 0.1 * 5000, 1e-3);
  EXPECT_EQ(bikes[2]->last_bike_contact_tick, 7);
  physics_step();
  // Next tick the first pair to touch gets joints again.
  bike_tick = 8;
  bike_collide_pair(bikes[2], a, false);
  EXPECT_EQ(dBodyGetNumJoints(fc), base + 1);
  dJointGroupEmpty(physics_contacts());
}

TEST_F(PairTest, ForceReplacingAJointIsSpringAndDamperClamped) {
  Bike* a = bikes[0];
  Bike* c = bikes[2];
  bike_translate(c, -1.95f, 0, 0);  // overlaps by 0.05
  dBodyID fa = a->bodies[body_frame], fc = c->bodies[body_frame];
  struct Case {
    double closing;  // c moving towards a, ft/s
    double force;    // on c, along -x
  } cases[] = {{0, 0.05 * 5000}, {2, 0.05 * 5000 + 2 * 200}, {-1, 0.05 * 5000 - 200}, {9, 1000}};
  for (const Case& k : cases) {
    bike_tick++;
    a->last_bike_contact_tick = bike_tick;
    set_velocity(c, k.closing);
    dBodySetForce(fa, 0, 0, 0);
    dBodySetForce(fc, 0, 0, 0);
    bike_collide_pair(a, c, false);
    EXPECT_NEAR(dBodyGetForce(fc)[0], -k.force, 1e-3) << k.closing;
    EXPECT_NEAR(dBodyGetForce(fa)[0], k.force, 1e-3) << k.closing;
  }
}

TEST_F(PairTest, ShapeAgainstAWheelMeetsTheTyreTube) {
  Bike* a = bikes[0];
  Bike* b = bikes[1];
  bike_translate(a, 0, 50, 0);
  bike_translate(b, 0, 50, 0);
  WheelContact& w = b->wheels[0];
  const dReal* c = dBodyGetPosition(w.body);
  // a's frame ball straight ahead of b's front tyre, 0.1 ft into the tube.
  double reach = w.ring_radius + w.tube_radius + 1 - 0.1;
  dBodySetPosition(a->bodies[body_frame], c[0], c[1], c[2] - reach);
  a->last_bike_contact_tick = ++bike_tick;  // forces, so the push can be read back
  bike_collide_pair(a, b, false);
  // Stiffness: the ball's 5000 is below the tyre's 25000.
  EXPECT_NEAR(dBodyGetForce(w.body)[2], 0.1 * 5000, 1e-3);
  EXPECT_NEAR(dBodyGetForce(a->bodies[body_frame])[2], -0.1 * 5000, 1e-3);
  // Partial leaves the front wheel out.
  dBodySetForce(w.body, 0, 0, 0);
  bike_collide_pair(a, b, true);
  EXPECT_EQ(dBodyGetForce(w.body)[2], 0);
}

TEST_F(PairTest, BumpTimerRule) {
  Bike* a = bikes[0];
  Bike* b = bikes[1];
  const unsigned wheel = 1u << part_front_wheel, fork = 1u << part_fork_lower;
  const unsigned frame = 1u << part_frame, rear = 1u << part_rear_wheel;
  struct Case {
    const char* what;
    unsigned a_parts, b_parts;
    double a_speed, b_speed;
    float a_before;
    float a_after, b_after;
  } cases[] = {
      {"front wheels meet", wheel, wheel, 10, 10, 0, 192, 192},
      {"lower forks meet", fork | frame, fork, 10, 10, 0, 192, 192},
      {"a strikes b's side", wheel, frame, 10, 10, 0, 256, 0},
      {"a's fork strikes b's wheel", fork, wheel, 10, 10, 0, 256, 0},
      {"b strikes a", rear, fork, 10, 10, 0, 0, 256},
      {"no front parts", frame, rear | frame, 10, 10, 0, 0, 0},
      {"slow a keeps its timer", wheel, wheel, 4, 10, 0, 0, 192},
      {"a longer timer stays", wheel, wheel, 10, 10, 300, 300, 192},
  };
  for (const Case& c : cases) {
    a->bump_timer = c.a_before;
    b->bump_timer = 0;
    set_velocity(a, c.a_speed);
    set_velocity(b, -c.b_speed);
    bike_bump_update(a, b, c.a_parts, c.b_parts);
    EXPECT_EQ(a->bump_timer, c.a_after) << c.what;
    EXPECT_EQ(b->bump_timer, c.b_after) << c.what;
  }
}

TEST_F(PairTest, StatueShapeNearTheBikeMakesStaticContacts) {
  Track track;
  fixture_ground(&track, 5, 2, [](float, float) { return -20.0f; });
  bike_track = &track;
  Bike* bike = bikes[0];
  bike_translate(bike, 40, 0, 40);
  CollisionShape post = fixture_shape({{0, 1, 0, 0.8f, 0.6f, 3000, 100}});
  Statue near_one, far_one;
  near_one.shape = &post;
  near_one.x = 41.2f;  // its ball overlaps the frame ball
  near_one.y = dBodyGetPosition(bike->bodies[body_frame])[1] - 1;
  near_one.z = 43.6f;
  near_one.radius = 2;
  far_one = near_one;
  far_one.x = 100;
  track.objects.statues = {far_one, near_one};
  statue_grid_build(&track);
  int joints = dBodyGetNumJoints(bike->bodies[body_frame]);
  EXPECT_TRUE(bike_collide(bike));
  EXPECT_EQ(dBodyGetNumJoints(bike->bodies[body_frame]), joints + 1);
  dJointGroupEmpty(physics_contacts());

  // The rider running into it fast comes off.
  CollisionShape rider = fixture_shape({{0, 0, 0, 0.5f, 0.5f, 1000, 100}});
  bike->shapes[part_rider] = &rider;
  const dReal* f = dBodyGetPosition(bike->bodies[body_frame]);
  dBodySetPosition(bike->bodies[body_rider], 41.2, f[1], 43.6 - 1.2);
  dBodySetLinearVel(bike->bodies[body_rider], 0, 0, 15);
  bike_collide(bike);
  EXPECT_FALSE(crashed(bike)) << "15 ft/s is not enough";
  dJointGroupEmpty(physics_contacts());
  dBodySetLinearVel(bike->bodies[body_rider], 0, 0, 25);
  bike_collide(bike);
  EXPECT_TRUE(crashed(bike));
  dJointGroupEmpty(physics_contacts());
  for (Statue& s : track.objects.statues) s.shape = nullptr;  // owned by the test
}

// ---- The roost step ----

struct RoostCall {
  const WheelContact* wheel;
  int limit;
  float spread;
  bool local;
};
std::vector<RoostCall> roost_calls;
void roost_record(Bike*, const WheelContact* wheel, int limit, float spread, bool local) {
  roost_calls.push_back({wheel, limit, spread, local});
}

TEST_F(PairTest, RoostStepDrawsOneNumberAndPassesTheLimit) {
  Bike* bike = bikes[0];
  bike_roost_emit = roost_record;
  struct Case {
    int density;
    uint32_t seed;
  } cases[] = {{0, 1}, {250, 1}, {250, 2}, {250, 3}, {1000, 4}, {99, 5}};
  for (const Case& c : cases) {
    bike_roost_frequency = c.density;
    game_rng.seed(c.seed);
    std::mt19937 copy = game_rng;
    uint32_t draw = copy();
    roost_calls.clear();
    bike_roost_step(bike, true);
    EXPECT_EQ(game_rng, copy) << "exactly one number drawn";
    int limit = c.density / 100 + (draw % 100 < static_cast<uint32_t>(c.density % 100) ? 1 : 0);
    if (limit == 0) {
      EXPECT_TRUE(roost_calls.empty());
      continue;
    }
    ASSERT_EQ(roost_calls.size(), 2u);
    EXPECT_EQ(roost_calls[0].wheel, &bike->wheels[0]);
    EXPECT_EQ(roost_calls[1].wheel, &bike->wheels[1]);
    EXPECT_FLOAT_EQ(roost_calls[0].spread, 0.3926991f);
    EXPECT_FLOAT_EQ(roost_calls[1].spread, 6.2831855f);
    for (const RoostCall& r : roost_calls) {
      EXPECT_EQ(r.limit, limit);
      EXPECT_TRUE(r.local);
    }
  }
  bike_roost_emit = nullptr;
  bike_roost_frequency = 250;
  // With no emission installed the draw still happens.
  game_rng.seed(9);
  std::mt19937 copy = game_rng;
  copy();
  bike_roost_step(bike, false);
  EXPECT_EQ(game_rng, copy);
}

}  // namespace
