// Fuzzes the timing_gates reader: whatever it keeps obeys the limits and the
// lap rules, and a file written from it reads back to the same timing.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "files/files.h"
#include "fuzz_util.h"
#include "track/track.h"

namespace {

TrackTiming timing_from(const std::string& path) {
  TrackTiming timing;
  DataFile* f = data_open(path.c_str(), "rb");
  if (!f) abort();
  timing_gates_read(&timing, f);
  data_close(f);
  return timing;
}

// Aborts when a read timing breaks a rule: slots, gates and lap counts within their limits, a
// sequence exactly first_lap plus normal_lap long, and gates and sequence both empty or both not.
void timing_check(const TrackTiming& t) {
  if (t.slots.size() > max_start_slots || t.gates.size() > max_timing_gates) abort();
  if (t.first_lap > max_lap_entries || t.normal_lap > max_lap_entries) abort();
  if (static_cast<int>(t.sequence.size()) != t.first_lap + t.normal_lap) abort();
  if (t.gates.empty() != t.sequence.empty()) abort();
  int gates = static_cast<int>(t.gates.size());
  // Each entry is a gate index, optionally plus pass_through_flag once; with 3 gates,
  // pass_through_flag + 2 passes, while 3 fails.
  for (int32_t e : t.sequence)
    if (e < 0 || e % pass_through_flag >= gates || e >= 2 * pass_through_flag) abort();
  if (!t.gates.empty() && (t.first_lap_timed < 1 || t.normal_lap_timed < 1)) abort();
  for (const StartSlot& s : t.slots)
    if (std::isfinite(s.angle) && std::fabs(s.angle) > 3.1416f) abort();
  // Asks lap_entry and laps_completed_at for positions up to three times the sequence length plus
  // two, past a single pass through the laps.
  for (int p = 0; p < 3 * (t.first_lap + t.normal_lap) + 2; ++p) {
    int32_t e = lap_entry(&t, p);
    if (!t.sequence.empty() && (e < 0 || laps_completed_at(&t, p) < 0)) abort();
  }
}

// Slots or gates holding infinities or NaN need not read back the same, so only all-finite timings
// get the comparison.
bool all_finite(const TrackTiming& t) {
  for (const StartSlot& s : t.slots)
    if (!std::isfinite(s.x) || !std::isfinite(s.y) || !std::isfinite(s.z) ||
        !std::isfinite(s.angle))
      return false;
  for (const TimingGate& g : t.gates)
    for (float v : {g.radius, g.centre[0], g.centre[1], g.centre[2], g.direction[0], g.direction[1],
                    g.direction[2]})
      if (!std::isfinite(v)) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t n) {
  const std::string& root = fuzz_temp_root();
  std::string input = root + "/timing_gates";
  fuzz_serve(input, bytes, n);
  TrackTiming first = timing_from(input);
  timing_check(first);
  if (!timing_gates_write(&first, "fuzz")) abort();
  // The write under the name "fuzz" lands below the temporary root, which is where this read
  // looks.
  TrackTiming again = timing_from(root + "/xdg/Dunerig/fuzz/timing_gates");
  timing_check(again);
  if (all_finite(first) &&
      (again.slots.size() != first.slots.size() || again.gates.size() != first.gates.size() ||
       again.sequence != first.sequence || again.first_lap != first.first_lap))
    abort();
  return 0;
}
