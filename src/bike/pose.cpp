// Posing the rider each drawn frame from the bike's bodies: feet, limbs by a
// two-bone solution, the nine bone frames of the skinned body and the head.
#include "bike/pose.h"

#include <algorithm>
#include <cmath>

#include "bike/assists.h"
#include "track/track.h"

// The skinned rider model's T-pose: each bone's origin in model space (feet),
// arms along x at height 0.875, legs straight down; then five unused zeros.
const float rider_bind_pose[32] = {
    -1.456f, 0.875f,  0.01f,   1.456f, 0.875f, 0.01f,   -0.556f, 0.875f,  0.01f,  0.556f, 0.875f,
    0.01f,   -0.269f, -2.208f, 0.01f,  0.269f, -2.208f, 0.01f,   -0.269f, -0.88f, 0.01f,  0.269f,
    -0.88f,  0.01f,   0,       -0.88f, 0.01f,  0,       0,       0,       0,      0};

namespace {

constexpr float limb_reach = 0.95f;      // share of a limb's full length it may stretch to
constexpr double head_blend_speed = 32;  // ft/s at which the head follows the motion fully

double length(Vec v) {
  return std::sqrt(dot(v, v));
}

// v / |v|, or fallback when v has no usable length.
Vec unit(Vec v, Vec fallback = {0, 1, 0}) {
  double l = length(v);
  return l > 1e-12 && std::isfinite(l) ? v * (1 / l) : fallback;
}

Vec lerp(Vec a, Vec b, double t) {
  return a + (b - a) * t;
}

// A unit vector across u.
Vec perpendicular(Vec u) {
  Vec axis = std::fabs(u.x) < 0.9 ? Vec{1, 0, 0} : Vec{0, 1, 0};
  return unit(cross(u, axis));
}

void rows_store(RiderTransform* t, Vec origin, Vec x, Vec y, Vec z) {
  store(t->position, origin);
  store(t->rotation[0], x);
  store(t->rotation[1], y);
  store(t->rotation[2], z);
}

double ground_height(double x, double z) {
  if (!bike_track) return 0;
  return terrain_height(&bike_track->terrain, static_cast<float>(x), static_cast<float>(z));
}

Vec two_bone(Vec a, double la, Vec b, double lb, Vec hint) {
  float fa[3], fb[3], fh[3], out[3];
  store(fa, a);
  store(fb, b);
  store(fh, hint);
  two_bone_joint(fa, static_cast<float>(la), fb, static_cast<float>(lb), fh, out);
  return vecf(out);
}

}  // namespace

void two_bone_joint(const float a[3], float la, const float b[3], float lb, const float hint[3],
                    float out[3]) {
  Vec A = vecf(a), B = vecf(b), P = vecf(hint);
  Vec toward = B - A;
  double distance = length(toward);
  Vec u = unit(toward, unit(P - A, {0, -1, 0}));
  double d = std::min(distance, limb_reach * (static_cast<double>(la) + lb));
  Vec side = P - A;
  side = side - u * dot(side, u);
  Vec p = length(side) > 1e-9 ? unit(side) : perpendicular(u);
  if (!(d > 1e-9)) {
    // Target on the root: the joint goes straight out towards the hint.
    store(out, A + p * la);
    return;
  }
  double g = (static_cast<double>(la) * la + d * d - static_cast<double>(lb) * lb) / (2 * d);
  // A target nearer than the segments' difference has no real joint: fold flat.
  g = std::clamp(g, -static_cast<double>(la), static_cast<double>(la));
  double h = std::sqrt(std::max(0.0, static_cast<double>(la) * la - g * g));
  store(out, A + u * g + p * h);
}

RiderFeet rider_feet(const Bike* bike) {
  const BikeInfo& in = bike->info;
  dBodyID frame = bike->bodies[body_frame], rider = bike->bodies[body_rider];
  RiderFeet f;
  int counter = bike->crash_counter;

  // The pegs, lifted, spread and moved back while the rider is off the bike.
  Vec feet[2];
  for (int side = 0; side < 2; side++) {
    const float* peg = in.peg[side];
    Vec local = vecf(peg);
    if (counter > 0) {
      double a = std::clamp(counter, 1, 128) / 128.0;
      double out = std::clamp((a - 0.5) * 2, 0.0, 1.0) * 0.5;
      local.x += side == 0 ? -out : out;
      local.y += 1.75 * std::clamp(2 * a, 0.0, 1.0);
      local.z += std::clamp(a * 4 / 3, 0.0, 1.0);  // +z is backwards on the bike
    }
    feet[side] = body_point(frame, local.x, local.y, local.z);
  }
  double weights[2] = {0, 0};

  if (bike->dab_blend > 0 && counter < 128) {
    double n = roll_angle(frame);
    double e = std::clamp(std::fabs(n) * 4 / M_PI, 0.0, 1.0);
    Vec forward = body_axis(frame, 2) * -1;
    double speed = dot(vec(dBodyGetLinearVel(frame)), forward);
    double g = std::clamp(speed / 15, 0.0, 1.0);
    double reach = (1.25 * g - 0.25) * e * 2.5;
    Vec ahead = {forward.x, 0, forward.z};
    Vec hips[2] = {body_point(rider, in.hip[0]), body_point(rider, in.hip[1])};
    double blend = 1 - bike->dab_blend;
    double w[2] = {n > -0.1 ? 1 - std::clamp((n + 0.5) * 2.5, 0.0, 1.0) * blend : 0,
                   n < 0.1 ? 1 - std::clamp((n - 0.5) * -2.5, 0.0, 1.0) * blend : 0};
    for (int side = 0; side < 2; side++) {
      if (w[side] <= 0) continue;
      Vec away = hips[side] - hips[1 - side];
      Vec ground = hips[side] + away * (0.5 - 0.5 * e) + ahead * reach;
      ground.y = ground_height(ground.x, ground.z) + 0.125;
      feet[side] = lerp(feet[side], ground, w[side]);
      weights[side] = w[side];
    }
  }

  if (counter > 0) {
    double t = std::clamp(2 * counter - 128, 1, 128) / 128.0;
    feet[0] = lerp(feet[0], vecf(bike->left_foot), t);
    feet[1] = lerp(feet[1], vecf(bike->right_foot), t);
    weights[0] = weights[1] = 1;
  }
  store(f.left, feet[0]);
  store(f.right, feet[1]);
  f.left_weight = static_cast<float>(weights[0]);
  f.right_weight = static_cast<float>(weights[1]);
  return f;
}

RiderTransform rider_head(const Bike* bike) {
  dBodyID rider = bike->bodies[body_rider];
  Vec x0 = body_axis(rider, 0), y0 = body_axis(rider, 1), z0 = body_axis(rider, 2);
  // The rest frame: the body's axes tipped forward about its x axis, the
  // helmet looking ahead of a rider who leans over the bars.
  double tip = std::atan(1 / 1.5);
  Vec ref_y = y0 * std::cos(tip) - z0 * std::sin(tip);
  Vec ref_z = z0 * std::cos(tip) + y0 * std::sin(tip);

  // Looking where the rider goes: the backward axis swings towards the
  // reversed velocity, fully at head_blend_speed.
  Vec reversed = vec(dBodyGetLinearVel(rider)) * -1;
  double t = std::clamp(length(reversed - z0) / head_blend_speed, 0.0, 1.0);
  Vec back = unit(lerp(z0, unit(reversed, z0), t), z0);
  // Eyes lowered more the flatter the motion runs.
  double flat = std::sqrt(back.x * back.x + back.z * back.z);
  back = unit(back + Vec{0, 0.25 * flat, 0}, z0);
  // Held near the rest frame.
  Vec z = unit(lerp(ref_z, back, 0.5), ref_z);
  Vec x = unit(cross(ref_y, z), x0);
  Vec y = cross(z, x);

  RiderTransform h;
  rows_store(&h, body_point(rider, bike->info.head), x, y, z);
  return h;
}

RiderPose rider_pose(const Bike* bike) {
  const BikeInfo& in = bike->info;
  dBodyID rider = bike->bodies[body_rider], fork = bike->bodies[body_fork_upper];
  RiderPose pose;
  pose.bind = in.bind_pose ? in.bind_pose : rider_bind_pose;
  pose.feet = rider_feet(bike);
  pose.head = rider_head(bike);

  Vec shoulders[2], hips[2], grips[2], feet[2] = {vecf(pose.feet.left), vecf(pose.feet.right)};
  for (int side = 0; side < 2; side++) {
    shoulders[side] = body_point(rider, in.shoulder[side]);
    hips[side] = body_point(rider, in.hip[side]);
    grips[side] = body_point(fork, in.grip[side]);
  }
  const float* ls = in.shoulder[0];
  const float* rs = in.shoulder[1];
  const float* lh = in.hip[0];
  const float* rh = in.hip[1];
  Vec spine = to_world(rider, 0, ls[1] - lh[1], ls[2] - lh[2]);
  Vec g = grips[1] - grips[0];

  // Elbows below, behind and outside the shoulders; the throttle hand's
  // elbow drops with the throttle, the lower shoulder's elbow drops further.
  double rise = shoulders[1].y - shoulders[0].y;
  Vec hint_l =
      body_point(rider, ls[0] - 0.5, ls[1] - (1 + 1.5 * std::max(0.0, rise)), ls[2] + 2) - g;
  Vec hint_r =
      body_point(rider, rs[0] + 0.5,
                 rs[1] - (0.9 + 0.125 * bike->throttle + 1.5 * std::max(0.0, -rise)), rs[2] + 2) +
      g;
  Vec elbows[2] = {two_bone(shoulders[0], in.upper_arm, grips[0], in.forearm, hint_l),
                   two_bone(shoulders[1], in.upper_arm, grips[1], in.forearm, hint_r)};
  // Knees forwards and outwards.
  Vec knee_hints[2] = {body_point(rider, lh[0] - 0.5, lh[1], lh[2] - 2),
                       body_point(rider, rh[0] + 0.5, rh[1], rh[2] - 2)};
  Vec knees[2];
  for (int side = 0; side < 2; side++)
    knees[side] = two_bone(hips[side], in.thigh, feet[side], in.shin, knee_hints[side]);

  for (int side = 0; side < 2; side++) {
    double sign = side == 0 ? -1 : 1;  // the model's +x points to the rider's right
    // Upper arm.
    Vec first = unit((elbows[side] - shoulders[side]) * sign, {sign, 0, 0});
    Vec third = unit(cross(first, spine), perpendicular(first));
    rows_store(&pose.bones[bone_left_upper_arm + side], shoulders[side], first, cross(third, first),
               third);
    // Forearm.
    first = unit((grips[side] - elbows[side]) * sign, first);
    Vec second = unit(cross(g * sign, first), perpendicular(first));
    rows_store(&pose.bones[bone_left_forearm + side], elbows[side], first, second,
               cross(first, second));
    // Thigh.
    Vec k = unit(hips[1] - hips[0], body_axis(rider, 0));
    second = unit(hips[side] - knees[side]);
    third = unit(cross(k, second), perpendicular(second));
    rows_store(&pose.bones[bone_left_thigh + side], hips[side], cross(second, third), second,
               third);
    // Shin: a planted foot turns it into the leg's own plane.
    second = unit(knees[side] - feet[side], second);
    Vec plane = cross(hips[side] - knees[side], feet[side] - knees[side]);
    if (dot(plane, plane) >= 0.001) {
      double w = side == 0 ? pose.feet.left_weight : pose.feet.right_weight;
      k = unit(lerp(k, unit(plane), w), k);
    }
    third = unit(cross(k, second), perpendicular(second));
    rows_store(&pose.bones[bone_left_shin + side], knees[side], cross(second, third), second,
               third);
    store(pose.elbows[side], elbows[side]);
    store(pose.knees[side], knees[side]);
    store(pose.hands[side], grips[side]);
  }

  // Torso from the mid-hip up the spine.
  Vec mid_hip = body_point(rider, 0, lh[1], lh[2]);
  Vec mid_shoulder = body_point(rider, 0, ls[1], ls[2]);
  Vec first = body_axis(rider, 0);
  Vec second = unit(mid_shoulder - mid_hip);
  rows_store(&pose.bones[bone_torso], mid_hip, first, second, cross(first, second));
  return pose;
}

void pose_skin_vertex(const RiderPose& pose, const float* weights, int bone_count, const float v[3],
                      const float* n, float out_v[3], float* out_n) {
  double p[3] = {0, 0, 0}, q[3] = {0, 0, 0};
  int bones = std::min(bone_count, rider_bone_count);
  for (int b = 0; b < bones; b++) {
    double w = weights[b];
    if (w == 0) continue;
    const RiderTransform& t = pose.bones[b];
    const float* bind = pose.bind + b * 3;
    double local[3] = {v[0] - bind[0], v[1] - bind[1], v[2] - bind[2]};
    for (int k = 0; k < 3; k++) {
      // R_b takes the model's axes to the rows: R v = Σ v_i · row_i.
      double r =
          local[0] * t.rotation[0][k] + local[1] * t.rotation[1][k] + local[2] * t.rotation[2][k];
      p[k] += w * (r + t.position[k]);
      if (n)
        q[k] += w * (n[0] * t.rotation[0][k] + n[1] * t.rotation[1][k] + n[2] * t.rotation[2][k]);
    }
  }
  for (int k = 0; k < 3; k++) out_v[k] = static_cast<float>(p[k]);
  if (n && out_n) {
    double l = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
    for (int k = 0; k < 3; k++) out_n[k] = static_cast<float>(l > 1e-12 ? q[k] / l : n[k]);
  }
}
