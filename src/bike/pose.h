// The rider's pose for drawing: feet on the pegs, dabbing or following the
// crashed leg particles, elbows and knees by a two-bone solution, the nine
// bone transforms of the skinned body and the head. World feet throughout.
#pragma once

#include "bike/bike.h"

constexpr int rider_bone_count = 9;

enum RiderBone {
  bone_left_forearm,
  bone_right_forearm,
  bone_left_upper_arm,
  bone_right_upper_arm,
  bone_left_shin,
  bone_right_shin,
  bone_left_thigh,
  bone_right_thigh,
  bone_torso,
};

// Feet in world coordinates with their planted weights (0 on the peg, 1 on the ground).
struct RiderFeet {
  float left[3] = {}, right[3] = {};
  float left_weight = 0, right_weight = 0;
};

// A position with a rotation whose rows are the images of the model's x, y and z axes.
struct RiderTransform {
  float position[3] = {};
  float rotation[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
};

struct RiderPose {
  RiderTransform bones[rider_bone_count];  // position: the bone's origin in the world
  const float* bind = rider_bind_pose;     // bind-pose origins, three numbers per bone
  RiderTransform head;
  RiderFeet feet;
  float elbows[2][3] = {}, knees[2][3] = {};  // left, right
  float hands[2][3] = {};                     // the grips the forearms reach to
};

RiderFeet rider_feet(const Bike* bike);
RiderPose rider_pose(const Bike* bike);
RiderTransform rider_head(const Bike* bike);

// The middle joint of a limb from root a (first segment length la) to target
// b (second length lb), bending towards hint. A target beyond 95 % of the
// full length is treated as at 95 %, so the limb keeps a bend.
void two_bone_joint(const float a[3], float la, const float b[3], float lb, const float hint[3],
                    float out[3]);

// A model vertex (and its normal, which may be nullptr) skinned by a pose:
// the weighted sum over bones of R_b(v − bind_b) + origin_b. Bones beyond the
// pose's nine are left out.
void pose_skin_vertex(const RiderPose& pose, const float* weights, int bone_count, const float v[3],
                      const float* n, float out_v[3], float* out_n);
