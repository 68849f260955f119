// The race server's relaying: every few ticks each client in sync gets the
// newest state of every other racer, packed into as few datagrams as fit;
// once a second the clock; and the timing records gathered since the last
// tick as reliable batches.
#include <algorithm>
#include <cstring>

#include "server/server_local.h"

namespace {

bool in_sync_on_race(const Server* s, const ServerSlot& c) {
  return c.state == SlotState::admitted && c.in_sync && c.serial == s->race.serial;
}

void timing_flush(Server* s, int slot, double now) {
  ServerSlot& c = s->slots[slot];
  uint8_t payload[server_reliable_payload_max];
  size_t done = 0;
  while (done < c.timing_out.size() && c.state != SlotState::free && !c.overflowed) {
    int count =
        static_cast<int>(std::min<size_t>(c.timing_out.size() - done, server_timing_per_batch));
    size_t n = server_timing_write(s->race.serial, c.timing_out.data() + done, count, payload,
                                   sizeof payload);
    if (n) reliable_queue(s, slot, reliable_timing, payload, n, now);
    done += static_cast<size_t>(count);
  }
  c.timing_out.clear();
}

void states_send(Server* s, int slot, int64_t tick,
                 const uint8_t (*records)[net_state_record_bytes], const bool* present) {
  ServerSlot& c = s->slots[slot];
  uint8_t payload[server_states_per_datagram * net_state_record_bytes];
  int count = 0;
  auto flush = [&] {
    ServerDatagram d;
    d.type = server_states;
    d.serial = c.serial;
    d.server_tick = static_cast<int32_t>(tick);
    d.echo = c.echo;
    d.record_count = count;
    d.payload = payload;
    d.payload_size = static_cast<size_t>(count) * net_state_record_bytes;
    server_send_slot(s, slot, d);
    count = 0;
  };
  for (int j = 0; j < net_rider_slots; j++) {
    if (j == slot || !present[j]) continue;
    // A state this client already has would only be dropped by it.
    int32_t state_tick = s->slots[j].state_tick;
    if (c.sent_tick[j] == state_tick) continue;
    c.sent_tick[j] = state_tick;
    memcpy(payload + count * net_state_record_bytes, records[j], net_state_record_bytes);
    if (++count == server_states_per_datagram) flush();
  }
  if (count) flush();
}

}  // namespace

void clock_send(Server* s, int slot, double now) {
  ServerSlot& c = s->slots[slot];
  ServerDatagram d;
  d.type = server_clock;
  d.serial = c.serial;
  d.server_tick = static_cast<int32_t>(server_race_tick(s, now));
  d.echo = c.echo;
  server_send_slot(s, slot, d);
  c.clock_sent = now;
}

void relay_tick(Server* s, double now) {
  ServerRace& race = s->race;
  if (race.phase == RacePhase::none) return;
  int64_t tick = server_race_tick(s, now);
  for (int i = 0; i < net_rider_slots; i++) {
    ServerSlot& c = s->slots[i];
    if (!c.timing_out.empty()) timing_flush(s, i, now);
    if (in_sync_on_race(s, c) && (c.clock_sent < 0 || now >= c.clock_sent + server_clock_interval))
      clock_send(s, i, now);
  }
  if (race.relay_tick != 0 && tick < race.relay_tick + server_relay_ticks) return;
  race.relay_tick = tick;
  // Each racer's record is encoded once and copied to every other client.
  uint8_t records[net_rider_slots][net_state_record_bytes];
  bool present[net_rider_slots] = {};
  for (int j = 0; j < net_rider_slots; j++) {
    const ServerSlot& o = s->slots[j];
    if (!in_sync_on_race(s, o) || !o.racer || !o.has_state) continue;
    StateRecord r;
    r.rider = j;
    r.ping = o.ping;
    r.tick = o.state_tick;
    memcpy(r.state, o.rider_state, net_state_bytes);
    state_record_write(r, records[j]);
    present[j] = true;
  }
  for (int i = 0; i < net_rider_slots; i++) {
    if (in_sync_on_race(s, s->slots[i])) states_send(s, i, tick, records, present);
  }
}
