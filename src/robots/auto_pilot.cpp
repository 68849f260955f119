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
// Freeing itself: a stuck robot heads for the nearest point of its line it can
// reach, looking back along the line no further than this many samples (3 s).
constexpr int rejoin_lookback = 12;
// Feet of riding that a foot of climb to reach a point of the line is worth.
constexpr double rejoin_climb_cost = 3;
// Getting this much closer to the target (feet) counts as progress; a robot
// that makes none for rejoin_patience is helped free at once.
constexpr double rejoin_progress = 3;
constexpr int64_t rejoin_patience = 6 * ticks_per_second;
constexpr int64_t rejoin_help = 3 * ticks_per_second;  // how long it is helped at a time
// The point aimed at lies at least this far away (feet), beyond the 30 ft
// radius within which the target moves on.
constexpr double rejoin_aim_distance = 36;
// Speed (ft/s) a freeing robot holds while its target is not ahead: slow
// enough to turn on the spot and to hold its line across a slope.
constexpr double walking_pace = 6;
// Within this distance (feet) of its target a freeing robot has reached it,
// whichever way it faces.
constexpr double rejoin_reached = 12;
// A robot starting behind another in the same lane waits until that bike is
// this far away (feet), for at most launch_wait_limit after the gate drops.
constexpr double launch_gap = 25;
constexpr int64_t launch_wait_limit = 8 * ticks_per_second;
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
  // Freeing itself, it moves the target on only once it has turned towards
  // it or is nearly there: otherwise the target runs along the line ahead of
  // a robot that rides beside the line and never reaches it.
  if (st.recover_state > 0 && horizontal_distance(p, t) > rejoin_reached) {
    dVector3 own;
    dBodyGetPosRelPoint(bike->bodies[body_frame], t.x, t.y, t.z, own);
    if (-own[2] < 4 * std::fabs(own[0])) return;
  }
  if (st.target_index + 1 >= n && bike->finished) return;
  st.target_tick = tick_count;
  st.target_index = st.target_index + 1 >= n ? 0 : st.target_index + 1;
  if (st.recover_state > 0) st.recover_state--;
  st.rejoin_best = 1e9;
  st.rejoin_tick = tick_count;
  st.rejoin_helps = 0;
}

// The running index of the gate the bike must pass next.
int gate_needed(const Bike* bike) {
  int k = bike->gate_index;
  return gate_tick(bike, k) == -1 ? k : k + 1;
}

// The sample of the current line a stuck robot should head for: the nearest
// one it can reach (climbing counts extra), from a little behind its target on,
// but never beyond the next gate it must pass. When the line behind still
// holds that gate and the robot's target is already past it, the search is
// around the gate instead, so that a robot that ran wide of a gate returns to
// it rather than losing the lap.
int rejoin_index(const Bike* bike, const RobotState& st) {
  int n = static_cast<int>(st.line.size());
  if (n == 0) return 0;
  const TimingGate* gate = nullptr;
  if (bike_track && !bike_track->timing.gates.empty() && bike_track->timing.first_lap > 0) {
    int g = lap_entry(&bike_track->timing, gate_needed(bike)) % pass_through_flag;
    if (g >= 0 && g < static_cast<int>(bike_track->timing.gates.size()))
      gate = &bike_track->timing.gates[g];
  }
  int lo = std::max(0, st.target_index - rejoin_lookback);
  if (gate) {
    for (int j = 0; j < std::min(lo, n); ++j) {
      if (gate_passed(*gate, st.line[j].x, st.line[j].z)) {
        lo = std::max(0, j - rejoin_lookback);
        break;
      }
    }
  }
  Vec p = frame_position(bike);
  int best = std::clamp(st.target_index, 0, n - 1);
  double best_cost = 1e18;
  for (int j = lo; j < n; ++j) {
    const LineSample& s = st.line[j];
    double cost = std::hypot(s.x - p.x, s.z - p.z) + rejoin_climb_cost * std::max(0.0, s.y - p.y);
    if (cost < best_cost) {
      best_cost = cost;
      best = j;
    }
    if (gate && gate_passed(*gate, s.x, s.z)) break;
  }
  // Aim beyond the target radius along the line from there, so that the robot
  // rides onto the line rather than circling a point beside it.
  int aim = best;
  while (aim + 1 < n &&
         std::hypot(st.line[aim].x - p.x, st.line[aim].z - p.z) < rejoin_aim_distance &&
         !(gate && gate_passed(*gate, st.line[aim].x, st.line[aim].z)))
    ++aim;
  return aim;
}

// Starts (or restarts) freeing the robot: aim at the nearest reachable point
// of the line with the short target radius.
void rejoin_begin(const Bike* bike, RobotState& st) {
  st.target_index = rejoin_index(bike, st);
  st.recover_state = 3;
  st.target_tick = tick_count;
  st.rejoin_best = 1e9;
  st.rejoin_tick = tick_count;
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

// Whether a robot in a back row must still wait for the bike in front of it
// in its lane to get clear (the start slots repeat row after row).
bool lane_blocked(const Bike* bike) {
  if (!bike_track || tick_count > start_tick + launch_wait_limit) return false;
  int lanes = static_cast<int>(bike_track->timing.slots.size());
  if (lanes <= 0) return false;
  for (int s = bike->slot - lanes; s >= 0; s -= lanes) {
    const Bike* ahead = bikes[s];
    if (!ahead) continue;
    return horizontal_distance(frame_position(bike), frame_position(ahead)) < launch_gap;
  }
  return false;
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
  // Behind another bike of its lane: the launch waits until that one is clear.
  if (t - r < 1.5 / ticks_per_second && lane_blocked(bike)) {
    hold(bike, 1);
    r = static_cast<float>(t + 1.0 / ticks_per_second);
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

void recover_step(Bike* bike, RobotState& st, bool got_up) {
  double waited = static_cast<double>(tick_count - st.target_tick) / ticks_per_second;
  bool down = crashed(bike);
  // Back on its wheels after a fall, or long without reaching its target:
  // look again for the nearest point of the line.
  if ((got_up || waited > 40) && !bike->finished) {
    rejoin_begin(bike, st);
    waited = 0;
  }
  dBodyID frame = bike->bodies[body_frame];
  const LineSample& target = sample_at(st, st.target_index);
  // Progress is getting closer to the target; time spent down does not count.
  double distance = horizontal_distance(frame_position(bike), sample_position(target));
  if (distance < st.rejoin_best - rejoin_progress || down) {
    st.rejoin_best = std::min(st.rejoin_best, distance);
    st.rejoin_tick = tick_count;
  }
  // Without progress it is helped free for a while, then rides on its own again.
  int64_t stalled_for = tick_count - st.rejoin_tick;
  bool no_progress = stalled_for > rejoin_patience;
  if (stalled_for > rejoin_patience + rejoin_help) {
    st.rejoin_best = distance;
    st.rejoin_tick = tick_count;
    no_progress = false;
  }
  if (stalled_for == rejoin_patience + 1) st.rejoin_helps++;
  if (waited <= 19 && !no_progress) {
    const dReal* v = dBodyGetLinearVel(frame);
    double speed = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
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
    bool ahead = -tz > 2 * std::fabs(tx);
    double reference = speed < 10 && std::fabs(roll) > 1.0 / 6 ? 5.0 : ahead ? 15.0 : walking_pace;
    // Riding back among the others, it keeps clear of them as when racing.
    reference = robot_follow_speed(bike, reference);
    robot_pedals(bike, static_cast<float>(speed), static_cast<float>(reference));
    return;
  }
  // Helped free: the front wheel is pulled towards the target and the bike lifted.
  dBodyID front = bike->bodies[body_front_wheel];
  Vec to = sample_position(target) - vec(dBodyGetPosition(front));
  to.y = 0;
  double len = std::sqrt(dot(to, to));
  // At walking pace, a little faster while the target is still far off.
  double pace = std::clamp(len / 6, 5.0, 10.0);
  Vec want = len > 0 ? to * (pace / len) : Vec{};
  bike_velocity_servo(front, 2000, want);
  // Half its weight is taken off; helped again after it was helped in vain
  // (pinned against a barrier between it and its line), all of it, so that
  // it is carried over.
  double lift = st.rejoin_helps > 1 ? 32.0 : 16.0;
  dBodyAddForce(frame, 0, lift * bike->total_mass, 0);
  dJointID head = bike->joints[joint_steering_head];
  double theta = dJointGetHingeAngle(head), rate = dJointGetHingeAngleRate(head);
  bike->steer = static_cast<float>(std::clamp(-(theta + rate) / 4, -1.0, 1.0));
  set_sit(bike, crashed(bike) ? 0 : 1);
  bike->throttle = 0;
  bike->clutch = 0;
  bike->front_brake = 0;
  bike->rear_brake = 0;
}

// The point a stopped rider pivots towards: a robot's current target, or a
// second along the fastest line for anyone else.
bool robot_guide_point(const Bike* bike, float point[3]) {
  if (bike->slot < 0 || bike->slot >= max_riders) return false;
  const RobotState& st = robot_state[bike->slot];
  if (st.personality == 0) return rider_guide_point(bike, point);
  if (st.line.empty()) return false;
  const LineSample& t = sample_at(st, st.target_index);
  point[0] = t.x;
  point[1] = t.y;
  point[2] = t.z;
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
  bool starting = tick_count < start_tick + 5 * ticks_per_second ||
                  static_cast<double>(tick_count) / ticks_per_second < st.start_timer + 2;
  if (starting && start_step(bike, st)) return;
  // A robot back on its wheels after a fall finds its way back to its line
  // from where it ended up, even before the stuck rules may act.
  bool down = crashed(bike);
  bool got_up = st.rejoin_was_down && !down;
  st.rejoin_was_down = down;
  if (got_up && st.recover_state == 0 && !bike->finished) rejoin_begin(bike, st);
  if (st.recover_state != 0) {
    recover_step(bike, st, got_up);
    return;
  }
  robot_drive(bike);
  if (st.recover_state != 0 && !bike->finished) rejoin_begin(bike, st);
}
