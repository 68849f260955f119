// The rider's steering and stability laws as plain functions of the bike's
// measured state, so the post-step update and its tests share one copy.
#pragma once

#include <ode/ode.h>

#include "bike/bike.h"

constexpr float tick_h = 1.0f / 128;  // seconds per tick
constexpr float pi_f = 3.14159265358979f;

// What the normal steering measures on the bike each tick.
struct SteeringState {
  float front_rate = 0;  // front axle hinge rate, rad/s, positive rolling forward
  bool front_contact = false;
  float roll_rate = 0;   // frame's own z angular velocity, positive rolling left
  float roll = 0;        // roll_angle of the frame, positive leaning left
  float speed = 0;       // |frame velocity|, ft/s
  float head_angle = 0;  // steering head hinge angle, positive turned left
};

// The normal steering torque about the steering axis (positive turns the front
// wheel left), ft·lbf; also moves the landing multiplier on.
float steering_normal_torque(Bike* bike, const SteeringState& s);
// The lean the rider allows at a speed, radians; exponent 4 for lean following,
// 32 for the foot push.
float lean_allowance(const Bike* bike, float speed, int exponent);
// One tick of the bump timer towards 0.
float bump_timer_step(float timer);
// The stability term G after a bike-to-bike bump: weakened up to 192, reversed above.
float bump_stability_term(float g, float timer);
// The crashed rider's shape against the bike's own frame and upper fork
// (contact joints for the coming step, as between bikes).
void rider_collide_own_bike(Bike* bike);
// The highest speed at which the rider sits and dabs, ft/s.
float dab_speed_limit(const Bike* bike);

// The automatic sit and hold of a slow bike (auto dab on, not backing up).
struct AutoHold {
  bool active = false;  // the rule applies this tick (else controls stay as set)
  float sit = 0;        // the sit value for this tick
  bool hold = false;    // full brakes and the velocity hold
};
AutoHold auto_hold_decide(const Bike* bike, float speed, float roll, bool both_wheels);
// The back-up walking pulse, 0..1, for a tick of the race.
float back_up_pulse(int64_t tick, int64_t start_tick);
// The sideways foot-push force g (frame x, lbf) of a dabbing rider; 0 for none.
float foot_push_force(const Bike* bike, float roll, float roll_rate, float speed);
// The arcade lean motor's velocity about the frame's backward axis, rad/s
// (positive raises the roll angle).
float arcade_roll_velocity(const Bike* bike, float roll);
// The arcade steering torque from the front slip angle and the steering head.
float arcade_steer_torque(const Bike* bike, float slip, float head_angle, float head_rate);
// The arcade steering command (-2/3..2/3, before the steering strength) that
// turns the steering head towards the wanted angle, radians.
float arcade_steer_command(float wanted, float head_angle, float head_rate);
// The slip angle of the front wheel: the angle between the way the wheel
// points and the way it moves, radians; 0 below 1 ft/s.
float front_slip_angle(const Bike* bike);

// ---- Small vector helpers over the physics bodies (world coordinates) ----

struct Vec {
  double x = 0, y = 0, z = 0;
};

inline Vec vec(const dReal* v) {
  return {v[0], v[1], v[2]};
}
// A vector of floats (as the catalogue keeps its points) and back.
inline Vec vecf(const float* v) {
  return {v[0], v[1], v[2]};
}
inline void store(float* out, Vec v) {
  out[0] = static_cast<float>(v.x);
  out[1] = static_cast<float>(v.y);
  out[2] = static_cast<float>(v.z);
}
inline Vec operator+(Vec a, Vec b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline Vec operator-(Vec a, Vec b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline Vec operator*(Vec a, double s) {
  return {a.x * s, a.y * s, a.z * s};
}
inline double dot(Vec a, Vec b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline Vec cross(Vec a, Vec b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// The body's own x (0), y (1) or z (2) axis in world coordinates.
inline Vec body_axis(dBodyID body, int axis) {
  const dReal* r = dBodyGetRotation(body);
  return {r[axis], r[4 + axis], r[8 + axis]};
}

inline Vec to_world(dBodyID body, double x, double y, double z) {
  dVector3 out;
  dBodyVectorToWorld(body, x, y, z, out);
  return vec(out);
}

// A point given in the body's own axes, in world coordinates.
inline Vec body_point(dBodyID body, double x, double y, double z) {
  dVector3 out;
  dBodyGetRelPointPos(body, x, y, z, out);
  return vec(out);
}

inline Vec body_point(dBodyID body, const float p[3]) {
  return body_point(body, p[0], p[1], p[2]);
}

inline Vec point_velocity(dBodyID body, Vec p) {
  dVector3 out;
  dBodyGetPointVel(body, p.x, p.y, p.z, out);
  return vec(out);
}

// Pushes a body's horizontal velocity towards target with at most max_force lbf.
void bike_velocity_servo(dBodyID body, double max_force, Vec target);
