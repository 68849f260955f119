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
// standings order. Laps: finish lines crossed, counted as the game counts
// them (at the gate after the line). Time: seconds from the gate drop, three
// decimals: for a finisher to the finish line it finished on (the tick the
// standings order it by), for anyone else to the last gate reached; "-" for a
// rider that reached no gate.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "files/files.h"
#include "server/server_local.h"

namespace {

std::string field(const std::string& text) {
  std::string out = server_text_clean(text);
  for (char& ch : out)
    if (ch == '|') ch = ' ';
  return out;
}

void row_print(DataFile* f, const Server* s, const ServerRacer& r, const char* position) {
  // A finisher's time is its finish line, the gate before the one that
  // finished it; anyone else's is the last gate reached.
  int64_t tick = r.finished ? racer_key_tick(r) : racer_gate_tick(r, r.gate_index);
  std::string time = "-";
  if (tick >= 0) {
    char text[32];
    snprintf(text, sizeof text, "%.3f",
             static_cast<double>(tick - s->race.start_tick) / server_tick_rate);
    time = text;
  }
  data_printf(f, "%s|%d|%s|%s|%s|%d|%s\n", position, r.slot, field(r.rider.number).c_str(),
              field(r.rider.name).c_str(), field(r.rider.bike).c_str(),
              race_laps_at(s, r.gate_index), time.c_str());
}

}  // namespace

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
  std::vector<const ServerRacer*> order;
  for (const ServerRacer& r : s->race.racers) order.push_back(&r);
  std::stable_sort(order.begin(), order.end(), [](const ServerRacer* a, const ServerRacer* b) {
    if (a->finished != b->finished) return a->finished;
    return racer_before(*a, *b);
  });
  data_printf(f, "Track=%s|Race=%d|Laps=%d|Minutes=%d|Date=%ld\n", field(s->track_dir).c_str(),
              s->race.serial, s->race.laps, s->options.minutes, static_cast<long>(time(nullptr)));
  data_printf(f, "Pos|Slot|No.|Name|Bike|Laps|Time\n");
  int position = 0;
  for (const ServerRacer* r : order) {
    std::string pos = r->finished ? std::to_string(++position) : "DNF";
    row_print(f, s, *r, pos.c_str());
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
