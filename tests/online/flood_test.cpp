// A race server under a flood of random and mutated datagrams while a race
// runs: a real server, a real headless rider on the auto pilot and a scripted
// watcher that follows the relayed states; dunerig-flood then sends its
// stream from sixteen addresses, joining as spectators with what the server
// accepts, once at full speed and once paced under the server's per-address
// rate limit. The server must still run, still relay the rider's race, still
// admit a newcomer, never answer an address without a slot with more than a
// contact's 13 bytes, and keep its memory where it was.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <regex>
#include <string>
#include <thread>

#include "../../tools/flood/scripted_rider.h"
#include "process.h"

namespace {

constexpr int flood_count = 100000;
constexpr int flood_paced_count = 40000;
constexpr int flood_paced_rate = 4000;  // per second: under 16 sockets' rate limit
constexpr double flood_seconds = 30;
constexpr long rss_growth_max_kb = 8 * 1024;

double seconds_now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The first number after label in text, or -1.
long long number_after(const std::string& text, const std::string& label) {
  std::smatch m;
  if (!std::regex_search(text, m, std::regex(label + " *(-?[0-9]+)"))) return -1;
  return std::stoll(m[1].str());
}

// The rider slot (other than the watcher's) with the newest relayed state, or -1.
int relayed_rider(const ScriptedRider& w) {
  int best = -1;
  for (int j = 0; j < net_rider_slots; j++) {
    if (j != w.slot && w.record_tick[j] > 0 && (best < 0 || w.record_tick[j] > w.record_tick[best]))
      best = j;
  }
  return best;
}

class FloodTest : public TempDataDirs {
 protected:
  ChildProcess server, rider, flood;
  ScriptedRider watcher;

  void TearDown() override {
    scripted_stop(&watcher, seconds_now());
    flood.kill_now();
    rider.kill_now();
    server.kill_now();
    TempDataDirs::TearDown();
  }

  // Keeps the watcher going until done() or seconds pass; done()'s last answer.
  template <class Done>
  bool watch(double seconds, Done done) {
    double until = seconds_now() + seconds;
    while (seconds_now() < until) {
      scripted_poll(&watcher, seconds_now());
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  }

  std::string outputs() {
    return "\nserver:\n" + server.text() + "\nrider:\n" + rider.text() + "\nflood:\n" +
           flood.text();
  }
};

// The server answers a contact from a new address with an accept.
bool contact_accepted(const NetAddress& server_address) {
  int sock = net_open(server_address);
  if (sock < 0) return false;
  ClientDatagram contact;
  contact.type = client_contact;
  contact.protocol = net_client_protocol;
  uint8_t out[net_datagram_max];
  size_t n = client_datagram_write(contact, out, sizeof out);
  bool accepted = false;
  ServerDatagram d;
  for (int attempt = 0; attempt < 10 && !accepted; attempt++) {
    net_send(sock, out, static_cast<int>(n), server_address);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    uint8_t in[2048];
    NetAddress from;
    int got;
    while (!accepted && (got = net_receive(sock, in, sizeof in, &from)) >= 0) {
      accepted = got == 13 && server_datagram_read(in, static_cast<size_t>(got), &d) &&
                 d.type == server_accept;
    }
  }
  if (accepted) {
    ClientDatagram bye;
    bye.type = client_disconnect;
    bye.slot = d.slot;
    bye.connection_id = d.connection_id;
    n = client_datagram_write(bye, out, sizeof out);
    net_send(sock, out, static_cast<int>(n), server_address);
  }
  net_close(sock);
  return accepted;
}

TEST_F(FloodTest, ServerKeepsTheRaceAndItsMemoryUnderFloodsOfBadDatagrams) {
  std::string flood_binary = std::string(DUNERIG_GAME_DIR) + "/dunerig-flood";
  ASSERT_EQ(access(flood_binary.c_str(), X_OK), 0) << "build dunerig-flood: " << flood_binary;
  int port = free_udp_port();
  std::string port_text = std::to_string(port);
  server.start(DUNERIG_SERVER_BINARY,
               {"--bind", "127.0.0.1", "--port", port_text, "--track", "rabbithill", "--warmup",
                "2", "--restart-after", "600"},
               root + "/server", root + "/server.out");
  rider.start(
      DUNERIG_SIM_BINARY,
      {"--connect", "127.0.0.1:" + port_text, "--autopilot", "--name", "Rider", "--seconds", "60"},
      root + "/rider", root + "/rider.out");

  // The watcher comes second, so that the rider is a racer whichever side
  // of the gate the watcher joins on.
  double start = seconds_now();
  while (server.text().find("join:") == std::string::npos && seconds_now() - start < 30) {
    ASSERT_TRUE(server.running()) << outputs();
    ASSERT_TRUE(rider.running()) << outputs();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_NE(server.text().find("join:"), std::string::npos) << outputs();
  NetAddress server_address;
  ASSERT_TRUE(net_resolve(&server_address, ("127.0.0.1:" + port_text).c_str(), port));
  watcher.rider.bike = "125cc";
  watcher.rider.number = "99";
  watcher.rider.name = "Watcher";
  ASSERT_TRUE(scripted_start(&watcher, server_address, seconds_now()));

  // The race runs: the gate is down and the rider's states come through.
  int racer = -1;
  ASSERT_TRUE(watch(30, [&] {
    racer = relayed_rider(watcher);
    return watcher.phase == ScriptedPhase::racing && racer >= 0 &&
           watcher.server_tick > watcher.start_tick + 128 &&
           watcher.record_tick[racer] > watcher.start_tick;
  })) << outputs();

  // At full speed most of the stream meets the server's per-address rate
  // limit and its full socket; paced below that limit, nearly all of it is
  // read and checked.
  struct FloodRun {
    int count;
    int rate;  // datagrams per second, 0: as fast as it goes
  };
  const FloodRun runs[] = {{flood_count, 0}, {flood_paced_count, flood_paced_rate}};
  long long rss_first = -1, rss_last = -1;
  for (const FloodRun& run : runs) {
    SCOPED_TRACE("flood of " + std::to_string(run.count) + " at rate " + std::to_string(run.rate));
    int restarts_before = watcher.restarts;
    int32_t racer_tick_before = watcher.record_tick[racer];
    flood.start(
        flood_binary.c_str(),
        {"--port", port_text, "--count", std::to_string(run.count), "--rate",
         std::to_string(run.rate), "--seconds", std::to_string(static_cast<int>(flood_seconds)),
         "--join", "--pid", std::to_string(server.pid)},
        root + "/flood", root + "/flood.out");
    ASSERT_TRUE(watch(flood_seconds + 15, [&] { return !flood.running(); })) << outputs();
    int32_t racer_tick_flood_end = watcher.record_tick[racer];

    // The rider's race went on through the flood and goes on after it.
    EXPECT_EQ(flood.status, 0) << outputs();
    ASSERT_TRUE(server.running()) << outputs();
    ASSERT_TRUE(rider.running()) << "the rider left the race" << outputs();
    EXPECT_GT(racer_tick_flood_end, racer_tick_before) << "no relayed state during the flood";
    EXPECT_TRUE(watch(3, [&] { return watcher.record_tick[racer] > racer_tick_flood_end + 64; }))
        << "no relayed state after the flood" << outputs();
    EXPECT_EQ(watcher.phase, ScriptedPhase::racing);
    EXPECT_EQ(watcher.kicks, 0) << watcher.kick_text;
    EXPECT_EQ(watcher.disconnects, 0);
    EXPECT_EQ(watcher.restarts, restarts_before) << "the flood restarted the race";
    EXPECT_TRUE(contact_accepted(server_address)) << outputs();

    std::string report = flood.text();
    EXPECT_EQ(number_after(report, "sent:"), run.count) << report;
    EXPECT_EQ(number_after(report, "replies longer than a contact to sockets without a slot:"), 0)
        << report;
    // The flood reads the server's memory as it starts and once it is done.
    long long rss_before = number_after(report, "server RSS before:");
    long long rss_after = number_after(report, "server RSS after:");
    EXPECT_GT(rss_before, 0) << report;
    EXPECT_GT(rss_after, 0) << report;
    if (rss_first < 0) rss_first = rss_before;
    rss_last = rss_after;
  }
  EXPECT_LE(rss_last, rss_first + rss_growth_max_kb)
      << "server memory grew from " << rss_first << " kB to " << rss_last << " kB";

  scripted_stop(&watcher, seconds_now());
  server.signal(SIGTERM);
  EXPECT_TRUE(server.wait(10)) << outputs();
  EXPECT_EQ(server.status, 0) << outputs();
}

}  // namespace
