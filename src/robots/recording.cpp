// Recording the lines riders ride, learning them once both spans are timed,
// and keeping the robots' run statistics on the lines they picked.
#include <algorithm>
#include <cmath>

#include "bike/bike.h"
#include "platform/platform.h"
#include "race/race.h"
#include "robots/robots.h"
#include "track/track.h"

namespace {

// Feet and ft/s within which two samples are the same.
constexpr float duplicate_distance_squared = 1.0f / 256;
constexpr float duplicate_speed = 1.0f / 16;

// Recording state of one rider: the counted gates passed so far, and the
// samples of the last two lines (a line is learned only when the gate after
// next is crossed), by the parity of their counted gate number.
struct RiderLines {
  int passed = 0;
  int seen_index = -1;  // gate index and its passed state the count was made for
  bool seen_passed = false;
  std::vector<LineSample> buffer[2];
  bool cancelled[2] = {false, false};
};
RiderLines riders[max_riders];

bool entry_counted(int k) {
  return lap_entry(&track.timing, k) < pass_through_flag;
}

// Counted gates among running indices 0 .. k - 1.
int counted_before(int k) {
  int n = 0;
  for (int i = 0; i < k; ++i)
    if (entry_counted(i)) ++n;
  return n;
}

// The running index of counted gate n, or -1.
int index_of_counted(int n) {
  if (n < 0) return -1;
  int limit = (n + 1) * std::max(1, track.timing.first_lap + track.timing.normal_lap) + 1;
  for (int i = 0, c = 0; i < limit; ++i) {
    if (!entry_counted(i)) continue;
    if (c == n) return i;
    ++c;
  }
  return -1;
}

int passed_count(const Bike* bike, RiderLines* r) {
  int k = bike->gate_index;
  bool passed = gate_tick(bike, k) != -1;
  if (k != r->seen_index || passed != r->seen_passed) {
    r->seen_index = k;
    r->seen_passed = passed;
    r->passed = counted_before(k) + (passed && entry_counted(k) ? 1 : 0);
  }
  return r->passed;
}

// Tick of counted gate n, or -1 when it was skipped.
int64_t counted_tick(const Bike* bike, int n) {
  int k = index_of_counted(n);
  return k < 0 ? -1 : gate_tick(bike, k);
}

bool samples_match(const std::vector<LineSample>& a, const std::vector<LineSample>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    float dx = a[i].x - b[i].x, dy = a[i].y - b[i].y, dz = a[i].z - b[i].z;
    if (std::fabs(a[i].speed - b[i].speed) > duplicate_speed ||
        dx * dx + dy * dy + dz * dz > duplicate_distance_squared)
      return false;
  }
  return true;
}

LineSample sample_of(const Bike* bike) {
  dBodyID frame = bike_frame_body(bike);
  const dReal* p = dBodyGetPosition(frame);
  const dReal* v = dBodyGetLinearVel(frame);
  float speed = static_cast<float>(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]));
  if (bike->wheels[0].depth <= 0 && bike->wheels[1].depth <= 0) speed = -speed;
  return {static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2]), speed,
          roll_angle(frame)};
}

// The learning step for the line of counted gate n, whose samples are in
// buffer n mod 2, once counted gate n + 2 has been crossed.
void learn_completed(const Bike* bike, RiderLines* r, int n) {
  int b = n & 1;
  int segment = line_segment(&line_table, n);
  int64_t t0 = counted_tick(bike, n), ta = counted_tick(bike, n + 1),
          tb = counted_tick(bike, n + 2);
  if (r->buffer[b].empty() || r->cancelled[b] || t0 < 0 || ta < 0 || tb < 0 || segment < 0) {
    if (debug_level >= 1) log_printf("auto pilot: %d canceled\n", segment);
  } else {
    line_learn(&line_table, segment, r->buffer[b], static_cast<int32_t>(ta - t0),
               static_cast<int32_t>(tb - t0));
  }
  r->buffer[b].clear();
  r->cancelled[b] = false;
}

// Distance (feet) from the frame to the robot's line between the samples
// around its position, and the larger recorded speed there.
void robot_line_position(const Bike* bike, float* distance, float* speed) {
  const RobotState& st = robot_state[bike->slot];
  *distance = 1e9f;
  *speed = 0;
  int n = static_cast<int>(st.line.size());
  if (n == 0) return;
  // A line of one sample is that one point.
  int i = n < 2 ? 0 : std::clamp(static_cast<int>(std::floor(line_sample_index(bike))), 1, n - 1);
  const LineSample& a = st.line[std::max(i - 1, 0)];
  const LineSample& c = st.line[i];
  const dReal* p = dBodyGetPosition(bike_frame_body(bike));
  double ax = c.x - a.x, ay = c.y - a.y, az = c.z - a.z;
  double px = p[0] - a.x, py = p[1] - a.y, pz = p[2] - a.z;
  double len2 = ax * ax + ay * ay + az * az;
  double t = len2 > 0 ? std::clamp((px * ax + py * ay + pz * az) / len2, 0.0, 1.0) : 0;
  double dx = px - t * ax, dy = py - t * ay, dz = pz - t * az;
  *distance = static_cast<float>(std::sqrt(dx * dx + dy * dy + dz * dz));
  *speed = std::max(std::fabs(a.speed), std::fabs(c.speed));
}

float frame_speed(const Bike* bike) {
  const dReal* v = dBodyGetLinearVel(bike_frame_body(bike));
  return static_cast<float>(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]));
}

LineSlot* picked_line(int n, int32_t id) {
  int segment = line_segment(&line_table, n);
  int s = line_slot_of(&line_table, segment, id);
  return s < 0 ? nullptr : &line_table.segments[segment][s];
}

// A robot completed both spans of the line it picked for counted gate n.
void robot_run_completed(const Bike* bike, int n) {
  RobotState& st = robot_state[bike->slot];
  int32_t& id = st.picked[n & 3];
  LineSlot* line = id ? picked_line(n, id) : nullptr;
  id = 0;
  if (!line) return;
  int64_t t0 = counted_tick(bike, n), ta = counted_tick(bike, n + 1),
          tb = counted_tick(bike, n + 2);
  float distance, speed;
  robot_line_position(bike, &distance, &speed);
  if (distance <= 4 && speed >= frame_speed(bike) * 15 / 16 && t0 >= 0 && ta >= 0 && tb >= 0) {
    int32_t first = static_cast<int32_t>(ta - t0), both = static_cast<int32_t>(tb - t0);
    line->runs++;
    line->best_first = std::min(line->best_first, first);
    line->best_both = std::min(line->best_both, both);
    line->sum_first += first;
    line->sum_both += both;
  } else {
    line->failures++;
  }
}

// A robot that stalls blames the line it is on, and the one before when it
// left that only a moment ago.
void robot_stalled(const Bike* bike, int passed) {
  RobotState& st = robot_state[bike->slot];
  int current = passed - 1;
  if (current < 0) return;
  if (LineSlot* l = st.picked[current & 3] ? picked_line(current, st.picked[current & 3]) : nullptr)
    l->failures++;
  int64_t t = counted_tick(bike, current);
  if (current >= 1 && t >= 0 && tick_count - t < 128) {
    int previous = current - 1;
    if (LineSlot* l =
            st.picked[previous & 3] ? picked_line(previous, st.picked[previous & 3]) : nullptr)
      l->failures++;
  }
}

// A finished robot slows to a stop over the rest of its line.
void robot_finished(int slot) {
  RobotState& st = robot_state[slot];
  int n = static_cast<int>(st.line.size());
  int from = std::clamp(st.target_index, 0, n);
  int span = n - 1 - from;
  for (int k = from; k < n && span > 0; ++k) {
    float remaining = static_cast<float>(n - 1 - k) / span;
    st.line[k].speed *= 0.25f + 0.75f * remaining;
  }
}

// The filled slot of a segment with the smallest time_first (the first of equals).
const LineSlot* fastest_line(int segment) {
  if (segment < 0 || segment >= static_cast<int>(line_table.segments.size())) return nullptr;
  const LineSlot* best = nullptr;
  for (const LineSlot& l : line_table.segments[segment])
    if (l.sample_count > 0 && (!best || l.time_first < best->time_first)) best = &l;
  return best;
}

}  // namespace

bool rider_guide_point(const Bike* bike, float point[3]) {
  if (bike->slot < 0 || bike->slot >= max_riders || line_table.segments.empty()) return false;
  int n = std::max(riders[bike->slot].passed - 1, 0);
  int segment = line_segment(&line_table, n);
  int next = line_segment_next(&line_table, segment);
  const LineSlot* line = fastest_line(segment);
  if (!line) return false;
  const dReal* p = dBodyGetPosition(bike_frame_body(bike));
  auto nearest_sample = [&](const LineSlot* l) {
    int nearest = 0;
    float nearest_d = 1e30f;
    for (int k = 0; k < l->sample_count; ++k) {
      const LineSample& q = l->samples[k];
      float dx = q.x - static_cast<float>(p[0]), dz = q.z - static_cast<float>(p[2]);
      if (dx * dx + dz * dz < nearest_d) nearest_d = dx * dx + dz * dz, nearest = k;
    }
    return nearest;
  };
  // A second beyond the nearest sample, carried on into the next segment's
  // fastest line; past the line's last sample the nearest one is looked for
  // on that next line instead (one segment further at most).
  int nearest = nearest_sample(line);
  int k = nearest + 4;
  if (nearest == line->sample_count - 1) {
    line = fastest_line(next);
    if (!line) return false;
    k = nearest_sample(line) + 4;
  } else if (k >= line->sample_count) {
    k -= line->sample_count;
    line = fastest_line(next);
    if (!line) return false;
  }
  const LineSample& g = line->samples[std::min(k, line->sample_count - 1)];
  point[0] = g.x;
  point[1] = g.y;
  point[2] = g.z;
  return true;
}

LineOutcome line_learn(LineTable* t, int segment, const std::vector<LineSample>& samples,
                       int32_t t1, int32_t t2) {
  auto& slots = t->segments[segment];
  for (const LineSlot& s : slots) {
    if (s.sample_count > 0 && samples_match(s.samples, samples)) {
      if (debug_level >= 1) log_printf("auto pilot: %d rejected (duplicate)\n", segment);
      return LineOutcome::duplicate;
    }
  }
  int chosen = -1;
  for (int i = 0; i < line_slots && chosen < 0; ++i)
    if (slots[i].sample_count == 0) chosen = i;
  if (chosen < 0) chosen = line_victim(t, segment);
  if (chosen < 0 || line_slot_cost(slots[chosen]) < int64_t{t2} * 5 / 4) {
    if (debug_level >= 1) log_printf("auto pilot: %d rejected (too slow)\n", segment);
    return LineOutcome::too_slow;
  }
  LineSlot& s = slots[chosen];
  if (debug_level >= 1 && s.sample_count > 0) {
    double first = s.runs ? s.sum_first / 128.0 / s.runs : 0;
    double both = s.runs ? s.sum_both / 128.0 / s.runs : 0;
    log_printf("auto pilot: evicting %d (times: %.2f %.2f tested (%d %d): %.2f %.2f repl: %f %f)\n",
               segment, s.time_first / 128.0, s.time_both / 128.0, s.runs, s.failures, first, both,
               t1 / 128.0, t2 / 128.0);
  }
  line_slot_fill(&s, samples, t1, t2);
  return LineOutcome::learned;
}

int line_slot_of(const LineTable* t, int segment, int32_t id) {
  if (segment < 0 || segment >= static_cast<int>(t->segments.size()) || id == 0) return -1;
  for (int i = 0; i < line_slots; ++i)
    if (t->segments[segment][i].sample_count > 0 && t->segments[segment][i].id == id) return i;
  return -1;
}

void lines_rider_reset(int slot) {
  RiderLines& r = riders[slot];
  r.passed = 0;
  r.seen_index = -1;
  r.seen_passed = false;
  for (int b = 0; b < 2; ++b) {
    r.buffer[b].clear();
    r.buffer[b].reserve(256);  // room for a long segment, so the tick rarely allocates
    r.cancelled[b] = false;
  }
}

void lines_record(Bike* bike) {
  timing_gate_check(bike);
  if (line_table.segments.empty() || bike->slot < 0 || bike->slot >= max_riders) return;
  RiderLines& r = riders[bike->slot];
  RobotState& st = robot_state[bike->slot];
  bool is_robot = st.personality != 0;
  int before = r.passed;
  int passed = passed_count(bike, &r);
  if (passed < before) {
    // Moved back (a new attempt or a seek): what was recording no longer fits.
    for (int b = 0; b < 2; ++b) {
      r.buffer[b].clear();
      r.cancelled[b] = false;
    }
  }
  if (!is_robot && (bike->fallen || bike->finished)) {
    // Nothing a fallen or finished rider rides is learned: neither the line
    // being recorded nor the one still waiting for its second span, whose
    // time would hold the fall or the ride after the flag.
    r.cancelled[0] = r.cancelled[1] = true;
  }
  for (int g = before; g < passed; ++g) {
    // Counted gate g was crossed: the line being recorded ends here, and the
    // line of gate g - 2 has both its spans.
    if (bike->stalled && g >= 1) r.cancelled[(g - 1) & 1] = true;
    if (g >= 2) {
      if (is_robot)
        robot_run_completed(bike, g - 2);
      else
        learn_completed(bike, &r, g - 2);
    }
  }
  if (is_robot) {
    if (bike->stalled && !st.was_stalled) robot_stalled(bike, passed);
    st.was_stalled = bike->stalled;
    if (bike->finished && !st.was_finished) robot_finished(bike->slot);
    st.was_finished = bike->finished;
    return;
  }
  if (passed < 1) return;
  int b = (passed - 1) & 1;
  if (tick_count % line_sample_ticks == 0 && !r.cancelled[b])
    r.buffer[b].push_back(sample_of(bike));
}
