// The rigid-body assembly of a bike: seven bodies and six joints built from the
// catalogue record, and the whole-bike operations that place, move and freeze it.
#include <cmath>

#include "bike/bike.h"
#include "track/track.h"

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr int ring_balls = 16;  // point masses around a tyre

// How far (feet for the fork, radians for the swing arm) the full-extension
// stops sit beyond the build pose. A bike reset at heading 0 rests on them with
// an error and joint rates of exactly zero, so each engaged stop would be a
// constraint row exactly on its force bound with a right-hand side of exactly
// zero. When another constraint (the rider body pushing the frame down behind
// its centre of mass) then tends to extend the suspension, the exact stepper's
// pivoting solver can only take a step of length zero, which it rejects
// ("LCP internal error, s <= 0"), and it drops every constraint force still
// to be solved in that step: the bike falls through the ground. Any rotated
// pose leaves rounding residue that breaks the tie. The margin keeps a
// suspension resting exactly at full extension off its stop; it is far below
// anything the fork or shock models or the state record can resolve.
constexpr double extension_stop_margin = 1e-9;

// Moves a composite mass so that its centre sits exactly on the body origin;
// the symmetric builds leave only rounding residue there.
void mass_centre(dMass* m) {
  dMassTranslate(m, -m->c[0], -m->c[1], -m->c[2]);
}

// Hub sphere plus a ring of balls in the body's y-z plane (the axle is x).
void wheel_mass(dMass* m, float hub_mass, float hub_radius, float ring_mass, float ball_radius,
                float ring_radius) {
  dMassSetSphereTotal(m, hub_mass, hub_radius);
  dMass ball;
  dMassSetSphereTotal(&ball, ring_mass / ring_balls, ball_radius);
  dMassTranslate(&ball, 0, ring_radius, 0);
  dMatrix3 step;
  dRFromAxisAndAngle(step, 1, 0, 0, pi / 8);
  for (int k = 0; k < ring_balls; k++) {
    dMassAdd(m, &ball);
    dMassRotate(&ball, step);
  }
  mass_centre(m);
}

// Two tubes along the body's y axis, tilted back by the rake.
void fork_mass(dMass* m, const BikeInfo& info) {
  dMassSetZero(m);
  double half = info.fork_tube_spacing / 2;
  for (double x : {half, -half}) {
    dMass tube;
    dMassSetCylinderTotal(&tube, info.fork_mass / 2, 2, info.fork_tube_spacing / 8,
                          info.fork_length * 2 / 3);
    dMassTranslate(&tube, x, 0, 0);
    dMassAdd(m, &tube);
  }
  double dy = info.fork_lower_pos[1] - info.fork_upper_pos[1];
  double dz = info.fork_lower_pos[2] - info.fork_upper_pos[2];
  dMatrix3 rake;
  dRFromAxisAndAngle(rake, 1, 0, 0, std::atan(dz / dy));
  dMassRotate(m, rake);
  mass_centre(m);
}

// Two bars from the pivot to the rear axle, one each side of the wheel.
void swingarm_mass(dMass* m, const BikeInfo& info) {
  dMassSetZero(m);
  double dy = info.rear_wheel_pos[1] - info.swingarm_pivot[1];
  double dz = info.rear_wheel_pos[2] - info.swingarm_pivot[2];
  double dx = info.rear_wheel_pos[0] - info.swingarm_pivot[0];
  double length = std::sqrt(dx * dx + dy * dy + dz * dz);
  double side = info.frame_size[0] / 4;
  for (double x : {info.frame_size[0] / 2.0, -info.frame_size[0] / 2.0}) {
    dMass bar;
    dMassSetBoxTotal(&bar, info.swingarm_mass, side, side, length);
    dMassTranslate(&bar, x, 0, 0);
    dMassAdd(m, &bar);
  }
  dMatrix3 tilt;
  dRFromAxisAndAngle(tilt, 1, 0, 0, -std::atan(dy / dz));
  dMassRotate(m, tilt);
  mass_centre(m);
}

// The frame carries the rider's mass that the rider body does not.
void frame_and_rider_masses(Bike* bike) {
  const BikeInfo& info = bike->info;
  double d = bike->rider_mass_distribution;
  dMass m;
  dMassSetBoxTotal(&m, info.frame_mass + (1 - d) * info.rider_mass, info.frame_size[0],
                   info.frame_size[1], info.frame_size[2]);
  dBodySetMass(bike->bodies[body_frame], &m);
  dMassSetSphereTotal(&m, d * info.rider_mass, 1);
  dBodySetMass(bike->bodies[body_rider], &m);
}

// Build position of each body, in body order.
const float* build_position(const BikeInfo& info, int body) {
  switch (body) {
    case body_frame:
      return info.frame_pos;
    case body_front_wheel:
      return info.front_wheel_pos;
    case body_rear_wheel:
      return info.rear_wheel_pos;
    case body_fork_upper:
      return info.fork_upper_pos;
    case body_fork_lower:
      return info.fork_lower_pos;
    case body_swingarm:
      return info.swingarm_pos;
    default:
      return info.rider_body_pos;
  }
}

void body_rest(dBodyID b) {
  dBodySetLinearVel(b, 0, 0, 0);
  dBodySetAngularVel(b, 0, 0, 0);
  dBodySetForce(b, 0, 0, 0);
  dBodySetTorque(b, 0, 0, 0);
}

void positions_record(Bike* bike) {
  for (int i = 0; i < body_count; i++) {
    const dReal* p = dBodyGetPosition(bike->bodies[i]);
    const dReal* q = dBodyGetQuaternion(bike->bodies[i]);
    for (int k = 0; k < 3; k++) bike->previous_positions[i][k] = static_cast<float>(p[k]);
    for (int k = 0; k < 4; k++) bike->previous_orientations[i][k] = q[k];
  }
}

void wheel_contact_init(WheelContact* c, dBodyID body, float ring_radius, float tube_radius) {
  *c = WheelContact{};
  c->body = body;
  c->ring_radius = ring_radius;
  c->tube_radius = tube_radius;
}

// Height of the terrain sample nearest to (x, z): indices truncated and clamped.
float sample_height_near(const Terrain& t, float x, float z) {
  if (t.heights.empty() || !(t.spacing > 0)) return 0;
  auto index = [&](float v) {
    float u = v / t.spacing;
    if (!(u > 0)) return 0;
    if (u >= t.grid_size - 1) return t.grid_size - 1;
    return static_cast<int>(u);
  };
  return t.heights[index(x) + static_cast<size_t>(index(z)) * t.grid_size];
}

}  // namespace

void bike_assemble(Bike* bike) {
  dWorldID world = physics_world();
  const BikeInfo& info = bike->info;
  for (int i = 0; i < body_count; i++) {
    dBodyID b = dBodyCreate(world);
    const float* p = build_position(info, i);
    dBodySetPosition(b, p[0], p[1], p[2]);
    bike->bodies[i] = b;
  }
  dBodyID* body = bike->bodies;

  frame_and_rider_masses(bike);
  dMass m;
  wheel_mass(&m, info.front_hub_mass, info.front_hub_radius, info.front_ring_mass,
             info.front_ring_ball_radius, info.front_ring_radius);
  dBodySetMass(body[body_front_wheel], &m);
  wheel_mass(&m, info.rear_hub_mass, info.rear_hub_radius, info.rear_ring_mass,
             info.rear_ring_ball_radius, info.rear_ring_radius);
  dBodySetMass(body[body_rear_wheel], &m);
  fork_mass(&m, info);
  dBodySetMass(body[body_fork_upper], &m);
  dBodySetMass(body[body_fork_lower], &m);
  swingarm_mass(&m, info);
  dBodySetMass(body[body_swingarm], &m);
  dBodySetFiniteRotationMode(body[body_front_wheel], 1);
  dBodySetFiniteRotationMode(body[body_rear_wheel], 1);

  const float* up = info.fork_upper_pos;
  const float* lo = info.fork_lower_pos;
  float steer_axis[3] = {up[0] - lo[0], up[1] - lo[1], up[2] - lo[2]};

  dJointID j = dJointCreateHinge(world, nullptr);
  dJointAttach(j, body[body_fork_lower], body[body_front_wheel]);
  dJointSetHingeAnchor(j, info.front_wheel_pos[0], info.front_wheel_pos[1],
                       info.front_wheel_pos[2]);
  dJointSetHingeAxis(j, 1, 0, 0);
  bike->joints[joint_front_axle] = j;

  j = dJointCreateHinge(world, nullptr);
  dJointAttach(j, body[body_swingarm], body[body_rear_wheel]);
  dJointSetHingeAnchor(j, info.rear_wheel_pos[0], info.rear_wheel_pos[1], info.rear_wheel_pos[2]);
  dJointSetHingeAxis(j, 1, 0, 0);
  bike->joints[joint_rear_axle] = j;

  j = dJointCreateHinge(world, nullptr);
  dJointAttach(j, body[body_fork_upper], body[body_frame]);
  dJointSetHingeAnchor(j, up[0], up[1], up[2]);
  dJointSetHingeAxis(j, steer_axis[0], steer_axis[1], steer_axis[2]);
  dJointSetHingeParam(j, dParamLoStop, -pi / 4);
  dJointSetHingeParam(j, dParamHiStop, pi / 4);
  bike->joints[joint_steering_head] = j;

  j = dJointCreateSlider(world, nullptr);
  dJointAttach(j, body[body_fork_upper], body[body_fork_lower]);
  dJointSetSliderAxis(j, steer_axis[0], steer_axis[1], steer_axis[2]);
  dJointSetSliderParam(j, dParamBounce, 0);
  dJointSetSliderParam(j, dParamLoStop, -info.fork_travel);
  dJointSetSliderParam(j, dParamHiStop, extension_stop_margin);
  bike->joints[joint_fork_slide] = j;

  j = dJointCreateHinge(world, nullptr);
  dJointAttach(j, body[body_swingarm], body[body_frame]);
  dJointSetHingeAnchor(j, info.swingarm_pivot[0], info.swingarm_pivot[1], info.swingarm_pivot[2]);
  dJointSetHingeAxis(j, 1, 0, 0);
  dJointSetHingeParam(j, dParamBounce, 0);
  dJointSetHingeParam(j, dParamLoStop, -info.swingarm_travel);
  dJointSetHingeParam(j, dParamHiStop, extension_stop_margin);
  bike->joints[joint_swingarm_pivot] = j;

  bike->joints[joint_rider_mount] = dJointCreateHinge2(world, nullptr);
  rider_mount_attach(bike);
  dJointSetHinge2Param(bike->joints[joint_rider_mount], dParamLoStop, 0);
  dJointSetHinge2Param(bike->joints[joint_rider_mount], dParamHiStop, 0);

  for (int i = 0; i < joint_count; i++) {
    bike->joint_feedback[i] = dJointFeedback{};
    dJointSetFeedback(bike->joints[i], &bike->joint_feedback[i]);
  }

  double total = 0;
  for (int i = 0; i < body_count; i++) {
    dBodyGetMass(body[i], &m);
    total += m.mass;
  }
  bike->total_mass = static_cast<float>(total);
  wheel_contact_init(&bike->wheels[0], body[body_front_wheel], info.front_ring_radius,
                     info.front_ring_ball_radius);
  wheel_contact_init(&bike->wheels[1], body[body_rear_wheel], info.rear_ring_radius,
                     info.rear_ring_ball_radius);
  positions_record(bike);
}

void bike_disassemble(Bike* bike) {
  for (dJointID& j : bike->joints) {
    if (j) dJointDestroy(j);
    j = nullptr;
  }
  for (dBodyID& b : bike->bodies) {
    if (b) dBodyDestroy(b);
    b = nullptr;
  }
  bike->wheels[0].body = bike->wheels[1].body = nullptr;
}

void rider_mount_attach(Bike* bike) {
  const BikeInfo& info = bike->info;
  dBodyID frame = bike->bodies[body_frame], rider = bike->bodies[body_rider];
  // The rider body in its riding place: the frame's own transform of its build offset.
  dVector3 p;
  dBodyGetRelPointPos(frame, info.rider_body_pos[0] - info.frame_pos[0],
                      info.rider_body_pos[1] - info.frame_pos[1],
                      info.rider_body_pos[2] - info.frame_pos[2], p);
  dBodySetPosition(rider, p[0], p[1], p[2]);
  dBodySetRotation(rider, dBodyGetRotation(frame));

  dJointID j = bike->joints[joint_rider_mount];
  dJointAttach(j, rider, frame);
  // Anchor and axes are given in world coordinates for the frame's pose, so
  // that the joint's angles start from zero in the riding position.
  dVector3 anchor, axis1, axis2;
  dBodyGetRelPointPos(frame, -info.frame_pos[0], info.rider_body_pos[1] - info.frame_pos[1],
                      -50 - info.frame_pos[2], anchor);
  dBodyVectorToWorld(frame, 0, 1, 1, axis1);
  dBodyVectorToWorld(frame, 1, 0, 0, axis2);
  dJointSetHinge2Anchor(j, anchor[0], anchor[1], anchor[2]);
  dJointSetHinge2Axes(j, axis1, axis2);
}

void bike_reset(Bike* bike) {
  const BikeInfo& info = bike->info;
  for (int i = 0; i < body_count; i++) {
    dBodyID b = bike->bodies[i];
    const float* p = build_position(info, i);
    dBodySetPosition(b, p[0], p[1], p[2]);
    dMatrix3 r;
    dRSetIdentity(r);
    dBodySetRotation(b, r);
    body_rest(b);
  }
  rider_mount_attach(bike);
  positions_record(bike);
  bike->saved_velocity_valid = false;

  wheel_contact_init(&bike->wheels[0], bike->bodies[body_front_wheel], info.front_ring_radius,
                     info.front_ring_ball_radius);
  wheel_contact_init(&bike->wheels[1], bike->bodies[body_rear_wheel], info.rear_ring_radius,
                     info.rear_ring_ball_radius);
  bike->last_bike_contact_tick = -1;
  bike->fallen = false;

  bike->steer = bike->throttle = bike->clutch = bike->front_brake = bike->rear_brake = 0;
  bike->sit = bike->back_up = bike->lean = bike->dab_blend = 0;
  bike->gear = 0;
  bike->last_shift_input = 0;
  bike->engine_speed = 0;
  bike->driveline_angle = 0;
  bike->land_damping = 1;
  bike->bump_timer = 0;
  bike->stalled = false;
  for (auto& v : bike->velocity_ring) v[0] = v[1] = v[2] = 0;

  bike->gate_index = 0;
  bike->gate_ticks.clear();
  bike->finished = false;

  bike->crash_counter = 0;
  for (int k = 0; k < 3; k++) {
    bike->left_foot[k] = bike->left_foot_velocity[k] = 0;
    bike->right_foot[k] = bike->right_foot_velocity[k] = 0;
  }
}

void bike_rotate(Bike* bike, float ax, float ay, float az, float angle) {
  dMatrix3 r;
  dRFromAxisAndAngle(r, ax, ay, az, angle);
  for (dBodyID b : bike->bodies) {
    const dReal* p = dBodyGetPosition(b);
    dReal q[3];
    for (int k = 0; k < 3; k++) q[k] = r[4 * k] * p[0] + r[4 * k + 1] * p[1] + r[4 * k + 2] * p[2];
    dBodySetPosition(b, q[0], q[1], q[2]);
    dBodySetRotation(b, r);
  }
}

void bike_translate(Bike* bike, float dx, float dy, float dz) {
  for (dBodyID b : bike->bodies) {
    const dReal* p = dBodyGetPosition(b);
    dBodySetPosition(b, p[0] + dx, p[1] + dy, p[2] + dz);
  }
}

void bike_place(Bike* bike, float x, float z, float angle) {
  float h = bike_track ? sample_height_near(bike_track->terrain, x, z) : 0;
  // Each failed attempt raises the bike by a quarter foot. The cap only
  // matters for a broken height field; any real ground is cleared long before.
  constexpr int max_attempts = 1 << 16;
  for (int k = 0; k < max_attempts; k++) {
    bike_reset(bike);
    bike_rotate(bike, 0, 1, 0, angle);
    bike_translate(bike, x, h + 0.25f * k, z);
    if (!bike_touches_ground(bike)) return;
    dJointGroupEmpty(physics_contacts());
  }
}

void bikes_settle(Bike* const* bikes, int count) {
  for (int i = 0; i < count; i++) {
    Bike* bike = bikes[i];
    if (!bike) continue;
    bike_translate(bike, 0, 0.125f, 0);
    while (bike_touches_ground(bike)) {
      bike_translate(bike, 0, 0.25f, 0);
      dJointGroupEmpty(physics_contacts());
    }
    bike_translate(bike, 0, -0.125f, 0);
  }
  dJointGroupEmpty(physics_contacts());
}

void bike_freeze(Bike* bike) {
  for (dBodyID b : bike->bodies) dBodyDisable(b);
}

void bike_thaw(Bike* bike) {
  for (dBodyID b : bike->bodies) dBodyEnable(b);
}

void bike_save_velocities(Bike* bike) {
  for (int i = 0; i < body_count; i++) {
    const dReal* v = dBodyGetLinearVel(bike->bodies[i]);
    const dReal* w = dBodyGetAngularVel(bike->bodies[i]);
    for (int k = 0; k < 3; k++) {
      bike->saved_velocities[i][k] = v[k];
      bike->saved_velocities[i][3 + k] = w[k];
    }
  }
  bike->saved_velocity_valid = true;
}

void bike_restore_velocities(Bike* bike) {
  if (!bike->saved_velocity_valid) return;
  for (int i = 0; i < body_count; i++) {
    const dReal* s = bike->saved_velocities[i];
    dBodySetLinearVel(bike->bodies[i], s[0], s[1], s[2]);
    dBodySetAngularVel(bike->bodies[i], s[3], s[4], s[5]);
  }
}

dBodyID bike_frame_body(const Bike* bike) {
  return bike->bodies[body_frame];
}

void set_rider_mass_distribution(Bike* bike, float d) {
  if (!(d >= 0.33f)) d = 0.33f;
  if (d > 0.5f) d = 0.5f;
  bike->rider_mass_distribution = d;
  if (bike->bodies[body_frame] && bike->bodies[body_rider]) frame_and_rider_masses(bike);
}
