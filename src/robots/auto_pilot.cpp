// The auto pilot: a robot follows its current line sample by sample, picks
// the next line before the current one runs out, runs the start of the race
// and frees itself when it is stuck; otherwise the driving step rides.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "bike/assists.h"
#include "platform/platform.h"
#include "race/race.h"
#include "race/roster.h"
#include "robots/robots.h"
#include "track/track.h"

//                                      kind  leading  lead  reaction
const Personality personalities[personality_count] = {{0, 0, 1, 0.2f, 0.4f},
                                                      {0, 0, 1, 0.2f, 0.4f},
                                                      {2, 1, 10, 0.2f, 0.4f},
                                                      {1, 0, 10, 0.0f, 0.1f},
                                                      {3, 3, 1, 0.2f, 0.4f}};

RobotState robot_state[max_riders];

namespace {

constexpr int ticks_per_second = 128;
constexpr int pick_ahead = 10;    // samples before the line's end when the next is picked
constexpr int samples_kept = 30;  // samples kept behind the target when a line is appended
constexpr int plan_search_segments = 8;
constexpr int64_t first_pick_target_tick = 30 * ticks_per_second;  // stuck rules wait till 33 s
// Freeing itself: a robot slower than this (ft/s) that has come no nearer to
// its target by recover_progress feet for recover_standing_ticks is helped
// free for recover_help_ticks.
constexpr double recover_standing_speed = 3;
constexpr double recover_progress = 2;
constexpr int64_t recover_standing_ticks = 6 * ticks_per_second;
constexpr int64_t recover_help_ticks = 3 * ticks_per_second;
// Samples ahead of the target searched for the nearest when freeing begins.
constexpr int recover_search = 12;
// The foot-down assist as well: a robot slowed or stopped pivots on its foot
// towards its target and is kept upright, instead of toppling at walking pace.
constexpr unsigned robot_aids = aid_auto_shift | aid_front_antilock | aid_rear_antilock |
                                aid_wheelie_cut | aid_stoppie_release | aid_auto_dab;

double uniform() {
  return static_cast<double>(game_rng() & 0x7FFFFFFF) / 2147483648.0;
}

const LineSample& sample_at(const RobotState& st, int k) {
  int n = static_cast<int>(st.line.size());
  return st.line[std::clamp(k, 0, n - 1)];
}

Vec sample_position(const LineSample& s) {
  return {s.x, s.y, s.z};
}

Vec frame_position(const Bike* bike) {
  return vec(dBodyGetPosition(bike->bodies[body_frame]));
}

// The frame's forward axis (its -z axis).
Vec frame_forward(const Bike* bike) {
  return body_axis(bike->bodies[body_frame], 2) * -1;
}

double horizontal_distance(Vec a, Vec b) {
  return std::hypot(a.x - b.x, a.z - b.z);
}

bool bike_has_gear(const Bike* bike, int g) {
  return g < gear_count && bike->info.gear_ratio[g] > 0;
}

// Waiting at the gate: seated, clutch out, brakes on, in second gear.
void hold(Bike* bike, float throttle) {
  set_sit(bike, 1);
  bike->aids &= ~aid_auto_shift;
  bike->clutch = 0;
  bike->front_brake = 1;
  bike->rear_brake = 1;
  bike->steer = 0;
  bike->gear = bike_has_gear(bike, 1) ? 1 : 0;
  set_throttle(bike, throttle);
}

void target_advance(Bike* bike, RobotState& st) {
  int n = static_cast<int>(st.line.size());
  if (n == 0) return;
  Vec p = frame_position(bike);
  Vec t = sample_position(sample_at(st, st.target_index));
  double radius = st.recover_state == 3 ? 30 : 60;
  if (horizontal_distance(p, t) >= radius) return;
  if (st.target_index > 0) {
    Vec step = t - sample_position(sample_at(st, st.target_index - 1));
    step.y = 0;
    Vec f = frame_forward(bike);
    f.y = 0;
    Vec d = t - p;
    // Facing against the line: turn round to the target before moving it on.
    if (std::sqrt(dot(d, d)) > 4 && dot(step, f) < 0 && std::sqrt(dot(step, step)) > 1) return;
  }
  if (st.target_index + 1 >= n && bike->finished) return;
  st.target_tick = tick_count;
  st.target_index = st.target_index + 1 >= n ? 0 : st.target_index + 1;
  if (st.recover_state > 0) st.recover_state--;
}

// Seconds since the start of the race.
double race_seconds() {
  return static_cast<double>(tick_count - start_tick) / ticks_per_second;
}

// Whether the robot leads by more than its personality's threshold.
bool leading_clearly(const Bike* bike, const Personality& pers) {
  if (standings.size() < 2 || standings[0].slot != bike->slot) return false;
  const Bike* second = bikes[standings[1].slot];
  if (!second) return false;
  int g = bike->gate_index;
  int64_t mine = gate_tick(bike, g);
  if (mine < 0) return false;
  int64_t theirs = gate_tick(second, g);
  int64_t behind = theirs < 0 ? tick_count - mine : theirs - mine;
  return behind > pers.lead_threshold * ticks_per_second;
}

double match_of(const RobotState& st, const Bike* bike, const LineSlot& line) {
  int n = static_cast<int>(st.line.size());
  if (n < 3) {
    Vec d = sample_position(line.samples[0]) - frame_position(bike);
    double c = std::clamp((100 - std::sqrt(dot(d, d))) / 96, 0.0, 1.0);
    return 10 * c * c * c;
  }
  if (line.sample_count < 2) return 0;
  const LineSample &a = st.line[n - 3], &b = st.line[n - 2], &c = st.line[n - 1];
  LineCircle k = line_circle(a, b, c);
  double ox = k.cx, oz = k.cz, rho = k.radius;
  double d1 = std::hypot(line.samples[0].x - ox, line.samples[0].z - oz);
  double d2 = std::hypot(line.samples[1].x - ox, line.samples[1].z - oz);
  double v = std::fabs(c.speed);
  double speed = std::clamp((v - std::fabs(line.samples[0].speed) - 15) * -0.2, 0.0, 1.0);
  double shape = std::clamp((std::fabs(rho - d1) - 5) * (-2.0 / 7), 0.0, 1.0) *
                 std::clamp((std::fabs(d2 - d1) - 3) * -0.5, 0.0, 1.0);
  return speed * shape * shape * shape;
}

// Replaces the samples between k0 and k1 by a smooth curve with blended speed and lean.
void junction_smooth(const Bike* bike, RobotState& st, int n0) {
  int k0 = std::max(n0 - 5, st.target_index), k1 = n0, q = k1 - k0;
  int n = static_cast<int>(st.line.size());
  if (q < 2 || k1 >= n) return;
  LineSample s0 = st.line[k0];
  const LineSample s1 = st.line[k1];
  if (s0.speed < 0 || s1.speed < 0) return;
  Vec y0 = sample_position(s0), y1 = sample_position(s1);
  Vec e0;
  if (k0 == 0) {
    y0 = frame_position(bike);
    e0 = frame_forward(bike) * (7.5 * n0);
  } else {
    e0 = (y0 - sample_position(st.line[k0 - 1])) * q;
  }
  Vec e1 = (sample_position(sample_at(st, k1 + 1)) - y1) * q;
  Vec c2 = (y1 - y0) * 3 - e0 * 2 - e1;
  Vec c3 = (y0 - y1) * 2 + e0 + e1;
  for (int k = k0 + 1; k < k1; ++k) {
    double u = static_cast<double>(k - k0) / q;
    Vec p = y0 + e0 * u + c2 * (u * u) + c3 * (u * u * u);
    LineSample& s = st.line[k];
    s.x = static_cast<float>(p.x);
    s.y = static_cast<float>(p.y);
    s.z = static_cast<float>(p.z);
    s.speed = std::min(s.speed, static_cast<float>(s0.speed + u * (s1.speed - s0.speed)));
    s.lean = static_cast<float>(s0.lean + u * (s1.lean - s0.lean));
  }
}

void line_pick(Bike* bike, RobotState& st) {
  LineTable* t = &line_table;
  int s = line_segment(t, st.next_segment);
  if (s < 0) return;
  auto& slots = t->segments[s];
  bool any = false;
  for (const LineSlot& l : slots) any = any || l.sample_count > 0;
  if (!any) return;

  const Personality& pers = personalities[st.personality];
  int kind = pers.kind;
  if (leading_clearly(bike, pers)) kind = pers.leading_kind;
  std::array<double, line_slots> cost = line_path_costs(t, s, plan_search_segments, kind);
  double best = *std::min_element(cost.begin(), cost.end());
  int32_t planned = 0;
  if (kind < robot_skills) {
    const std::vector<int32_t>& plan = lines_plan(kind);
    if (s < static_cast<int>(plan.size())) planned = plan[s];
  }
  double pull = std::clamp((race_seconds() - 40) * 0.05, 0.0, 1.0);

  int chosen = -1;
  double chosen_total = 0, chosen_score = 0, chosen_match = 0, chosen_since = 0;
  for (int i = 0; i < line_slots; ++i) {
    const LineSlot& l = slots[i];
    if (l.sample_count <= 0) continue;
    double score = cost[i] < 1 ? 1 : best / cost[i];
    if (planned != 0 && l.id == planned) score += pull * (1 - score);
    if (s == 0) score = 0.2 * score + 0.8;
    double match = match_of(st, bike, l);
    double since = static_cast<double>(tick_count - l.last_picked) / ticks_per_second;
    double total = match + score * std::clamp(since / 3, 0.0, 1.0);
    if (chosen < 0 || total > chosen_total) {
      chosen = i;
      chosen_total = total;
      chosen_score = score;
      chosen_match = match;
      chosen_since = since;
    }
  }
  if (debug_level >= 1)
    log_printf("auto pilot: picking %d score = %f match = %f last_picked = %f\n", chosen,
               chosen_score, chosen_match, chosen_since);

  LineSlot& picked = slots[chosen];
  const LineSample& end = picked.samples.back();
  for (LineSlot& l : slots) {
    if (l.sample_count <= 0) continue;
    const LineSample& e = l.samples.back();
    float dx = e.x - end.x, dy = e.y - end.y, dz = e.z - end.z;
    if (&l == &picked || dx * dx + dy * dy + dz * dz <= 9)
      l.last_picked = static_cast<int32_t>(tick_count);
  }

  st.picked[st.next_segment & 3] = picked.id;
  st.next_segment++;
  if (st.target_index > samples_kept) {
    st.line.erase(st.line.begin(), st.line.begin() + (st.target_index - samples_kept));
    st.target_index = samples_kept;
  }
  int n0 = static_cast<int>(st.line.size());
  st.line.insert(st.line.end(), picked.samples.begin(), picked.samples.end());
  junction_smooth(bike, st, n0);

  if (s == 0 && st.next_segment == 1) {
    const LineSample& first = st.line[n0];
    int k = n0 + 1;
    for (; k < static_cast<int>(st.line.size()); ++k) {
      const LineSample& p = st.line[k];
      float dx = p.x - first.x, dy = p.y - first.y, dz = p.z - first.z;
      if (dx * dx + dy * dy + dz * dz > 100) break;
    }
    st.target_index = std::min(k, static_cast<int>(st.line.size()) - 1);
    st.target_tick = first_pick_target_tick;
  }
}

// The start of the race: blips at the gate, then full throttle against the
// brakes until the gate drops and the reaction time has passed, then the launch.
// False once the launch is over.
bool start_step(Bike* bike, RobotState& st) {
  const Personality& pers = personalities[st.personality];
  double t = static_cast<double>(tick_count) / ticks_per_second;
  double t0 = static_cast<double>(start_tick) / ticks_per_second;
  float& r = st.start_timer;
  if (r == 0) r = static_cast<float>(2 * uniform());
  if (t < 5) {
    if (r < 0) {
      hold(bike, 1);
      if (t > -r) r = static_cast<float>(std::min(t + 2 + 0.5 * uniform(), 5.0));
    } else {
      hold(bike, 0);
      if (t > r) r = static_cast<float>(-(t + 0.25 + 0.5 * uniform()));
    }
    return true;
  }
  if (r <= 5) r = static_cast<float>(5 + 0.125 + 0.375 * uniform());
  if (r < t0) {
    if (t < r) {
      hold(bike, 0);
      return true;
    }
    r = static_cast<float>(t0 + pers.reaction_min +
                           (pers.reaction_max - pers.reaction_min) * uniform());
  }
  if (t < r) {
    hold(bike, 1);
    return true;
  }
  if (t >= r + 2) return false;
  float a = static_cast<float>(std::clamp(4 * (t - r), 0.0, 1.0));
  set_throttle(bike, 1);
  set_sit(bike, 1 - a);
  bike->clutch = a;
  bike->front_brake = 0;
  bike->rear_brake = 0;
  bike->steer = 0;
  if (a >= 0.75f) {
    bike->aids |= aid_auto_shift;
  } else {
    bike->aids &= ~aid_auto_shift;
    bike->gear = bike_has_gear(bike, 1) ? 1 : 0;
  }
  return true;
}

// Whether a take-off (two samples recorded in the air) lies within 8 samples ahead.
bool take_off_near(const Bike* bike, const RobotState& st) {
  int i = static_cast<int>(std::floor(line_sample_index(bike)));
  int n = static_cast<int>(st.line.size());
  for (int j = i; j < std::min(i + 20, n - 1); ++j)
    if (st.line[j].speed < 0 && st.line[j + 1].speed < 0) return j - i <= 8;
  return false;
}

// A gate counts only when the bike passes within its radius, and of the
// gates ahead only the next two: a robot off its line that slips past both
// wide of them rides a whole lap before it is credited again. So near a
// gate it has not taken, while its target lies through that gate, a robot
// freeing itself makes for a point just through the gate instead. The first
// of the two may be left when passed wide; the second, or a finish line,
// which cannot be skipped, it goes back to, from its near side. A robot
// riding normally only bends its aim to that point when its way to the aim
// would cross the gate's plane wide of the gate.
constexpr double gate_aim_reach = 90;    // feet from the gate's centre
constexpr double gate_aim_beyond = 6;    // feet past the gate's plane
constexpr double gate_aim_inside = 0.5;  // of the radius: how far off centre the point may lie
constexpr double gate_ride_wide = 0.7;   // of the radius: a crossing further off is wide

}  // namespace

Vec gate_aim(const Bike* bike, Vec target, bool freeing) {
  if (track.timing.gates.empty() || bike->finished) return target;
  Vec at = frame_position(bike);
  int next = bike->gate_index + (gate_tick(bike, bike->gate_index) != -1 ? 1 : 0);
  for (int k = next; k <= next + 1; ++k) {
    int32_t entry = lap_entry(&track.timing, k);
    if (entry < 0 || entry % pass_through_flag >= static_cast<int>(track.timing.gates.size()))
      break;
    const TimingGate& g = track.timing.gates[entry % pass_through_flag];
    Vec c = {g.centre[0], g.centre[1], g.centre[2]};
    Vec dir = {g.direction[0], 0, g.direction[2]};
    double len = std::sqrt(dot(dir, dir));
    if (len <= 0) break;
    dir = dir * (1 / len);
    double mine = dot(at - c, dir);
    bool last_chance = k == next + 1 || gate_ends_lap(k);
    if (mine >= 0 && !last_chance) continue;  // passed wide: the next one serves
    if (horizontal_distance(at, c) > gate_aim_reach) break;
    if (mine >= 0 && !freeing) break;  // going back is left to the freeing rules
    double theirs = dot(target - c, dir);
    if (mine < 0 && theirs <= 0) break;  // the target is still short of the gate
    Vec across = {-dir.z, 0, dir.x};
    if (mine < 0 && !freeing) {
      // Where the way to the aim crosses the plane.
      double u = -mine / (theirs - mine);
      double crossing = dot(at + (target - at) * u - c, across);
      if (std::fabs(crossing) <= gate_ride_wide * g.radius) break;
    }
    // Through the gate where the line crosses it, kept well inside the radius.
    double off = std::clamp(dot(target - c, across), -gate_aim_inside * g.radius,
                            gate_aim_inside * g.radius);
    if (mine >= 0) return c + across * off - dir * gate_aim_beyond;  // back to its near side
    return c + across * off + dir * gate_aim_beyond;
  }
  return target;
}

namespace {

Vec recover_aim(const Bike* bike, const RobotState& st) {
  return gate_aim(bike, sample_position(sample_at(st, st.target_index)), true);
}

// Whether a robot freeing itself has stood too long without getting nearer
// to its target: it is then helped free for a while at once, rather than
// only once 19 s have passed without the target moving on.
bool needs_help(const Bike* bike, RobotState& st, double speed, Vec aim) {
  Vec at = frame_position(bike);
  double d = horizontal_distance(at, aim);
  if (st.recover_best_target_tick != st.target_tick) {
    st.recover_best_target_tick = st.target_tick;
    st.recover_best = static_cast<float>(d);
    st.progress_tick = tick_count;
  } else if (d < st.recover_best - recover_progress) {
    st.recover_best = static_cast<float>(d);
    st.progress_tick = tick_count;
  }
  if (tick_count < st.helped_until) return true;
  if (speed < recover_standing_speed &&
      tick_count - std::max(st.progress_tick, st.target_tick) > recover_standing_ticks) {
    st.helped_until = tick_count + recover_help_ticks;
    return true;
  }
  return false;
}

void recover_step(Bike* bike, RobotState& st) {
  double waited = static_cast<double>(tick_count - st.target_tick) / ticks_per_second;
  int n = static_cast<int>(st.line.size());
  if (waited > 40 && n > 0) {
    st.target_index = static_cast<int>(tick_count % n);
    st.recover_state = 3;
    st.target_tick = tick_count;
    waited = 0;
  }
  dBodyID frame = bike->bodies[body_frame];
  const Vec target = recover_aim(bike, st);
  const dReal* v = dBodyGetLinearVel(frame);
  double speed = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  bool help = needs_help(bike, st, speed, target);
  if (waited <= 19 && !help) {
    float roll = roll_angle(frame);
    const dReal* w = dBodyGetAngularVel(frame);
    dVector3 own_w, own_t;
    dBodyVectorFromWorld(frame, w[0], w[1], w[2], own_w);
    dBodyGetPosRelPoint(frame, target.x, target.y, target.z, own_t);
    double tx = own_t[0], tz = own_t[2];
    float sit = 0;
    double bound = 0.5;
    if (speed < 10) {
      sit = 1;
      bound = 1.0 / 6;
    } else if (speed < 20) {
      bound = (1.0 / 3 + (2.0 / 3) * (speed - 10) / 10) / 2;
    }
    double lean;
    if (std::fabs(tx) <= -tz)
      lean = std::clamp(0.5 * tx / tz, -bound, bound);
    else
      lean = tx < 0 ? bound : -bound;
    if (-tz < 4 * std::fabs(tx) || take_off_near(bike, st)) st.recover_state = 3;
    set_sit(bike, crashed(bike) ? 0 : sit);
    double q = std::clamp(4 * (lean - roll), -4.0, 4.0);
    bike->steer = static_cast<float>(std::clamp(2 * (own_w[2] - q), -1.0, 1.0));
    robot_pedals(bike, static_cast<float>(speed),
                 speed < 10 && std::fabs(roll) > 1.0 / 6 ? 5.0f : 15.0f);
    return;
  }
  // Helped free: the front wheel is pulled towards where it makes for and the bike lifted.
  dBodyID front = bike->bodies[body_front_wheel];
  Vec to = target - vec(dBodyGetPosition(front));
  to.y = 0;
  double len = std::sqrt(dot(to, to));
  Vec want = len > 0 ? to * (5 / len) : Vec{};
  bike_velocity_servo(front, 2000, want);
  dBodyAddForce(frame, 0, 16.0 * bike->total_mass, 0);
  dJointID head = bike->joints[joint_steering_head];
  double theta = dJointGetHingeAngle(head), rate = dJointGetHingeAngleRate(head);
  bike->steer = static_cast<float>(std::clamp(-(theta + rate) / 4, -1.0, 1.0));
  set_sit(bike, crashed(bike) ? 0 : 1);
  bike->throttle = 0;
  bike->clutch = 0;
  bike->front_brake = 0;
  bike->rear_brake = 0;
}

// The point a stopped rider pivots towards: where a robot is making for (its
// target, or through a gate while freeing itself), or a second along the
// fastest line for anyone else.
bool robot_guide_point(const Bike* bike, float point[3]) {
  if (bike->slot < 0 || bike->slot >= max_riders) return false;
  const RobotState& st = robot_state[bike->slot];
  if (st.personality == 0) return rider_guide_point(bike, point);
  if (st.line.empty()) return false;
  Vec t = st.recover_state != 0 ? recover_aim(bike, st)
                                : sample_position(sample_at(st, st.target_index));
  point[0] = static_cast<float>(t.x);
  point[1] = static_cast<float>(t.y);
  point[2] = static_cast<float>(t.z);
  return true;
}

struct GuideInstall {
  GuideInstall() { bike_guide_point = robot_guide_point; }
} guide_install;

}  // namespace

void robot_reset(int slot) {
  RobotState& st = robot_state[slot];
  std::vector<LineSample> line = std::move(st.line);
  line.clear();
  st = RobotState{};
  st.line = std::move(line);
  st.line.reserve(512);
  lines_rider_reset(slot);
}

void set_personality(Bike* bike, const char* name) {
  int found = 0;
  for (int i = 1; i < personality_count && !found; ++i)
    if (name && strcmp(name, personality_names[i]) == 0) found = i;
  if (!found) {
    log_printf("auto pilot personality '%s' not found\n", name ? name : "");
    found = 1;
  }
  robot_state[bike->slot].personality = found;
}

void robot_recover_begin(Bike* bike) {
  RobotState& st = robot_state[bike->slot];
  st.recover_state = 3;
  int n = static_cast<int>(st.line.size());
  if (n == 0) return;
  Vec at = frame_position(bike);
  int best = st.target_index;
  double best_d = horizontal_distance(at, sample_position(sample_at(st, best)));
  for (int k = st.target_index + 1; k < std::min(st.target_index + recover_search, n); ++k) {
    double d = horizontal_distance(at, sample_position(st.line[k]));
    if (d < best_d) {
      best = k;
      best_d = d;
    }
  }
  st.target_index = best;
}

double line_sample_index(const Bike* bike) {
  const RobotState& st = robot_state[bike->slot];
  if (st.line.empty()) return 0;
  Vec p = frame_position(bike);
  Vec f = frame_forward(bike);
  auto ahead = [&](int k) { return dot(sample_position(sample_at(st, k)) - p, f); };
  int k = st.target_index - 1;
  if (ahead(k) < 0) return st.target_index;
  for (--k; k >= 0; --k) {
    double a = ahead(k);
    if (a < 0) {
      double b = ahead(k + 1);
      return (k + 1) + std::clamp(-a / (b - a), 0.0, 1.0);
    }
  }
  return 0;
}

bool auto_pilot_shares(const Bike* bike) {
  const RobotState& st = robot_state[bike->slot];
  // Without a personality the foot-down assist asks the line table for its point.
  if (st.personality == 0) return true;
  // The start draws its timing from the race's generator.
  if (tick_count < start_tick + 5 * ticks_per_second) return true;
  // A line pick reads the standings and marks the line table; the target
  // moves on by at most one sample before the test in the step.
  int n = static_cast<int>(st.line.size());
  return st.target_index + 1 >= n - pick_ahead || n <= pick_ahead + 1;
}

void auto_pilot_step(Bike* bike) {
  RobotState& st = robot_state[bike->slot];
  if (st.personality == 0) return;
  bike->aids |= robot_aids;
  target_advance(bike, st);
  int n = static_cast<int>(st.line.size());
  if (st.target_index >= n - pick_ahead && !line_table.segments.empty() && !bike->finished)
    line_pick(bike, st);

  // A finished robot stops at the end of its line instead of turning back
  // to the line's first sample against the riders still racing.
  bool done = bike->finished && !st.line.empty() &&
              st.target_index == static_cast<int>(st.line.size()) - 1 &&
              horizontal_distance(frame_position(bike), sample_position(st.line.back())) < 30;
  if (st.line.empty() || st.target_index >= static_cast<int>(st.line.size()) || done) {
    set_throttle(bike, 0);
    bike->clutch = 0;
    bike->front_brake = 1;
    bike->rear_brake = 1;
    bike->steer = 0;
    set_sit(bike, 1);
    return;
  }
  if (tick_count < start_tick + 5 * ticks_per_second && start_step(bike, st)) return;
  if (st.recover_state != 0) {
    recover_step(bike, st);
    return;
  }
  robot_drive(bike);
}
