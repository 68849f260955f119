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

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "../tests/server/fake_client.h"
#include "fuzz_util.h"

namespace {

constexpr int kRecordMax = 1100;

// The server is ticked at most every quarter second of race time, and at the
// end of each clock step, as the loop of a busy host might; it keeps its
// clock from `now`, so it must cope. Ticking it every race tick held the
// target to about a hundred inputs a second; every eighth, to about 700 per
// CPU second.
constexpr double kTickGap = 32 / server_tick_rate;  // seconds
// The riders report their state every quarter second.
constexpr double kReportGap = 0.25;  // seconds

// The input's clock and when the two riders last reported.
struct Clock {
  double now = 100;  // seconds
  double reported = 100;
};

void clock_run(Server* s, Clock* t, double seconds, FakeClient* a, FakeClient* b) {
  double end = t->now + seconds;
  while (t->now < end) {
    t->now = std::min(end, t->now + kTickGap);
    if (t->now >= t->reported + kReportGap) {
      t->reported = t->now;
      int32_t tick = static_cast<int32_t>(server_race_tick(s, t->now));
      for (FakeClient* c : {a, b})
        if (c->slot != net_no_slot) fake_state(s, *c, tick, tick, t->now);
    }
    server_tick(s, t->now);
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

// A server brought to one of the sixteen set-ups, with its two clients and
// its clock. Made once per set-up: the handshakes and the warm-up are the
// same for every input that starts there, and replaying them cost more than
// the input itself.
struct SetUp {
  Server server;
  FakeClient a, b;
  Clock clock;
};

std::unique_ptr<SetUp> set_up_make(uint8_t kind) {
  auto k = std::make_unique<SetUp>();
  Server& server = k->server;
  SendCapture cap;
  ServerOptions o;
  o.quiet = true;
  o.laps = 1;
  o.warmup = 1;
  o.restart_after = 2;
  if (kind & 4) o.password = "fuzz";
  if (kind & 8) o.max_riders = 2;
  server_init(&server, o);
  capture_install(&server, &cap);
  server.track_dir = "fuzztrack";
  server.first_lap = 2;
  server.normal_lap = 3;
  FakeClient& a = k->a;
  FakeClient& b = k->b;
  a = fake_client(30001, "A");
  b = fake_client(30002, "B");
  a.password = b.password = o.password;
  double& now = k->clock.now;
  int phase = kind & 3;
  if (phase >= 1) {
    fake_join(&server, cap, a, now);
    fake_join(&server, cap, b, now);
    fake_settle(&server, cap, a, now);
    fake_settle(&server, cap, b, now);
  }
  if (phase >= 2) {
    double drop = server.race.origin + server.race.start_tick / server_tick_rate;
    clock_run(&server, &k->clock, drop - now + 0.1, &a, &b);
  }
  if (phase == 3) {
    int32_t tick = static_cast<int32_t>(server_race_tick(&server, now));
    for (int i = 0; i <= 1; i++) {
      fake_timing(&server, a, i, tick + i, now);
      fake_timing(&server, b, i, tick + i + 1, now);
    }
    server_tick(&server, now);
  }
  a.read_from = b.read_from = 0;
  server.send = nullptr;
  server.user = nullptr;
  return k;
}

// What the send hook checks: every datagram fits the wire, and a datagram
// from a stranger is answered only to its sender and never with more bytes
// than it sent.
struct SendWatch {
  bool stranger = false;
  NetAddress from;
  size_t limit = 0;
};

void send_checked(Server* s, const uint8_t* bytes, size_t n, const NetAddress& to) {
  (void)bytes;
  if (n > static_cast<size_t>(net_datagram_max)) abort();
  const SendWatch* w = static_cast<const SendWatch*>(s->user);
  if (w->stranger && (!same_address(to, w->from) || n > w->limit)) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_temp_root();
  if (size < 1) return 0;
  static std::unique_ptr<SetUp> kinds[16];
  std::unique_ptr<SetUp>& kind = kinds[data[0] & 15];
  if (!kind) kind = set_up_make(data[0] & 15);
  // The working server is assigned from the set-up in place, so its
  // containers keep their storage from one input to the next.
  static Server server;
  server = kind->server;
  SendWatch watch;
  server.send = send_checked;
  server.user = &watch;
  FakeClient a = kind->a, b = kind->b;
  Clock clock = kind->clock;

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
    watch.stranger = true;
    for (const ServerSlot& c : server.slots)
      if (c.state != SlotState::free && same_address(c.address, from)) watch.stranger = false;
    watch.from = from;
    watch.limit = n;
    server_handle_datagram(&server, bytes, n, from, clock.now);
    watch.stranger = false;

    int step = control >> 3 & 31;
    if (step) clock_run(&server, &clock, step == 31 ? 11 : step / 16.0, &a, &b);
    bounds_check(&server);
  }
  return 0;
}
