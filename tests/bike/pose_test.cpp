// The rider pose on an assembled bike over flat ground: feet on the pegs,
// dabbing and following the crashed leg particles, the two-bone limbs, the
// bone frames and skinning against the bind pose, and the shipped
// first-person body posed round the rider's eye.
#include "bike/pose.h"

#include <gtest/gtest.h>

#include <cmath>

#include "assembly_fixture.h"
#include "bike/assists.h"
#include "files/model.h"

namespace {

Vec vecf(const float* v) {
  return {v[0], v[1], v[2]};
}

double distance(Vec a, Vec b) {
  Vec d = a - b;
  return std::sqrt(dot(d, d));
}

#define EXPECT_VEC_NEAR(a, b, tol)      \
  do {                                  \
    Vec a_ = (a), b_ = (b);             \
    EXPECT_NEAR(a_.x, b_.x, tol) << #a; \
    EXPECT_NEAR(a_.y, b_.y, tol) << #a; \
    EXPECT_NEAR(a_.z, b_.z, tol) << #a; \
  } while (0)

class PoseTest : public PhysicsTest {
 protected:
  Track ground;
  Bike* bike = nullptr;

  void SetUp() override {
    PhysicsTest::SetUp();
    fixture_ground(&ground, 4, 4, [](float, float) { return 0.0f; });
    bike_track = &ground;
    bike = fixture_bike_make();
    bike_translate(bike, 64, 0, 64);
  }
  void TearDown() override {
    fixture_bike_free(bike);
    PhysicsTest::TearDown();
  }

  Vec peg(int side) const { return body_point(bike->bodies[body_frame], bike->info.peg[side]); }
  Vec hip(int side) const { return body_point(bike->bodies[body_rider], bike->info.hip[side]); }
  void velocity_set(double vz) {
    for (dBodyID b : bike->bodies) dBodySetLinearVel(b, 0, 0, vz);
  }
};

TEST_F(PoseTest, UprightAtSpeedKeepsBothFeetOnThePegs) {
  velocity_set(-40);  // forwards is -z
  bike->dab_blend = 0;
  RiderFeet f = rider_feet(bike);
  EXPECT_VEC_NEAR(vecf(f.left), peg(0), 1e-5);
  EXPECT_VEC_NEAR(vecf(f.right), peg(1), 1e-5);
  EXPECT_EQ(f.left_weight, 0);
  EXPECT_EQ(f.right_weight, 0);
}

TEST_F(PoseTest, StoppedLeaningLeftPutsTheLeftFootOnTheGround) {
  bike_reset(bike);
  bike_rotate(bike, 0, 0, 1, 0.3f);  // the top towards -x: leaning left
  bike_translate(bike, 64, 0.5f, 64);
  ASSERT_GT(roll_angle(bike->bodies[body_frame]), 0.2f);
  bike->dab_blend = 1;
  RiderFeet f = rider_feet(bike);
  EXPECT_FLOAT_EQ(f.left_weight, 1);
  EXPECT_NEAR(f.left[1], 0.125, 1e-5);  // on the ground, an eighth of a foot up
  EXPECT_LT(f.left[0], hip(0).x);       // out beside the bike, beyond the left hip
  EXPECT_FLOAT_EQ(f.right_weight, 0);
  EXPECT_VEC_NEAR(vecf(f.right), peg(1), 1e-5);
}

TEST_F(PoseTest, FirstCrashPhaseFeetAreTheLegParticles) {
  bike->crash_counter = 512;
  const float left[3] = {60, 0.25f, 70}, right[3] = {67, 1.5f, 58};
  std::copy(left, left + 3, bike->left_foot);
  std::copy(right, right + 3, bike->right_foot);
  RiderFeet f = rider_feet(bike);
  EXPECT_VEC_NEAR(vecf(f.left), vecf(left), 1e-5);
  EXPECT_VEC_NEAR(vecf(f.right), vecf(right), 1e-5);
  EXPECT_EQ(f.left_weight, 1);
  EXPECT_EQ(f.right_weight, 1);

  // Late in the recovery the feet are mostly back at the (lifted) pegs.
  bike->crash_counter = 64;  // blend weight 1/128
  f = rider_feet(bike);
  EXPECT_GT(distance(vecf(f.left), vecf(left)), 1);
  EXPECT_EQ(f.left_weight, 1);
}

TEST(TwoBone, JointKeepsSegmentLengthsAndTheNinetyFivePercentBend) {
  const float a[3] = {0, 0, 0}, hint[3] = {0, -1, 0};
  const float la = 0.9f, lb = 1.15f;
  struct Case {
    float target_x;
    bool stretched;  // beyond 95 % of the full length
  } cases[] = {{1.0f, false}, {1.5f, false}, {1.9f, false}, {2.0f, true}, {3.0f, true}};
  for (const Case& c : cases) {
    const float b[3] = {c.target_x, 0, 0};
    float j[3];
    two_bone_joint(a, la, b, lb, hint, j);
    EXPECT_NEAR(distance(vecf(j), vecf(a)), la, 1e-5) << c.target_x;
    EXPECT_LT(j[1], 0) << "bends towards the hint";
    double reach = 0.95 * (la + lb);
    Vec end = c.stretched ? Vec{reach, 0, 0} : vecf(b);
    EXPECT_NEAR(distance(vecf(j), end), lb, 1e-5) << c.target_x;
    if (c.stretched) {
      EXPECT_GT(distance(vecf(j), vecf(b)), lb);  // drawn longer to the target
    }
  }
}

TEST_F(PoseTest, LimbsReachTheirTargetsAndBoneFramesAreRotations) {
  bike->throttle = 0.5f;
  RiderPose p = rider_pose(bike);
  const BikeInfo& in = bike->info;
  for (int side = 0; side < 2; side++) {
    Vec shoulder = body_point(bike->bodies[body_rider], in.shoulder[side]);
    EXPECT_NEAR(distance(vecf(p.elbows[side]), shoulder), in.upper_arm, 1e-4);
    EXPECT_VEC_NEAR(vecf(p.hands[side]), body_point(bike->bodies[body_fork_upper], in.grip[side]),
                    1e-5);
    EXPECT_NEAR(distance(vecf(p.knees[side]), hip(side)), in.thigh, 1e-4);
  }
  for (int b = 0; b < rider_bone_count; b++) {
    const auto& r = p.bones[b].rotation;
    Vec x = vecf(r[0]), y = vecf(r[1]), z = vecf(r[2]);
    EXPECT_NEAR(dot(x, x), 1, 1e-5) << b;
    EXPECT_NEAR(dot(y, y), 1, 1e-5) << b;
    EXPECT_NEAR(dot(x, y), 0, 1e-5) << b;
    EXPECT_NEAR(dot(cross(x, y), z), 1, 1e-5) << b << ": right-handed";
  }
  const auto& h = p.head.rotation;
  EXPECT_NEAR(dot(cross(vecf(h[0]), vecf(h[1])), vecf(h[2])), 1, 1e-5);
  EXPECT_VEC_NEAR(vecf(p.head.position), body_point(bike->bodies[body_rider], in.head), 1e-5);
}

TEST_F(PoseTest, SkinningPlacesBindPointsAtTheirPosedJoints) {
  RiderPose p = rider_pose(bike);
  // A vertex at a bone's bind origin, weighted to that bone alone, lands on the bone's origin.
  for (int b = 0; b < rider_bone_count; b++) {
    float w[rider_bone_count] = {};
    w[b] = 1;
    float out[3];
    pose_skin_vertex(p, w, rider_bone_count, p.bind + b * 3, nullptr, out, nullptr);
    EXPECT_VEC_NEAR(vecf(out), vecf(p.bones[b].position), 1e-5);
  }
  // The bind elbow carried by the upper arm, and the bind knee by the thigh,
  // land on the posed elbow and knee: the frames point along the limbs.
  for (int side = 0; side < 2; side++) {
    float w[rider_bone_count] = {};
    float out[3];
    w[bone_left_upper_arm + side] = 1;
    pose_skin_vertex(p, w, rider_bone_count, p.bind + (bone_left_forearm + side) * 3, nullptr, out,
                     nullptr);
    EXPECT_VEC_NEAR(vecf(out), vecf(p.elbows[side]), 1e-4);
    w[bone_left_upper_arm + side] = 0;
    w[bone_left_thigh + side] = 1;
    pose_skin_vertex(p, w, rider_bone_count, p.bind + (bone_left_shin + side) * 3, nullptr, out,
                     nullptr);
    EXPECT_VEC_NEAR(vecf(out), vecf(p.knees[side]), 1e-4);
  }
  // Half-and-half weights land halfway, and normals stay unit.
  float w[rider_bone_count] = {};
  w[bone_torso] = 0.5f;
  w[bone_left_thigh] = 0.5f;
  float v[3] = {0, -0.88f, 0.01f}, n[3] = {0, 0, 1}, out[3], out_n[3];
  pose_skin_vertex(p, w, rider_bone_count, v, n, out, out_n);
  float torso_at[3], thigh_at[3];
  float only_torso[rider_bone_count] = {}, only_thigh[rider_bone_count] = {};
  only_torso[bone_torso] = 1;
  only_thigh[bone_left_thigh] = 1;
  pose_skin_vertex(p, only_torso, rider_bone_count, v, nullptr, torso_at, nullptr);
  pose_skin_vertex(p, only_thigh, rider_bone_count, v, nullptr, thigh_at, nullptr);
  EXPECT_VEC_NEAR(vecf(out), (vecf(torso_at) + vecf(thigh_at)) * 0.5, 1e-5);
  EXPECT_NEAR(dot(vecf(out_n), vecf(out_n)), 1, 1e-5);
}

// The shipped first-person body posed on the bike, with the throttle shut and
// wide open: it keeps clear of the rider-view eye at its lowest and highest
// points on the rider body (a limb passing close by the eye fills the edges of
// the view), and its gloves still close round both grips.
TEST_F(PoseTest, FirstPersonBodyKeepsClearOfTheEyeAndHoldsTheGrips) {
  Model* model = model_load(DUNERIG_GAME_DIR "/rider_body_fp.jm");
  ASSERT_NE(model, nullptr);
  dBodyID rider = bike->bodies[body_rider];
  const Vec eyes[2] = {body_point(rider, 0, 0.5, -0.4),
                       body_point(rider, 0, 1.0583830, -1.1933695)};
  for (float throttle : {0.0f, 1.0f}) {
    bike->throttle = throttle;
    RiderPose p = rider_pose(bike);
    double to_eye = 1e9, to_grip[2] = {1e9, 1e9};
    for (const Mesh& mesh : model->meshes) {
      ASSERT_EQ(mesh.bone_count, rider_bone_count);
      for (int i = 0; i < mesh.vertex_count; i++) {
        float at[3];
        pose_skin_vertex(p, &mesh.weights[i * mesh.bone_count], mesh.bone_count,
                         &mesh.positions[i * 3], nullptr, at, nullptr);
        for (const Vec& eye : eyes) to_eye = std::min(to_eye, distance(vecf(at), eye));
        for (int side = 0; side < 2; side++)
          to_grip[side] = std::min(to_grip[side], distance(vecf(at), vecf(p.hands[side])));
      }
    }
    EXPECT_GT(to_eye, 0.9) << "throttle " << throttle;
    EXPECT_LT(to_grip[0], 0.2) << "throttle " << throttle;
    EXPECT_LT(to_grip[1], 0.2) << "throttle " << throttle;
  }
  model_free(model);
}

}  // namespace
