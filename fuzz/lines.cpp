// Fuzzes the lines file reader on a small fixed track: whatever it keeps fits
// the slots and the limits, and a saved table reads back the same.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "files/files.h"
#include "fuzz_util.h"
#include "robots/robots.h"
#include "track/track.h"

namespace {

// Three gates; the first lap passes one without timing it: 2 + 3 segments.
Track& fuzz_track() {
  static Track t = [] {
    Track r;
    r.dir = "fuzzlines";
    r.timing.gates.resize(3);
    r.timing.sequence = {0, pass_through_flag + 1, 1, 2, 0, 1};
    r.timing.first_lap = 3;
    r.timing.normal_lap = 3;
    r.timing.first_lap_timed = 2;
    r.timing.normal_lap_timed = 3;
    return r;
  }();
  return t;
}

void table_check(const LineTable& t) {
  if (t.segments.size() != 5) abort();
  for (int g = 0; g < 5; ++g) {
    for (const LineSlot& s : t.segments[g]) {
      if (s.sample_count < 0 || static_cast<size_t>(s.sample_count) != s.samples.size()) abort();
      if (s.sample_count == 0) {
        if (s.id != 0 || s.runs != 0 || s.time_both != line_time_none) abort();
        continue;
      }
      if (s.id <= 0 || s.runs < 0 || s.runs > line_count_limit || s.failures < 0 ||
          s.failures > line_count_limit || s.sum_first < 0 || s.sum_first > line_sum_limit ||
          s.sum_both < 0 || s.sum_both > line_sum_limit)
        abort();
      for (const LineSample& p : s.samples)
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z) ||
            !std::isfinite(p.speed) || !std::isfinite(p.lean))
          abort();
      line_slot_cost(s);
    }
    int victim = line_victim(&t, g);
    if (victim >= line_slots || (victim >= 0 && t.segments[g][victim].sample_count == 0)) abort();
  }
}

bool same_statistics(const LineSlot& a, const LineSlot& b) {
  return a.sample_count == b.sample_count && a.time_first == b.time_first &&
         a.time_both == b.time_both && a.runs == b.runs && a.best_first == b.best_first &&
         a.best_both == b.best_both && a.sum_first == b.sum_first && a.sum_both == b.sum_both &&
         a.failures == b.failures;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t n) {
  static const bool ready = [] {
    fuzz_temp_root();
    line_learning = true;
    return true;
  }();
  (void)ready;
  Track& trk = fuzz_track();
  // The input is read from memory; what is saved goes to the disk and is
  // served back under the same name (replacing a served name keeps the file
  // list, where removing it would have every open walk the folders again).
  fuzz_serve("@fuzzlines/lines_novice", bytes, n);
  lines_load(&trk, 0);
  table_check(line_table);
  LineTable first = line_table;
  if (!lines_save(&trk, 0)) abort();
  fuzz_serve("@fuzzlines/lines_novice", fuzz_home_file("fuzzlines/lines_novice"));
  if (!lines_load(&trk, 0)) abort();
  table_check(line_table);
  // Saving packs each segment's filled slots from slot 0, in order.
  for (int g = 0; g < 5; ++g) {
    int k = 0;
    for (const LineSlot& s : first.segments[g]) {
      if (s.sample_count == 0) continue;
      if (!same_statistics(s, line_table.segments[g][k++])) abort();
    }
    if (k < line_slots && line_table.segments[g][k].sample_count != 0) abort();
  }
  return 0;
}
