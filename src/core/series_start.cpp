// Starting a points series' next event: the lineup from the series, the
// track and length from the event, the robots' skill from the series.
#include "core/series_start.h"

#include <cstring>

#include "core/core.h"
#include "files/settings.h"
#include "net/net.h"
#include "race/series.h"
#include "track/track.h"
#include "ui/menu.h"

void start_series_event(bool practice) {
  int index = selected_series;
  if (index < 0 || index >= static_cast<int>(series_list.size())) return;
  // An entered event is already under way: entering it again would throw
  // it away.
  if (!practice && index == active_series) return;
  menu_open(menu_none);
  // An event under way is left now, so the next event and its lineup
  // follow from its places.
  record_series_event();
  const Series& s = series_list[index];
  int c = s.events_done;
  if (c >= s.event_count()) return;  // the series is over
  int lineup[max_riders];
  series_lineup(s, lineup);
  net_goodbye();
  const SeriesEvent& e = s.events[c];
  if (e.track_index < 0 || e.track_index >= static_cast<int>(track_dirs.size())) return;
  menu_track.index = e.track_index;
  chosen_track = track_dirs[e.track_index];
  bool record = strcmp(choice_setting_text(&setting_record), "Yes") == 0;
  Bike* viewed = load_race(lineup, false, record, static_cast<int64_t>(e.minutes) * 60 * 128,
                           e.laps, s.robot_skill);
  // A race that did not load has nothing to record.
  if (!practice && viewed) {
    active_series = index;
    active_event = c;
  }
}
