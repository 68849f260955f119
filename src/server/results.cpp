// The race server's results file, written when a race's results are final.
// It is made in full beside its place ("<file>.new") and renamed over the old
// one, so a reader never sees half a file. Plain text, lines end in "\n",
// fields are separated by '|' (any '|' or control byte inside a name becomes
// a space):
//
//   Track=rabbithill|Race=3|Laps=5|Minutes=0|Date=1712345678
//   Pos|Slot|No.|Name|Bike|Laps|Time
//   1|0|12|Alice|crf450|5|312.508
//   2|2|7|Bob|yz250|5|318.023
//   DNF|1|99|Carol|kx250|3|201.445
//
// The header names the track directory, the race serial, the laps, the
// minutes (0 for a lap race) and the time written (seconds since 1970 UTC).
// Then one row per racer: the finishers in finishing order, numbered from 1,
// then those that did not finish ("DNF", including racers that left) in
// standings order. The order, laps and times are the game's final standings:
// a rider who skipped gates gets the game's cutting penalty, taken off in whole
// laps where it exceeds the rider's best lap. Laps: finish lines crossed,
// counted as the game counts them (at the gate after the line). Time: seconds
// from the gate drop to the last gate the rider's client reported (for a
// finisher, the finish line it finished on) plus any penalty left, three
// decimals; "-" for a rider that reported no gate.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "files/files.h"
#include "race/race.h"
#include "server/server_local.h"
#include "track/track.h"

namespace {

std::string field(const std::string& text) {
  std::string out = server_text_clean(text);
  for (char& ch : out)
    if (ch == '|') ch = ' ';
  return out;
}

// One row of the results: the racer, and its standing once the game's
// cutting penalty has been applied (gates passed, key tick).
struct ResultRow {
  const ServerRacer* racer;
  Standing standing;
};

// The racers ordered as the game's final standings order them (the cutting
// penalty applied, laps taken off where it exceeds the best lap), finishers
// first.
std::vector<ResultRow> results_order(const Server* s) {
  std::vector<const ServerRacer*> racers;
  for (const ServerRacer& r : s->race.racers) racers.push_back(&r);
  std::stable_sort(racers.begin(), racers.end(),
                   [](const ServerRacer* a, const ServerRacer* b) { return racer_before(*a, *b); });
  std::vector<Standing> order;
  std::vector<GateRecord> gates;
  for (const ServerRacer* r : racers) {
    order.push_back({r->slot, r->gate_index, racer_key_tick(*r), 0, 0});
    gates.push_back({r->gate_index, &r->gate_ticks, true});
  }
  TrackTiming timing;
  timing.first_lap = s->first_lap;
  timing.normal_lap = s->normal_lap;
  if (s->normal_lap > 0) standings_penalise(&order, gates, timing);
  std::vector<ResultRow> rows;
  for (const Standing& st : order) {
    for (const ServerRacer* r : racers)
      if (r->slot == st.slot) rows.push_back({r, st});
  }
  std::stable_sort(rows.begin(), rows.end(), [](const ResultRow& a, const ResultRow& b) {
    return a.racer->finished && !b.racer->finished;
  });
  return rows;
}

std::string time_text(const Server* s, const ResultRow& row) {
  int64_t tick = row.standing.gate_index > 0 ? row.standing.key_tick : -1;
  if (tick < 0) return "-";
  char text[32];
  snprintf(text, sizeof text, "%.3f",
           static_cast<double>(tick - s->race.start_tick) / server_tick_rate);
  return text;
}

void row_print(DataFile* f, const Server* s, const ResultRow& row, const char* position) {
  const ServerRacer& r = *row.racer;
  data_printf(f, "%s|%d|%s|%s|%s|%d|%s\n", position, r.slot, field(r.rider.number).c_str(),
              field(r.rider.name).c_str(), field(r.rider.bike).c_str(),
              race_laps_at(s, row.standing.gate_index), time_text(s, row).c_str());
}

}  // namespace

std::string results_summary(const Server* s) {
  std::string out;
  int position = 0;
  for (const ResultRow& row : results_order(s)) {
    if (!out.empty()) out += ", ";
    out += row.racer->finished ? std::to_string(++position) : std::string("DNF");
    out += " '" + server_text_clean(row.racer->rider.name) + "' " + time_text(s, row);
  }
  return out;
}

std::string server_results_path(const Server* s) {
  const std::string& name = s->options.results;
  if (name.empty() || name[0] != '@') return name;
  const char* home = data_dir(0);
  return std::string(home ? home : "") + name.substr(1);
}

bool results_write(Server* s) {
  std::string path = server_results_path(s);
  if (path.empty()) return false;
  std::string temp = path + ".new";
  data_make_dirs(path.c_str());
  DataFile* f = data_open(temp.c_str(), "wb");
  if (!f) return false;
  data_printf(f, "Track=%s|Race=%d|Laps=%d|Minutes=%d|Date=%ld\n", field(s->track_dir).c_str(),
              s->race.serial, s->race.laps, s->options.minutes, static_cast<long>(time(nullptr)));
  data_printf(f, "Pos|Slot|No.|Name|Bike|Laps|Time\n");
  int position = 0;
  for (const ResultRow& row : results_order(s)) {
    std::string pos = row.racer->finished ? std::to_string(++position) : "DNF";
    row_print(f, s, row, pos.c_str());
  }
  bool written = data_flush(f);
  data_close(f);
  if (!written || !data_rename(temp.c_str(), path.c_str())) {
    remove(temp.c_str());
    return false;
  }
  s->results_written = path;
  return true;
}
