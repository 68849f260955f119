// Fuzzes the series file reader: a series it keeps names installed tracks,
// has room for the player and a race length that can run, and its lineups
// and standings table stay within the slots.
#include "race/series.h"

#include <cstdint>
#include <cstdlib>

#include "files/files.h"
#include "fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = fuzz_temp_root() + "/data/fuzz.series";
  static const std::vector<std::string> tracks = {"bricktown", "rabbithill", "sandridge"};
  fuzz_serve(path, data, size);
  DataFile* f = data_open(path.c_str(), "rb");
  if (!f) abort();
  Series s;
  bool ok = series_read(f, tracks, &s);
  data_close(f);
  if (!ok) return 0;
  if (s.rider_count() < 0 || s.rider_count() + 1 > series_max_riders) abort();
  if (s.robot_skill < 0 || s.robot_skill > 2) abort();
  for (const SeriesEvent& e : s.events) {
    if (e.track_index < 0 || e.track_index >= static_cast<int>(tracks.size())) abort();
    if (e.minutes < 0 || e.laps < 0) abort();
  }
  // Every event done in turn, everyone placed by index: the lineups seat
  // each rider once and the table has a row per rider.
  int riders = s.rider_count() + 1;
  for (SeriesEvent& e : s.events)
    for (int i = 0; i < riders; i++) e.places[i] = (i * 7 + 3) % riders;
  for (s.events_done = 0; s.events_done <= s.event_count() && s.events_done < 4; s.events_done++) {
    series_rank_rounds(&s);
    int lineup[max_riders];
    series_lineup(s, lineup);
    int seated = 0;
    for (int code : lineup) seated += code != lineup_empty;
    if (seated != riders) abort();
    for (const SeriesTableBlock& b : series_table(s))
      if (static_cast<int>(b.rows.size()) != riders || b.rounds < 0 || b.rounds > 8) abort();
    series_heading(s);
  }
  return 0;
}
