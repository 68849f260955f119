// The racing line table: segments of timed gates, candidate line slots, the
// eviction rule, and the lines file that keeps learned lines between runs.
#include <cmath>
#include <utility>

#include "files/files.h"
#include "platform/platform.h"
#include "robots/robots.h"
#include "track/lines_ground.h"
#include "track/track.h"

LineTable line_table;
bool line_learning = false;
const char* const robot_skill_names[robot_skills] = {"Novice", "Amateur", "Expert"};

namespace {

// Every line ever filled gets the next number, so ids stay unique across tables.
int32_t line_id_counter = 0;

// Protection of successful lines stops once this many of a segment's lines succeed.
constexpr int line_protect_below = 23;
// Feet; a line starting this far from every other counts as a distinct choice.
constexpr float line_distinct_start = 2.0f;

const char* const skill_file_names[robot_skills] = {"lines_novice", "lines_amateur",
                                                    "lines_expert"};

int timed_entries(const TrackTiming* timing, int from, int count) {
  int n = 0;
  for (int i = from; i < from + count; ++i)
    if (timing->sequence[i] < pass_through_flag) ++n;
  return n;
}

// True when only white space is left.
bool at_end(DataFile* f) {
  int c = data_getc(f);
  while (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f')
    c = data_getc(f);
  if (c < 0) return true;
  data_ungetc(f, c);
  return false;
}

// Drops the rest of a line that did not parse; false at the end of the file.
bool skip_line(DataFile* f) {
  int c = data_getc(f);
  while (c >= 0 && c != '\n') c = data_getc(f);
  return c >= 0;
}

bool sample_finite(const LineSample& s) {
  return std::isfinite(s.x) && std::isfinite(s.y) && std::isfinite(s.z) && std::isfinite(s.speed) &&
         std::isfinite(s.lean);
}

// Reads one record (statistics and samples) into s; s stays empty when any
// part fails. False when the file ended.
bool record_read(DataFile* f, LineSlot* s) {
  LineSlot r;
  int32_t count = 0;
  int got =
      data_scanf(f, "%d %d %d %d %d %d %d %d %d\n", &count, &r.time_first, &r.time_both, &r.runs,
                 &r.best_first, &r.best_both, &r.sum_first, &r.sum_both, &r.failures);
  if (got != 9) return skip_line(f);
  bool good = count > 0;
  std::vector<LineSample> samples;
  for (int32_t i = 0; i < count; ++i) {
    if (at_end(f)) return false;
    LineSample p;
    if (data_scanf(f, "[%f %f %f] %f %f\n", &p.x, &p.y, &p.z, &p.speed, &p.lean) != 5) {
      good = false;
      if (!skip_line(f)) return false;
    } else if (!sample_finite(p)) {
      good = false;
    } else if (good) {
      // Grown one sample at a time, so a wild count costs no more than the file holds.
      samples.push_back(p);
    }
  }
  if (!good) return true;
  line_slot_fill(s, std::move(samples), r.time_first, r.time_both);
  s->runs = r.runs;
  s->best_first = r.best_first;
  s->best_both = r.best_both;
  s->sum_first = r.sum_first;
  s->sum_both = r.sum_both;
  s->failures = r.failures;
  line_slot_limit(s);
  return true;
}

float distance_squared(const LineSample& a, const LineSample& b) {
  float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}

}  // namespace

void line_table_create(LineTable* t, const TrackTiming* timing) {
  t->segments.clear();
  t->first_segments = 0;
  t->normal_segments = 0;
  if (timing->gates.empty() ||
      static_cast<int>(timing->sequence.size()) != timing->first_lap + timing->normal_lap)
    return;
  int f = timed_entries(timing, 0, timing->first_lap);
  int l = timed_entries(timing, timing->first_lap, timing->normal_lap);
  if (f < 1 || l < 1) return;
  t->first_segments = f;
  t->normal_segments = l;
  t->segments.resize(f + l);
}

void line_slot_empty(LineSlot* s) {
  *s = LineSlot{};
}

void line_table_clear(LineTable* t) {
  for (auto& segment : t->segments)
    for (LineSlot& s : segment) line_slot_empty(&s);
}

void lines_clear() {
  line_table_clear(&line_table);
}

int line_segment(const LineTable* t, int n) {
  int f = t->first_segments, l = t->normal_segments;
  if (l < 1 || n < 0) return -1;
  return n < f ? n : f + (n - f) % l;
}

void line_slot_fill(LineSlot* s, std::vector<LineSample> samples, int32_t t1, int32_t t2) {
  line_slot_empty(s);
  s->sample_count = static_cast<int32_t>(samples.size());
  s->samples = std::move(samples);
  s->time_first = t1;
  s->time_both = t2;
  s->id = ++line_id_counter;
}

int64_t line_slot_cost(const LineSlot& s) {
  int64_t runs = s.runs, failures = s.failures;
  if (runs == 0) return int64_t{s.time_both} * 5 / 4 + (failures > 0 ? line_failure_penalty : 0);
  int64_t tries = runs + failures;
  int64_t penalty = tries > 0 ? line_failure_penalty * failures / tries : 0;
  return penalty + s.sum_both / runs;
}

int line_victim(const LineTable* t, int segment) {
  if (segment < 0 || segment >= static_cast<int>(t->segments.size())) return -1;
  const auto& slots = t->segments[segment];
  int succeeding = 0;
  for (const LineSlot& s : slots)
    if (s.sample_count > 0 && s.failures < s.runs) ++succeeding;
  bool protect = succeeding < line_protect_below;
  int victim = -1;
  int64_t victim_cost = 0;
  for (int i = 0; i < line_slots; ++i) {
    const LineSlot& s = slots[i];
    if (s.sample_count <= 0 || (protect && s.failures < s.runs)) continue;
    int64_t cost = line_slot_cost(s);
    bool distinct = true;
    for (int j = 0; j < line_slots && distinct; ++j) {
      const LineSlot& o = slots[j];
      if (j == i || o.sample_count <= 0) continue;
      if (distance_squared(s.samples[0], o.samples[0]) < line_distinct_start * line_distinct_start)
        distinct = false;
    }
    if (distinct) cost = cost * 3 / 4;
    if (victim < 0 || cost > victim_cost) {
      victim = i;
      victim_cost = cost;
    }
  }
  return victim;
}

void line_slot_limit(LineSlot* s) {
  if (s->runs < 0) s->runs = 0;
  if (s->failures < 0) s->failures = 0;
  if (s->sum_first < 0) s->sum_first = 0;
  if (s->sum_both < 0) s->sum_both = 0;
  for (int i = 0; i < 16 && (s->runs > line_count_limit || s->failures > line_count_limit ||
                             s->sum_both > line_sum_limit);
       ++i) {
    int64_t runs = s->runs, halved = runs / 2;
    // The sums follow the runs so that the average time stays what it was.
    if (runs > 0) {
      s->sum_first = static_cast<int32_t>(s->sum_first * halved / runs);
      s->sum_both = static_cast<int32_t>(s->sum_both * halved / runs);
    } else {
      s->sum_first /= 2;
      s->sum_both /= 2;
    }
    s->runs = static_cast<int32_t>(halved);
    s->failures /= 2;
  }
  if (s->sum_first > line_sum_limit) s->sum_first = line_sum_limit;
  if (s->sum_both > line_sum_limit) s->sum_both = line_sum_limit;
  if (s->runs > line_count_limit) s->runs = line_count_limit;
  if (s->failures > line_count_limit) s->failures = line_count_limit;
}

bool lines_read(LineTable* t, DataFile* f) {
  int32_t count = -1;
  if (data_scanf(f, "ct03 %d\n", &count) != 1 || count != static_cast<int>(t->segments.size()))
    return false;
  for (auto& segment : t->segments) {
    if (at_end(f)) break;
    int32_t filled = 0;
    if (data_scanf(f, "%d\n", &filled) != 1) {
      if (!skip_line(f)) break;
      continue;
    }
    // Records beyond the slots are read and dropped so the next segment stays in step.
    LineSlot spare;
    bool more = true;
    for (int32_t i = 0; i < filled && more; ++i) {
      if (at_end(f)) return true;
      LineSlot* s = i < line_slots ? &segment[i] : &spare;
      more = record_read(f, s);
      line_slot_empty(&spare);
    }
    if (!more) break;
  }
  return true;
}

void lines_write(const LineTable* t, DataFile* f) {
  data_printf(f, "ct03 %d\n", static_cast<int>(t->segments.size()));
  for (const auto& segment : t->segments) {
    int filled = 0;
    for (const LineSlot& s : segment)
      if (s.sample_count > 0) ++filled;
    data_printf(f, "%d\n", filled);
    for (const LineSlot& s : segment) {
      if (s.sample_count <= 0) continue;
      data_printf(f, "%d %d %d %d %d %d %d %d %d\n", s.sample_count, s.time_first, s.time_both,
                  s.runs, s.best_first, s.best_both, s.sum_first, s.sum_both, s.failures);
      for (const LineSample& p : s.samples)
        data_printf(f, "[%f %f %f] %f %f\n", p.x, p.y, p.z, p.speed, p.lean);
    }
  }
}

std::string lines_file_name(const char* track_dir, int skill) {
  if (skill < 0 || skill >= robot_skills) return "";
  return std::string("@") + track_dir + "/" + skill_file_names[skill];
}

bool lines_load(const Track* track, int skill) {
  line_table_create(&line_table, &track->timing);
  std::string name = lines_file_name(track->dir.c_str(), skill);
  if (line_table.segments.empty() || name.empty()) return false;
  DataFile* f = data_open(name.c_str(), "rb");
  if (!f) return false;
  bool fits = lines_read(&line_table, f);
  data_close(f);
  if (!fits) lines_clear();
  // Lines made before the ground was edited still lead round the lap (the
  // gates are where they were), so the robots ride them; learning adapts them.
  if (fits && lines_ground_is_old(track))
    show_messagef("Racing lines of '%s' were made before the track was edited\n",
                  track->dir.c_str());
  return fits;
}

bool lines_save(const Track* track, int skill) {
  std::string name = lines_file_name(track->dir.c_str(), skill);
  if (!line_learning || name.empty() || line_table.segments.empty()) return false;
  // Written beside the old file and renamed over it, so a crash or a full
  // disk never leaves a cut-off file where learned lines stood.
  // Always in the home directory, where the rename looks, never in the data directory.
  const char* home = data_dir(0);
  if (!home) return false;
  std::string fresh = home + name.substr(1) + ".new";
  DataFile* f = data_open(fresh.c_str(), "wb");
  if (!f) {
    show_messagef("Can't write '%s'\n", fresh.c_str());
    return false;
  }
  lines_write(&line_table, f);
  bool written = data_flush(f);
  data_close(f);
  if (!written || !data_rename(fresh.c_str(), name.c_str())) {
    show_messagef("Can't write '%s'\n", name.c_str() + 1);
    return false;
  }
  return true;
}
