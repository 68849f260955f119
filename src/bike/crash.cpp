// Crashing and getting back on: when the rider comes off, the loose rider
// held by the arms, the recovery that draws the rider back onto the bike, and
// the two leg particles that move the crashed rider's feet.
#include <algorithm>
#include <cmath>

#include "bike/assists.h"
#include "bike/step_work.h"
#include "track/track.h"

namespace {

constexpr int crash_start_count = 512;            // ticks; held while the rider still slides
constexpr double tether_stiffness = 5000;         // lbf/ft
constexpr double tether_damping = 500;            // lbf/(ft/s)
constexpr double separation_speed2 = 961;         // (31 ft/s)²
constexpr double impact_acceleration2 = 1893376;  // (1376 ft/s²)²

// A one-step soft contact that pulls a's point (world) and b's point (world)
// together once they are more than length apart. The normal is left at the
// full separation vector.
void tether_make(dBodyID a, Vec pa, dBodyID b, Vec pb, double length) {
  Vec d = pb - pa;
  double distance = std::sqrt(dot(d, d));
  if (distance <= length) return;
  dContact c = {};
  c.surface.mode = dContactSoftERP | dContactSoftCFM;
  c.surface.mu = 0;
  contact_softness(&c.surface, tether_stiffness, tether_damping);
  c.geom.pos[0] = pa.x;
  c.geom.pos[1] = pa.y;
  c.geom.pos[2] = pa.z;
  c.geom.normal[0] = d.x;
  c.geom.normal[1] = d.y;
  c.geom.normal[2] = d.z;
  c.geom.depth = distance - length;
  step_contact_make(c, a, b);
}

// While sliding: the hands hold the bars loosely, and until the rider first
// slows down a longer tether keeps the rider from flying off the bike.
void arm_tethers_make(Bike* bike) {
  const BikeInfo& in = bike->info;
  dBodyID rider = bike->bodies[body_rider], fork = bike->bodies[body_fork_upper];
  double arm = 0.875 * (in.upper_arm + in.forearm);
  for (int side = 0; side < 2; side++)
    tether_make(rider, body_point(rider, in.shoulder[side]), fork, body_point(fork, in.grip[side]),
                arm);
  if (bike->crash_counter == crash_start_count)
    tether_make(rider, body_point(rider, 0, in.hip[0][1], in.hip[0][2]), fork,
                body_point(fork, 0, in.grip[0][1], in.grip[0][2] + 10), 8);
}

// Recovery: three tethers from the riding place on the frame to the rider
// body, shortening to 0 by counter 128, which holds position and orientation.
void recovery_tethers_make(Bike* bike) {
  const BikeInfo& in = bike->info;
  dBodyID frame = bike->bodies[body_frame], rider = bike->bodies[body_rider];
  double length = 5 * std::clamp((bike->crash_counter - 128) / 384.0, 0.0, 1.0);
  Vec r = {in.rider_body_pos[0] - in.frame_pos[0], in.rider_body_pos[1] - in.frame_pos[1],
           in.rider_body_pos[2] - in.frame_pos[2]};
  const Vec offsets[3] = {{0, 0, 0}, {-5, 10, 0}, {5, 10, 0}};
  for (const Vec& o : offsets) {
    Vec f = r + o;
    tether_make(frame, body_point(frame, f.x, f.y, f.z), rider, body_point(rider, o.x, o.y, o.z),
                length);
  }
}

// The foot on the higher side walks back to above its peg at up to 4 ft/s.
void leg_walk_back(Bike* bike) {
  dBodyID frame = bike->bodies[body_frame];
  int side = roll_angle(frame) < 0 ? 0 : 1;
  float* foot = side == 0 ? bike->left_foot : bike->right_foot;
  float* velocity = side == 0 ? bike->left_foot_velocity : bike->right_foot_velocity;
  const float* peg = bike->info.peg[side];
  Vec target = body_point(frame, peg[0], peg[1] + 3, peg[2] + 1);
  Vec d = (target - vecf(foot)) * 32;
  double len = std::sqrt(dot(d, d));
  if (len > 1) d = d * (1 / len);
  store(velocity, d * 4);
}

void leg_step(Bike* bike, int side) {
  float* foot = side == 0 ? bike->left_foot : bike->right_foot;
  float* velocity = side == 0 ? bike->left_foot_velocity : bike->right_foot_velocity;
  dBodyID rider = bike->bodies[body_rider];
  Vec p = vecf(foot), v = vecf(velocity);

  p = p + v * tick_h;
  v.y -= 32 * tick_h;
  if (bike_track) {
    double ground =
        terrain_height(&bike_track->terrain, static_cast<float>(p.x), static_cast<float>(p.z)) +
        0.25;
    if (p.y < ground) {
      p.y = ground;
      v = {};
    }
  }
  v = v * 0.9375;

  // The leg cannot stretch beyond thigh plus shin from its hip.
  Vec hip = body_point(rider, bike->info.hip[side]);
  Vec d = p - hip;
  double reach = bike->info.thigh + bike->info.shin;
  double len = std::sqrt(dot(d, d));
  if (len > reach) {
    Vec u = d * (1 / len);
    p = hip + u * reach;
    v = v + u * (dot(point_velocity(rider, hip), u) - dot(v, u));
  }

  // The knee does not bend backwards: the foot stays below the plane one foot
  // under the hip, across the rider body's own down axis.
  Vec down = body_axis(rider, 1) * -1;
  Vec knee = hip + down;
  double side_of = dot(p - knee, down);
  if (side_of < 0) {
    p = p - down * side_of;
    v = v + down * (dot(point_velocity(rider, knee), down) - dot(v, down));
  }
  store(foot, p);
  store(velocity, v);
}

}  // namespace

void crash_check(Bike* bike) {
  if (bike->crash_counter != 0) return;
  dBodyID rider = bike->bodies[body_rider];
  Vec p = vec(dBodyGetPosition(rider));
  Vec v = vec(dBodyGetLinearVel(rider));
  Vec separation = v - point_velocity(bike->bodies[body_frame], p);
  Vec a = (v - vecf(bike->velocity_ring[bike_tick & 3])) * (0.25 / tick_h) + Vec{0, 32, 0};
  if (dot(separation, separation) > separation_speed2 || dot(a, a) > impact_acceleration2)
    crash_start(bike);
}

void crash_start(Bike* bike) {
  // A bike struck by another (negative timer) keeps its rider on.
  if (bike->crash_counter != 0 || bike->bump_timer < 0) return;
  dJointAttach(bike->joints[joint_rider_mount], nullptr, nullptr);
  // The feet start where a riding rider's are: on the pegs.
  dBodyID frame = bike->bodies[body_frame], rider = bike->bodies[body_rider];
  for (int side = 0; side < 2; side++) {
    Vec peg = body_point(frame, bike->info.peg[side]);
    store(side == 0 ? bike->left_foot : bike->right_foot, peg);
    store(side == 0 ? bike->left_foot_velocity : bike->right_foot_velocity,
          point_velocity(rider, peg));
  }
  bike->crash_counter = crash_start_count;
}

void crash_step(Bike* bike) {
  if (bike->crash_counter <= 0) return;
  Vec v = vec(dBodyGetLinearVel(bike->bodies[body_rider]));
  if (dot(v, v) >= 4) {
    arm_tethers_make(bike);
    rider_collide_own_bike(bike);
  } else {
    bike->crash_counter--;
  }
  if (bike->crash_counter == 0) {
    rider_mount_attach(bike);
    return;
  }
  if (bike->crash_counter < crash_start_count) {
    recovery_tethers_make(bike);
    if (bike->crash_counter <= 319) leg_walk_back(bike);
  }
}

void legs_step(Bike* bike) {
  bike->dab_blend = std::max(bike->dab_blend - 4 * tick_h, 0.0f);
  if (!crashed(bike)) return;
  leg_step(bike, 0);
  leg_step(bike, 1);
}
