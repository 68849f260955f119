// Fuzzes the standings file reader for a fixed series: whatever it reads
// gives places within the field, and written back it reads the same.
#include <cstdint>
#include <cstdlib>

#include "files/files.h"
#include "fuzz_util.h"
#include "race/series.h"

namespace {

// Three robots and five events: a round of two, one of one, one of two.
Series fuzz_series() {
  Series s;
  s.title = "Fuzz";
  s.standings_name = "@fuzz.series_standings";
  s.roster_numbers = {20, 21, 22};
  s.events.resize(5);
  for (int l = 0; l < 5; l++) {
    for (int p = 0; p < 40; p++) s.events[l].moto_points[p] = 40 - p;
    if (l == 1 || l == 2 || l == 4)
      for (int p = 0; p < 40; p++) s.events[l].round_points[p] = 50 - p;
  }
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_temp_root();
  // The input is read from memory; what is written goes to the disk and is read back.
  fuzz_serve("@fuzz.series_standings", data, size);
  Series s = fuzz_series();
  series_standings_read(&s);
  data_memory_remove("@fuzz.series_standings");
  int riders = s.rider_count() + 1;
  if (s.events_done < 0 || s.events_done > s.event_count()) abort();
  for (int l = 0; l < s.events_done; l++)
    for (int i = 0; i < riders; i++)
      if (s.events[l].places[i] < 0 || s.events[l].places[i] >= riders) abort();
  int lineup[max_riders];
  series_lineup(s, lineup);
  series_table(s);
  series_heading(s);
  if (!series_standings_write(s)) abort();
  Series again = fuzz_series();
  series_standings_read(&again);
  if (again.events_done != s.events_done) abort();
  for (int l = 0; l < s.events_done; l++)
    for (int i = 0; i < riders; i++)
      if (again.events[l].places[i] != s.events[l].places[i]) abort();
  return 0;
}
