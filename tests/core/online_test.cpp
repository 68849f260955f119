// The game's side of a race on a server, against a server the test plays
// itself over loopback: the admitted race's lineup and starting spots, the
// main loop waiting for and steering towards the server's clock, pausing
// refused, the connected tick (only the local bike's contacts, network riders
// frozen and never pushed), the false start, the menus' connection actions
// and the goodbye.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "bike/bike.h"
#include "core/controls.h"
#include "core/core.h"
#include "core/fake_clock.h"
#include "files/settings.h"
#include "menu_press.h"
#include "net/net.h"
#include "platform/input.h"
#include "race/demo.h"
#include "race_fixture.h"
#include "track/track.h"
#include "ui/menu.h"

namespace {

constexpr int32_t serial = 1;
constexpr int32_t connection = 777;
constexpr int32_t gate_drop = 1 + 15 * 128;  // the server's start tick

class OnlineTest : public RaceFixture {
 protected:
  int server = -1;
  NetAddress client_address;
  std::string server_name;  // "127.0.0.1:PORT"

  void SetUp() override {
    RaceFixture::SetUp();
    menus_prepare();
    net_host.clock = fake_clock;
    fake_now = 1000;
    server_password.clear();
    NetAddress local;
    ASSERT_TRUE(net_resolve(&local, "127.0.0.1:0", net_default_port));
    server = net_open_bound(local);
    ASSERT_GE(server, 0);
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    ASSERT_EQ(getsockname(server, reinterpret_cast<sockaddr*>(&bound), &length), 0);
    server_name = "127.0.0.1:" + std::to_string(ntohs(bound.sin_port));
    // The track the server names, loaded once so its digest is known.
    std::vector<int> robots(max_riders, lineup_empty);
    robots[0] = lineup_robot;
    ASSERT_NE(load_race(robots.data(), false, false, 0, 1, 0), nullptr);
  }

  void TearDown() override {
    net_reset();
    net_close(server);
    net_host_install();
    net_host.clock = nullptr;
    menu_open(menu_none);
    RaceFixture::TearDown();
  }

  // The server's side: sends a datagram to the client.
  void serve(const ServerDatagram& d) {
    uint8_t bytes[net_datagram_max];
    size_t n = server_datagram_write(d, bytes, sizeof bytes);
    ASSERT_GT(n, 0u);
    ASSERT_EQ(net_send(server, bytes, static_cast<int>(n), client_address), static_cast<int>(n));
  }
  void serve_text(uint8_t type, int32_t number, const std::string& text) {
    ServerDatagram d;
    d.type = type;
    d.serial = serial;
    d.number = number;
    d.payload = reinterpret_cast<const uint8_t*>(text.data());
    d.payload_size = text.size();
    serve(d);
  }

  // The next datagram of that type the client sent (others are passed over).
  bool take(uint8_t type, ClientDatagram* out) {
    static uint8_t bytes[net_datagram_max + 1];
    for (int tries = 0; tries < 200; tries++) {
      NetAddress from;
      int n = net_receive(server, bytes, sizeof bytes, &from);
      if (n < 0) {
        sleep_for(0, 1000);
        continue;
      }
      client_address = from;
      if (client_datagram_read(bytes, static_cast<size_t>(n), out) && out->type == type)
        return true;
    }
    return false;
  }

  // One client tick a little over a second later, so every handshake step
  // is sent at once.
  void client_tick() {
    fake_now += 1.1;
    net_tick();
  }

  // Connects and answers the handshake up to the admission: the client in
  // local_slot, one described rider in each of others.
  void admit(int local_slot, std::vector<int> others, bool race_running) {
    game_connect(server_name.c_str());
    client_tick();
    ClientDatagram c;
    ASSERT_TRUE(take(client_contact, &c));
    ServerDatagram accept;
    accept.type = server_accept;
    accept.slot = local_slot;
    accept.connection_id = connection;
    accept.protocol = net_server_protocol;
    serve(accept);
    client_tick();
    ASSERT_TRUE(take(client_info, &c));
    ServerDatagram t;
    t.type = server_track;
    t.serial = serial;
    t.laps = 2;
    t.start_tick = gate_drop;
    memcpy(t.digest, track.hash, sizeof t.digest);
    std::string name = "rabbithill";
    t.payload = reinterpret_cast<const uint8_t*>(name.data());
    t.payload_size = name.size();
    serve(t);
    client_tick();
    ASSERT_EQ(net.net_state, net_acknowledging_track);
    for (int other : others) {
      serve_text(
          server_rider, other,
          "kx250f(2008)||||\n" + std::to_string(40 + other) + "\nRider " + std::to_string(other));
      client_tick();
    }
    serve_text(server_admitted, race_running ? 2 : net_no_race, "crf250(2008)||||\n999\nMe");
    client_tick();
    ASSERT_EQ(net.net_state, net_waiting_clock);
  }

  // The server's clock, and with it a rider's state (its slot, its record and
  // the record's tick, the server's tick unless given).
  void serve_states(int32_t server_tick, int slot = -1, const uint8_t* state = nullptr,
                    int32_t record_tick = 0) {
    std::vector<uint8_t> bytes(net_datagram_max);
    WireWriter w(bytes.data(), bytes.size());
    w.u8(server_states);
    w.i32(serial);
    w.i32(server_tick);
    w.i32(0);
    w.i32(slot >= 0 ? 1 : 0);
    if (slot >= 0) {
      StateRecord r;
      r.rider = slot;
      r.tick = record_tick ? record_tick : server_tick;
      memcpy(r.state, state, net_state_bytes);
      uint8_t record[net_state_record_bytes];
      state_record_write(r, record);
      w.bytes(record, sizeof record);
    }
    ASSERT_FALSE(w.overflow);
    ASSERT_EQ(net_send(server, bytes.data(), static_cast<int>(w.pos), client_address),
              static_cast<int>(w.pos));
    net_tick();
  }

  static void frame_position(int slot, double p[3]) {
    const dReal* q = dBodyGetPosition(bike_frame_body(bikes[slot]));
    for (int k = 0; k < 3; k++) p[k] = q[k];
  }
};

TEST_F(OnlineTest, AdmissionLoadsTheServersRaceWithOthersOffTheTrack) {
  // Where the player stands in gate 6 of an offline race.
  std::vector<int> offline(max_riders, lineup_empty);
  offline[5] = lineup_human;
  ASSERT_NE(load_race(offline.data(), false, false, 0, 5, 0), nullptr);
  double gate6[3];
  frame_position(5, gate6);
  EXPECT_FALSE(track.terrain.locked);

  admit(5, {2, 3}, true);
  EXPECT_EQ(track.dir, "rabbithill");
  EXPECT_TRUE(track.terrain.locked) << "the ground stays as the server has it";
  EXPECT_EQ(start_tick, gate_drop);
  EXPECT_EQ(race_extra_laps, 2);
  EXPECT_EQ(race_time_limit, 0);
  EXPECT_EQ(viewed_slot, 5);
  EXPECT_EQ(controller[5], human);
  double local[3];
  frame_position(5, local);
  for (int k = 0; k < 3; k++) EXPECT_NEAR(local[k], gate6[k], 1e-6) << "the player is in gate 6";

  for (int slot : {2, 3}) {
    ASSERT_NE(bikes[slot], nullptr) << slot;
    EXPECT_EQ(controller[slot], replay);
    EXPECT_EQ(std::string(bike_number(bikes[slot])), std::to_string(40 + slot));
  }
  double two[3], three[3];
  frame_position(2, two);
  frame_position(3, three);
  EXPECT_NEAR(two[0], 25 * 2 + 25, 3);
  EXPECT_NEAR(two[2], 25, 5) << "the frame sits a few feet from the bike's origin";
  EXPECT_NEAR(three[0] - two[0], 25, 1e-3) << "25 ft apart along x";
  EXPECT_NEAR(three[2], two[2], 1e-3);
  int riders = 0;
  for (Bike* b : bikes) riders += b != nullptr;
  EXPECT_EQ(riders, 3) << "the offline robot is gone";

  // The first clock sets the race clock to the server's tick.
  serve_states(900);
  EXPECT_EQ(net.net_state, net_racing);
  EXPECT_EQ(tick_count, 900);
}

TEST_F(OnlineTest, TheLoopWaitsForTheServersClockThenSteersTowardsIt) {
  MainLoop loop;
  loop.clock = fake_clock;
  loop.sleep = fake_sleep;
  main_loop_begin(&loop);
  admit(0, {}, false);
  int64_t before = tick_count;
  fake_now += 10 * tick_length;
  main_loop_pass(&loop);
  EXPECT_EQ(loop.ticks_last_pass, 0) << "no game tick before the server announces one";
  EXPECT_EQ(tick_count, before);

  serve_states(100);
  ASSERT_EQ(tick_count, 100);
  // One tick behind the server: no scaling.
  net.server_tick_estimate = tick_count + 1;
  fake_now += 10 * tick_length;
  main_loop_pass(&loop);
  EXPECT_EQ(loop.ticks_last_pass, 10);
  // A second behind before the start: four times as fast.
  net.server_tick_estimate = tick_count + 129;
  fake_now += 10 * tick_length;
  main_loop_pass(&loop);
  EXPECT_EQ(loop.ticks_last_pass, 40);
  // Ahead of the server: half speed.
  net.server_tick_estimate = tick_count - 200;
  fake_now += 10 * tick_length;
  main_loop_pass(&loop);
  EXPECT_EQ(loop.ticks_last_pass, 5);

  // The warm-up notice shows while the server runs no race.
  EXPECT_TRUE(warmup_notice_shown());
  net.race_running = true;
  EXPECT_FALSE(warmup_notice_shown());
}

TEST_F(OnlineTest, PausingIsRefusedWhileConnected) {
  MainLoop loop;
  loop.clock = fake_clock;
  loop.sleep = fake_sleep;
  uint32_t saved = binding_codes[binding_pause];
  binding_codes[binding_pause] = 9001;
  InputEvent pause{9001, true, {}};
  input_dispatch(&loop, pause);
  EXPECT_TRUE(loop.paused) << "offline the key pauses";
  input_dispatch(&loop, pause);
  EXPECT_FALSE(loop.paused);

  admit(0, {}, true);
  serve_states(100);
  main_loop_begin(&loop);
  input_dispatch(&loop, pause);
  EXPECT_FALSE(loop.paused) << "connected the key does nothing";
  loop.paused = true;
  fake_now += 4 * tick_length;
  main_loop_pass(&loop);
  EXPECT_FALSE(loop.paused) << "being connected clears the pause";
  EXPECT_EQ(loop.ticks_last_pass, 4);
  binding_codes[binding_pause] = saved;
}

TEST(FrameTimeFactor, FollowsTheLagTable) {
  struct Case {
    int64_t server, local, start;
    double factor;
  };
  const Case cases[] = {
      {101, 100, 1000, 1.0},                      // in step
      {165, 100, 1000, 2.5},                      // 0.5 s behind before the start
      {5000, 100, 1000, 4.0},                     // far behind before the start
      {1109, 1100, 1000, 1.0625},                 // 1/16 s behind in the race
      {9000, 1100, 1000, 1.125},                  // far behind in the race
      {36, 100, 1000, 0.5 + 0.5 * 63.0 / 128.0},  // half a second ahead
      {100, 100, 1000, 0.5 + 0.5 * 127.0 / 128.0},
      {0, 5000, 1000, 0.5},  // far ahead
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(frame_time_factor(c.server, c.local, c.start), c.factor)
        << c.server << " " << c.local;
}

TEST_F(OnlineTest, OnlyTheLocalBikeIsPushedByANetworkRiderInItsPlace) {
  struct Case {
    bool race_running;
    bool pushed;
  };
  for (Case c : {Case{true, true}, Case{false, false}}) {
    SCOPED_TRACE(c.race_running ? "racing" : "warm-up");
    admit(1, {0}, c.race_running);
    ASSERT_EQ(net.race_running, c.race_running);
    // The network rider's state puts it right where the local bike stands:
    // during a race at once, in the warm-up through the delayed playback.
    uint8_t here[net_state_bytes];
    encode_state(bikes[1], here);
    // Two records of the same place, so the rider is standing still there.
    int32_t first = c.race_running ? 290 : 170, second = c.race_running ? 300 : 180;
    serve_states(300, 0, here, first);
    serve_states(300, 0, here, second);
    ASSERT_EQ(tick_count, 300);
    double remote_before[body_count][3];
    for (int i = 0; i < body_count; i++)
      memcpy(remote_before[i], dBodyGetPosition(bikes[0]->bodies[i]), sizeof remote_before[i]);

    double start[3];
    frame_position(1, start);
    for (int t = 0; t < 16; t++) {
      if (!c.race_running) {
        net_update_riders();
        double gap[3], local[3];
        frame_position(0, gap);
        frame_position(1, local);
        ASSERT_LT(std::fabs(gap[0] - local[0]) + std::fabs(gap[2] - local[2]), 0.5)
            << "the delayed playback puts it on the local bike";
      }
      game_tick();
      for (int i = 0; i < body_count; i++)
        EXPECT_FALSE(dBodyIsEnabled(bikes[0]->bodies[i])) << "network rider frozen, body " << i;
      // The contacts of the step leave its velocities as they were before it.
      const dReal* after = dBodyGetLinearVel(bikes[0]->bodies[body_frame]);
      for (int k = 0; k < 3; k++)
        EXPECT_EQ(after[k], bikes[0]->saved_velocities[body_frame][k]) << "its motion is its own";
    }
    if (c.race_running) {
      // Each tick starts it again from the state received, so no push builds up.
      double drift = 0;
      for (int i = 0; i < body_count; i++) {
        const dReal* p = dBodyGetPosition(bikes[0]->bodies[i]);
        for (int k = 0; k < 3; k++) drift = std::max(drift, std::fabs(p[k] - remote_before[i][k]));
      }
      EXPECT_LT(drift, 0.5);
    }
    // Standing at the gate the bike only settles; the other's parts push it aside.
    double end[3];
    frame_position(1, end);
    double moved = std::hypot(end[0] - start[0], end[2] - start[2]);
    if (c.pushed) {
      EXPECT_GT(moved, 0.1) << "the local bike is pushed out of the other";
    } else {
      EXPECT_LT(moved, 0.02) << "no contact while no race runs";
    }
    net_reset();
  }
}

TEST_F(OnlineTest, MovingBeforeTheGateDropsIsAFalseStartOnlyOnline) {
  for (bool online : {false, true}) {
    SCOPED_TRACE(online ? "online" : "offline");
    if (online) {
      admit(0, {}, true);
      serve_states(100);
    } else {
      std::vector<int> l(max_riders, lineup_empty);
      l[0] = lineup_human;
      ASSERT_NE(load_race(l.data(), false, false, 0, 2, 0), nullptr);
    }
    ASSERT_LT(tick_count, start_tick);
    EXPECT_EQ(false_start_ticks, 0);
    bike_translate(bikes[0], 4, 0, 0);
    game_tick();
    if (online) {
      EXPECT_GT(false_start_ticks, 15 * 128);
      EXPECT_STREQ(message_recent(0), "15 second false start penalty");
    } else {
      EXPECT_EQ(false_start_ticks, 0);
    }
    net_reset();
  }
}

TEST_F(OnlineTest, ConnectFilesTheServerInTheHistoryAndUsesThePassword) {
  for (TextSetting& h : setting_server_name_hist) text_setting_set(&h, "");
  server_password = "sesame";
  // Sixteen other servers first, then this one twice.
  for (int i = 0; i < 17; i++) server_history_push(("host" + std::to_string(i)).c_str());
  text_setting_set(&setting_server_name, server_name.c_str());
  menu_press(menu_multiplayer, "Connect");
  EXPECT_EQ(net.server_name, server_name);
  EXPECT_EQ(net.password, "sesame");
  EXPECT_STREQ(setting_server_name_hist[0].text, server_name.c_str());
  EXPECT_STREQ(setting_server_name_hist[1].text, "host16");
  EXPECT_STREQ(setting_server_name_hist[15].text, "host2") << "the oldest fell off";
  net_tick();
  ASSERT_TRUE(net_connected());
  EXPECT_STREQ(menu_item_label(menu_screens[menu_multiplayer].items[1]), "Disconnect");
  // Connecting again to the same server leaves the history as it is.
  server_history_push(server_name.c_str());
  EXPECT_STREQ(setting_server_name_hist[1].text, "host16");
  // "Disconnect" while still contacting closes at once.
  menu_press(menu_multiplayer, "Connect");
  EXPECT_FALSE(net_connected());
  EXPECT_STREQ(message_recent(0), "Disconnected\n");
}

TEST_F(OnlineTest, RestartRequestsAndNewLooksGoToTheServer) {
  admit(0, {}, true);
  serve_states(100);
  size_t queued = net.out_queue.size();
  menu_press(menu_multiplayer, "Request Restart");
  ASSERT_EQ(net.out_queue.size(), queued + 1);
  const std::vector<uint8_t>& m = net.out_queue.back().bytes;
  ClientDatagram d;
  ASSERT_TRUE(client_datagram_read(m.data(), m.size(), &d));
  EXPECT_EQ(d.type, client_reliable);
  EXPECT_EQ(d.kind, reliable_restart_request);
  EXPECT_EQ(d.payload_size, 0u);

  net.info_changed = false;
  menu_open(menu_bike_setup);
  const std::vector<MenuItem>& items = menu_screens[menu_bike_setup].items;
  for (size_t i = 0; i < items.size(); i++)
    if (strcmp(items[i].label, "Name") == 0) menu_item = static_cast<int>(i);
  menu_key('x');
  EXPECT_TRUE(net.info_changed);
  EXPECT_TRUE(net_host.rider_menu_open()) << "the description waits for the menu to close";
  menu_open(menu_none);
  EXPECT_FALSE(net_host.rider_menu_open());
  net.info_changed = false;
  menu_press(menu_new_race, "Record Demo");
  EXPECT_FALSE(net.info_changed) << "not a change of the rider's looks";
}

TEST_F(OnlineTest, StartingAnOfflineRaceSaysGoodbyeToTheServer) {
  admit(3, {1}, true);
  serve_states(100);
  for (ChoiceSetting& gate : setting_slots) gate.index = lineup_empty;
  setting_slots[0].index = lineup_robot;
  menu_press(menu_new_race, "Start");
  ClientDatagram d;
  ASSERT_TRUE(take(client_disconnect, &d));
  EXPECT_EQ(d.slot, 3);
  EXPECT_EQ(d.connection_id, connection);
  EXPECT_FALSE(net_connected());
  EXPECT_EQ(net.client_slot, net_no_slot) << "the client was reset";
  EXPECT_FALSE(track.terrain.locked);
  EXPECT_EQ(controller[0], robot);
  EXPECT_EQ(bikes[1], nullptr);
}

TEST_F(OnlineTest, TheHudNamesTheOtherPlayerOnlyWhileConnected) {
  admit(4, {6}, true);
  serve_states(100);
  EXPECT_STREQ(viewed_player_name(6), "Rider 6");
  EXPECT_EQ(viewed_player_name(4), nullptr) << "not the player's own name";
  EXPECT_EQ(viewed_player_name(7), nullptr) << "no rider there";
  net_goodbye();
  EXPECT_STREQ(message_recent(0), "Disconnecting");
  EXPECT_EQ(viewed_player_name(6), nullptr);
  ClientDatagram d;
  EXPECT_TRUE(take(client_disconnect, &d));
}

}  // namespace
