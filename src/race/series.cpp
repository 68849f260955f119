// Points series: reading the series files and their standings, ranking the
// rounds, recording an event's places, the lineup of the next event, and the
// standings table the series screen draws.
#include "race/series.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "bike/bike.h"
#include "files/files.h"
#include "platform/platform.h"
#include "track/track.h"

std::vector<Series> series_list;
int selected_series = 0;
int active_series = -1;
int active_event = -1;

// ---- Reading ----

namespace {

// A name: a quoted string of 1 to 1023 characters, or else one word.
bool text_read(DataFile* f, std::string* out) {
  static char buf[1024];
  if (data_scanf(f, " \"%1023[^\"]\"", buf) != 1 && data_scanf(f, "%1023s", buf) != 1) return false;
  *out = buf;
  return true;
}

bool numbers_read(DataFile* f, int* out, int count) {
  for (int i = 0; i < count; i++)
    if (data_scanf(f, "%d", &out[i]) != 1) return false;
  return true;
}

int skill_of(const char* name) {
  if (strcmp(name, "Novice") == 0) return 0;
  if (strcmp(name, "Amateur") == 0) return 1;
  return 2;
}

bool event_read(DataFile* f, const std::vector<std::string>& track_dirs, SeriesEvent* e) {
  std::string dir;
  if (!text_read(f, &e->name) || !text_read(f, &dir)) return false;
  auto it = std::find(track_dirs.begin(), track_dirs.end(), dir);
  if (it == track_dirs.end()) return false;
  e->track_index = static_cast<int>(it - track_dirs.begin());
  // A negative length has no race to run.
  if (data_scanf(f, "%d %d", &e->minutes, &e->laps) != 2 || e->minutes < 0 || e->laps < 0)
    return false;
  if (debug_level >= 1) log_printf("  event %s (%s)\n", dir.c_str(), e->name.c_str());
  return numbers_read(f, e->moto_points, series_points_listed) &&
         numbers_read(f, e->round_points, series_points_listed);
}

bool closes_round(const SeriesEvent& e) {
  return e.round_points[0] != 0;
}

// The places of one done event as read: a place outside 1..N+1 means
// nothing the game wrote, and counts as last.
int place_taken(int number, int riders) {
  return number >= 1 && number <= riders ? number - 1 : riders - 1;
}

}  // namespace

bool series_read(DataFile* f, const std::vector<std::string>& track_dirs, Series* out,
                 const char* log_name) {
  *out = Series();
  if (!text_read(f, &out->title)) return false;
  if (log_name && debug_level >= 1) log_printf("series %s (%s)\n", log_name, out->title.c_str());
  int n = 0;
  static char skill[1024];
  if (data_scanf(f, "%d %1023s", &n, skill) != 2) return false;
  out->robot_skill = skill_of(skill);
  if (n < 0 || n + 1 > series_max_riders) return false;
  out->roster_numbers.resize(n);
  if (!numbers_read(f, out->roster_numbers.data(), n)) return false;
  // A rider number is a few digits; anything else could not be seated.
  for (int number : out->roster_numbers)
    if (number < 0 || number > series_max_rider_number) return false;
  int count = 0;
  if (data_scanf(f, "%d", &count) != 1 || count < 0) return false;
  // Events are added as they are read, so a claimed count cannot make the
  // reader allocate more than the file holds.
  for (int i = 0; i < count; i++) {
    out->events.emplace_back();
    if (!event_read(f, track_dirs, &out->events.back())) return false;
  }
  return true;
}

void series_rank_rounds(Series* s) {
  int riders = s->rider_count() + 1;
  std::vector<int64_t> score(riders, 0);  // wide: a file's points may be any int
  for (int l = 0; l < s->events_done && l < s->event_count(); l++) {
    SeriesEvent& e = s->events[l];
    for (int i = 0; i < riders; i++) score[i] += e.moto_points[e.places[i]];
    if (!closes_round(e)) continue;
    // Highest score first; then the better place in this event; then the
    // lower rider index.
    std::vector<int> order(riders);
    for (int i = 0; i < riders; i++) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
      if (score[a] != score[b]) return score[a] > score[b];
      return e.places[a] < e.places[b];
    });
    for (int r = 0; r < riders; r++) e.round_ranks[order[r]] = r;
    std::fill(score.begin(), score.end(), 0);
  }
}

void series_standings_read(Series* s) {
  s->events_done = 0;
  DataFile* f = data_open(s->standings_name.c_str(), "rb");
  if (f) {
    int riders = s->rider_count() + 1;
    std::vector<int> numbers(riders);
    for (SeriesEvent& e : s->events) {
      if (!numbers_read(f, numbers.data(), riders)) break;
      for (int i = 0; i < riders; i++) e.places[i] = place_taken(numbers[i], riders);
      s->events_done++;
    }
    data_close(f);
  }
  series_rank_rounds(s);
}

bool series_standings_write(const Series& s) {
  const char* home = data_dir(0);
  if (!home || s.standings_name.size() < 2) return false;
  // The new standings are made in full beside the old ones and renamed over
  // them, so a crash or a full disk never leaves a cut file in their place.
  std::string name = s.standings_name;  // "@..."
  std::string temp_name = name + ".new";
  std::string temp = std::string(home) + temp_name.substr(1);
  data_make_dirs(temp.c_str());
  DataFile* f = data_open(temp.c_str(), "wb");
  if (!f) return false;
  int riders = s.rider_count() + 1;
  for (int l = 0; l < s.events_done && l < s.event_count(); l++) {
    for (int i = 0; i < riders; i++) data_printf(f, "%d ", s.events[l].places[i] + 1);
    data_printf(f, "\n");
  }
  bool written = data_flush(f);
  data_close(f);
  if (written && data_rename(temp_name.c_str(), name.c_str())) return true;
  remove(temp.c_str());
  return false;
}

void load_series_list() {
  series_list.clear();
  for (const char* const* n = data_file_names(); n && *n; n++) {
    std::string name = *n;
    if (!name.ends_with(".series")) continue;
    DataFile* f = data_open(("@" + name).c_str(), "rb");
    if (!f) continue;
    Series s;
    bool ok = series_read(f, track_dirs, &s, name.c_str());
    data_close(f);
    if (!ok) continue;
    s.standings_name = "@" + name + "_standings";
    series_standings_read(&s);
    series_list.push_back(std::move(s));
  }
  selected_series = 0;
  active_series = -1;
  active_event = -1;
  race_series_record = record_series_event;
}

int series_index_of(const std::string& file) {
  std::string name = file.ends_with(".series") ? file : file + ".series";
  for (size_t i = 0; i < series_list.size(); i++)
    if (series_list[i].standings_name == "@" + name + "_standings") return static_cast<int>(i);
  return -1;
}

// ---- Recording an event ----

namespace {

Series* running_series() {
  if (active_series < 0 || active_series >= static_cast<int>(series_list.size())) return nullptr;
  return &series_list[active_series];
}

// The series rider a race rider is: the player (N), a roster robot's index,
// or -1 for anyone else.
int series_rider_of(const Series& s, int slot) {
  const Bike* b = bikes[slot];
  if (!b) return -1;
  if (controller[slot] == human) return s.rider_count();
  // Only robots are matched by number: a player who rides with a robot's
  // number is still the player.
  if (controller[slot] != robot) return -1;
  char text[16];
  for (int i = 0; i < s.rider_count(); i++) {
    snprintf(text, sizeof text, "%d", s.roster_numbers[i]);
    if (strcmp(text, bike_number(b)) == 0) return i;
  }
  return -1;
}

}  // namespace

void record_series_event() {
  Series* s = running_series();
  if (!s) return;
  if (s->events_done != active_event || s->events_done >= s->event_count()) {
    active_series = active_event = -1;  // the points were reset meanwhile
    return;
  }
  int n = s->rider_count();
  SeriesEvent& e = s->events[s->events_done];
  std::fill(std::begin(e.places), std::end(e.places), n);
  std::vector<bool> placed(n + 1, false);
  int next = 0;
  for (const Standing& st : standings) {
    int rider = series_rider_of(*s, st.slot);
    if (rider < 0 || placed[rider]) continue;
    if (rider == n && !results_final) {
      // Left before the results were final: the player's place counts only
      // when they have taken the flag without cutting the track.
      Bike* b = bikes[st.slot];
      if (!bike_finished(b) || cutting_penalty(b) != 0) continue;
    }
    e.places[rider] = next++;
    placed[rider] = true;
  }
  s->events_done++;
  series_rank_rounds(s);
  active_series = active_event = -1;
  series_standings_write(*s);
}

void reset_series_points() {
  if (selected_series < 0 || selected_series >= static_cast<int>(series_list.size())) return;
  Series& s = series_list[selected_series];
  s.events_done = 0;
  series_rank_rounds(&s);
}

const char* series_event_name() {
  const Series* s = running_series();
  if (!s || active_event < 0 || active_event >= s->event_count()) return nullptr;
  return s->events[active_event].name.c_str();
}

// ---- The next event's lineup ----

std::vector<int> series_pick_order(int robots) {
  std::vector<int> order;
  if (robots <= 14) {
    for (int k = 0; k < 15; k++) order.push_back(6 + 2 * k);
    return order;
  }
  // From the middle of the first row outwards, then the rest in order.
  order.push_back(10);
  for (int d = 1; d <= 10; d++) {
    order.push_back(10 - d);
    if (d <= 9) order.push_back(10 + d);
  }
  for (int e = 20; e < 40; e++) order.push_back(e);
  return order;
}

void series_lineup(const Series& s, int lineup[max_riders]) {
  std::fill(lineup, lineup + max_riders, static_cast<int>(lineup_empty));
  int n = s.rider_count();
  int c = s.events_done;
  if (c <= 0 || c > s.event_count()) {
    for (int i = 0; i < n; i++) lineup[i] = lineup_roster + s.roster_numbers[i];
    lineup[n] = lineup_human;
    return;
  }
  // Riders in the order taken: by their place in the previous event, worst
  // first, robots before the player on equal places.
  const SeriesEvent& last = s.events[c - 1];
  std::vector<int> taken;
  for (int q = n; q >= 0; q--) {
    for (int i = 0; i < n; i++)
      if (std::min(last.places[i], n) == q) taken.push_back(i);
    if (std::min(last.places[n], n) == q) taken.push_back(n);
  }
  std::vector<int> picks = series_pick_order(n);
  int count = static_cast<int>(taken.size());
  int picks_count = static_cast<int>(picks.size());
  // A field larger than the pick order: the worst riders of the last event
  // line up behind it, the very worst at the back.
  int behind = std::max(count - picks_count, 0);
  for (int k = 0; k < count; k++) {
    int entry = k < behind ? picks_count + (behind - 1 - k) : picks[k - behind];
    int rider = taken[k];
    lineup[entry] = rider == n ? lineup_human : lineup_roster + s.roster_numbers[rider];
  }
}

// ---- The standings table ----

namespace {

// The rounds of a series: the index of each round's first and closing event.
struct Round {
  int first, closing;
};

std::vector<Round> rounds_of(const Series& s) {
  std::vector<Round> rounds;
  int first = 0;
  for (int l = 0; l < s.event_count(); l++) {
    if (!closes_round(s.events[l])) continue;
    rounds.push_back({first, l});
    first = l + 1;
  }
  return rounds;
}

std::string cell_text(const Series& s, const Round& r, int rider) {
  int k = r.closing - r.first;
  const SeriesEvent& close = s.events[r.closing];
  char text[96];
  if (r.closing < s.events_done) {
    int rank = close.round_ranks[rider];
    int points = close.round_points[rank];
    auto place = [&](int l) { return s.events[l].places[rider] + 1; };
    if (k == 1) {
      snprintf(text, sizeof text, "%d (%d-%d)", points, place(r.first), place(r.closing));
    } else if (k == 2) {
      snprintf(text, sizeof text, "%d (%d-%d-%d)", points, place(r.first), place(r.first + 1),
               place(r.closing));
    } else {
      snprintf(text, sizeof text, "%d (%d)", points, rank + 1);
    }
  } else if (k == 1 && r.first < s.events_done) {
    snprintf(text, sizeof text, "- (%d-)", s.events[r.first].places[rider] + 1);
  } else {
    snprintf(text, sizeof text, "-");
  }
  return text;
}

}  // namespace

std::vector<SeriesTableBlock> series_table(const Series& s) {
  std::vector<Round> rounds = rounds_of(s);
  int riders = s.rider_count() + 1;
  int round_count = static_cast<int>(rounds.size());
  std::vector<SeriesTableBlock> blocks;
  for (int b = 0;; b++) {
    SeriesTableBlock block;
    block.first_round = 8 * b;
    block.rounds = std::clamp(round_count - 8 * b, 0, 8);
    // A block past the last round would show the same totals again.
    if (b > 0 && block.rounds == 0) break;
    int counted = std::min(round_count, 8 * (b + 1));
    std::vector<int64_t> total(riders, 0);  // wide: a file's points may be any int
    std::vector<int> latest_rank(riders, series_max_riders);
    for (int r = 0; r < counted; r++) {
      const SeriesEvent& close = s.events[rounds[r].closing];
      if (rounds[r].closing >= s.events_done) continue;
      for (int i = 0; i < riders; i++) {
        total[i] += close.round_points[close.round_ranks[i]];
        latest_rank[i] = close.round_ranks[i];
      }
    }
    std::vector<int> order(riders);
    for (int i = 0; i < riders; i++) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](int a, int c) {
      if (total[a] != total[c]) return total[a] > total[c];
      return latest_rank[a] < latest_rank[c];
    });
    for (int i : order) {
      SeriesTableRow row;
      row.rider = i;
      row.total = total[i];
      for (int r = block.first_round; r < block.first_round + block.rounds; r++)
        row.cells.push_back(cell_text(s, rounds[r], i));
      block.rows.push_back(std::move(row));
    }
    blocks.push_back(std::move(block));
    if (counted >= round_count) break;
  }
  return blocks;
}

std::string series_heading(const Series& s) {
  char text[1024];
  if (s.events_done >= s.event_count()) {
    snprintf(text, sizeof text, "%.900s Final Standings", s.title.c_str());
  } else {
    snprintf(text, sizeof text, "Next Event: %.900s", s.events[s.events_done].name.c_str());
  }
  return text;
}
