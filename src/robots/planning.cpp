// Planning over the line table: which lines can follow which, what a line
// costs each kind of robot, the cheapest sequences through the laps, and the
// thinning of crowded segments after loading.
#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/platform.h"
#include "robots/robots.h"

namespace {

// Chooses, for each robot skill, which learned line to ride in every segment, by a cheapest-path
// search over the line table. Each relax step carries the lowest cost of reaching every slot of
// one segment from the slots of the segment before. It adds each line's kind cost, plus a fixed
// penalty whenever line_follows finds that one line does not lead into the next. The first lap is
// solved as an open path and the normal lap as a closed cycle, and both are written into one plan
// per skill indexed by segment. lines_analyse thins crowded first-lap segments before building,
// and line_path_costs runs the same search backwards from a far segment.
constexpr double infinite = std::numeric_limits<double>::infinity();
// Ticks added for riding on to a line that does not continue the previous one;
// large enough that any joined sequence wins, finite so that a plan always exists.
constexpr double unjoined_penalty = 1e8;
// A line is named in a plan only after this many successful runs; below that its plan entry is 0.
constexpr int runs_for_plan = 5;

std::vector<int32_t> plans[robot_skills];

// Counts significant bits, giving 0 for v <= 0; for example 5 (binary 101) gives 3, a rough
// logarithm for the explore cost.
int bits_of(int64_t v) {
  int b = 0;
  while (v > 0) {
    ++b;
    v >>= 1;
  }
  return b;
}

bool filled(const LineSlot& s) {
  return s.sample_count > 0;
}

// Whether segments p-q and r-s (x-z) cross.
bool segments_cross(const LineSample& p, const LineSample& q, const LineSample& r,
                    const LineSample& s) {
  // Sign of the x-z cross product: +1, -1, or 0 when collinear; crossing needs strictly opposite
  // signs on both pairs, so touching or collinear segments do not count.
  auto side = [](const LineSample& a, const LineSample& b, const LineSample& c) {
    double v = (b.x - a.x) * (c.z - a.z) - (b.z - a.z) * (c.x - a.x);
    return (v > 0) - (v < 0);
  };
  int d1 = side(p, q, r), d2 = side(p, q, s), d3 = side(r, s, p), d4 = side(r, s, q);
  return d1 * d2 < 0 && d3 * d4 < 0;
}

bool polylines_cross(const LineSlot& a, const LineSlot& b) {
  // Every pair of pieces is tested, so the work grows with the product of the two sample counts.
  for (size_t i = 0; i + 1 < a.samples.size(); ++i)
    for (size_t j = 0; j + 1 < b.samples.size(); ++j)
      if (segments_cross(a.samples[i], a.samples[i + 1], b.samples[j], b.samples[j + 1]))
        return true;
  return false;
}

// An untested line falls back to the both-span time recorded when it was learned.
double average_both(const LineSlot& s) {
  return s.runs > 0 ? static_cast<double>(s.sum_both) / s.runs : s.time_both;
}

// Removes the line crossing the most others; false when none crosses any.
bool remove_most_crossing(LineTable* t, int segment) {
  auto& slots = t->segments[segment];
  int best = -1, best_count = 0;
  for (int i = 0; i < line_slots; ++i) {
    // A line of fewer than two samples has no piece to cross, so it is neither counted nor removed
    // here.
    if (slots[i].sample_count < 2) continue;
    int count = 0;
    for (int j = 0; j < line_slots; ++j)
      if (j != i && slots[j].sample_count >= 2 && polylines_cross(slots[i], slots[j])) ++count;
    if (count == 0) continue;
    bool better = best < 0 || count > best_count;
    // On equal crossing counts an untested line is removed first, then the one with the larger
    // average both-span time.
    if (!better && count == best_count) {
      const LineSlot &a = slots[i], &b = slots[best];
      if ((a.runs == 0) != (b.runs == 0))
        better = a.runs == 0;
      else
        better = average_both(a) > average_both(b);
    }
    if (better) {
      best = i;
      best_count = count;
    }
  }
  if (best < 0) return false;
  line_slot_empty(&slots[best]);
  return true;
}

int filled_count(const LineTable* t, int segment) {
  int n = 0;
  for (const LineSlot& s : t->segments[segment])
    if (filled(s)) ++n;
  return n;
}

// One step of the search: the best cost of each line of segment `to`
// reached from the lines of segment `from` with costs `from_cost`.
void relax(const LineTable* t, int from, const std::array<double, line_slots>& from_cost, int to,
           int kind, std::array<double, line_slots>* to_cost, std::array<int, line_slots>* via) {
  const auto& a = t->segments[from];
  const auto& b = t->segments[to];
  // Unfilled slots of `to` stay infinite; each filled slot takes the minimum over reachable `from`
  // slots of cost so far, own cost and the penalty when not joined.
  for (int j = 0; j < line_slots; ++j) {
    (*to_cost)[j] = infinite;
    if (via) (*via)[j] = -1;
    if (!filled(b[j])) continue;
    double own = line_kind_cost(b[j], kind);
    for (int i = 0; i < line_slots; ++i) {
      if (from_cost[i] == infinite) continue;
      double c = from_cost[i] + own + (line_follows(a[i], b[j]) ? 0 : unjoined_penalty);
      if (c < (*to_cost)[j]) {
        (*to_cost)[j] = c;
        if (via) (*via)[j] = i;
      }
    }
  }
}

std::array<double, line_slots> own_costs(const LineTable* t, int segment, int kind) {
  std::array<double, line_slots> c;
  for (int i = 0; i < line_slots; ++i) {
    const LineSlot& s = t->segments[segment][i];
    c[i] = filled(s) ? line_kind_cost(s, kind) : infinite;
  }
  return c;
}

int32_t plan_id(const LineSlot& s) {
  return s.runs >= runs_for_plan ? s.id : 0;
}

// The cheapest sequence through segments `order` (a path), written into plan.
double plan_path(const LineTable* t, const std::vector<int>& order, int kind,
                 std::vector<int32_t>* plan) {
  size_t n = order.size();
  std::vector<std::array<int, line_slots>> via(n);
  // order must hold at least one segment, since order[0] seeds the costs with each line's own
  // cost.
  std::array<double, line_slots> cost = own_costs(t, order[0], kind), next;
  for (size_t k = 1; k < n; ++k) {
    relax(t, order[k - 1], cost, order[k], kind, &next, &via[k]);
    cost = next;
  }
  // The first slot of lowest cost wins; when all are infinite the plan is left untouched.
  int best = static_cast<int>(std::min_element(cost.begin(), cost.end()) - cost.begin());
  double total = cost[best];
  if (total == infinite) return infinite;
  // Backtracks through via from the last segment, writing the chosen line of each segment into the
  // plan.
  for (size_t k = n; k-- > 0;) {
    (*plan)[order[k]] = plan_id(t->segments[order[k]][best]);
    if (k > 0) best = via[k][best];
  }
  return total;
}

// The cheapest closed sequence round the normal lap, written into plan.
double plan_cycle(const LineTable* t, const std::vector<int>& order, int kind,
                  std::vector<int32_t>* plan) {
  size_t n = order.size();
  double best_total = infinite;
  std::vector<int> best_choice;
  std::vector<std::array<int, line_slots>> via(n + 1);
  // Each filled slot of the first segment is fixed as the start in turn, so the closing step can
  // demand that the last line lead back into that same line.
  for (int start = 0; start < line_slots; ++start) {
    const LineSlot& s0 = t->segments[order[0]][start];
    if (!filled(s0)) continue;
    std::array<double, line_slots> cost, next;
    cost.fill(infinite);
    cost[start] = line_kind_cost(s0, kind);
    for (size_t k = 1; k < n; ++k) {
      relax(t, order[k - 1], cost, order[k], kind, &next, &via[k]);
      cost = next;
    }
    // Back to the starting line: its cost is already counted once.
    double total = infinite;
    int last = -1;
    for (int i = 0; i < line_slots; ++i) {
      if (cost[i] == infinite) continue;
      const LineSlot& a = t->segments[order[n - 1]][i];
      double c = cost[i] + (line_follows(a, s0) ? 0 : unjoined_penalty);
      // With one normal segment the line follows itself, so no closing penalty is charged.
      if (n == 1) c = cost[i];
      if (c < total) total = c, last = i;
    }
    // Only a strictly cheaper total replaces the best, so ties keep the earliest start; via is
    // backtracked at once, before the next start overwrites it.
    if (last < 0 || total >= best_total) continue;
    best_total = total;
    best_choice.assign(n, -1);
    int pick = last;
    for (size_t k = n; k-- > 0;) {
      best_choice[k] = pick;
      if (k > 0) pick = via[k][pick];
    }
  }
  if (best_choice.empty()) return infinite;
  for (size_t k = 0; k < n; ++k) (*plan)[order[k]] = plan_id(t->segments[order[k]][best_choice[k]]);
  return best_total;
}

}  // namespace

// Circle in the x-z plane through three samples, worked relative to a, with d twice the cross
// product of a-b and a-c. When the points are nearly collinear, the centre is put 1e6 feet from c,
// square to the direction b to c, so the circle is almost a straight line through c.
LineCircle line_circle(const LineSample& a, const LineSample& b, const LineSample& c) {
  double bx = b.x - a.x, bz = b.z - a.z, cx = c.x - a.x, cz = c.z - a.z;
  double d = 2 * (bx * cz - bz * cx);
  LineCircle k;
  if (std::fabs(d) <= 1e-6) {
    double tx = c.x - b.x, tz = c.z - b.z;
    double len = std::sqrt(tx * tx + tz * tz);
    if (len == 0) len = 1, tx = 1;
    k.cx = c.x - tz / len * 1e6;
    k.cz = c.z + tx / len * 1e6;
  } else {
    double b2 = bx * bx + bz * bz, c2 = cx * cx + cz * cz;
    k.cx = a.x + (cz * b2 - bz * c2) / d;
    k.cz = a.z + (bx * c2 - cx * b2) / d;
  }
  k.radius = std::hypot(c.x - k.cx, c.z - k.cz);
  return k;
}

// b follows a when b's first sample lies within 2.5 feet of the circle through a's last three
// samples. Its first two samples must also differ in distance from the centre by at most 2, so b
// runs along the circle. And a's end speed may exceed b's start speed by at most 15. Example:
// radius 10 accepts d1 from 7.5 to 12.5.
bool line_follows(const LineSlot& a, const LineSlot& b) {
  if (a.sample_count < 3 || b.sample_count < 2) return false;
  const LineSample& end = a.samples[a.sample_count - 1];
  LineCircle k = line_circle(a.samples[a.sample_count - 3], a.samples[a.sample_count - 2], end);
  double d1 = std::hypot(b.samples[0].x - k.cx, b.samples[0].z - k.cz);
  double d2 = std::hypot(b.samples[1].x - k.cx, b.samples[1].z - k.cz);
  double low = std::max(0.0, k.radius - 2.5);
  return d1 >= low && d1 <= k.radius + 2.5 &&
         std::fabs(end.speed) <= std::fabs(b.samples[0].speed) + 15 && std::fabs(d1 - d2) <= 2;
}

// Explore cost grows with how often a line was tried. After more than 5 tries, more than 4
// failures per run gives 100000. Otherwise runs 2 and failures 1 give 2 + 4 = 6, 3 bits, cost
// 7000, and an untried line costs 0. Other kinds need 1 run (kind 2) or 5 runs, then charge the
// average first-span time plus the failure share (scaled by 8/7 or 4, capped at 1) of
// line_failure_penalty.
double line_kind_cost(const LineSlot& s, int kind) {
  if (kind == line_cost_explore) {
    int64_t tries = int64_t{s.runs} + s.failures;
    if (tries > 5 && 4 * int64_t{s.runs} < s.failures) return 100000;
    int b = bits_of(s.runs + 4 * int64_t{s.failures});
    return 1000.0 * (b >= 1 ? b + 4 : b);
  }
  int min_runs = kind == 2 ? 1 : 5;
  if (s.runs < min_runs || s.runs <= 0) return line_cost_none;
  double ratio = static_cast<double>(s.failures) / (s.runs + s.failures);
  if (kind == 1) ratio *= 8.0 / 7;
  if (kind == 2) ratio *= 4;
  return static_cast<double>(s.sum_first) / s.runs +
         std::clamp(ratio, 0.0, 1.0) * line_failure_penalty;
}

// First-lap segments run in order into the first normal segment, and normal ones wrap; with f = 3
// and l = 4, segment 2 goes to 3 and segment 6 goes to 3.
int line_segment_next(const LineTable* t, int s) {
  int f = t->first_segments, l = t->normal_segments;
  if (l < 1) return s;
  if (s < f - 1) return s + 1;
  if (s == f - 1) return f;
  return f + (s - f + 1) % l;
}

std::array<double, line_slots> line_path_costs(const LineTable* t, int from, int count, int kind) {
  std::vector<int> order;
  for (int k = 0, s = from; k < count; ++k, s = line_segment_next(t, s)) order.push_back(s);
  // Backwards from the far end: each line's cost plus the best way on from it.
  std::array<double, line_slots> ahead = own_costs(t, order.back(), kind);
  // count must be at least 1, or order.back() and this countdown read past an empty order.
  for (size_t k = order.size() - 1; k-- > 0;) {
    const auto& here = t->segments[order[k]];
    const auto& next = t->segments[order[k + 1]];
    std::array<double, line_slots> cost;
    for (int i = 0; i < line_slots; ++i) {
      cost[i] = infinite;
      if (!filled(here[i])) continue;
      double best = infinite;
      for (int j = 0; j < line_slots; ++j) {
        if (ahead[j] == infinite) continue;
        best = std::min(best, ahead[j] + (line_follows(here[i], next[j]) ? 0 : unjoined_penalty));
      }
      // Nothing at all further on: the line still has its own cost.
      cost[i] = line_kind_cost(here[i], kind) + (best == infinite ? 0 : best);
    }
    ahead = cost;
  }
  return ahead;
}

// Both laps write into the same plan vector, each into its own range of segment indices.
void lines_plans_build(const LineTable* t) {
  int f = t->first_segments, l = t->normal_segments;
  for (int skill = 0; skill < robot_skills; ++skill) {
    plans[skill].assign(t->segments.size(), 0);
    if (t->segments.empty()) continue;
    std::vector<int> first, normal;
    for (int s = 0; s < f; ++s) first.push_back(s);
    for (int s = f; s < f + l; ++s) normal.push_back(s);
    double a = plan_path(t, first, skill, &plans[skill]);
    double b = plan_cycle(t, normal, skill, &plans[skill]);
    if (debug_level >= 1) {
      log_printf("First lap: %f\n", a / 128);
      log_printf("Normal lap: %f\n", b / 128);
    }
  }
}

// Only first-lap segments are thinned. While at least line_slots - 1 lines are filled, the most
// crossing line goes first, then line_victim's pick. The loop stops when no victim exists.
void lines_analyse(LineTable* t) {
  for (int s = 0; s < t->first_segments; ++s) {
    while (filled_count(t, s) >= line_slots - 1) {
      remove_most_crossing(t, s);
      if (filled_count(t, s) < line_slots - 1) break;
      int victim = line_victim(t, s);
      if (victim < 0) break;
      line_slot_empty(&t->segments[s][victim]);
    }
  }
  lines_plans_build(t);
}

void lines_best_times_reset() {
  for (auto& segment : line_table.segments)
    for (LineSlot& s : segment) s.best_first = s.best_both = line_time_none;
}

// Out-of-range skills are clamped to the nearest valid plan.
const std::vector<int32_t>& lines_plan(int skill) {
  return plans[std::clamp(skill, 0, robot_skills - 1)];
}
