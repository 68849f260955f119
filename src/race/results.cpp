// The results file "@results.txt": the final order of the finishers with
// their total and best lap times, then every finisher's gate times by lap.
#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>

#include "bike/bike.h"
#include "files/files.h"
#include "race/race.h"
#include "track/track.h"

namespace {

// Ticks as whole milliseconds, rounded.
int64_t ticks_ms(int64_t ticks) {
  return std::llround(static_cast<double>(ticks) * 1000.0 / 128.0);
}

// "m:ss.mmm" with the minutes right-aligned in three columns.
void time_print(DataFile* f, int64_t ms) {
  data_printf(f, "%3d:%02d.%03d", static_cast<int>(ms / 60000), static_cast<int>(ms / 1000 % 60),
              static_cast<int>(ms % 1000));
}

void results_print(DataFile* f) {
  data_printf(f, "Time=%.2f|Laps=%d|Track=%s|Date=%ld\r\n",
              static_cast<double>(race_time_limit) / 128.0, race_extra_laps, track.dir.c_str(),
              static_cast<long>(time(nullptr)));
  data_printf(f, "%4s | %12s | %4s | %10s | %4s | %10s\r\n", "No.", "Bike", "Laps", "Total Time",
              "BLap", "Best Time");
  for (const Standing& s : standings) {
    const Bike* b = bikes[s.slot];
    if (!b || !b->finished) continue;
    data_printf(f, "%4s | %12s | %4d | ", bike_number(b), bike_name(b),
                laps_completed_at(&track.timing, s.gate_index));
    time_print(f, ticks_ms(s.key_tick - start_tick));
    int best = best_lap(b);
    data_printf(f, " | %4d | ", best);
    time_print(f, ticks_ms(best ? lap_ticks(b, best) : 0));
    data_printf(f, "\r\n");
  }
  for (const Standing& s : standings) {
    const Bike* b = bikes[s.slot];
    if (!b || !b->finished) continue;
    data_printf(f, "\r\n%d\r\n", b->gate_index);
    for (int k = 0; k < b->gate_index; k++) {
      int t = gate_tick(b, k);
      if (t < 0) {
        data_printf(f, "%8d", -1);
      } else {
        data_printf(f, "%8.3f", static_cast<double>(t - start_tick) / 128.0);
      }
      bool line_end = gate_ends_lap(k) || k == b->gate_index - 1;
      data_printf(f, line_end ? "\r\n" : " ");
    }
  }
}

}  // namespace

void results_write() {
  if (standings.empty()) return;
  const Bike* winner = bikes[standings[0].slot];
  if (!winner || !winner->finished) return;
  // The new file is made in full beside the old one, then renamed over it,
  // so a reader never sees half a file.
  const char* home = data_dir(0);
  if (!home) return;
  std::string temp = std::string(home) + "results.txt.new";
  DataFile* f = data_open(temp.c_str(), "wb");
  if (!f) return;
  results_print(f);
  bool written = data_flush(f);
  data_close(f);
  if (!written || !data_rename("@results.txt.new", "@results.txt")) remove(temp.c_str());
}
