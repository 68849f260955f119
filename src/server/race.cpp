// The race server's race: serials and their clocks, who races, the timing
// records, the finish (the same rule the game's standings use), the final
// results and the restarts that follow.
#include <algorithm>
#include <cmath>

#include "platform/platform.h"
#include "server/server_local.h"

namespace {

int described_count(const Server* s) {
  int n = 0;
  for (const ServerSlot& c : s->slots) n += c.described ? 1 : 0;
  return n;
}

ServerRacer* racer_find(Server* s, int slot) {
  for (ServerRacer& r : s->race.racers) {
    if (r.slot == slot && r.connection_id == s->slots[slot].connection_id && r.connected) return &r;
  }
  return nullptr;
}

bool track_timed(const Server* s) {
  return s->first_lap > 0 && s->normal_lap > 0;
}

// Running index of the finish line that ends lap n (n >= 1).
int64_t lap_end(const Server* s, int64_t n) {
  return s->first_lap - 1 + (n - 1) * s->normal_lap;
}

// Racers that can lead: those still here and those that finished before leaving.
std::vector<ServerRacer*> standings(Server* s) {
  std::vector<ServerRacer*> order;
  for (ServerRacer& r : s->race.racers)
    if (r.connected || r.finished) order.push_back(&r);
  std::sort(order.begin(), order.end(),
            [](const ServerRacer* a, const ServerRacer* b) { return racer_before(*a, *b); });
  return order;
}

// The finish lap of a timed race once its time has run out, as the game
// fixes it: the leader's lap plus the extra laps, one more when the leader
// already crossed that lap's finish line in time.
void finish_laps_fix(Server* s, const std::vector<ServerRacer*>& order, int64_t tick) {
  ServerRace& r = s->race;
  if (tick < r.race_ticks || order.empty() || !track_timed(s)) return;
  if (r.finish_laps == server_laps_unknown) {
    r.finish_laps = race_laps_at(s, order[0]->gate_index) + r.laps + 1;
    return;
  }
  int m = r.finish_laps - r.laps;
  int64_t g = m != 0 ? lap_end(s, m) : 0;
  for (const ServerRacer* x : order) {
    int64_t t = racer_gate_tick(*x, g);
    if (t > 0 && t < r.race_ticks) {
      r.finish_laps++;
      return;
    }
  }
}

// The finish: the leader finishes on passing the last lap's finish line (at
// the next gate), everyone else at their next finish line after that.
void finishes_mark(Server* s, double now) {
  ServerRace& race = s->race;
  std::vector<ServerRacer*> order = standings(s);
  finish_laps_fix(s, order, server_race_tick(s, now));
  if (order.empty() || !track_timed(s)) return;
  const ServerRacer& leader = *order[0];
  int64_t g = race.finish_laps == 0 ? 0 : lap_end(s, race.finish_laps);
  int64_t lead_tick = racer_gate_tick(leader, g);
  if (leader.gate_index <= g || lead_tick == -1) return;
  for (ServerRacer* x : order) {
    if (x->finished) continue;
    int f = s->first_lap, p = s->normal_lap;
    int64_t last_end =
        x->gate_index < f ? 0 : f - 1 + static_cast<int64_t>(p) * ((x->gate_index - f) / p);
    if (racer_gate_tick(*x, last_end) < lead_tick) continue;
    x->finished = true;
    if (race.leader_finished < 0) race.leader_finished = now;
    server_logf(s, "finish: slot %d '%s' after %.3f s", x->slot,
                server_text_clean(x->rider.name).c_str(),
                static_cast<double>(racer_key_tick(*x) - race.start_tick) / server_tick_rate);
  }
}

void results_make_final(Server* s, double now) {
  ServerRace& race = s->race;
  race.phase = RacePhase::final;
  race.final_time = now;
  if (race.racers.empty()) {
    server_logf(s, "results: race %d had no racers", race.serial);
    return;
  }
  bool written = results_write(s);
  server_logf(s, "results: race %d: %s (%s %s)", race.serial, results_summary(s).c_str(),
              written ? "written to" : "could not write", server_results_path(s).c_str());
}

}  // namespace

bool racer_before(const ServerRacer& a, const ServerRacer& b) {
  if (a.gate_index != b.gate_index) return a.gate_index > b.gate_index;
  int64_t ka = racer_key_tick(a), kb = racer_key_tick(b);
  if (ka != kb) return ka < kb;
  return a.slot < b.slot;
}

int64_t racer_gate_tick(const ServerRacer& r, int64_t k) {
  if (k < 0 || k >= static_cast<int64_t>(r.gate_ticks.size())) return -1;
  return r.gate_ticks[k];
}

int64_t racer_key_tick(const ServerRacer& r) {
  return r.gate_index == 0 ? 0 : racer_gate_tick(r, r.gate_index - 1);
}

int race_laps_at(const Server* s, int k) {
  if (!track_timed(s) || k < s->first_lap) return 0;
  return (k - s->first_lap) / s->normal_lap + 1;
}

void race_new(Server* s, double now) {
  ServerRace& race = s->race;
  // Each rider's handshake takes about a second per other rider (one
  // description per acknowledgment): the gate waits until all can be done.
  int riders = described_count(s);
  double warmup = std::max(s->options.warmup, 5.0 + riders);
  int32_t serial = s->next_serial++;
  race = ServerRace{};
  race.serial = serial;
  race.origin = now;
  race.start_tick = 1 + static_cast<int32_t>(std::lround(warmup * server_tick_rate));
  race.race_ticks = static_cast<int32_t>(
      std::min<int64_t>(static_cast<int64_t>(s->options.minutes) * 60 * 128, INT32_MAX));
  race.laps = s->options.laps;
  race.finish_laps = s->options.minutes > 0 ? server_laps_unknown : s->options.laps;
  race.phase = RacePhase::warmup;
  for (int i = 0; i < net_rider_slots; i++) {
    ServerSlot& c = s->slots[i];
    c.restart_requested = false;
    if (c.state == SlotState::admitted) race_restart_send(s, i, now);
  }
  server_logf(s, "race %d: %d rider%s, the gate drops in %.0f s", serial, riders,
              riders == 1 ? "" : "s", warmup);
}

bool race_shows(const Server* s, int32_t serial, int other) {
  const ServerSlot& o = s->slots[other];
  if (!o.described) return false;
  const ServerRace& race = s->race;
  if (serial == race.serial && (race.phase == RacePhase::running || race.phase == RacePhase::final))
    return o.state == SlotState::admitted && o.serial == serial && o.racer;
  // In the warm-up everyone races, including those still being restarted.
  return true;
}

int32_t race_admit(Server* s, int slot, double now) {
  (void)now;
  ServerSlot& c = s->slots[slot];
  ServerRace& race = s->race;
  c.racer = c.serial == race.serial && race.phase == RacePhase::warmup;
  if (!c.racer) return net_no_race;
  if (!racer_find(s, slot)) {
    ServerRacer r;
    r.slot = slot;
    r.connection_id = c.connection_id;
    r.rider = c.rider;
    race.racers.push_back(std::move(r));
  }
  return static_cast<int32_t>(race.racers.size());
}

void race_timing(Server* s, int slot, int32_t serial, const TimingRecord& t, double now) {
  ServerSlot& c = s->slots[slot];
  ServerRace& race = s->race;
  if (serial != race.serial || c.serial != serial || !c.racer) return;
  if (race.phase != RacePhase::warmup && race.phase != RacePhase::running) return;
  ServerRacer* r = racer_find(s, slot);
  if (!r || r->finished) return;
  // A record is a claim: a gate within reach of the last one, a real tick,
  // and no faster than a rider passes gates.
  if (t.index < 0 || t.index >= server_gate_index_max ||
      t.index > r->gate_index + server_gate_leap_max || t.tick < 0)
    return;
  if (!token_take(&c.timing_bucket, now, server_timing_rate, server_timing_burst)) return;
  // As every client applies it: the record is the gate passed, the rider is
  // at the one after it.
  if (r->gate_ticks.size() <= static_cast<size_t>(t.index))
    r->gate_ticks.resize(static_cast<size_t>(t.index) + 1, -1);
  r->gate_ticks[t.index] = t.tick;
  r->gate_index = t.index + 1;
  TimingRecord relayed{slot, t.index, t.tick};
  if (race.records.size() < static_cast<size_t>(server_records_max))
    race.records.push_back(relayed);
  for (int i = 0; i < net_rider_slots; i++) {
    const ServerSlot& o = s->slots[i];
    if (i != slot && o.state == SlotState::admitted && o.in_sync && o.serial == race.serial)
      s->slots[i].timing_out.push_back(relayed);
  }
  if (race.phase == RacePhase::running) finishes_mark(s, now);
}

void race_catch_up(Server* s, int slot, double now) {
  (void)now;
  ServerSlot& c = s->slots[slot];
  if (c.serial != s->race.serial) return;
  for (const TimingRecord& t : s->race.records)
    if (t.slot != slot) c.timing_out.push_back(t);
}

void race_rider_left(Server* s, int slot) {
  ServerRace& race = s->race;
  ServerRacer* r = racer_find(s, slot);
  if (!r) return;
  if (race.phase == RacePhase::warmup) {
    race.racers.erase(race.racers.begin() + (r - race.racers.data()));
  } else {
    r->connected = false;
  }
}

void race_update(Server* s, double now) {
  ServerRace& race = s->race;
  switch (race.phase) {
    case RacePhase::none:
      return;
    case RacePhase::warmup:
      if (described_count(s) == 0) {
        log_printf("Race %d: everyone left in the warm-up\n", race.serial);
        race.phase = RacePhase::none;
        return;
      }
      if (server_race_tick(s, now) < race.start_tick) return;
      race.phase = RacePhase::running;
      server_logf(s, "race %d: the gate dropped with %d racer%s", race.serial,
                  static_cast<int>(race.racers.size()), race.racers.size() == 1 ? "" : "s");
      [[fallthrough]];
    case RacePhase::running: {
      // Once a tick is enough: timing records mark their finishes at once.
      int64_t tick = server_race_tick(s, now);
      if (tick != race.update_tick) {
        race.update_tick = tick;
        finishes_mark(s, now);
      }
      int here = 0, done = 0;
      for (const ServerRacer& r : race.racers) {
        if (!r.connected) continue;
        here++;
        done += r.finished ? 1 : 0;
      }
      bool waited = race.leader_finished >= 0 && now >= race.leader_finished + server_finish_wait;
      if (here == 0 || done == here || waited) results_make_final(s, now);
      return;
    }
    case RacePhase::final:
      if (now < race.final_time + s->options.restart_after) return;
      if (described_count(s) > 0) {
        race_new(s, now);
      } else {
        race.phase = RacePhase::none;
      }
      return;
  }
}

void race_restart_request(Server* s, int slot, double now) {
  ServerSlot& c = s->slots[slot];
  if (c.restart_requested || s->race.phase == RacePhase::none) return;
  c.restart_requested = true;
  int asked = 0, riders = 0;
  for (const ServerSlot& o : s->slots) {
    if (!o.described) continue;
    riders++;
    asked += o.restart_requested ? 1 : 0;
  }
  server_logf(s, "restart request: %s (%d of %d)", server_slot_label(s, slot).c_str(), asked,
              riders);
  if (2 * asked > riders) {
    server_broadcast_text(s, "Restarting the race", now);
    race_new(s, now);
  }
}

void race_restart_send(Server* s, int slot, double now) {
  ServerSlot& c = s->slots[slot];
  ServerDatagram d;
  d.type = server_restart;
  d.serial = s->race.serial;
  server_send_slot(s, slot, d);
  c.restart_sent = now;
}
