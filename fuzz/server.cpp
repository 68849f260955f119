// Fuzzes the race server's datagram handler: arbitrary datagrams from a few
// senders, two of them clients admitted through a real handshake whose slot
// and connection id a datagram may borrow, with the clock moving and the
// server ticking between them. The first byte picks the race's phase.
// Nothing may crash or leak; no stranger gets an answer longer than its
// datagram; the queues stay within their bounds.
//
// Input: byte 0 = set-up (bits 0-1: no race, warm-up, running, final; bit 2:
// a password; bit 3: two riders at most), then records of a control byte
// (bits 0-1: sender, bit 2: borrow the sender's slot and id, bits 3-7: clock
// step), a 2-byte little-endian length and that many bytes.
#include "server/server.h"

#include <cstdint>
#include <cstdlib>
#include <string>

#include "../tests/server/fake_client.h"
#include "fuzz_util.h"

namespace {

constexpr int kRecordMax = 1100;

// The server is ticked every eighth race tick, as the loop of a busy host
// might; it keeps its clock from `now`, so it must cope. Ticking it every
// race tick held the target to about a hundred inputs a second.
constexpr int kTicksPerCall = 8;

void clock_run(Server* s, double* now, double seconds, FakeClient* a, FakeClient* b) {
  double end = *now + seconds;
  int step = 0;
  while (*now < end) {
    *now += kTicksPerCall / server_tick_rate;
    // The riders report every quarter second.
    if (++step % (32 / kTicksPerCall) == 0) {
      int32_t tick = static_cast<int32_t>(server_race_tick(s, *now));
      for (FakeClient* c : {a, b})
        if (c->slot != net_no_slot) fake_state(s, *c, tick, tick, *now);
    }
    server_tick(s, *now);
  }
}

void bounds_check(const Server* s) {
  for (const ServerSlot& c : s->slots) {
    if (c.out.size() > static_cast<size_t>(server_out_queue_max)) abort();
    if (c.held.size() > static_cast<size_t>(server_held_max)) abort();
    if (c.state == SlotState::free && (c.described || !c.out.empty())) abort();
  }
  if (s->race.records.size() > static_cast<size_t>(server_records_max)) abort();
  if (s->race.racers.size() > static_cast<size_t>(net_rider_slots)) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_temp_root();
  if (size < 1) return 0;
  static Server server;
  static SendCapture cap;
  cap.sent.clear();
  ServerOptions o;
  o.quiet = true;
  o.laps = 1;
  o.warmup = 1;
  o.restart_after = 2;
  if (data[0] & 4) o.password = "fuzz";
  if (data[0] & 8) o.max_riders = 2;
  server_init(&server, o);
  capture_install(&server, &cap);
  server.track_dir = "fuzztrack";
  server.first_lap = 2;
  server.normal_lap = 3;
  double now = 100;

  FakeClient a = fake_client(30001, "A"), b = fake_client(30002, "B");
  a.password = b.password = o.password;
  int phase = data[0] & 3;
  if (phase >= 1) {
    fake_join(&server, cap, a, now);
    fake_join(&server, cap, b, now);
    fake_settle(&server, cap, a, now);
    fake_settle(&server, cap, b, now);
  }
  if (phase >= 2) {
    double drop = server.race.origin + server.race.start_tick / server_tick_rate;
    clock_run(&server, &now, drop - now + 0.1, &a, &b);
  }
  if (phase == 3) {
    int32_t tick = static_cast<int32_t>(server_race_tick(&server, now));
    for (int k = 0; k <= 1; k++) {
      fake_timing(&server, a, k, tick + k, now);
      fake_timing(&server, b, k, tick + k + 1, now);
    }
    server_tick(&server, now);
  }
  cap.sent.clear();
  a.read_from = b.read_from = 0;

  FakeClient* clients[2] = {&a, &b};
  size_t pos = 1;
  while (pos + 3 <= size) {
    uint8_t control = data[pos];
    size_t n = data[pos + 1] | static_cast<size_t>(data[pos + 2]) << 8;
    pos += 3;
    if (n > kRecordMax) n = kRecordMax;
    if (n > size - pos) n = size - pos;
    uint8_t bytes[kRecordMax];
    for (size_t i = 0; i < n; i++) bytes[i] = data[pos + i];
    pos += n;

    int sender = control & 3;
    NetAddress from;
    if (sender < 2) {
      from = clients[sender]->address;
      if ((control & 4) && n >= 9) {
        WireWriter w(bytes + 1, 8);
        w.i32(clients[sender]->slot);
        w.i32(clients[sender]->id);
      }
    } else {
      from = loopback_address(sender == 2 ? 30003 : 31000 + (n & 255), 0x7f000001 + (control >> 7));
    }
    bool stranger = true;
    for (const ServerSlot& c : server.slots)
      if (c.state != SlotState::free && same_address(c.address, from)) stranger = false;
    size_t before = cap.sent.size();
    server_handle_datagram(&server, bytes, n, from, now);
    if (stranger) {
      for (size_t k = before; k < cap.sent.size(); k++) {
        if (!same_address(cap.sent[k].to, from) || cap.sent[k].bytes.size() > n) abort();
      }
    }
    for (size_t k = before; k < cap.sent.size(); k++)
      if (cap.sent[k].bytes.size() > static_cast<size_t>(net_datagram_max)) abort();

    int step = control >> 3 & 31;
    if (step) {
      clock_run(&server, &now, step == 31 ? 11 : step / 16.0, &a, &b);
      for (const SentDatagram& m : cap.sent)
        if (m.bytes.size() > static_cast<size_t>(net_datagram_max)) abort();
      cap.sent.clear();
      a.read_from = b.read_from = 0;
    }
    bounds_check(&server);
  }
  return 0;
}
