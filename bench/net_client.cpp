// Network client benchmark: the game connected to a race server with 63
// network riders. A fake server on a loopback socket takes the client
// through the handshake (63 rider descriptions, then the admission to a race
// whose gate is down) and then, in step with the game's ticks, sends every
// 4th tick the 63 riders' states (moving along the ground) in three states
// datagrams and once a second the clock. The local bike rides on the auto
// pilot. Prints the share of the client's turn (net_tick) and the network
// riders' posing (net_update_riders) in the tick.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "bench_game.h"
#include "bench_util.h"
#include "bike/bike.h"
#include "core/core.h"
#include "files/files.h"
#include "files/settings.h"
#include "net/net.h"
#include "platform/platform.h"
#include "race/race.h"
#include "server/server.h"
#include "track/track.h"

namespace {

constexpr const char* kTrackDir = "rabbithill";
constexpr int kNetworkRiders = 63;  // every slot but the local rider's
constexpr int kLocalSlot = 0;
constexpr int32_t kSerial = 1;
constexpr int32_t kStartTick = 1 + 2 * 128;      // the gate drops 2 s into the race
constexpr int32_t kJoinTick = kStartTick + 640;  // the race has run 5 s when we join
constexpr int kWarmupTicks = 256;
constexpr int kTimedTicks = 1280;   // ten simulated seconds per repetition
constexpr double kRiderSpeed = 30;  // feet per second, along z
constexpr double kStretch = 200;    // feet each rider rides out and back
constexpr int kStatesEvery = 4;     // ticks, as the server relays

struct FakeServer {
  int socket = -1;
  int port = 0;
  NetAddress client;
  bool client_known = false;
  uint8_t digest[net_digest_bytes] = {};
  int32_t connection_id = 0x2468ace;
  int32_t tick = 0;                                // the server's race tick
  int32_t echo = 0;                                // the newest client tick heard
  uint8_t base[max_riders][net_state_bytes] = {};  // each rider's state at base_tick
  int32_t base_tick = 0;
  double z_units_per_foot = 0;
};
FakeServer fake;

void fake_send(const ServerDatagram& d) {
  uint8_t bytes[net_datagram_max];
  size_t n = server_datagram_write(d, bytes, sizeof bytes);
  if (n == 0) bench_fail("a fake server datagram did not fit");
  net_send(fake.socket, bytes, static_cast<int>(n), fake.client);
}

void fake_open() {
  NetAddress local;
  if (!net_resolve(&local, "127.0.0.1", 0)) bench_fail("can't resolve the loopback");
  fake.socket = net_open_bound(local);
  if (fake.socket < 0) bench_fail("can't open the fake server's socket");
  sockaddr_in a{};
  socklen_t len = sizeof a;
  getsockname(fake.socket, reinterpret_cast<sockaddr*>(&a), &len);
  fake.port = ntohs(a.sin_port);
}

void fake_send_rider_or_admission(int after) {
  std::string text;
  ServerDatagram d;
  d.serial = kSerial;
  if (after + 1 <= kNetworkRiders) {
    RiderDescription r;
    r.bike = "125cc";
    r.number = std::to_string(after + 1);
    r.name = "Rider" + std::to_string(after + 1);
    text = rider_description_text(r, net_datagram_max - 9);
    d.type = server_rider;
    d.number = after + 1;
  } else {
    RiderDescription r;
    r.bike = "125cc";
    r.number = "1";
    r.name = "Local";
    text = rider_description_text(r, net_datagram_max - 9);
    d.type = server_admitted;
    d.number = kNetworkRiders + 1;  // racers: the race is running
  }
  d.payload = reinterpret_cast<const uint8_t*>(text.data());
  d.payload_size = text.size();
  fake_send(d);
}

void fake_send_clock() {
  ServerDatagram d;
  d.type = server_clock;
  d.serial = kSerial;
  d.server_tick = fake.tick;
  d.echo = fake.echo;
  fake_send(d);
}

// Answers what the client sent: the handshake step by step, acknowledgments
// of its reliable messages, and the echo of its rider states.
void fake_serve() {
  uint8_t buf[2048];
  for (;;) {
    NetAddress from;
    int n = net_receive(fake.socket, buf, sizeof buf, &from);
    if (n < 0) return;
    ClientDatagram c;
    if (!client_datagram_read(buf, static_cast<size_t>(n), &c)) continue;
    fake.client = from;
    fake.client_known = true;
    ServerDatagram d;
    switch (c.type) {
      case client_contact:
        d.type = server_accept;
        d.slot = kLocalSlot;
        d.connection_id = fake.connection_id;
        d.protocol = net_server_protocol;
        fake_send(d);
        break;
      case client_info:
        d.type = server_track;
        d.serial = kSerial;
        d.laps = 5;
        d.start_tick = kStartTick;
        memcpy(d.digest, fake.digest, sizeof d.digest);
        d.payload = reinterpret_cast<const uint8_t*>(kTrackDir);
        d.payload_size = strlen(kTrackDir);
        fake_send(d);
        break;
      case client_track_ack:
        fake_send_rider_or_admission(0);
        break;
      case client_rider_ack:
        fake_send_rider_or_admission(c.last_rider_info);
        break;
      case client_ready:
        fake_send_clock();
        break;
      case client_rider_state:
        fake.echo = std::max(fake.echo, c.tick);
        break;
      case client_reliable:
        d.type = server_ack;
        d.sequence = c.sequence;
        fake_send(d);
        break;
      default:
        break;
    }
  }
}

// 24-bit little-endian field.
int32_t field24_get(const uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16;
}
void field24_put(uint8_t* p, int32_t v) {
  v = std::clamp(v, 0, (1 << 24) - 1);
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
}

// How far each network rider's frame has been from where it stood when the
// states began, feet: the riders must follow their states.
double rider_start_z[max_riders];
double rider_travel[max_riders];
void riders_travel_update() {
  for (int j = 1; j <= kNetworkRiders; j++) {
    double z = dBodyGetPosition(bikes[j]->bodies[body_frame])[2];
    rider_travel[j] = std::max(rider_travel[j], std::fabs(z - rider_start_z[j]));
  }
}

// Each network rider's state as the client posed it on loading, and how many
// of the record's z units make a foot (measured by moving a bike a foot).
void fake_states_capture() {
  for (int j = 1; j <= kNetworkRiders; j++) {
    if (!bikes[j] || controller[j] != replay)
      bench_fail("network rider " + std::to_string(j) + " missing");
    encode_state(bikes[j], fake.base[j]);
  }
  dBodyID frame = bikes[1]->bodies[body_frame];
  const dReal* p = dBodyGetPosition(frame);
  dReal keep[3] = {p[0], p[1], p[2]};
  dBodySetPosition(frame, keep[0], keep[1], keep[2] + 10);
  uint8_t moved[net_state_bytes];
  encode_state(bikes[1], moved);
  dBodySetPosition(frame, keep[0], keep[1], keep[2]);
  fake.z_units_per_foot = (field24_get(moved + 6) - field24_get(fake.base[1] + 6)) / 10.0;
  if (fake.z_units_per_foot <= 0) bench_fail("the state record's z does not follow the bike");
  fake.base_tick = fake.tick;
  for (int j = 1; j <= kNetworkRiders; j++)
    rider_start_z[j] = dBodyGetPosition(bikes[j]->bodies[body_frame])[2];
}

// The 63 riders' states at the fake server's tick, 21 to a datagram.
void fake_send_states() {
  // Out and back along a stretch, so nobody leaves the ground's edge.
  double feet = std::fmod((fake.tick - fake.base_tick) * tick_length * kRiderSpeed, 2 * kStretch);
  if (feet > kStretch) feet = 2 * kStretch - feet;
  int32_t z_step = static_cast<int32_t>(std::lround(feet * fake.z_units_per_foot));
  uint8_t payload[server_states_per_datagram * net_state_record_bytes];
  int count = 0;
  auto flush = [&] {
    ServerDatagram d;
    d.type = server_states;
    d.serial = kSerial;
    d.server_tick = fake.tick;
    d.echo = fake.echo;
    d.record_count = count;
    d.payload = payload;
    d.payload_size = static_cast<size_t>(count) * net_state_record_bytes;
    fake_send(d);
    count = 0;
  };
  for (int j = 1; j <= kNetworkRiders; j++) {
    StateRecord r;
    r.rider = j;
    r.ping = 12;
    r.tick = fake.tick;
    memcpy(r.state, fake.base[j], net_state_bytes);
    field24_put(r.state + 6, field24_get(fake.base[j] + 6) + z_step);
    state_record_write(r, payload + count * net_state_record_bytes);
    if (++count == server_states_per_datagram) flush();
  }
  if (count) flush();
}

// One tick of the fake server, then of the game; the seconds spent in
// net_tick, in the network riders' posing and in the game tick.
struct TickTimes {
  double net = 0, riders = 0, game = 0;
};
TickTimes connected_tick() {
  fake.tick++;
  if (fake.tick % kStatesEvery == 0) fake_send_states();
  if (fake.tick % 128 == 0) fake_send_clock();
  fake_serve();
  TickTimes t;
  double a = time_precise();
  net_tick();
  double b = time_precise();
  // Posing again what the game tick poses first: during a race each pose
  // depends only on the last state and the frame's velocity, so the second
  // call changes nothing and times the first.
  net_update_riders();
  double c = time_precise();
  game_tick();
  double d = time_precise();
  riders_travel_update();
  t.net = b - a;
  t.riders = c - b;
  t.game = d - c;
  return t;
}

struct Split {
  double wall = 0, net = 0, riders = 0, game = 0;
  bool found = false;
};
Split best;

void BM_ConnectedTick(benchmark::State& state) {
  for (int i = 0; i < kWarmupTicks; i++) connected_tick();
  Split s;
  for (auto _ : state) {
    TickTimes t = connected_tick();
    s.net += t.net;
    s.riders += t.riders;
    s.game += t.game;
  }
  if (net.net_state != net_racing) bench_fail("the client left the race");
  s.wall = s.net + s.game;  // the client's turn and the game tick, as the main loop runs them
  s.found = true;
  state.counters["net_share"] = s.wall > 0 ? (s.net + s.riders) / s.wall : 0;
  if (!best.found || s.wall < best.wall) best = s;
}

BENCHMARK(BM_ConnectedTick)->Apply(best_of_repetitions)->Iterations(kTimedTicks);

int network_riders_count() {
  int n = 0;
  for (int i = 0; i < max_riders; i++) n += bikes[i] && controller[i] == replay;
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  if (!bench_init(argc, argv)) return 1;

  bench_game_start();
  net_host_install();
  local_autopilot = true;

  // The digest the client compares with: the track as the game loads it.
  Track loaded;
  loaded.dir = kTrackDir;
  if (!track_load(&loaded)) bench_fail(std::string("can't load ") + kTrackDir);
  memcpy(fake.digest, loaded.hash, sizeof fake.digest);
  track_free(&loaded);

  fake_open();
  fake.tick = kJoinTick;
  net_connect(("127.0.0.1:" + std::to_string(fake.port)).c_str());
  double give_up = time_precise() + 30;
  while (net.net_state != net_racing || net.server_tick_latest == 0) {
    if (time_precise() > give_up) {
      const char* why = message_recent(0);
      bench_fail("the client did not get into the race (state " + std::to_string(net.net_state) +
                 ", " + (why ? why : "") + ")");
    }
    net_tick();
    usleep(500);
    fake_serve();
  }
  if (network_riders_count() != kNetworkRiders)
    bench_fail("the race holds " + std::to_string(network_riders_count()) +
               " network riders, not " + std::to_string(kNetworkRiders));
  fake_states_capture();
  printf(
      "%s, %d network riders, states every %d ticks: %d warm-up and %d timed ticks per "
      "repetition\n",
      kTrackDir, kNetworkRiders, kStatesEvery, kWarmupTicks, kTimedTicks);

  BestTimeReporter reporter;
  benchmarks_run(&reporter);
  printf("Repetition with the shortest net_tick and game tick of all:\n");
  if (best.found && best.wall > 0) {
    printf("net_tick share of the tick (%d network riders): %.3f\n", kNetworkRiders,
           (best.net + best.riders) / best.wall);
    printf("  net_tick alone %.3f, net_update_riders alone %.3f; tick %.1f us\n",
           best.net / best.wall, best.riders / best.wall, 1e6 * best.wall / kTimedTicks);
  }
  int following = 0;
  for (int j = 1; j <= kNetworkRiders; j++) following += rider_travel[j] > kStretch / 2;
  printf("  %d of %d network riders rode more than %.0f ft from their start along their states\n",
         following, kNetworkRiders, kStretch / 2);
  net_goodbye();
  race_free();
  net_close(fake.socket);
  return 0;
}
