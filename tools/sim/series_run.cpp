// dunerig-sim --series: rides a points series' next events headless, the
// player's bike on the auto pilot, and prints each event's finish and the
// series standings. Standings are kept in the home folder as the game keeps
// them, so later runs go on from where this one stopped.
#include "series_run.h"

#include <cstdio>

#include "bike/bike.h"
#include "core/core.h"
#include "core/series_start.h"
#include "files/settings.h"
#include "race/series.h"
#include "track/track.h"
#include "ui/hud.h"

namespace {

void finish_print() {
  int pos = 1;
  for (const Standing& s : standings) {
    const Bike* b = bikes[s.slot];
    if (!b) continue;
    printf("  %3d  %-4s %s%s\n", pos++, bike_number(b), controller[s.slot] == human ? "player" : "",
           b->finished ? "" : "  (not finished)");
  }
}

void table_print(const Series& s) {
  printf("%s\n", series_heading(s).c_str());
  for (const SeriesTableBlock& block : series_table(s)) {
    printf("  No.   Total");
    for (int r = 0; r < block.rounds; r++) printf("  Rd %-10d", block.first_round + r + 1);
    printf("\n");
    for (const SeriesTableRow& row : block.rows) {
      std::string number = row.rider == s.rider_count()
                               ? setting_number.text
                               : std::to_string(s.roster_numbers[row.rider]);
      printf("  %-5s %5lld", number.c_str(), static_cast<long long>(row.total));
      for (const std::string& cell : row.cells) printf("  %-13s", cell.c_str());
      printf("\n");
    }
  }
}

}  // namespace

int series_run(const std::string& name, int events, double seconds, bool quiet) {
  settings_bike_names_set();
  load_series_list();
  int index = series_index_of(name);
  if (index < 0) {
    fprintf(stderr, "No series '%s' (a .series file naming installed tracks)\n", name.c_str());
    return 1;
  }
  Series& s = series_list[index];
  selected_series = index;
  local_autopilot = true;  // the player's bike rides on the auto pilot
  int64_t limit = static_cast<int64_t>(seconds * 128);
  for (int run = 0; (events <= 0 || run < events) && s.events_done < s.event_count(); run++) {
    int event = s.events_done;
    start_series_event(false);
    if (active_series != index) {
      fprintf(stderr, "Event '%s' did not load\n", s.events[event].name.c_str());
      return 1;
    }
    if (!quiet)
      printf("Event %d: %s (%s, %s)\n", event + 1, s.events[event].name.c_str(),
             track.long_name.c_str(), race_length_text().c_str());
    for (int64_t t = 0; t < limit && active_series == index; t++) game_tick();
    // Out of time: the event counts as it stands, as when the game quits.
    bool final = results_final;
    record_series_event();
    if (!quiet) {
      printf("Results: %s\n", final ? "final" : "unofficial");
      finish_print();
    }
  }
  table_print(s);
  return 0;
}
