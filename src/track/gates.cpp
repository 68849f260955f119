// Timing gates and start slots: the timing_gates file, the lap sequences,
// the gate-passing test and the start gate statues in front of the slots.
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>

#include "files/files.h"
#include "platform/platform.h"
#include "track/objects.h"
#include "track/track.h"

namespace {

// Section words are read with a width of 80 characters.
using Word = char[81];

// Wraps an angle outside -π..π back into it, radians.
float angle_wrap(float angle) {
  // The result is the angle minus a whole number of turns. For example, 4 gives turns (4+π)/2π ≈
  // 1.137; its fraction 0.137 × 2π − π ≈ −2.283, which is 4 − 2π.
  constexpr double pi = std::numbers::pi;
  if (angle >= -pi && angle <= pi) return angle;
  double turns = (angle + pi) / (2 * pi);
  return static_cast<float>((turns - std::floor(turns)) * 2 * pi - pi);
}

// Reads integers into the sequence until one fails or the limit is reached;
// returns how many were read.
int sequence_read(DataFile* f, std::vector<int32_t>* sequence) {
  // The count covers only this call, while entries go on the end of the shared sequence, so the
  // normal lap's entries follow the first lap's.
  int count = 0;
  int32_t entry;
  while (count < max_lap_entries && data_scanf(f, "%d", &entry) == 1) {
    sequence->push_back(entry);
    ++count;
  }
  return count;
}

// Keeps an entry's pass-through flag and clamps its gate to the gates there are.
int32_t entry_normalise(int32_t entry, int gate_count) {
  // A negative entry becomes plain gate 0 without the flag. With 5 gates, pass_through_flag + 7
  // becomes pass_through_flag + 4. With no gates the clamp reaches −1 and then settles on 0.
  if (entry < 0) return 0;
  int32_t flag = entry >= pass_through_flag ? pass_through_flag : 0;
  int32_t gate = entry % pass_through_flag;
  if (gate > gate_count - 1) gate = gate_count - 1;
  if (gate < 0) gate = 0;
  return flag + gate;
}

// An entry below pass_through_flag carries no flag and counts as timed.
int timed_count(const int32_t* entries, int n) {
  int timed = 0;
  for (int i = 0; i < n; ++i)
    if (entries[i] < pass_through_flag) ++timed;
  return timed;
}

}  // namespace

// Headings are only tried in the order startinggate, checkpoints, firstlap, normallap. Any of them
// may be absent, but a heading out of that order ends the reading there.
void timing_gates_read(TrackTiming* timing, DataFile* f) {
  *timing = TrackTiming{};
  Word word;
  bool have_word = data_scanf(f, " %80s ", word) == 1;

  if (have_word && strcmp(word, "startinggate:") == 0) {
    StartSlot slot;
    while (static_cast<int>(timing->slots.size()) < max_start_slots &&
           data_scanf(f, " [ %f %f %f ] %f ", &slot.x, &slot.y, &slot.z, &slot.angle) == 4) {
      slot.angle = angle_wrap(slot.angle);
      timing->slots.push_back(slot);
    }
    have_word = data_scanf(f, " %80s ", word) == 1;
  }
  if (have_word && strcmp(word, "checkpoints:") == 0) {
    TimingGate g;
    while (static_cast<int>(timing->gates.size()) < max_timing_gates &&
           data_scanf(f, "%f [ %f %f %f ] [ %f %f %f ] ", &g.radius, &g.centre[0], &g.centre[1],
                      &g.centre[2], &g.direction[0], &g.direction[1], &g.direction[2]) == 7)
      timing->gates.push_back(g);
    have_word = data_scanf(f, " %80s ", word) == 1;
  }
  if (have_word && strcmp(word, "firstlap:") == 0) {
    // The counts record where each lap lies in sequence: the first lap at 0..first_lap−1, then
    // normal_lap entries after it.
    timing->first_lap = sequence_read(f, &timing->sequence);
    have_word = data_scanf(f, " %80s ", word) == 1;
  }
  if (have_word && strcmp(word, "normallap:") == 0)
    timing->normal_lap = sequence_read(f, &timing->sequence);

  int gate_count = static_cast<int>(timing->gates.size());
  // Normalising waits until the gate count is final, because gates are clamped against it.
  for (int32_t& entry : timing->sequence) entry = entry_normalise(entry, gate_count);
  timing->first_lap_timed = timed_count(timing->sequence.data(), timing->first_lap);
  timing->normal_lap_timed =
      timed_count(timing->sequence.data() + timing->first_lap, timing->normal_lap);

  // A first lap made only of pass-through entries, for example, leaves no timed gate in it and
  // discards every gate and lap.
  bool usable = gate_count > 0 && timing->first_lap > 0 && timing->normal_lap > 0 &&
                timing->first_lap_timed > 0 && timing->normal_lap_timed > 0;
  if (!usable) {
    // Without a complete lap no laps are counted; the start slots still stand.
    timing->gates.clear();
    timing->sequence.clear();
    timing->first_lap = timing->normal_lap = 0;
    timing->first_lap_timed = timing->normal_lap_timed = 0;
    return;
  }
  if (debug_level >= 1)
    log_printf("Found %d timing gates, first lap has %d gates, normal lap has %d\n", gate_count,
               timing->first_lap, timing->normal_lap);
}

bool timing_gates_write(const TrackTiming* timing, const char* dir) {
  DataFile* f = track_file_create(std::string("@") + dir, "timing_gates");
  if (!f) return false;
  if (!timing->slots.empty()) {
    data_printf(f, "startinggate:\n");
    for (const StartSlot& s : timing->slots) {
      data_printf(f, "[%f %f %f]", s.x, s.y, s.z);
      data_printf(f, " %f\n", s.angle);
    }
  }
  if (!timing->gates.empty()) {
    data_printf(f, "checkpoints:\n");
    for (const TimingGate& g : timing->gates) {
      data_printf(f, "%f ", g.radius);
      data_printf(f, "[%f %f %f]", g.centre[0], g.centre[1], g.centre[2]);
      data_printf(f, " ");
      data_printf(f, "[%f %f %f]", g.direction[0], g.direction[1], g.direction[2]);
      data_printf(f, "\n");
    }
  }
  // The single pointer runs on from the first lap's entries into the normal lap's, so the output
  // keeps the layout the reader builds.
  const char* headings[2] = {"firstlap:\n", "normallap:\n"};
  int counts[2] = {timing->first_lap, timing->normal_lap};
  const int32_t* entry = timing->sequence.data();
  for (int k = 0; k < 2; ++k) {
    if (counts[k] <= 0) continue;
    data_printf(f, "%s", headings[k]);
    for (int i = 0; i < counts[k]; ++i) data_printf(f, "%d ", *entry++);
    data_printf(f, "\n");
  }
  return track_file_finish(f, std::string("@") + dir, "timing_gates");
}

// Only x and z are used. With centre (0, 0), radius 5 and direction (1, 0), the point (3, 4) lies
// on the circle with a dot product of 3 and passes, while (−1, 0) is behind the gate and fails.
bool gate_passed(const TimingGate& gate, float px, float pz) {
  float dx = px - gate.centre[0];
  float dz = pz - gate.centre[2];
  if (dx * dx + dz * dz > gate.radius * gate.radius) return false;
  return dx * gate.direction[0] + dz * gate.direction[2] >= 0;
}

// With first_lap 3 and normal_lap 4, p 0..2 come from the first lap, and p 9 gives sequence[3 + 6
// % 4] = sequence[5], because the normal lap repeats.
int32_t lap_entry(const TrackTiming* timing, int p) {
  int f = timing->first_lap, n = timing->normal_lap;
  if (p < 0 || n <= 0) return -1;
  if (p < f) return timing->sequence[p];
  return timing->sequence[f + (p - f) % n];
}

// With first_lap 3 and normal_lap 4: p 2 gives 0, p 3 to 6 give 1, and p 7 gives 2.
int laps_completed_at(const TrackTiming* timing, int p) {
  int f = timing->first_lap, n = timing->normal_lap;
  if (p < f || n <= 0) return 0;
  return (p - f) / n + 1;
}

void start_gates_create(Track* track) {
  for (StartSlot& slot : track->timing.slots) {
    // The gate stands 3 feet ahead of the slot along its heading.
    float x = slot.x - 3 * std::sin(slot.angle);
    float z = slot.z - 3 * std::cos(slot.angle);
    // slot.y goes in as the statue's lift over the ground, and the slot keeps the returned statue
    // index.
    slot.gate_statue = statue_create(track, x, slot.y, z, slot.angle, "@startgate.jm",
                                     "@startgate.ppm", "@startgate.shp");
  }
}
