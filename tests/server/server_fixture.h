// A race server run in process on a fake clock, its sends captured, on a
// small made-up track (2 gates to the first finish line, 3 per lap after).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_client.h"
#include "server/server.h"
#include "test_util.h"

class ServerFixture : public TempDataDirs {
 protected:
  Server server;
  SendCapture cap;
  ServerOptions options;
  double now = 1000;  // seconds on the fake clock

  void SetUp() override {
    TempDataDirs::SetUp();
    options.quiet = true;
  }

  // Starts the server with the options as they are now.
  void start() {
    server_init(&server, options);
    capture_install(&server, &cap);
    server.track_dir = "testtrack";
    for (int i = 0; i < net_digest_bytes; i++) server.digest[i] = static_cast<uint8_t>(i + 1);
    server.first_lap = 2;
    server.normal_lap = 3;
  }

  // Moves the clock on by seconds, ticking every race tick; the clients in
  // `alive` send a rider state every quarter second so they are not dropped.
  void advance(double seconds, const std::vector<FakeClient*>& alive = {}) {
    double end = now + seconds;
    int step = 0;
    while (now < end) {
      now += 1 / server_tick_rate;
      if (++step % 32 == 0) {
        int32_t tick = static_cast<int32_t>(server_race_tick(&server, now));
        for (FakeClient* c : alive) fake_state(&server, *c, tick, tick, now);
      }
      server_tick(&server, now);
    }
  }

  // Joins clients in order and then settles every one (restarts included)
  // until all are in sync on the current race.
  void join_all(const std::vector<FakeClient*>& clients) {
    for (FakeClient* c : clients) fake_join(&server, cap, *c, now);
    for (int pass = 0; pass < 4; pass++) {
      for (FakeClient* c : clients) fake_settle(&server, cap, *c, now);
    }
    for (FakeClient* c : clients) ASSERT_EQ(c->serial, server.race.serial);
  }

  // The race tick the gate drops at, and the clock moved just past it.
  int32_t run_to_gate_drop(const std::vector<FakeClient*>& alive) {
    double drop = server.race.origin + (server.race.start_tick - 1) / server_tick_rate;
    advance(drop - now + 0.05, alive);
    return server.race.start_tick;
  }

  // The datagrams of one type among those the client has not read yet.
  std::vector<ServerDatagram> read_type(FakeClient& c, uint8_t type) {
    std::vector<ServerDatagram> out;
    for (const ServerDatagram& d : fake_read(cap, c))
      if (d.type == type) out.push_back(d);
    return out;
  }

  static std::string text_of(const ServerDatagram& d) {
    return std::string(reinterpret_cast<const char*>(d.payload), d.payload_size);
  }
};
