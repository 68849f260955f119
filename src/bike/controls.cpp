// The per-bike update after each world step: crash handling, backing up and
// the automatic sit, suspension, steering, drivetrain, steering damper, joint
// drift correction, the dab assist and the crashed rider's legs.
#include <algorithm>
#include <cmath>

#include "bike/assists.h"
#include "bike/step_work.h"
#include "track/track.h"

namespace {

void torque_add(dBodyID body, Vec t) {
  dBodyAddTorque(body, t.x, t.y, t.z);
}

// An angular motor on one body for the coming step, holding its angular
// velocity about a world axis at vel (rad/s) with at most fmax (ft·lbf).
void motor_make(dBodyID body, Vec axis, double vel, double fmax) {
  const double a[3] = {axis.x, axis.y, axis.z};
  step_motor_make(body, a, vel, fmax);
}

bool wheel_touches(const Bike* bike, int wheel) {
  return bike->wheels[wheel].depth > 0;
}

// The unit steering axis in world coordinates.
Vec steering_axis(const Bike* bike) {
  const BikeInfo& in = bike->info;
  Vec a = {in.fork_upper_pos[0] - in.fork_lower_pos[0], in.fork_upper_pos[1] - in.fork_lower_pos[1],
           in.fork_upper_pos[2] - in.fork_lower_pos[2]};
  a = a * (1 / std::sqrt(dot(a, a)));
  return to_world(bike->bodies[body_frame], a.x, a.y, a.z);
}

// Positive torque turns the front wheel left; the frame takes the reaction.
void steering_torque_apply(Bike* bike, double torque) {
  Vec t = steering_axis(bike) * torque;
  torque_add(bike->bodies[body_front_wheel], t);
  torque_add(bike->bodies[body_frame], t * -1);
}

// What the update measures on the frame once, before adding any force.
struct FrameState {
  Vec velocity;
  double speed = 0;
  float roll = 0;
  float roll_rate = 0;  // own z angular velocity, positive rolling left
};

FrameState frame_measure(const Bike* bike) {
  dBodyID frame = bike->bodies[body_frame];
  FrameState s;
  s.velocity = vec(dBodyGetLinearVel(frame));
  s.speed = std::sqrt(dot(s.velocity, s.velocity));
  s.roll = roll_angle(frame);
  const dReal* w = dBodyGetAngularVel(frame);
  dVector3 own;
  dBodyVectorFromWorld(frame, w[0], w[1], w[2], own);
  s.roll_rate = static_cast<float>(own[2]);
  return s;
}

void back_up_step(Bike* bike) {
  dBodyID frame = bike->bodies[body_frame];
  float p = back_up_pulse(bike_tick, bike_start_tick);
  bike->sit = crashed(bike) ? 0 : 1;
  bike_velocity_servo(frame, 2000, body_axis(frame, 2) * (4 * p));
  // The rider turns the bike with the bars while walking it back.
  motor_make(frame, {0, 1, 0}, -bike->steer * p * pi_f / 2, 2000);
}

void auto_hold_step(Bike* bike, const FrameState& fs) {
  AutoHold hold = auto_hold_decide(bike, static_cast<float>(fs.speed), fs.roll,
                                   wheel_touches(bike, 0) && wheel_touches(bike, 1));
  if (!hold.active) return;
  bike->sit = hold.sit;
  if (!hold.hold) return;
  bike->front_brake = 1;
  bike->rear_brake = 1;
  bike_velocity_servo(bike->bodies[body_frame], 1000, {0, 0, 0});
}

void normal_steering_step(Bike* bike, const FrameState& fs) {
  SteeringState s;
  s.front_rate = static_cast<float>(dJointGetHingeAngleRate(bike->joints[joint_front_axle]));
  s.front_contact = wheel_touches(bike, 0);
  s.roll_rate = fs.roll_rate;
  s.roll = fs.roll;
  s.speed = static_cast<float>(fs.speed);
  s.head_angle = static_cast<float>(dJointGetHingeAngle(bike->joints[joint_steering_head]));
  steering_torque_apply(bike, steering_normal_torque(bike, s));
}

void arcade_steering_step(Bike* bike, const FrameState& fs) {
  dBodyID frame = bike->bodies[body_frame];
  // Lean motor about the frame's backward axis: positive velocity raises roll.
  motor_make(frame, body_axis(frame, 2), arcade_roll_velocity(bike, fs.roll), 1000);

  float slip = front_slip_angle(bike);
  dJointID head = bike->joints[joint_steering_head];
  float torque = arcade_steer_torque(bike, slip, static_cast<float>(dJointGetHingeAngle(head)),
                                     static_cast<float>(dJointGetHingeAngleRate(head)));
  steering_torque_apply(bike, torque);

  // Tail damping 20 ft behind the frame's centre: damps yaw and sideways sliding.
  dVector3 tail;
  dBodyGetRelPointVel(frame, 0, 0, 20, tail);
  dBodyAddForceAtRelPos(frame, -0.25 * tail[0], -0.25 * tail[1], -0.25 * tail[2], 0, 0, 20);
}

// Takes out the spin of the front wheel that is not about its axle.
void steering_damper_step(Bike* bike) {
  dBodyID wheel = bike->bodies[body_front_wheel];
  Vec w = vec(dBodyGetAngularVel(wheel));
  Vec x = body_axis(wheel, 0);
  Vec t = (x * dot(x, w) - w) * bike->steering_damping;
  torque_add(wheel, t);
  torque_add(bike->bodies[body_frame], t * -1);
}

// The internal joints must not move the bike as a whole: whatever net force
// and moment their last step applied is taken back from the frame.
void joint_drift_step(Bike* bike) {
  dBodyID frame = bike->bodies[body_frame];
  Vec centre = vec(dBodyGetPosition(frame));
  Vec force, torque;
  for (int j = 0; j < joint_count; j++) {
    const dJointFeedback& fb = bike->joint_feedback[j];
    dBodyID b1 = dJointGetBody(bike->joints[j], 0);
    dBodyID b2 = dJointGetBody(bike->joints[j], 1);
    Vec f1 = vec(fb.f1), f2 = vec(fb.f2);
    force = force + f1 + f2;
    torque = torque + vec(fb.t1) + vec(fb.t2);
    if (b1) torque = torque + cross(vec(dBodyGetPosition(b1)) - centre, f1);
    if (b2) torque = torque + cross(vec(dBodyGetPosition(b2)) - centre, f2);
  }
  dBodyAddForce(frame, -force.x, -force.y, -force.z);
  dBodyAddTorque(frame, -torque.x, -torque.y, -torque.z);
}

// Turns the stopped bike towards the guide point on the planted foot. True
// when that ends the assist for this tick.
bool pivot_step(Bike* bike, const FrameState& fs) {
  float n = std::fabs(fs.roll);
  if (bike->bump_timer > 0 || fs.speed >= 5 || n <= pi_f / 8 || n >= 1.0995574287564276f ||
      bike->fallen || !(bike->aids & aid_auto_dab) || bike->back_up > 0.125f)
    return false;
  float point[3];
  if (!bike_guide_point || !bike_guide_point(bike, point)) return false;
  dBodyID frame = bike->bodies[body_frame];
  const dReal* pos = dBodyGetPosition(frame);
  Vec d = {point[0] - pos[0], 0, point[2] - pos[2]};
  if (dot(d, d) <= 1.0 / 1024) return false;
  Vec forward = body_axis(frame, 2) * -1;
  forward.y = 0;
  double flen = std::sqrt(dot(forward, forward));
  if (flen == 0) return false;
  forward = forward * (1 / flen);
  Vec right = {-forward.z, 0, forward.x};
  double o = dot(d, forward), s = dot(d, right);
  // A point to the right needs a turn clockwise seen from above (negative about y).
  double speed = bike->bump_timer < 0 ? pi_f : pi_f / 2;
  double vel = s > 0 ? -speed : speed;
  double full = bike->total_mass * 320.0;
  if (o >= 0 || -o / 4 <= std::fabs(s)) {
    motor_make(frame, {0, 1, 0}, vel, full);
    for (int w = 0; w < 2; w++)
      if (wheel_touches(bike, w))
        dBodyAddForce(bike->wheels[w].body, 0, bike->total_mass * 32.0, 0);
    return true;
  }
  motor_make(frame, {0, 1, 0}, vel, std::fabs(s / (o / 4)) * full);
  return false;
}

void dab_step(Bike* bike, const FrameState& fs) {
  if (crashed(bike)) {
    bike->dab_blend = std::min(bike->dab_blend + 8 * tick_h, 1.0f);
    return;
  }
  if (bike->sit == 0) return;
  dBodyID frame = bike->bodies[body_frame];
  if (!wheel_touches(bike, 0)) {
    // Airborne front: only with the ground within a leg's reach of the rider.
    if (!bike_track) return;
    const dReal* p = dBodyGetPosition(bike->bodies[body_rider]);
    float centre[3] = {static_cast<float>(p[0]), static_cast<float>(p[1]),
                       static_cast<float>(p[2])};
    if (!sphere_ground_query(&bike_track->terrain, centre, bike->info.rider_body_pos[1] + 1).found)
      return;
  }
  float e = dab_speed_limit(bike);
  float n = std::fabs(fs.roll);
  bool both = wheel_touches(bike, 0) && wheel_touches(bike, 1);
  if (fs.speed <= e && (fs.speed <= 15 || (both && n >= 0.5890486225480862f)))
    bike->dab_blend = std::min(bike->dab_blend + 8 * tick_h, 1.0f);
  if (bike->aids & aid_arcade) return;
  if (pivot_step(bike, fs)) return;
  float g = foot_push_force(bike, fs.roll, fs.roll_rate, static_cast<float>(fs.speed));
  if (g == 0) return;
  if (body_axis(frame, 1).y >= 0.707) {
    dBodyAddForceAtRelPos(frame, 0, std::fabs(g) / 8, 0, 0, 4, 0);
    dBodyAddRelForceAtRelPos(frame, g, 0, 0, 0, 4, 0);
  } else {
    dBodyAddForceAtRelPos(frame, 0, std::fabs(g), 0, 0, 4, 0);
  }
}

}  // namespace

void bike_post_step(Bike* bike, bool local) {
  if (!local) {
    for (dBodyID body : bike->bodies) {
      dBodySetForce(body, 0, 0, 0);
      dBodySetTorque(body, 0, 0, 0);
    }
    // The foot comes up as a simulated rider's does; a recorded foot-down
    // state raises it again (bike_apply_state).
    bike->dab_blend = std::max(bike->dab_blend - 4 * tick_h, 0.0f);
    return;
  }
  const FrameState fs = frame_measure(bike);

  if (bike_tick - bike_start_tick > 256 && fs.speed < 5) bike->stalled = true;
  bike->bump_timer = bump_timer_step(bike->bump_timer);

  crash_check(bike);
  if (crashed(bike)) crash_step(bike);

  // Backing up and the automatic hold override these for this tick only.
  const float sit = bike->sit, front_brake = bike->front_brake, rear_brake = bike->rear_brake;
  if (bike->back_up > 0 && fs.speed < 5)
    back_up_step(bike);
  else if (bike->aids & aid_auto_dab)
    auto_hold_step(bike, fs);

  suspension_step(bike);

  if (!crashed(bike)) {
    if (bike->aids & aid_arcade)
      arcade_steering_step(bike, fs);
    else
      normal_steering_step(bike, fs);
  }

  drivetrain_step(bike);
  steering_damper_step(bike);
  if (bike_tick >= 1 && !crashed(bike)) joint_drift_step(bike);
  dab_step(bike, fs);

  bike->sit = sit;
  bike->front_brake = front_brake;
  bike->rear_brake = rear_brake;

  legs_step(bike);

  const dReal* v = dBodyGetLinearVel(bike->bodies[body_rider]);
  float* slot = bike->velocity_ring[bike_tick & 3];
  for (int k = 0; k < 3; k++) slot[k] = static_cast<float>(v[k]);
}
