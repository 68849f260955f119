// Race rules and timing: gate progress of each bike, lap counts and times,
// the standings, the finish, cutting penalties and the final results.
#include <algorithm>

#include "bike/bike.h"
#include "race/race.h"
#include "track/track.h"

std::vector<Standing> standings;
RaceSlotTest race_rider_passed_over = nullptr;
RaceSlotTest race_rider_unaveraged = nullptr;
void (*race_series_record)() = nullptr;

namespace {

constexpr int64_t ticks_per_second = 128;
constexpr int64_t no_clean_time = 60 * ticks_per_second;  // stretch nobody rode cleanly

// Gate progress counts only on a track whose timing data was kept.
bool track_timed() {
  return !track.timing.gates.empty() && track.timing.normal_lap > 0;
}

// Running index of the finish line that ends lap n (n >= 1).
int64_t lap_end_index(int64_t n) {
  return track.timing.first_lap - 1 + (n - 1) * track.timing.normal_lap;
}

bool standing_before(const Standing& a, const Standing& b) {
  if (a.gate_index != b.gate_index) return a.gate_index > b.gate_index;
  if (a.key_tick != b.key_tick) return a.key_tick < b.key_tick;
  return a.slot < b.slot;
}

void standings_build() {
  standings.clear();
  for (int slot = 0; slot < max_riders; slot++) {
    const Bike* b = bikes[slot];
    if (!b) continue;
    int64_t key = b->gate_index == 0 ? 0 : gate_tick(b, b->gate_index - 1);
    standings.push_back({slot, b->gate_index, key, 0, 0});
  }
  std::sort(standings.begin(), standings.end(), standing_before);
}

const Bike* leader() {
  return standings.empty() ? nullptr : bikes[standings[0].slot];
}

// A gate index beyond what an int holds (a finish lap still unknown) is never reached.
int64_t record_tick(const GateRecord& r, int64_t k) {
  if (k < 0 || !r.ticks || k >= static_cast<int64_t>(r.ticks->size())) return -1;
  return (*r.ticks)[k];
}

int64_t gate_tick_wide(const Bike* bike, int64_t k) {
  if (k < 0 || k >= static_cast<int64_t>(bike->gate_ticks.size())) return -1;
  return bike->gate_ticks[k];
}

GateRecord record_of(const Bike* b) {
  return {b->gate_index, &b->gate_ticks, true};
}

// The ticks a rider needed from gate j to gate k (j = -1: from the load, tick 0)
// when every gate between was taken; -1 otherwise. Only passed gates count.
int64_t clean_time(const GateRecord& r, int j, int k) {
  if (k >= r.gate_index) return -1;
  for (int g = std::max(j, 0); g <= k; g++) {
    if (record_tick(r, g) < 0) return -1;
  }
  return record_tick(r, k) - (j < 0 ? 0 : record_tick(r, j));
}

// The integer mean over the riders of each rider's mean clean time for the
// stretch j..k; a stretch inside the normal lap counts in every later lap too.
int64_t average_clean_time(const std::vector<GateRecord>& riders, int j, int k,
                           const TrackTiming& tm) {
  double total = 0;
  int counted = 0;
  bool repeats = j >= tm.first_lap;
  for (const GateRecord& r : riders) {
    if (!r.averaged) continue;
    int64_t sum = 0;
    int count = 0;
    for (int lap = 0;; lap++) {
      int offset = lap * tm.normal_lap;
      if (k + offset >= r.gate_index) break;
      int64_t t = clean_time(r, j + offset, k + offset);
      if (t >= 0) {
        sum += t;
        count++;
      }
      if (!repeats) break;
    }
    if (count == 0) continue;
    total += static_cast<double>(sum) / count;
    counted++;
  }
  return counted ? static_cast<int64_t>(total / counted) : no_clean_time;
}

// The cutting penalty over gates 0 .. gate_index - 1, and the tick of the
// last of them that was taken (0 when none was).
int64_t penalty_walk(const GateRecord& rider, const std::vector<GateRecord>& riders,
                     const TrackTiming& tm, int64_t* last_tick) {
  int64_t penalty = 0, tj = 0;
  int j = -1, skipped = 0;
  for (int k = 0; k < rider.gate_index; k++) {
    int64_t tk = record_tick(rider, k);
    if (tk < 0) {
      skipped++;
      continue;
    }
    if (skipped > 0) {
      // Missing gates are forgiven when the stretch took a second longer than usual.
      int64_t expected = average_clean_time(riders, j, k, tm) + ticks_per_second;
      if (tk - tj < expected) penalty += expected - (tk - tj);
    }
    j = k;
    tj = tk;
    skipped = 0;
  }
  *last_tick = tj;
  return penalty;
}

// Ticks of lap n between the finish-line crossings ending laps n - 1 and n; 0
// when one is missing. No finish line ends a lap 0, so the first lap (from
// the start) has no time.
int64_t record_lap_ticks(const GateRecord& r, int n, const TrackTiming& tm) {
  if (n < 2 || tm.normal_lap <= 0) return 0;
  auto lap_end = [&](int64_t m) { return tm.first_lap - 1 + (m - 1) * tm.normal_lap; };
  int64_t end = record_tick(r, lap_end(n));
  int64_t begin = record_tick(r, lap_end(n - 1));
  if (end < 0 || begin < 0) return 0;
  return end - begin;
}

// The best lap among laps 2 and later (smallest non-zero), or 0.
int record_best_lap(const GateRecord& r, const TrackTiming& tm) {
  int best = 0;
  int64_t best_ticks = 0;
  int laps = laps_completed_at(&tm, r.gate_index);
  for (int n = 2; n <= laps; n++) {
    int64_t t = record_lap_ticks(r, n, tm);
    if (t != 0 && (best == 0 || t < best_ticks)) {
      best = n;
      best_ticks = t;
    }
  }
  return best;
}

// The standings' riders as gate records, in standings order.
std::vector<GateRecord> standings_records() {
  std::vector<GateRecord> riders;
  for (const Standing& s : standings) {
    GateRecord r = record_of(bikes[s.slot]);
    r.averaged = !(race_rider_unaveraged && race_rider_unaveraged(s.slot));
    riders.push_back(r);
  }
  return riders;
}

// Each rider's total time with the cutting penalty, some of it possibly taken
// in whole laps, then the standings in the same order by the penalised time.
void penalties_apply() {
  standings_penalise(&standings, standings_records(), track.timing);
}

// The walk to the final results, in standing order: it stops at the first
// rider who has not finished (and whom the connection does not pass over),
// so nobody behind is tested, and flagged as finished, before those ahead.
// The results can be final only when the walk passed every rider.
bool walk_complete() {
  for (const Standing& s : standings) {
    if (bike_finished(bikes[s.slot])) continue;
    if (race_rider_passed_over && race_rider_passed_over(s.slot)) continue;
    return false;
  }
  return true;
}

}  // namespace

int gate_tick(const Bike* bike, int k) {
  return static_cast<int>(gate_tick_wide(bike, k));
}

bool gate_ends_lap(int k) {
  if (!track_timed()) return false;
  int f = track.timing.first_lap, p = track.timing.normal_lap;
  return k >= f - 1 && (k - (f - 1)) % p == 0;
}

int laps_completed(const Bike* bike) {
  return track_timed() ? laps_completed_at(&track.timing, bike->gate_index) : 0;
}

int lap_ticks(const Bike* bike, int n) {
  return static_cast<int>(record_lap_ticks(record_of(bike), n, track.timing));
}

double lap_time(const Bike* bike, int n) {
  return static_cast<double>(lap_ticks(bike, n)) / ticks_per_second;
}

int best_lap(const Bike* bike) {
  return record_best_lap(record_of(bike), track.timing);
}

void timing_gate_check(Bike* bike) {
  if (!track_timed() || bike->finished) return;
  const dReal* pos = dBodyGetPosition(bike_frame_body(bike));
  float px = static_cast<float>(pos[0]), pz = static_cast<float>(pos[2]);
  int n = bike->gate_index;
  // Going back one gate is never tried: the previous gate is always just behind.
  static const int offsets[] = {-3, -2, 0, 1, 2};
  for (int d : offsets) {
    int k = n + d;
    if (k < 0) continue;
    bool missing = gate_tick(bike, k) == -1;
    int gate = lap_entry(&track.timing, k) % pass_through_flag;
    if (gate_passed(track.timing.gates[gate], px, pz)) {
      // A gate behind the bike that was already taken is not taken again.
      if (!missing && d < 0) continue;
      bike->gate_index = k;
      if (static_cast<int>(bike->gate_ticks.size()) <= k) bike->gate_ticks.resize(k + 1, -1);
      bike->gate_ticks[k] = static_cast<int>(tick_count);
      refresh_results();
      return;
    }
    // A finish line cannot be skipped: nothing beyond it counts until it is taken.
    if (missing && gate_ends_lap(k)) return;
  }
}

void set_gate_index(Bike* bike, int n) {
  if (bike->gate_index > n) bike->finished = false;
  // The tick of gate n itself stays: without it a bike set back onto a
  // finish line could never be credited with the gate after it.
  if (static_cast<int>(bike->gate_ticks.size()) > n + 1)
    bike->gate_ticks.resize(std::max(n + 1, 0));
  bike->gate_index = n;
}

bool bike_finished(Bike* bike) {
  if (!bike) return false;
  // Once set, the flag stays until the bike is moved back (set_gate_index).
  if (bike->finished) return true;
  const Bike* lead = leader();
  if (!track_timed() || !lead) return false;
  int64_t g = race_finish_laps == 0 ? 0 : lap_end_index(race_finish_laps);
  int64_t lead_tick = gate_tick_wide(lead, g);
  if (lead->gate_index <= g || lead_tick == -1) return false;
  int f = track.timing.first_lap;
  int64_t last_end = bike->gate_index < f ? 0 : lap_end_index(laps_completed(bike));
  if (gate_tick_wide(bike, last_end) < lead_tick) return false;
  bike->finished = true;
  return true;
}

int64_t cutting_penalty(const Bike* bike) {
  int64_t last_tick;
  return penalty_walk(record_of(bike), standings_records(), track.timing, &last_tick);
}

void standings_penalise(std::vector<Standing>* order, const std::vector<GateRecord>& riders,
                        const TrackTiming& tm) {
  // Every penalty is reckoned against the standings before any changes.
  size_t n = std::min(order->size(), riders.size());
  std::vector<int64_t> penalty(n), last_tick(n);
  for (size_t i = 0; i < n; i++) penalty[i] = penalty_walk(riders[i], riders, tm, &last_tick[i]);
  int f = tm.first_lap, p = tm.normal_lap;
  for (size_t i = 0; i < n; i++) {
    Standing& s = (*order)[i];
    int64_t left = penalty[i];
    int best = record_best_lap(riders[i], tm);
    int64_t lap = best ? record_lap_ticks(riders[i], best, tm) : 0;
    if (best && lap < left) {
      while (s.gate_index > f && left > lap) {
        left -= lap;
        s.gate_index -= p;
        s.penalty_laps++;
      }
    }
    s.penalty = static_cast<double>(left);
    s.key_tick = last_tick[i] + left;
  }
  std::sort(order->begin(), order->end(), standing_before);
}

void refresh_results() {
  if (results_final) return;
  standings_build();
  if (const Bike* lead = leader()) {
    if (race_halfway_lap == laps_unknown && tick_count >= race_time_limit / 2) {
      race_halfway_lap = laps_completed(lead) + 1;
    }
    if (tick_count >= race_time_limit) {
      if (race_finish_laps == laps_unknown) {
        // The time just ran out: the lap under way plus the extra laps.
        race_finish_laps = laps_completed(lead) + race_extra_laps + 1;
      } else {
        // A leader who crossed the line before the time ran out, but was not
        // yet credited with the lap, started one more lap before the end.
        int m = race_finish_laps - race_extra_laps;
        int64_t g = m != 0 && track_timed() ? lap_end_index(m) : 0;
        for (const Standing& s : standings) {
          int64_t t = gate_tick_wide(bikes[s.slot], g);
          if (t > 0 && t < race_time_limit) {
            race_finish_laps++;
            break;
          }
        }
      }
    }
  }
  if (!walk_complete()) return;
  penalties_apply();
  if (!standings.empty() && bikes[standings[0].slot]->finished) results_write();
  results_final = true;
  if (race_series_record) race_series_record();
}

void race_state_clear() {
  standings.clear();
  results_final = false;
}
