// The robot's driving step: rides its current line at the recorded speeds,
// leans as the turn to an aim point a few samples ahead needs (as far as the
// ground's grip allows), prepares for recorded jumps, keeps its distance to a
// bike in its way, and works the pedals.
#include <algorithm>
#include <cmath>

#include "bike/assists.h"
#include "race/race.h"
#include "robots/robots.h"
#include "track/track.h"

namespace {

constexpr int ticks_per_second = 128;
constexpr double g = 32;  // ft/s²

const LineSample& sample_at(const RobotState& st, int k) {
  int n = static_cast<int>(st.line.size());
  return st.line[std::clamp(k, 0, n - 1)];
}

Vec position_of(const LineSample& s) {
  return {s.x, s.y, s.z};
}

// The line's point at fractional index p.
Vec line_point(const RobotState& st, double p) {
  int k = static_cast<int>(std::floor(p));
  double f = p - k;
  Vec a = position_of(sample_at(st, k)), b = position_of(sample_at(st, k + 1));
  return a + (b - a) * f;
}

double speed_of(const LineSample& s) {
  return std::fabs(s.speed);
}

// What the driving step measures on a bike: position, direction of travel and speed.
struct Motion {
  Vec p;
  Vec d;      // unit direction of travel (horizontal part not normalised separately)
  Vec right;  // horizontal, to the right of d
  double speed = 0;
};

Motion motion_of(const Bike* bike) {
  dBodyID frame = bike->bodies[body_frame];
  Motion m;
  m.p = vec(dBodyGetPosition(frame));
  Vec v = vec(dBodyGetLinearVel(frame));
  m.speed = std::sqrt(dot(v, v));
  Vec b = m.speed > 0 ? v * (-1 / m.speed) : Vec{0, 0, 1};
  m.d = b * -1;
  m.right = {b.z, 0, -b.x};
  return m;
}

struct Point2 {
  double x, z;
};

// The footprint's corners: rear-left, front-left, front-right, rear-right.
void footprint(const Motion& m, Point2 out[4]) {
  auto at = [&](double side, double along) {
    Vec q = m.p + m.right * side + m.d * along;
    return Point2{q.x, q.z};
  };
  out[0] = at(-2, -4);
  out[1] = at(-2, 4 + m.speed);
  out[2] = at(2, 4 + m.speed);
  out[3] = at(2, -4);
}

// Whether two footprints overlap: convex quadrilaterals are apart exactly when
// the edge direction of one of them has a normal on which their projections
// do not meet. Bikes riding the same line one behind the other have parallel
// sides that never cross each other, so a test of crossing sides alone would
// miss the bike right in front.
bool footprints_overlap(const Point2 a[4], const Point2 b[4]) {
  for (const Point2* poly : {a, b}) {
    for (int e = 0; e < 4; ++e) {
      Point2 p = poly[e], q = poly[(e + 1) % 4];
      double nx = q.z - p.z, nz = p.x - q.x;
      double a_lo = 1e300, a_hi = -1e300, b_lo = 1e300, b_hi = -1e300;
      for (int k = 0; k < 4; ++k) {
        double pa = a[k].x * nx + a[k].z * nz, pb = b[k].x * nx + b[k].z * nz;
        a_lo = std::min(a_lo, pa);
        a_hi = std::max(a_hi, pa);
        b_lo = std::min(b_lo, pb);
        b_hi = std::max(b_hi, pb);
      }
      if (a_hi < b_lo || b_hi < a_lo) return false;
    }
  }
  return true;
}

// Whether a horizontal distance, given by its square d2, is surely above or
// surely below limit as std::hypot would give it: by a margin far above the
// rounding of either. Neither holds for a limit so small that its square
// would lose precision, nor for one that is not a number.
constexpr double tiny_limit = 1e-100;  // feet

bool surely_further(double d2, double limit) {
  return limit > tiny_limit && d2 > limit * limit * (1 + 1e-9);
}

bool surely_nearer(double d2, double limit) {
  return limit > tiny_limit && d2 < limit * limit * (1 - 1e-9);
}

// A bike slower than stopped_speed (ft/s) whose frame is less than
// beside_length (ft) ahead of the robot's stands beside it.
constexpr double stopped_speed = 3;
constexpr double beside_length = 3;

// The nearest bike in the robot's way, or nullptr. Every other bike counts,
// demo ghosts and network riders as well as the riders simulated here.
const Bike* bike_in_way(const Bike* bike, const Motion& me) {
  Point2 mine[4];
  footprint(me, mine);
  const Bike* nearest = nullptr;
  double nearest_distance = 1000;
  for (int i = 0; i < max_riders; ++i) {
    const Bike* other = bikes[i];
    if (!other || other == bike) continue;
    // The distances are compared by their squares, and std::hypot taken only
    // where those leave the answer open and for the bike chosen.
    const dReal* at = dBodyGetPosition(other->bodies[body_frame]);
    double dx = at[0] - me.p.x, dz = at[2] - me.p.z;
    double d2 = dx * dx + dz * dz;
    double distance = -1;
    auto exact = [&] {
      if (distance < 0) distance = std::hypot(dx, dz);
      return distance;
    };
    if (surely_further(d2, nearest_distance)) continue;
    if (!surely_nearer(d2, nearest_distance) && exact() >= nearest_distance) continue;
    Motion them = motion_of(other);
    // Footprints this far apart cannot touch.
    double reach = 12 + me.speed + them.speed;
    if (surely_further(d2, reach)) continue;
    if (!surely_nearer(d2, reach) && exact() > reach) continue;
    Point2 theirs[4];
    footprint(them, theirs);
    if (!footprints_overlap(mine, theirs)) continue;
    double ahead = dot(them.p - me.p, me.d);
    if (ahead <= dot(me.p - them.p, them.d)) continue;
    // A bike stopped beside the robot never clears its way: holding back for
    // it would keep both where they are.
    if (them.speed < stopped_speed && ahead < beside_length) continue;
    nearest = other;
    nearest_distance = exact();
  }
  return nearest;
}

// Holds the target speed behind a bike in the robot's way.
double follow(Bike* bike, const Motion& me, const Bike* other, double turn_offset, double vt) {
  RobotState& st = robot_state[bike->slot];
  double t = std::min(static_cast<double>(tick_count - start_tick) / ticks_per_second, 100.0);
  double w = std::clamp((t - 3) / 2, 0.0, 1.0) * std::clamp((120 - t) / 100, 0.0, 1.0);
  Motion them = motion_of(other);
  Vec centre = me.p + me.right * turn_offset;
  Vec radial = them.p - centre;
  Vec v = them.d * them.speed;
  double rr = dot(radial, radial);
  Vec u = rr > 0 ? v - radial * (dot(v, radial) / rr) : v;
  // u·b < 0 with b = -d: the other bike moves forwards for the robot.
  double vq = dot(u, me.d) > 0 ? std::sqrt(dot(u, u)) : 0;
  double x = std::sqrt(dot(me.p - them.p, me.p - them.p));
  double safe = 12 + 8 * w;
  if (x < safe) return std::min(vt, vq * (1 - w / 4));
  if (vq >= vt) return vt;
  double tau = (me.speed - vq) / 5;
  double e = (me.speed * tau - 2.5 * tau * tau) - (vq * tau + x);
  if (e < -safe) return vt;
  for (int32_t& id : st.picked) id = 0;
  return vt + std::clamp((e + safe) / 3, 0.0, 1.0) * (vq - vt);
}

// The sideways slope of the ground at (x, z) across the bike, and the largest
// lean the surface's grip allows, radians.
void grip_limits(const Bike* bike, double x, double z, double roll, double* slope, double* grip) {
  const Terrain& ground = bike_track->terrain;
  float n[3];
  terrain_normal(&ground, static_cast<float>(x), static_cast<float>(z), n);
  dVector3 own;
  dBodyVectorFromWorld(bike->bodies[body_frame], n[0], n[1], n[2], own);
  *slope = roll - std::atan2(own[0], own[1]);
  const SurfaceType& s =
      ground.surfaces[surface_at(&ground, static_cast<float>(x), static_cast<float>(z))];
  *grip = std::min(std::atan(static_cast<double>(s.friction[0].coefficient)), 1.1780972);
}

// How fast the tyre's contact point slides over the ground: its velocity
// along the ground, leaving out the wheel moving into or off the ground.
double sliding_speed(const WheelContact& w) {
  Vec v = {w.point_velocity[0], w.point_velocity[1], w.point_velocity[2]};
  Vec n = {w.normal[0], w.normal[1], w.normal[2]};
  double nn = dot(n, n);
  if (nn > 0) v = v - n * (dot(v, n) / nn);
  return std::sqrt(dot(v, v));
}

// The start funnels a row of bikes onto one line, and later a pack funnels
// back onto it after every turn. A robot moving across towards its line
// holds its lane, parallel to the line, while another bike runs beside it
// on that side, and eases off while that bike is level with it or ahead, so
// the field files in behind the riders nearer the line instead of squeezing
// them.
constexpr double merge_side = 6;       // feet across: a bike nearer is beside
constexpr double merge_ahead = 8;      // feet along, ahead of the frame
constexpr double merge_behind = 3;     // feet along, behind the frame
constexpr double merge_level = 1;      // feet: a bike less far behind is level or ahead
constexpr double merge_ease = 3;       // ft/s slower than the bike beside
constexpr double merge_min_speed = 5;  // ft/s: below it the robot is launching

Vec merge_in(const Bike* bike, const Motion& me, const RobotState& st, double p, Vec aim,
             double* vt) {
  double t = static_cast<double>(tick_count - start_tick) / ticks_per_second;
  if (t < 0 || me.speed < merge_min_speed) return aim;
  double across = dot(aim - me.p, me.right);
  const Bike* beside = nullptr;
  double beside_along = 0;
  for (int i = 0; i < max_riders; ++i) {
    const Bike* other = bikes[i];
    if (!other || other == bike) continue;
    const dReal* at = dBodyGetPosition(other->bodies[body_frame]);
    Vec rel = {at[0] - me.p.x, 0, at[2] - me.p.z};
    double side = dot(rel, me.right), along = dot(rel, me.d);
    if (side * across <= 0 || std::fabs(side) > merge_side) continue;
    if (along < -merge_behind || along > merge_ahead) continue;
    if (!beside || along > beside_along) {
      beside = other;
      beside_along = along;
    }
  }
  if (!beside) return aim;
  if (beside_along > -merge_level) {
    // A bike stopped beside is passed in the lane, not waited for.
    Motion them = motion_of(beside);
    if (them.speed >= stopped_speed) *vt = std::min(*vt, std::max(them.speed - merge_ease, 0.0));
  }
  Vec ahead = line_point(st, p + 5) - line_point(st, p + 3);
  ahead.y = 0;
  double len = std::sqrt(dot(ahead, ahead));
  if (len < 1) return aim;
  return me.p + ahead * (std::max(dot(aim - me.p, me.d), 10.0) / len);
}

// A spinning rear tyre drives the bike no harder for more throttle, and
// while it spins the automatic shifting holds the gear, so a robot stuck in
// first gear at the limiter crawls up a climb. It eases off the throttle
// until the tyre grips: above rear_spin_free of slip the throttle falls by
// rear_spin_span of slip to its floor.
constexpr double rear_spin_free = 2;     // ft/s, where the shifting stops holding the gear
constexpr double rear_spin_span = 8;     // ft/s
constexpr double rear_spin_floor = 0.3;  // of the throttle asked for

double rear_grip_factor(const Bike* bike) {
  double spin = sliding_speed(bike->wheels[1]);
  return std::clamp(1 - (spin - rear_spin_free) / rear_spin_span, rear_spin_floor, 1.0);
}

}  // namespace

void robot_pedals(Bike* bike, float x, float r) {
  bool down = crashed(bike);
  if (bike->wheels[1].depth > 0) {
    float throttle = 0, brake = 0;
    if (x < r - 1)
      throttle = 1;
    else if (x < r)
      throttle = 1 - (x - r + 1);
    else
      brake = std::clamp(x - r, 0.0f, 1.0f);
    throttle *= static_cast<float>(rear_grip_factor(bike));
    bike->throttle = down ? 0 : throttle;
    bike->front_brake = brake;
    bike->rear_brake = brake;
    if (bike->gear == 0)
      bike->clutch =
          std::clamp((engine_rpm(bike) - (bike->info.shift_down_rpm - 1000)) / 1000, 0.0f, 1.0f);
    else
      bike->clutch = 1;
    return;
  }
  // In the air: the throttle and the rear brake keep the bike level.
  dBodyID frame = bike->bodies[body_frame];
  const dReal* w = dBodyGetAngularVel(frame);
  dVector3 own;
  dBodyVectorFromWorld(frame, w[0], w[1], w[2], own);
  double pitch_rate = own[0];
  double front = dBodyGetPosition(bike->bodies[body_front_wheel])[1];
  double rear = dBodyGetPosition(bike->bodies[body_rear_wheel])[1];
  bike->front_brake = 0;
  bike->rear_brake = 0;
  bike->throttle = 0;
  bike->clutch = 0.125f;
  if (front >= rear) {
    if (pitch_rate < -pi_f / 4) {
      bike->throttle = down ? 0 : 1;
    } else if (front > rear + 1 && pitch_rate >= -pi_f / 8) {
      bike->clutch = 0;
      bike->rear_brake = 1;
    }
  } else if (pitch_rate < 0) {
    bike->throttle = down ? 0 : 1;
  }
}

void robot_drive(Bike* bike) {
  RobotState& st = robot_state[bike->slot];
  if (tick_count - st.target_tick > 3 * ticks_per_second) {
    robot_recover_begin(bike);
    return;
  }
  bike->sit = 0;
  dBodyID frame = bike->bodies[body_frame];
  const Motion me = motion_of(bike);
  const double speed = me.speed;
  const double roll = roll_angle(frame);
  const dReal* wv = dBodyGetAngularVel(frame);
  dVector3 own_w;
  dBodyVectorFromWorld(frame, wv[0], wv[1], wv[2], own_w);
  const double roll_rate = own_w[2];
  double load = 0;
  for (const WheelContact& w : bike->wheels)
    if (w.depth > 0) load += w.feedback.f1[1];
  load /= 32.0 * bike->total_mass;
  const double ge = g * std::max(1.0, load - 1);
  const int n = static_cast<int>(st.line.size());

  // Where on the line, and how fast it was ridden here.
  double p = line_sample_index(bike);
  int i = static_cast<int>(std::floor(p));
  double f = p - i;
  double vt = speed_of(sample_at(st, i)) +
              f * (speed_of(sample_at(st, i + 1)) - speed_of(sample_at(st, i)));

  // A recorded jump ahead.
  int j = -1;
  for (int k = i; k < std::min(i + 20, n - 1) && j < 0; ++k)
    if (st.line[k].speed < 0 && st.line[k + 1].speed < 0) j = k;
  double t_jump = 1e6;
  if (j >= 0) {
    Vec d = position_of(sample_at(st, i)) - me.p;
    t_jump = 0.25 * (j - i) + (speed > 0 ? std::sqrt(dot(d, d)) / speed : 1e6);
  }

  // Signed lateral offset of the centre of the turn now ridden.
  double tan_roll = std::tan(roll);
  double turn = tan_roll == 0 ? 1e9 : -speed * speed / (ge * tan_roll);
  turn = std::clamp(turn, -1e9, 1e9);

  if (const Bike* other = bike_in_way(bike, me)) vt = follow(bike, me, other, turn, vt);

  // Aim point, lean gain and roll-rate limit.
  Vec aim;
  double gain, rate_limit;
  const double relief = std::max(1.0, load - 1);
  if (bike->gate_index == 0 && gate_tick(bike, 0) == -1) {
    aim = line_point(st, p + 4);
    gain = 4;
    rate_limit = pi_f / relief;
  } else {
    int m = 0;
    for (int k = i + 1; k <= std::min(i + 6, n - 1); ++k) {
      Vec d = position_of(st.line[k]) - me.p;
      double fwd = dot(d, me.d), side = std::fabs(dot(d, me.right));
      if (fwd <= 0 || side > fwd / 8) break;
      ++m;
    }
    double s = std::clamp((20.0 - m) / 17, 0.0, 1.0);
    gain = 4 * s;
    rate_limit = s * pi_f / relief;
    if (t_jump >= 2) {
      aim = line_point(st, m > 4 && std::fabs(roll) < pi_f / 8 ? p + 3 : p + 2);
    } else {
      double a = std::clamp(2 * (2 - t_jump), 0.0, 1.0);
      Vec s3 = position_of(sample_at(st, i + 3));
      Vec take_off = position_of(sample_at(st, j + 3)) - position_of(sample_at(st, j));
      aim = s3 + (me.p + take_off - s3) * a;
    }
  }

  if (t_jump >= 2) aim = gate_aim(bike, aim, false);
  aim = merge_in(bike, me, st, p, aim, &vt);

  // Radius of the circle from the frame, along the direction of travel, through the aim point.
  double radius;
  {
    Vec d = aim - me.p;
    double c = dot(d, me.d), e = dot(d, me.right);
    if (c <= 0) {
      radius = e < 0 ? -10 : 10;
    } else {
      double dist = std::hypot(c, e - turn);
      double push = dist > 0 ? 2 * (1 - std::fabs(turn) / dist) : 0;
      double c2 = c + push * c, e2 = e + push * (e - turn);
      if (std::fabs(e2) < 1e-6) e2 = e2 < 0 ? -1e-6 : 1e-6;
      radius = (c2 * c2 + e2 * e2) / (2 * e2);
    }
  }
  double lean = std::atan(-speed * speed / (radius * ge));
  const double lean_wanted = lean;

  // The grip of the ground ahead limits the lean.
  if (bike_track && !bike_track->terrain.surfaces.empty()) {
    double slope, grip;
    for (int k = 4; k >= 0; --k) {
      const LineSample& s = sample_at(st, i + k);
      grip_limits(bike, s.x, s.z, roll, &slope, &grip);
      lean = std::clamp(lean, slope - grip, slope + grip);
    }
    dBodyID front = bike->bodies[body_front_wheel];
    Vec fp = vec(dBodyGetPosition(front)) + vec(dBodyGetLinearVel(front)) * 0.25;
    grip_limits(bike, fp.x, fp.z, roll, &slope, &grip);
    lean = std::clamp(lean, slope - grip, slope + grip);
  }
  if (lean != lean_wanted) {
    vt = std::min(vt, std::sqrt(std::tan(std::fabs(lean)) * ge * std::fabs(radius)));
    st.speed_cap_tick = tick_count;
  }

  // Sliding front tyre: less throttle.
  const WheelContact& fw = bike->wheels[0];
  double slide = sliding_speed(fw);
  double throttle_factor = std::clamp(1 - slide / 16, 0.0, 1.0);

  if (speed < 7.5) {
    lean = 0;
    throttle_factor = 1;
  } else if (speed < 10) {
    double a = (speed - 7.5) * 0.4;
    lean *= a;
    throttle_factor = 1 - (1 - throttle_factor) * a;
  }

  if (t_jump < 3) {
    double a = std::clamp((3 - t_jump) / 2, 0.0, 1.0);
    throttle_factor += (1 - throttle_factor) * a;
    vt += a * (std::max(speed, speed_of(sample_at(st, i)) + 2) - vt);
    double limit = pi_f / 2 - 1.3744469 * a;
    lean = std::clamp(lean, -limit, limit);
    rate_limit += (pi_f / 8 - rate_limit) * std::clamp((3 - t_jump) / 3, 0.0, 1.0);
  }

  // Roll rate wanted, faster when it brings the bike up.
  double demand = gain * (lean - roll);
  bool straightening = (roll >= 0 && demand < 0) || (roll < 0 && demand >= 0);
  double limit = straightening ? 2 * rate_limit : rate_limit;
  double q = std::clamp(demand, -limit, limit);

  // Steering: lean following on the ground, the slip-angle command in the air.
  double r = std::clamp(q - roll_rate, -0.125, 0.125);
  double follow_cmd = 4 * (roll_rate - (q - r));
  dJointID head = bike->joints[joint_steering_head];
  double cs =
      arcade_steer_command(front_slip_angle(bike), static_cast<float>(dJointGetHingeAngle(head)),
                           static_cast<float>(dJointGetHingeAngleRate(head)));
  if (fw.depth > 0) {
    double k = std::clamp(1 - slide / 4, 0.0, 1.0);
    bike->steer = static_cast<float>(std::clamp(cs + k * (follow_cmd - cs), -1.0, 1.0));
  } else {
    bike->steer = static_cast<float>(std::clamp(cs, -1.0, 1.0));
  }

  robot_pedals(bike, static_cast<float>(speed), static_cast<float>(vt));

  double t = throttle_factor * bike->throttle;
  float out;
  if (tick_count - st.speed_cap_tick >= ticks_per_second / 8)
    out = static_cast<float>(std::clamp(t, st.robot_throttle - 1.0 / 32, 1.0));
  else
    out = static_cast<float>(std::clamp(t, 0.0, st.robot_throttle + 1.0 / 32));
  if (crashed(bike)) out = 0;
  bike->throttle = out;
  st.robot_throttle = out;
}
