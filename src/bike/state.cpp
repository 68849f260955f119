// The 39-byte rider state record: packing a bike's pose and drive state, and
// posing a bike from a record (demo ghosts and network riders).
#include <algorithm>
#include <cmath>

#include "bike/bike.h"
#include "track/track.h"

namespace {

constexpr double step_length = 1.0 / 128;  // seconds, one tick
constexpr double pi = 3.14159265358979323846;
constexpr double max24 = 16777215, max16 = 65535, max8 = 255;
constexpr double rider_offset_range = 16;  // feet each way from the frame
constexpr double max_record_rpm = 32768;

// v limited to [lo, hi]; NaN gives lo.
double clamp_to(double v, double lo, double hi) {
  return v >= lo ? (v <= hi ? v : hi) : lo;
}

// floor((clamp(v, lo, hi) - lo) / (hi - lo) * top) as an unsigned count.
uint32_t quantise(double v, double lo, double hi, double top) {
  if (!(hi > lo)) return 0;
  return static_cast<uint32_t>(std::floor((clamp_to(v, lo, hi) - lo) / (hi - lo) * top));
}

// The middle of a quantisation step back in [lo, hi], so that encoding a
// decoded value gives the same count again.
double dequantise(uint32_t count, double lo, double hi, double top) {
  if (!(hi > lo)) return lo;
  return clamp_to(lo + (count + 0.5) / top * (hi - lo), lo, hi);
}

void put(uint8_t* out, uint32_t v, int bytes) {
  for (int k = 0; k < bytes; k++) out[k] = static_cast<uint8_t>(v >> (8 * k));
}

uint32_t get(const uint8_t* in, int bytes) {
  uint32_t v = 0;
  for (int k = 0; k < bytes; k++) v |= static_cast<uint32_t>(in[k]) << (8 * k);
  return v;
}

// A suspension byte back in [-travel, 0]. Bit 0 is not part of the value, so
// the pair of counts it leaves decodes to its middle.
double suspension_value(uint8_t byte, double travel) {
  if (!(travel > 0)) return 0;
  return clamp_to(-travel + ((byte & 0xfe) + 1) / max8 * travel, -travel, 0);
}

void put_quaternion(uint8_t* out, const dReal* q) {
  for (int k = 0; k < 4; k++) put(out + 2 * k, quantise(q[k], -1, 1, max16), 2);
}

// A unit quaternion (w, x, y, z); a record whose components nearly cancel
// gives the identity.
void get_quaternion(const uint8_t* in, dQuaternion q) {
  double n = 0;
  for (int k = 0; k < 4; k++) {
    q[k] = dequantise(get(in + 2 * k, 2), -1, 1, max16);
    n += q[k] * q[k];
  }
  if (n < 1e-6) {
    q[0] = 1;
    q[1] = q[2] = q[3] = 0;
    return;
  }
  n = std::sqrt(n);
  for (int k = 0; k < 4; k++) q[k] /= n;
}

// The field the frame position is packed in: the terrain's side and lowest height.
void position_range(double* side, double* lowest) {
  *side = 0;
  *lowest = 0;
  if (!bike_track) return;
  double s = bike_track->terrain.extent;
  double y0 = bike_track->terrain.min_height;
  if (s > 0 && std::isfinite(s) && std::isfinite(y0)) {
    *side = s;
    *lowest = y0;
  }
}

// A rigid placement: position and rotation (ODE's 3×4 layout).
struct Pose {
  dVector3 p;
  dMatrix3 r;
};

// Where the pose takes a point given in build coordinates relative to origin.
void pose_point(const Pose& pose, const float origin[3], const float point[3], dVector3 out) {
  double d[3] = {point[0] - origin[0], point[1] - origin[1], point[2] - origin[2]};
  for (int i = 0; i < 3; i++) {
    out[i] = pose.p[i] + pose.r[4 * i] * d[0] + pose.r[4 * i + 1] * d[1] + pose.r[4 * i + 2] * d[2];
  }
}

// The pose turned by angle about an axis through a point (build coordinates)
// relative to origin, keeping the pose's own origin in the build frame.
Pose pose_turned(const Pose& pose, const float origin[3], const float anchor[3],
                 const float target[3], const double axis[3], double angle) {
  dMatrix3 turn;
  dRFromAxisAndAngle(turn, axis[0], axis[1], axis[2], angle);
  Pose out;
  dMultiply0_333(out.r, pose.r, turn);
  // target - anchor turned, then carried by the pose from the anchor.
  double d[3] = {target[0] - anchor[0], target[1] - anchor[1], target[2] - anchor[2]};
  float moved[3];
  for (int i = 0; i < 3; i++) {
    moved[i] = static_cast<float>(anchor[i] + turn[4 * i] * d[0] + turn[4 * i + 1] * d[1] +
                                  turn[4 * i + 2] * d[2]);
  }
  pose_point(pose, origin, moved, out.p);
  return out;
}

void body_place(dBodyID b, const Pose& pose) {
  dBodySetPosition(b, pose.p[0], pose.p[1], pose.p[2]);
  dBodySetRotation(b, pose.r);
}

// Velocities of every body from its previous pose to the current one over
// ticks ticks; afterwards the current pose becomes the previous one.
void velocities_from_motion(Bike* bike, int ticks) {
  double dt = ticks * step_length;
  for (int i = 0; i < body_count; i++) {
    dBodyID b = bike->bodies[i];
    const dReal* p = dBodyGetPosition(b);
    const dReal* q = dBodyGetQuaternion(b);
    if (ticks > 0) {
      dBodySetLinearVel(b, (p[0] - bike->previous_positions[i][0]) / dt,
                        (p[1] - bike->previous_positions[i][1]) / dt,
                        (p[2] - bike->previous_positions[i][2]) / dt);
      // The world-frame turn from the previous orientation: q · previous⁻¹.
      dQuaternion dq;
      dQMultiply2(dq, q, bike->previous_orientations[i]);
      if (dq[0] < 0) {
        for (dReal& c : dq) c = -c;
      }
      double s = std::sqrt(dq[1] * dq[1] + dq[2] * dq[2] + dq[3] * dq[3]);
      double w[3] = {0, 0, 0};
      if (s > 1e-12) {
        double rate = 2 * std::atan2(s, dq[0]) / dt / s;
        for (int k = 0; k < 3; k++) w[k] = dq[k + 1] * rate;
      }
      dBodySetAngularVel(b, w[0], w[1], w[2]);
    }
    for (int k = 0; k < 3; k++) bike->previous_positions[i][k] = static_cast<float>(p[k]);
    for (int k = 0; k < 4; k++) bike->previous_orientations[i][k] = q[k];
  }
}

}  // namespace

void encode_state(const Bike* bike, uint8_t out[39]) {
  const BikeInfo& info = bike->info;
  double side, lowest;
  position_range(&side, &lowest);
  dBodyID frame = bike->bodies[body_frame];
  const dReal* p = dBodyGetPosition(frame);
  put(out + 0, quantise(p[0], 0, side, max24), 3);
  put(out + 3, quantise(p[1], lowest, lowest + side, max24), 3);
  put(out + 6, quantise(p[2], 0, side, max24), 3);
  put_quaternion(out + 9, dBodyGetQuaternion(frame));

  double steer = dJointGetHingeAngle(bike->joints[joint_steering_head]);
  out[17] = static_cast<uint8_t>(quantise(steer, -pi / 4, pi / 4, max8));
  double swing = dJointGetHingeAngle(bike->joints[joint_swingarm_pivot]);
  out[18] = static_cast<uint8_t>(quantise(swing, -info.swingarm_travel, 0, max8) | 1);
  // Bit 0 of the fork byte is free; it is left clear.
  double fork = dJointGetSliderPosition(bike->joints[joint_fork_slide]);
  out[19] = static_cast<uint8_t>(quantise(fork, -info.fork_travel, 0, max8) & 0xfe);

  const dReal* r = dBodyGetPosition(bike->bodies[body_rider]);
  for (int k = 0; k < 3; k++) {
    put(out + 20 + 2 * k, quantise(r[k] - p[k], -rider_offset_range, rider_offset_range, max16), 2);
  }
  put_quaternion(out + 26, dBodyGetQuaternion(bike->bodies[body_rider]));
  out[34] = static_cast<uint8_t>(
      quantise(dJointGetHingeAngle(bike->joints[joint_front_axle]), -pi, pi, max8));
  out[35] = static_cast<uint8_t>(
      quantise(dJointGetHingeAngle(bike->joints[joint_rear_axle]), -pi, pi, max8));

  uint8_t drive;
  if (bike->crash_counter >= 1) {
    int c = bike->crash_counter;
    drive = static_cast<uint8_t>(7 | std::min(15, (15 * c - 15) / 127) << 4);
  } else {
    int gear = std::clamp(bike->gear, 0, 6);
    int throttle = static_cast<int>(std::floor(clamp_to(bike->throttle, 0, 1) * 15));
    drive = static_cast<uint8_t>(gear | (bike->dab_blend > 0 ? 8 : 0) | throttle << 4);
  }
  out[36] = drive;
  put(out + 37, quantise(bike->engine_speed * rpm_per_rad_s, 0, max_record_rpm, max16), 2);
}

void bike_apply_state(Bike* bike, const uint8_t record[39], int ticks) {
  const BikeInfo& info = bike->info;

  // Drive state first: a crash begins from the pose the bike had until now.
  uint8_t drive = record[36];
  if ((drive & 7) == 7) {
    if (!crashed(bike)) crash_start(bike);
    bike->crash_counter = 1 + 127 * (drive >> 4) / 15;
    bike->throttle = 0;
  } else {
    if (crashed(bike)) {
      bike->crash_counter = 0;
      rider_mount_attach(bike);
    }
    bike->gear = drive & 7;
    bike->throttle = (drive >> 4) / 15.0f;
  }
  if (drive & 8)
    bike->dab_blend = std::min(1.0f, bike->dab_blend + static_cast<float>(8 * step_length));
  bike->engine_speed =
      static_cast<float>(get(record + 37, 2) / max16 * max_record_rpm / rpm_per_rad_s);

  // The frame.
  double side, lowest;
  position_range(&side, &lowest);
  Pose frame;
  frame.p[0] = dequantise(get(record + 0, 3), 0, side, max24);
  frame.p[1] = dequantise(get(record + 3, 3), lowest, lowest + side, max24);
  frame.p[2] = dequantise(get(record + 6, 3), 0, side, max24);
  frame.p[3] = 0;
  dQuaternion q;
  get_quaternion(record + 9, q);
  dRfromQ(frame.r, q);
  body_place(bike->bodies[body_frame], frame);

  // Steering turns both fork bodies about the steering axis through the head;
  // the fork slide then moves the lower one along that axis.
  const float* up = info.fork_upper_pos;
  const float* lo = info.fork_lower_pos;
  double axis[3] = {up[0] - lo[0], up[1] - lo[1], up[2] - lo[2]};
  double axis_length = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
  double steer = dequantise(record[17], -pi / 4, pi / 4, max8);
  Pose upper = pose_turned(frame, info.frame_pos, up, up, axis, steer);
  body_place(bike->bodies[body_fork_upper], upper);
  double fork = suspension_value(record[19], info.fork_travel);
  float lower_build[3];
  for (int k = 0; k < 3; k++) {
    lower_build[k] =
        static_cast<float>(lo[k] - (axis_length > 0 ? fork * axis[k] / axis_length : 0));
  }
  Pose lower = pose_turned(frame, info.frame_pos, up, lower_build, axis, steer);
  body_place(bike->bodies[body_fork_lower], lower);

  // Swing arm about its pivot.
  const double x_axis[3] = {1, 0, 0};
  double swing = suspension_value(record[18], info.swingarm_travel);
  Pose arm =
      pose_turned(frame, info.frame_pos, info.swingarm_pivot, info.swingarm_pos, x_axis, swing);
  body_place(bike->bodies[body_swingarm], arm);

  // Wheels at their axles, turned about them; the axle hinges measure the
  // carrier's angle against the wheel, hence the negated turn.
  const float zero[3] = {0, 0, 0};
  double front = dequantise(record[34], -pi, pi, max8);
  Pose carrier = lower;
  float lower_offset[3] = {info.front_wheel_pos[0] - lo[0], info.front_wheel_pos[1] - lo[1],
                           info.front_wheel_pos[2] - lo[2]};
  Pose wheel = pose_turned(carrier, zero, lower_offset, lower_offset, x_axis, -front);
  body_place(bike->bodies[body_front_wheel], wheel);
  double rear = dequantise(record[35], -pi, pi, max8);
  float arm_offset[3] = {info.rear_wheel_pos[0] - info.swingarm_pos[0],
                         info.rear_wheel_pos[1] - info.swingarm_pos[1],
                         info.rear_wheel_pos[2] - info.swingarm_pos[2]};
  wheel = pose_turned(arm, zero, arm_offset, arm_offset, x_axis, -rear);
  body_place(bike->bodies[body_rear_wheel], wheel);

  // The rider body: an offset from the frame and its own orientation.
  Pose rider;
  for (int k = 0; k < 3; k++) {
    rider.p[k] = frame.p[k] + dequantise(get(record + 20 + 2 * k, 2), -rider_offset_range,
                                         rider_offset_range, max16);
  }
  rider.p[3] = 0;
  get_quaternion(record + 26, q);
  dRfromQ(rider.r, q);
  body_place(bike->bodies[body_rider], rider);

  velocities_from_motion(bike, ticks);
}
