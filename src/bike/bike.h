// The bike simulation: the built-in bike catalogue, the rigid-body assembly
// in the shared physics world, tyre and ground contact, suspension, engine and
// drivetrain, rider controls and assists, crashes. Feet, slugs, seconds,
// pounds-force, radians; y up, gravity (0, -32, 0); a bike is built facing -z.
#pragma once

#include <ode/ode.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "files/shape.h"
#include "files/texture.h"

struct Terrain;
struct Track;
struct DataFile;
struct Model;

// ---- The catalogue ----

constexpr int torque_points = 50;  // torque curve entries, every 500 rpm from 0
constexpr int gear_count = 6;
constexpr double rpm_per_rad_s = 9.549296585513721;  // 60 / 2π

// The skinned rider model's bind pose shared by every record: nine bone
// origins (x, y, z) in bone order, then five zeros.
extern const float rider_bind_pose[32];

struct BikeInfo {
  const char* name;
  const char* engine_class;  // "50", "125", "250", "250f" or "450f"
  float front_wheel_pos[3];
  float front_ring_radius, front_ring_ball_radius, front_ring_mass;
  float front_hub_radius, front_hub_mass;
  float rear_wheel_pos[3];
  float rear_ring_radius, rear_ring_ball_radius, rear_ring_mass;
  float rear_hub_radius, rear_hub_mass;
  float frame_pos[3];
  float frame_mass;
  float frame_size[3];
  float fork_upper_pos[3];
  float swingarm_pos[3];
  float swingarm_pivot[3];
  float fork_lower_pos[3];
  float fork_tube_spacing;
  float fork_length;
  float fork_mass;
  float fork_spring_min, fork_spring_max;  // lbf/ft, both legs
  float fork_preload_min, fork_preload_max;
  float fork_air_gap_min_oil, fork_air_gap_max_oil;
  float fork_compression_damping, fork_rebound_damping;
  float fork_travel;
  float swingarm_mass;
  float shock_spring_min, shock_spring_max;
  float shock_preload_min, shock_preload_max;
  float shock_compression_damping, shock_rebound_damping;
  float swingarm_travel;  // radians
  float shock_ratio_top, shock_ratio_bottom;
  float primary_ratio;
  float countershaft_teeth, rear_sprocket_teeth;
  float gear_ratio[gear_count];  // 0 or less: no such gear
  float engine_inertia;          // slug·ft²
  float driveline_stiffness;     // ft·lbf per radian
  float driveline_damping;       // ft·lbf per rad/s
  float closed_torque[torque_points];
  float open_torque[torque_points];
  float shift_down_rpm, shift_up_rpm;
  float max_rpm;
  float rider_body_pos[3];
  float rider_mass;
  // Files: the part-file base B names "@B_frame.jm" and the other bike models.
  const char* part_base;
  const char* texture;  // the bike texture, such as "@crf450.png"
  // Rider geometry: head, then left/right shoulder, hip, hand grip and foot
  // peg points, then upper arm, forearm, thigh and shin lengths.
  float head[3];
  float shoulder[2][3], hip[2][3], grip[2][3], peg[2][3];
  float upper_arm, forearm, thigh, shin;
  const float* bind_pose = rider_bind_pose;
};

// Number of catalogue entries.
int bike_info_count();
// The i-th catalogue entry in catalogue order.
const BikeInfo* bike_info_at(int i);
// The entry named exactly name, or nullptr.
const BikeInfo* bike_info_find(const char* name);
// The entry name stands for, with the substitution rule for unknown names
// (posting the substitution message when it applies).
const BikeInfo* bike_info_lookup(const char* name);
// Maps the four older catalogue names to their current ones; others unchanged.
const char* bike_legacy_name(const char* name);
// Textures of the groups a catalogue record does not name.
extern const char* const wheel_texture_default;
extern const char* const gear_texture_default;
extern const char* const helmet_texture_default;

// ---- The bike ----

enum BikeBody {
  body_frame,
  body_front_wheel,
  body_rear_wheel,
  body_fork_upper,
  body_fork_lower,
  body_swingarm,
  body_rider,
  body_count
};
enum BikeJoint {
  joint_front_axle,
  joint_rear_axle,
  joint_steering_head,
  joint_fork_slide,
  joint_swingarm_pivot,
  joint_rider_mount,
  joint_count
};
enum BikePart {
  part_frame,
  part_fork_upper,
  part_fork_lower,
  part_swingarm,
  part_rider,
  part_front_wheel,
  part_rear_wheel,
  part_count
};

// Ground contact of one wheel, read by brakes, assists, robots and roost.
struct WheelContact {
  dBodyID body = nullptr;
  float axle[3] = {1, 0, 0};  // in the body's own frame
  float ring_radius = 0;      // major radius of the tyre torus
  float tube_radius = 0;      // minor radius
  float point[3] = {0, 0, 0};
  float point_velocity[3] = {0, 0, 0};
  float normal[3] = {0, 1, 0};
  float depth = 0;  // 0: no contact
  dJointFeedback feedback = {};
};

// Working data of the contact code for one tick and one pose of the bike: the
// world centres of the parts' collision spheres, filled as they are needed, and
// a sphere about the frame position enclosing every part shape and both tyres.
struct BikeContactCache {
  int64_t tick = -1;                          // the tick it was made for; -1: never
  double frame_at[3] = {}, rider_at[3] = {};  // frame and rider positions it was made at
  dBodyID frame_body = nullptr, rider_body = nullptr;
  const dReal* frame_position = nullptr;  // the solver's own, while frame_body lives
  const dReal* rider_position = nullptr;
  double origins[part_count][3] = {};  // each part's body position
  double wheel_at[2][3] = {};          // front and rear tyre centres
  double wheel_axle[2][3] = {};        // and their unit axles
  double radius = 0;               // feet about frame_at; infinite when a position is not finite
  unsigned filled = 0;             // bit 1 << BikePart: that part's centres are in place
  int first[part_count + 1] = {};  // each part's first sphere in centres
  std::vector<double> centres;     // x, y, z of each sphere, part after part
};

// Driving aids chosen in the rider's setup.
enum BikeAid : unsigned {
  aid_auto_shift = 1,
  aid_front_antilock = 2,
  aid_rear_antilock = 4,
  aid_wheelie_cut = 8,
  aid_stoppie_release = 16,
  aid_arcade = 32,
  aid_auto_dab = 64,
};

struct Bike {
  BikeInfo info;  // private copy of the catalogue record
  int slot = 0;
  char number[8] = {};
  const CollisionShape* shapes[part_count] = {};  // cached shapes, or nullptr
  TextureHandle plate_texture = 0;
  // Texture names chosen at creation: the rider's own, or the record's
  // defaults; the renderer loads them with the models.
  std::string bike_texture, wheel_texture, gear_texture, helmet_texture;
  // What the bike is drawn with: the cached model of each part (BikeModel
  // order; nullptr when missing) and each texture group's texture with its
  // normal and specular maps (BikeTextureGroup order; 0 when absent or headless).
  Model* models[12] = {};
  TextureHandle textures[4] = {}, normal_maps[4] = {}, specular_maps[4] = {};

  // Assembly.
  dBodyID bodies[body_count] = {};
  dJointID joints[joint_count] = {};
  dJointFeedback joint_feedback[joint_count] = {};
  float total_mass = 0;
  float previous_positions[body_count][3] = {};
  dReal previous_orientations[body_count][4] = {};  // quaternions (w, x, y, z), likewise
  float rider_mass_distribution = 1.0f / 3;
  bool saved_velocity_valid = false;
  dReal saved_velocities[body_count][6] = {};

  // Contacts.
  WheelContact wheels[2];  // front, rear
  int64_t last_bike_contact_tick = -1;
  bool fallen = false;  // a part other than the frame touched down, or the rider finished
  BikeContactCache contact_cache;

  // Suspension.
  float fork_compression = 0, fork_rebound = 0, fork_spring = 0, fork_preload = 0;
  float fork_air_gap = 0;
  float shock_compression = 0, shock_rebound = 0, shock_spring = 0, shock_preload = 0;
  float rider_y_spring = 0.5f, rider_y_damping = 0.5f, rider_z_spring = 0.5f,
        rider_z_damping = 0.5f;
  float final_drive = 1;

  // Controls.
  float steer = 0, throttle = 0, clutch = 0, front_brake = 0, rear_brake = 0;
  float sit = 0, back_up = 0, lean = 0, dab_blend = 0;

  // Drivetrain.
  int gear = 0;
  int last_shift_input = 0;
  float engine_speed = 0;     // rad/s
  float driveline_angle = 0;  // rear-wheel radians, -π..π
  float engine_inertia = 0;
  float auto_clutch_rpm = 5000;
  float front_brake_torque = 250, rear_brake_torque = 250;
  unsigned aids = aid_front_antilock | aid_stoppie_release;

  // Assists.
  float leveling = 20, roll_damping = 60, roll_limit_angle = 0.78539816f, roll_limit_factor = 10;
  float steering_damping = 45, steering_strength = 75, max_steering_force = 400;
  float direct_steering = 1;
  float slow_damping_speed = 0, slow_damping_factor = 1;
  float land_damping_falloff = 0.25f, land_damping_factor = 2;
  float max_dab_speed = 30;  // ft/s
  float land_damping = 1;
  float bump_timer = 0;
  bool stalled = false;
  float velocity_ring[4][3] = {};  // rider body velocity, slot = tick mod 4

  // Race progress: the gate reached last (counting on through the laps), the
  // tick each gate index was passed (-1 when skipped), and the chequered flag.
  int gate_index = 0;
  std::vector<int> gate_ticks;
  bool finished = false;

  // Crash.
  int crash_counter = 0;
  float left_foot[3] = {}, left_foot_velocity[3] = {};
  float right_foot[3] = {}, right_foot_velocity[3] = {};
};

// ---- The physics world ----

// Creates the world (gravity (0, -32, 0)) and the contact group.
void physics_world_create();
// Destroys the contact group, then the world.
void physics_world_destroy();
// The world and the per-step contact group.
dWorldID physics_world();
dJointGroupID physics_contacts();
// One step of 1/128 s, then the contact joints are discarded.
void physics_step();
// The tick counter the simulation reads (the game tick's count), and the race's start tick.
extern int64_t bike_tick;
extern int64_t bike_start_tick;
// The track the bikes ride on (its terrain, surfaces and objects), or nullptr.
extern const Track* bike_track;
// The one shared random generator of a race, seeded with the tick count at race load.
extern std::mt19937 game_rng;

// ---- Creation and the whole-bike operations ----

// A new bike for a rider slot; never nullptr (unknown names are substituted).
// Texture names may be nullptr for the record's defaults.
Bike* bike_create(const char* name, int slot, const char* number, const char* gear_texture,
                  const char* helmet_texture, const char* bike_texture, const char* wheel_texture);
// Destroys the bodies and joints and frees the bike. Accepts nullptr.
void bike_destroy(Bike* bike);
const char* bike_name(const Bike* bike);
const char* bike_engine_class(const Bike* bike);
const char* bike_number(const Bike* bike);

// Builds the seven bodies and six joints from the record.
void bike_assemble(Bike* bike);
// Destroys the bodies and joints.
void bike_disassemble(Bike* bike);
// Back to the build position, at rest, controls and drivetrain cleared.
void bike_reset(Bike* bike);
// Rotates every body about the world origin.
void bike_rotate(Bike* bike, float ax, float ay, float az, float angle);
// Moves every body.
void bike_translate(Bike* bike, float dx, float dy, float dz);
// Places a new bike at (x, z) heading angle, raised until it does not touch the ground.
void bike_place(Bike* bike, float x, float z, float angle);
// Whether any wheel or part touches the ground (creates contact joints).
bool bike_touches_ground(Bike* bike);
void bike_freeze(Bike* bike);
void bike_thaw(Bike* bike);
void bike_save_velocities(Bike* bike);
void bike_restore_velocities(Bike* bike);
dBodyID bike_frame_body(const Bike* bike);
// Sets the rider mass distribution d (0.33..0.5) and recomputes body masses.
void set_rider_mass_distribution(Bike* bike, float d);
// Puts the rider body in its riding place on the frame (the frame's own
// transform of its build offset) and attaches the rider mount.
void rider_mount_attach(Bike* bike);
// Lifts every bike of the list (nullptr entries skipped) in quarter-foot steps
// until it no longer touches the ground; the contact group ends empty.
void bikes_settle(Bike* const* bikes, int count);

// ---- Contacts ----

struct GroundHit {
  bool found = false;
  float point[3] = {0, 0, 0};
  float normal[3] = {0, 1, 0};
  float depth = 0;
};

// The per-tick collision pass: terrain, then track objects. True when anything touched.
bool bike_collide(Bike* bike);
// Contacts between two bikes; partial leaves out b's front wheel and fork shapes.
void bike_collide_pair(Bike* a, Bike* b, bool partial);
// bike_collide_pair(list[a], list[b], false) for every a < b in that order, leaving
// out at once the pairs whose enclosing spheres are apart (they would find nothing).
void bikes_collide_pairs(Bike* const* list, int n);
// The wheel's torus against the terrain, without changing the record.
GroundHit wheel_ground_query(const Terrain* terrain, const WheelContact* contact);
// A sphere against the terrain.
GroundHit sphere_ground_query(const Terrain* terrain, const float centre[3], float radius);
// The per-tick roost step; draws one number from the shared generator.
void bike_roost_step(Bike* bike, bool local);
// The roost density R (0..1000): particle limit R div 100, plus one with
// probability (R mod 100)/100. The race sets it from its start-up value.
extern int bike_roost_frequency;
// The roost emission for one wheel's contact record with a particle limit
// and a maximum spread (radians); installed by the effects, nullptr: none.
using BikeRoostEmit = void (*)(Bike* bike, const WheelContact* wheel, int limit, float max_spread,
                               bool local);
extern BikeRoostEmit bike_roost_emit;
// The body's lean: 0 upright, positive leaning left, in [-π/2, π/2].
float roll_angle(dBodyID body);
// Soft ERP and CFM of a contact of stiffness (lbf/ft) and damping (lbf·s/ft) for one tick.
void contact_softness(dSurfaceParameters* surface, double stiffness, double damping);
// The ground contact of a wheel whose record holds this tick's point, normal,
// depth and point velocity: surface friction, softness and friction direction.
dContact tyre_contact_make(const Bike* bike, const Terrain* terrain, const WheelContact* wheel);
// 1, or with arcade physics down to 0.625 as the frame leans to 45 degrees.
float arcade_grip_factor(const Bike* bike);
// The bump timers after a contact of bikes a and b; the part sets hold bit
// 1 << BikePart of each part that took part (front_wheel for the tyre).
void bike_bump_update(Bike* a, Bike* b, unsigned a_parts, unsigned b_parts);

// ---- Suspension and setup ----

// The setup-dependent values of a new bike, before any rider setup: base
// damping, springs and preloads mid-range, the largest fork air gap, rider
// springs and dampings 0.5, stock sprockets, the engine inertia of the record.
// Called by bike_create.
void bike_suspension_init(Bike* bike);
// Damping factor of a setup adjustment a (0..100): 2^(a·0.02 − 1), 0.5 at 0, 2 at 100.
float setup_damping_factor(float adjustment);
// a + t·(b − a) with t clamped to [0, 1].
float setup_lerp(float a, float b, float t);
// Applies the whole bike section of the settings to the bike.
void bike_apply_setup(Bike* bike);
void set_fork(Bike* bike, float compression, float rebound, float spring, float preload, float oil);
void set_shock(Bike* bike, float compression, float rebound, float spring, float preload);
void set_rider_springs(Bike* bike, float y_spring, float z_spring);
void set_rider_dampings(Bike* bike, float y_damping, float z_damping);
void set_sprocket_adjustments(Bike* bike, float front, float rear);
// The per-step spring and damper forces of fork, shock and rider body.
void suspension_step(Bike* bike);
// Setup-menu texts for a catalogue record at adjustment fraction t (0..1):
// spring rates in kg/mm (the fork per leg), preloads and the fork air gap in mm.
std::string setup_display_fork_spring(const BikeInfo* info, float t);
std::string setup_display_fork_preload(const BikeInfo* info, float t);
std::string setup_display_fork_oil_level(const BikeInfo* info, float t);
std::string setup_display_shock_spring(const BikeInfo* info, float t);
std::string setup_display_shock_preload(const BikeInfo* info, float t);
// Sprocket tooth counts with a setup adjustment (−2..2 teeth).
std::string setup_display_front_sprocket(const BikeInfo* info, float adjustment);
std::string setup_display_rear_sprocket(const BikeInfo* info, float adjustment);

// ---- Engine, clutch and gearbox ----

void set_throttle(Bike* bike, float x);
void set_front_brake(Bike* bike, float x);
void set_rear_brake(Bike* bike, float x);
// The clutch lever position l (0 released, 1 pulled).
void set_clutch(Bike* bike, float lever);
void shift(Bike* bike, int direction);
float engine_torque(const Bike* bike);
void drivetrain_step(Bike* bike);
float engine_rpm(const Bike* bike);
// The gear index, 0 for first gear.
int current_gear(const Bike* bike);

// ---- Controls and assists ----

void set_steer(Bike* bike, float x);
void set_sit(Bike* bike, float x);
void set_back_up(Bike* bike, float x);
void set_lean(Bike* bike, float x);
// The post-step update of one bike; for bikes driven from elsewhere only
// their accumulated forces are cleared.
void bike_post_step(Bike* bike, bool local);
// The stability preset: overwrites twelve assist settings from "stability".
void stability_preset_apply(double stability);
// Assist parameters, each clamped to its range.
void set_leveling(Bike* bike, float x);
void set_roll_damping(Bike* bike, float x);
void set_roll_limit_angle(Bike* bike, float degrees);  // stored in radians
void set_roll_limit_factor(Bike* bike, float x);
void set_steering_damping(Bike* bike, float x);
void set_steering_strength(Bike* bike, float x);
void set_max_steering_force(Bike* bike, float x);
void set_direct_steering(Bike* bike, float x);
void set_slow_damping_speed(Bike* bike, float x);
void set_slow_damping_factor(Bike* bike, float x);
void set_land_damping_falloff(Bike* bike, float seconds);
void set_land_damping_factor(Bike* bike, float x);
void set_max_dab_speed(Bike* bike, float mph);  // stored in ft/s
void set_arcade(Bike* bike, bool on);
void set_auto_dab(Bike* bike, bool on);
// The point a stopped rider pivots the bike towards (world coordinates), or
// false when there is none. Installed by the racing-line code; nullptr: none.
using BikeGuidePoint = bool (*)(const Bike* bike, float point[3]);
extern BikeGuidePoint bike_guide_point;

// ---- Crash and recovery ----

bool crashed(const Bike* bike);
void crash_check(Bike* bike);
void crash_start(Bike* bike);
void crash_step(Bike* bike);
void legs_step(Bike* bike);

// ---- The rider state record ----

constexpr int state_record_size = 39;  // bytes, little-endian fields

// Packs the bike's current state: frame pose, steering, suspension, rider body,
// wheel angles, drive state and engine speed.
void encode_state(const Bike* bike, uint8_t out[39]);
// Poses the bike from a record instead of simulating it; with ticks > 0 the
// bodies get the velocities of moving from their previous pose in that time.
void bike_apply_state(Bike* bike, const uint8_t record[39], int ticks);
