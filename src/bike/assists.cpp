// Rider controls and assist parameters: the setters, the stability preset and
// the steering and stability laws the post-step update applies.
#include "bike/assists.h"

#include <algorithm>
#include <cmath>

#include "files/settings.h"

BikeGuidePoint bike_guide_point = nullptr;

namespace {

float clampf(float x, float lo, float hi) {
  if (!(x >= lo)) return lo;  // NaN goes to the low end
  return x > hi ? hi : x;
}

// Miles per hour to feet per second (5280 / 3600); for example, 20 mph becomes about 29.3 ft/s.
constexpr float mph_to_ft_s = 1.466666666666666563f;
constexpr float degrees_to_radians = pi_f / 180;

// The stability preset: one row per overwritten setting, columns at 0, 20, ... 100.
struct PresetRow {
  NumberSetting* setting;
  double column[6];
};

const PresetRow preset_rows[] = {
    {&setting_max_steering_force, {400, 400, 400, 400, 400, 400}},
    {&setting_land_damping_factor, {1, 1.5, 2, 2, 2, 2}},
    {&setting_land_damping_falloff, {0, 0.125, 0.25, 0.25, 0.25, 0.25}},
    {&setting_slow_damping_factor, {1, 1, 1.5, 2, 2, 2}},
    {&setting_slow_damping_speed, {40, 40, 40, 40, 40, 40}},
    {&setting_direct_steering, {1, 1, 1, 1, 1, 0}},
    {&setting_steering_strength, {75, 75, 75, 75, 75, 75}},
    {&setting_steering_damping, {45, 45, 45, 45, 45, 45}},
    {&setting_roll_limit_factor, {0, 5, 10, 32, 32, 32}},
    {&setting_roll_limit_angle, {90, 45, 45, 40, 35, 35}},
    {&setting_roll_damping, {40, 50, 60, 70, 75, 80}},
    {&setting_leveling, {20, 20, 20, 20, 20, 20}},
};

}  // namespace

// ---- Controls ----

void set_steer(Bike* bike, float x) {
  bike->steer = clampf(x, -1, 1);
}

void set_sit(Bike* bike, float x) {
  // While crashed, the sit, back-up and lean setters store 0 whatever the input.
  bike->sit = crashed(bike) ? 0 : clampf(x, 0, 1);
}

void set_back_up(Bike* bike, float x) {
  bike->back_up = crashed(bike) ? 0 : clampf(x, 0, 1);
}

void set_lean(Bike* bike, float x) {
  bike->lean = crashed(bike) ? 0 : clampf(x, -1, 1);
}

bool crashed(const Bike* bike) {
  return bike->crash_counter > 0;
}

// ---- Assist parameters ----

void set_leveling(Bike* bike, float x) {
  bike->leveling = clampf(x, 0, 200);
}
void set_roll_damping(Bike* bike, float x) {
  bike->roll_damping = clampf(x, 0, 200);
}
void set_roll_limit_angle(Bike* bike, float degrees) {
  // Converts first, then clamps, so 200 degrees stores π.
  bike->roll_limit_angle = clampf(degrees * degrees_to_radians, 0, pi_f);
}
void set_roll_limit_factor(Bike* bike, float x) {
  bike->roll_limit_factor = clampf(x, 0, 64);
}
void set_steering_damping(Bike* bike, float x) {
  bike->steering_damping = clampf(x, 0, 100);
}
void set_steering_strength(Bike* bike, float x) {
  bike->steering_strength = clampf(x, 0, 200);
}
void set_max_steering_force(Bike* bike, float x) {
  bike->max_steering_force = clampf(x, 0, 1000);
}
void set_direct_steering(Bike* bike, float x) {
  bike->direct_steering = clampf(x, 0, 1);
}
void set_slow_damping_speed(Bike* bike, float x) {
  bike->slow_damping_speed = clampf(x, 0, 100);
}
void set_slow_damping_factor(Bike* bike, float x) {
  bike->slow_damping_factor = clampf(x, 1, 10);
}
void set_land_damping_falloff(Bike* bike, float seconds) {
  bike->land_damping_falloff = clampf(seconds, 0, 1);
}
void set_land_damping_factor(Bike* bike, float x) {
  bike->land_damping_factor = clampf(x, 1, 3);
}
void set_max_dab_speed(Bike* bike, float mph) {
  // Converts first, then clamps in ft/s: 10 mph stores about 14.7, and 25 mph (36.7 ft/s) stores
  // 30.
  bike->max_dab_speed = clampf(mph * mph_to_ft_s, 7, 30);
}
void set_arcade(Bike* bike, bool on) {
  // Sets or clears only this bit; the other aids are kept.
  bike->aids = on ? bike->aids | aid_arcade : bike->aids & ~aid_arcade;
}
void set_auto_dab(Bike* bike, bool on) {
  bike->aids = on ? bike->aids | aid_auto_dab : bike->aids & ~aid_auto_dab;
}

// ---- The stability preset ----

void stability_preset_apply(double stability) {
  // A NaN stability leaves every setting unchanged.
  if (std::isnan(stability)) return;
  double c = std::clamp(stability, 0.0, 100.0) / 20;
  // Stability 100 gives c = 5; the min keeps i at 4 with m = 1, so column[5] is used exactly and i
  // + 1 stays inside the six columns. At stability 50, c = 2.5, i = 2 and m = 0.5, so roll damping
  // becomes 60 + 0.5·(70 − 60) = 65.
  int i = std::min(static_cast<int>(std::floor(c)), 4);
  double m = c - i;
  for (const PresetRow& row : preset_rows)
    number_setting_set(row.setting, row.column[i] + m * (row.column[i + 1] - row.column[i]));
}

// ---- Steering laws ----

float lean_allowance(const Bike* bike, float speed, int exponent) {
  float limit = bike->roll_limit_angle;
  float e2 = bike->max_dab_speed * bike->max_dab_speed;
  float v2 = speed * speed;
  // Below 15 ft/s the allowance is limit·(1 − (1 − v²/e²)^exponent). With e = 30, v = 15 and
  // exponent 4, x = 0.75 and the result is about 0.68·limit.
  if (speed <= 0) return 0;
  if (speed <= 15) {
    float x = 1 - std::min(v2, e2) / e2;
    float p = 1;
    for (int k = 0; k < exponent; k++) p *= x;
    return limit * (1 - p);
  }
  // This branch needs 15 < speed < max_dab_speed, so e2 − 225 is positive whenever it divides. The
  // allowance grows with v² from limit towards 2π.
  if (speed < bike->max_dab_speed) return limit + ((v2 - 225) / (e2 - 225)) * (2 * pi_f - limit);
  return 2 * pi_f;
}

float bump_timer_step(float timer) {
  // Moves one unit towards zero per tick and snaps to 0 once the magnitude is at most 1: 3.5
  // becomes 2.5, and 0.5 becomes 0.
  if (timer > 1) return timer - 1;
  if (timer < -1) return timer + 1;
  return 0;
}

float bump_stability_term(float g, float timer) {
  // From 192 to 256 the term fades to a reversal: timer 224 gives −g/2, and 256 or more gives −g.
  if (timer > 192) return -g * clampf((timer - 192) / 64, 0, 1);
  if (timer > 0) {
    // Between 0 and 192 the term is capped at ±200·(192 − timer)/192, so timer 96 caps G at ±100.
    float limit = 200 * clampf((192 - timer) / 192, 0, 1);
    return clampf(g, -limit, limit);
  }
  return g;
}

float steering_normal_torque(Bike* bike, const SteeringState& s) {
  float steer = bike->steer;
  float strength = bike->steering_strength;
  float command = strength * steer * bike->direct_steering;
  float g;
  // The balancing branch runs only with the front wheel down and rolling forward faster than π/4
  // rad/s. The other branch re-arms land_damping, so the next landing starts at the full
  // multiplier.
  if (s.front_contact && s.front_rate > pi_f / 4) {
    // Uses the landing multiplier from before this tick's decay.
    float damping = s.roll_rate * bike->roll_damping * bike->land_damping;
    if (bike->land_damping > 1) {
      if (bike->land_damping_falloff == 0) {
        bike->land_damping = 1;
      } else {
        // The decay is linear: with factor 2 and falloff 0.25 s, it falls by 1/32 per tick and
        // reaches 1 after 32 ticks. A falloff of 0 is handled above, so there is no division by
        // zero.
        bike->land_damping -= (bike->land_damping_factor - 1) * tick_h / bike->land_damping_falloff;
        if (bike->land_damping < 1) bike->land_damping = 1;
      }
    }
    g = s.roll * bike->leveling;
    if (s.speed < bike->slow_damping_speed) {
      float f = bike->slow_damping_factor;
      // r runs from f at rest to 1 at slow_damping_speed: with f = 2, speed 20 and slow speed 40,
      // r = 1.5. The branch condition keeps the divisor above the speed, so it is positive.
      float r = f + (s.speed / bike->slow_damping_speed) * (1 - f);
      damping *= r;
      g *= r;
    }
    float limit = bike->roll_limit_angle;
    bool same_sign = (s.roll_rate > 0 && s.roll > 0) || (s.roll_rate < 0 && s.roll < 0);
    // Extra damping applies only while the roll is past the limit and still growing. With factor
    // 10, 0.1 rad past the limit doubles the damping.
    if (same_sign && std::fabs(s.roll) > limit)
      damping *= 1 + (std::fabs(s.roll) - limit) * bike->roll_limit_factor;
    g += damping;
    if (bike->direct_steering < 1) {
      // Lean following: steer so the roll rate heads for the lean the steering asks for.
      float allowed = lean_allowance(bike, s.speed, 4);
      // q is the wanted roll rate, 2.5 times the gap to the lean the steering asks for. Its cap is
      // wider when q points back towards upright, that is, opposite in sign to roll.
      float q = 2.5f * (-steer * allowed - s.roll);
      float q_limit = q * s.roll < 0 ? 9.817477f : 3.926991f;
      q = clampf(q, -q_limit, q_limit);
      float r = clampf(q - s.roll_rate, -0.125f, 0.125f);
      float l = clampf(4 * (s.roll_rate - (q - r)), -1, 1);
      // Blends the lean-following command with the direct command: at direct_steering 0 only
      // l·strength remains.
      command = l * strength + (command - l * strength) * bike->direct_steering;
    }
  } else {
    // In the air or rolling slowly: the bars centre themselves.
    bike->land_damping = bike->land_damping_factor;
    g = -50 * s.head_angle;
  }
  g = bump_stability_term(g, bike->bump_timer);
  // For example, g + command = 300 gives 450, which stays under the default 400 cap only if the
  // cap is raised; otherwise 400 is returned.
  return clampf(1.5f * (g + command), -bike->max_steering_force, bike->max_steering_force);
}

// ---- Slow riding ----

float dab_speed_limit(const Bike* bike) {
  float e = bike->max_dab_speed;
  // Well after a bump (timer −512 or lower), dabbing stays allowed up to at least 75 ft/s.
  if (bike->bump_timer <= -512) e = std::max(e, 75.0f);
  return e;
}

AutoHold auto_hold_decide(const Bike* bike, float speed, float roll, bool both_wheels) {
  AutoHold out;
  out.sit = bike->sit;
  float e = dab_speed_limit(bike);
  bool riding_on =
      bike->throttle > 0 && bike->clutch > 0 && speed >= 5 && std::fabs(roll) <= pi_f / 16;
  // The rule stands aside with auto dab off, above the dab speed, or while driving on with
  // throttle and clutch engaged, at 5 ft/s or more and nearly upright.
  if (!(bike->aids & aid_auto_dab) || speed > e || riding_on) return out;
  out.active = true;
  // 1 − speed/e: with e = 30 and speed 15, the sit is at least 0.5. The rider's own larger sit is
  // kept.
  out.sit = crashed(bike) ? 0 : std::max(clampf((speed - e) / -e, 0, 1), bike->sit);
  out.hold = speed < 5 && (bike->throttle == 0 || bike->clutch == 0) && both_wheels;
  return out;
}

float back_up_pulse(int64_t tick, int64_t start_tick) {
  // The first whole second of the race start: at least 128 ticks after it,
  // on a multiple of 128.
  int64_t settle = (start_tick + 128 + 127) / 128 * 128;
  // Before settling, only ticks whose 128 and 256 bits are both clear pulse.
  if (tick < settle && (tick & 384) != 0) return 0;
  // (1 − cos)/2 keeps the pulse in 0..1, and it is 0 at each multiple of 128.
  return (1 - std::cos(static_cast<float>(tick % 128) * 0.049473900056532176f)) / 2;
}

float foot_push_force(const Bike* bike, float roll, float roll_rate, float speed) {
  float n = std::fabs(roll);
  float target = roll >= 0 ? -pi_f / 8 : pi_f / 8;
  // Inside π/16 of upright the wanted roll rate shrinks linearly, so roll π/32 halves it.
  if (n < pi_f / 16) target *= n * 16 / pi_f;
  if (bike->bump_timer < 0 && (bike->aids & aid_auto_dab)) target *= 3;
  float g = 0;
  // The push acts only until the roll rate reaches the target, always pushing against the lean.
  if (target > 0 && roll_rate < target) g = -400;
  if (target < 0 && roll_rate > target) g = 400;
  if (n < pi_f / 32) g *= n * 32 / pi_f;
  // k is 0 until the lean exceeds 1.25 times the allowance, and 1 at 0.25 rad beyond that point.
  float k = clampf((n - 1.25f * lean_allowance(bike, speed, 32)) / 0.25f, 0, 1);
  // Steering away from the side the bike falls to helps the push.
  float away = roll >= 0 ? bike->steer : -bike->steer;
  float j = clampf(2 * (away - 0.5f), 0, 1);
  // j fills the share k leaves: with k = 0 and j = 0.5 the push is g/2.
  return g * (k + j * (1 - k));
}

float arcade_roll_velocity(const Bike* bike, float roll) {
  float target = -bike->steer * pi_f / 4;
  // Roll damping 40 to 80 maps l to 0..1, lowering the motor's top speed from 1.5 to 1 rad/s.
  float l = clampf((bike->roll_damping - 40) * 0.025f, 0, 1);
  // The speed is proportional to the roll error up to 1/16 rad and saturates beyond it.
  float v = (1.5f - 0.5f * l) * 16 * std::min(std::fabs(roll - target), 1.0f / 16);
  return roll < target ? v : -v;
}

float arcade_steer_torque(const Bike* bike, float slip, float head_angle, float head_rate) {
  return arcade_steer_command(slip - 0.5f * bike->steer, head_angle, head_rate) *
         bike->steering_strength;
}

float arcade_steer_command(float wanted, float head_angle, float head_rate) {
  float e = clampf(wanted - head_angle, -0.25f, 0.25f);
  float c = -head_rate;
  // A proportional term of gain 8 acts only outside a 1/32 rad band; head_rate always damps.
  if (std::fabs(e) > 1.0f / 32) c += 8 * (std::fabs(e) - 1.0f / 32) * (e > 0 ? 1 : -1);
  constexpr float dead = 0.00041666666666666669f;
  if (std::fabs(c) <= dead)
    c = 0;
  else
    c -= c > 0 ? dead : -dead;
  // An error of 0.25 at rest gives c ≈ 1.75, halved to 0.875, then clamped to 2/3.
  return clampf(c / 2, -2.0f / 3, 2.0f / 3);
}

float front_slip_angle(const Bike* bike) {
  // The front wheel's velocity in the upper fork's axes.
  dBodyID fork = bike->bodies[body_fork_upper];
  const dReal* v = dBodyGetLinearVel(bike->bodies[body_front_wheel]);
  dVector3 own;
  dBodyVectorFromWorld(fork, v[0], v[1], v[2], own);
  const BikeInfo& in = bike->info;
  double ay = in.fork_upper_pos[1] - in.fork_lower_pos[1];
  double az = in.fork_upper_pos[2] - in.fork_lower_pos[2];
  // The steering axis direction in build coordinates, from the lower to the upper fork position.
  double len = std::sqrt(ay * ay + az * az);
  // Forward in the fork's y-z plane, perpendicular to the steering axis.
  double u = (own[1] * az - own[2] * ay) / len;
  double w = own[0];
  // Below 1 ft/s in that plane the angle would be noise, so 0 is returned.
  return u * u + w * w <= 1 ? 0 : static_cast<float>(-std::atan2(w, u));
}

void bike_velocity_servo(dBodyID body, double max_force, Vec target) {
  Vec d = vec(dBodyGetLinearVel(body)) - target;
  double len = std::sqrt(dot(d, d));
  // 0.25 ft/s dead band; the force ramps to max_force at 1.5 ft/s, so 1 ft/s gives 0.6·max_force.
  // The vertical difference counts in len, but only x and z forces are applied.
  if (len < 0.25) return;
  double f = max_force * std::clamp((len - 0.25) * 0.8, 0.0, 1.0) / len;
  dBodyAddForce(body, -d.x * f, 0, -d.z * f);
}
