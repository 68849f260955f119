// Suspension and setup: the rider's setup turned into per-bike spring and
// damper parameters, the setup-menu texts, and the per-step fork, shock and
// rider-body spring forces delivered through joint motors and soft contacts.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "bike/bike.h"
#include "bike/step_work.h"
#include "files/settings.h"

namespace {

// Atmospheric force on the fork's air column, lbf.
constexpr double fork_air_force = 82.46169;
// Motor speed far beyond any suspension speed, so the motor always applies its
// whole force limit towards extension.
constexpr double motor_push_speed = 100;
// Feet → mm, and lbf/ft → kg/mm for one fork leg and for the shock.
constexpr double mm_per_foot = 304.8;
constexpr double fork_leg_kg_mm = 0.0007440819724087572;
constexpr double shock_kg_mm = 0.0014881639448175144;
// The rider mass that the rider-body spring constants were tuned for (150 lb).
constexpr double rider_mass_scale = 0.21333333333333335;  // per slug
constexpr double rider_hard_stop = 2500;                  // stiffness and damping past the range

// x clamped to [lo, hi]; NaN gives lo.
float clamp_to(double x, double lo, double hi) {
  return static_cast<float>(x >= lo ? (x <= hi ? x : hi) : lo);
}

// Floors for a rider contact's depth (feet) and stiffness (lbf/ft). A rider
// contact that pushes not at all (depth 0 with the rider body exactly on its
// target, or a vertical spring set to damping only) while the rider body rests
// exactly on the frame is a constraint row lying exactly on its force bound
// with a right-hand side of exactly zero. If another constraint of the same
// step then presses rider and frame together, the exact stepper's pivoting
// solver can only take a step of length zero, rejects it ("LCP internal
// error, s <= 0") and drops every constraint force still to be solved, so the
// bike falls through the ground. Exact rest follows a reset at heading 0. The
// floors make every rider contact push by far less than anything measurable,
// which keeps its row off the bound.
constexpr double rider_contact_min_depth = 1e-9;
constexpr double rider_contact_min_stiffness = 1e-6;

// A one-step soft contact between the rider body and the frame at the rider
// body's position, pushing the rider along normal with stiffness k and damping c.
void rider_contact_add(Bike* bike, const dReal* at, const double normal[3], double depth, double k,
                       double c) {
  dContact contact = {};
  contact.surface.mode = dContactSoftERP | dContactSoftCFM;
  contact.surface.mu = 0;
  contact_softness(&contact.surface, std::fmax(k, rider_contact_min_stiffness), c);
  for (int i = 0; i < 3; i++) {
    contact.geom.pos[i] = at[i];
    contact.geom.normal[i] = normal[i];
  }
  contact.geom.depth = std::fmax(depth, rider_contact_min_depth);
  step_contact_make(contact, bike->bodies[body_rider], bike->bodies[body_frame]);
}

// The rider body's fore-and-aft and vertical springs towards its rest point on
// the frame, and the mount's fore-and-aft damping.
void rider_springs_step(Bike* bike) {
  dBodyID frame = bike->bodies[body_frame];
  dBodyID rider = bike->bodies[body_rider];
  const BikeInfo& info = bike->info;
  const dReal* r = dBodyGetRotation(frame);
  const double up[3] = {r[1], r[5], r[9]};
  const double back[3] = {r[2], r[6], r[10]};
  const dReal* p = dBodyGetPosition(rider);
  dVector3 q;
  dBodyGetRelPointPos(frame, info.rider_body_pos[0] - info.frame_pos[0],
                      info.rider_body_pos[1] - info.frame_pos[1],
                      info.rider_body_pos[2] - info.frame_pos[2], q);
  double e_up = 0, e_back = 0;
  for (int i = 0; i < 3; i++) {
    e_up += (q[i] - p[i]) * up[i];
    e_back += (q[i] - p[i]) * back[i];
  }
  const double sit = bike->sit;
  const double mass = info.rider_mass * rider_mass_scale;

  // Fore and aft: the target moves back as the rider rises and with the lean.
  double target = clamp_to(e_up * (0.5 + 0.5 * sit) - bike->lean, -0.75, 0.75);
  double error = e_back - target;
  double k, c;
  if (e_back >= -0.75 && e_back < 0.75) {
    k = (600 * bike->rider_z_spring + 100 * std::fabs(error)) * mass;
    c = 0;
  } else {
    k = c = rider_hard_stop * mass;
  }
  if (k > 0) {
    double sign = error >= 0 ? 1 : -1;
    const double normal[3] = {sign * back[0], sign * back[1], sign * back[2]};
    rider_contact_add(bike, p, normal, std::fabs(error), k, c);
  }

  // Vertical: a seated rider rests half a foot lower.
  double depth = e_up + 0.125 - 0.5 * sit;
  if (e_up > 0.5 || e_up < -0.75) {
    k = c = rider_hard_stop * mass;
  } else {
    k = 400 * bike->rider_y_spring * mass;
    c = 100 * bike->rider_y_damping * mass;
  }
  if (k + c > 0) {
    double sign = depth >= 0 ? 1 : -1;
    const double normal[3] = {sign * up[0], sign * up[1], sign * up[2]};
    rider_contact_add(bike, p, normal, std::fabs(depth), k, c);
  }

  dJointID mount = bike->joints[joint_rider_mount];
  dJointSetHinge2Param(mount, dParamSuspensionERP, 0);
  dJointSetHinge2Param(mount, dParamSuspensionCFM, 1 / ((30 * bike->rider_z_damping + 5) * mass));
}

// Fork spring, air spring and damper on the fork slide's motor.
void fork_step(Bike* bike) {
  dJointID slide = bike->joints[joint_fork_slide];
  const double x = dJointGetSliderPosition(slide);  // 0 extended, −travel compressed
  const double v = dJointGetSliderPositionRate(slide);
  const double travel = bike->info.fork_travel;
  const double gap = bike->fork_air_gap;
  const double compressed = std::fmin(travel, std::fmax(0.0, -x));
  const double c = v >= 0 ? bike->fork_rebound : bike->fork_compression;
  double force = (bike->fork_preload - x) * bike->fork_spring - v * c +
                 fork_air_force * ((travel + gap) / (travel + gap - compressed) - 1);
  // Fades out over the last 1/32 of travel so a free fork rests on its stop.
  force *= clamp_to(32 * -x / travel, 0, 1);
  dJointSetSliderParam(slide, dParamVel, force >= 0 ? motor_push_speed : 0);
  dJointSetSliderParam(slide, dParamFMax, std::fabs(force));
}

// Shock spring and damper through the linkage ratio, on the swing arm pivot's motor.
void shock_step(Bike* bike) {
  dJointID pivot = bike->joints[joint_swingarm_pivot];
  const BikeInfo& info = bike->info;
  const double angle = dJointGetHingeAngle(pivot);  // 0 extended, −travel compressed
  const double rate = dJointGetHingeAngleRate(pivot);
  const double travel = info.swingarm_travel;
  const double r0 = info.shock_ratio_top, r1 = info.shock_ratio_bottom;
  const double n = -angle / travel;
  const double ratio = r0 + (r1 - r0) * n / travel;
  const double shaft = r0 * n + 0.5 * (r1 - r0) * n * n / travel;
  const double c = rate >= 0 ? bike->shock_rebound : bike->shock_compression;
  const double torque =
      ((shaft + bike->shock_preload) * bike->shock_spring * ratio - rate * c * ratio * ratio) *
      clamp_to(32 * n, 0, 1);
  dJointSetHingeParam(pivot, dParamVel, torque >= 0 ? motor_push_speed : 0);
  dJointSetHingeParam(pivot, dParamFMax, std::fabs(torque));
}

struct AssistSetting {
  void (*set)(Bike*, float);
  const NumberSetting* setting;
};
const AssistSetting assist_settings[] = {
    {set_leveling, &setting_leveling},
    {set_roll_damping, &setting_roll_damping},
    {set_roll_limit_angle, &setting_roll_limit_angle},
    {set_roll_limit_factor, &setting_roll_limit_factor},
    {set_steering_damping, &setting_steering_damping},
    {set_steering_strength, &setting_steering_strength},
    {set_max_steering_force, &setting_max_steering_force},
    {set_direct_steering, &setting_direct_steering},
    {set_slow_damping_speed, &setting_slow_damping_speed},
    {set_slow_damping_factor, &setting_slow_damping_factor},
    {set_land_damping_falloff, &setting_land_damping_falloff},
    {set_land_damping_factor, &setting_land_damping_factor},
    {set_max_dab_speed, &setting_max_dab_speed},
};

bool choice_is(const ChoiceSetting& c, const char* text) {
  return std::strcmp(choice_setting_text(&c), text) == 0;
}

std::string format_value(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// A setup range at fraction t, converted by scale, as text.
std::string format_range(const char* format, float low, float high, float t, double scale) {
  return format_value(format, setup_lerp(low, high, t) * scale);
}

}  // namespace

float setup_damping_factor(float adjustment) {
  return static_cast<float>(std::exp2(adjustment * 0.02 - 1));
}

float setup_lerp(float a, float b, float t) {
  return a + clamp_to(t, 0, 1) * (b - a);
}

void bike_suspension_init(Bike* bike) {
  set_fork(bike, 1, 1, 0.5f, 0.5f, 0);
  set_shock(bike, 1, 1, 0.5f, 0.5f);
  set_rider_springs(bike, 0.5f, 0.5f);
  set_rider_dampings(bike, 0.5f, 0.5f);
  set_sprocket_adjustments(bike, 0, 0);
  bike->engine_inertia = bike->info.engine_inertia;
}

void set_fork(Bike* bike, float compression, float rebound, float spring, float preload,
              float oil) {
  const BikeInfo& info = bike->info;
  bike->fork_compression = info.fork_compression_damping * clamp_to(compression, 0, 2);
  bike->fork_rebound = info.fork_rebound_damping * clamp_to(rebound, 0, 2);
  bike->fork_spring = setup_lerp(info.fork_spring_min, info.fork_spring_max, spring);
  bike->fork_preload = setup_lerp(info.fork_preload_min, info.fork_preload_max, preload);
  bike->fork_air_gap = setup_lerp(info.fork_air_gap_min_oil, info.fork_air_gap_max_oil, oil);
}

void set_shock(Bike* bike, float compression, float rebound, float spring, float preload) {
  const BikeInfo& info = bike->info;
  bike->shock_compression = info.shock_compression_damping * clamp_to(compression, 0, 2);
  bike->shock_rebound = info.shock_rebound_damping * clamp_to(rebound, 0, 2);
  bike->shock_spring = setup_lerp(info.shock_spring_min, info.shock_spring_max, spring);
  bike->shock_preload = setup_lerp(info.shock_preload_min, info.shock_preload_max, preload);
}

void set_rider_springs(Bike* bike, float y_spring, float z_spring) {
  bike->rider_y_spring = clamp_to(y_spring, 0, 1);
  bike->rider_z_spring = clamp_to(z_spring, 0, 1);
}

void set_rider_dampings(Bike* bike, float y_damping, float z_damping) {
  bike->rider_y_damping = clamp_to(y_damping, 0, 1);
  bike->rider_z_damping = clamp_to(z_damping, 0, 1);
}

void set_sprocket_adjustments(Bike* bike, float front, float rear) {
  // A sprocket never has fewer than 3 teeth.
  const double countershaft =
      std::fmax(3.0, bike->info.countershaft_teeth + clamp_to(front, -2, 2));
  const double sprocket = std::fmax(3.0, bike->info.rear_sprocket_teeth + clamp_to(rear, -2, 2));
  bike->final_drive = static_cast<float>(sprocket / countershaft);
}

void bike_apply_setup(Bike* bike) {
  auto value = [](const NumberSetting& s) { return static_cast<float>(s.value); };
  auto fraction = [](const NumberSetting& s) { return static_cast<float>(s.value / 100); };
  set_fork(bike, setup_damping_factor(value(setting_fork_compression_adjustment)),
           setup_damping_factor(value(setting_fork_rebound_adjustment)),
           fraction(setting_fork_spring_rate_adjustment), fraction(setting_fork_preload_adjustment),
           fraction(setting_fork_oil_level_adjustment));
  set_shock(bike, setup_damping_factor(value(setting_shock_compression_adjustment)),
            setup_damping_factor(value(setting_shock_rebound_adjustment)),
            fraction(setting_shock_spring_rate_adjustment),
            fraction(setting_shock_preload_adjustment));
  set_rider_springs(bike, fraction(setting_rider_yspring), fraction(setting_rider_zspring));
  set_rider_dampings(bike, fraction(setting_rider_ydamping), fraction(setting_rider_zdamping));
  set_sprocket_adjustments(bike, value(setting_front_sprocket_adjustment),
                           value(setting_rear_sprocket_adjustment));
  if (bike->bodies[body_frame])
    set_rider_mass_distribution(bike, value(setting_rider_mass_distribution));

  // Engine, brakes and the driving aids.
  bike->front_brake_torque = clamp_to(setting_brake_torque.value, 0, 500);
  bike->rear_brake_torque = clamp_to(setting_rear_brake_torque.value, 0, 500);
  bike->auto_clutch_rpm = clamp_to(setting_auto_clutch_rpms.value, 0, 5000);
  unsigned aids = 0;
  if (choice_is(setting_auto_shift, "Yes")) aids |= aid_auto_shift;
  if (choice_is(setting_front_brake, "Antilock")) aids |= aid_front_antilock;
  if (choice_is(setting_rear_brake, "Antilock")) aids |= aid_rear_antilock;
  if (choice_is(setting_stop_wheelies, "Yes")) aids |= aid_wheelie_cut | aid_stoppie_release;
  if (choice_is(setting_stop_wheelies, "Front Only")) aids |= aid_stoppie_release;
  bike->aids = aids;
  set_arcade(bike, choice_is(setting_arcade, "Yes"));
  set_auto_dab(bike, choice_is(setting_auto_dab, "Yes"));

  // Riding assists, each through the setter that clamps and converts it.
  for (const AssistSetting& a : assist_settings) a.set(bike, value(*a.setting));
}

void suspension_step(Bike* bike) {
  rider_springs_step(bike);
  fork_step(bike);
  shock_step(bike);
}

std::string setup_display_fork_spring(const BikeInfo* info, float t) {
  return format_range("%.3f kg/mm", info->fork_spring_min, info->fork_spring_max, t,
                      fork_leg_kg_mm);
}

std::string setup_display_fork_preload(const BikeInfo* info, float t) {
  return format_range("%.2f mm", info->fork_preload_min, info->fork_preload_max, t, mm_per_foot);
}

std::string setup_display_fork_oil_level(const BikeInfo* info, float t) {
  return format_range("%.2f mm", info->fork_air_gap_min_oil, info->fork_air_gap_max_oil, t,
                      mm_per_foot);
}

std::string setup_display_shock_spring(const BikeInfo* info, float t) {
  return format_range("%.2f kg/mm", info->shock_spring_min, info->shock_spring_max, t, shock_kg_mm);
}

std::string setup_display_shock_preload(const BikeInfo* info, float t) {
  return format_range("%.2f mm", info->shock_preload_min, info->shock_preload_max, t, mm_per_foot);
}

std::string setup_display_front_sprocket(const BikeInfo* info, float adjustment) {
  return format_value("%.2f teeth", info->countershaft_teeth + adjustment);
}

std::string setup_display_rear_sprocket(const BikeInfo* info, float adjustment) {
  return format_value("%.2f teeth", info->rear_sprocket_teeth + adjustment);
}
