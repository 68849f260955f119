// The race server's race: the finish by the game's own rule, the final
// results and their file, the riders who do not finish, the timed race's
// finish lap, and the restarts after the results and on request.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "server_fixture.h"

namespace {

class RaceTest : public ServerFixture {
 protected:
  std::string results_path() { return home + "server_results.txt"; }

  std::vector<std::string> results_lines() {
    std::vector<std::string> lines;
    std::istringstream in(read_file(results_path()));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  // Gate k at start + 256 (k + 1) + offset ticks: two seconds a gate.
  static int32_t gate_time(int32_t start, int k, int offset) {
    return start + 256 * (k + 1) + offset;
  }
};

// Made-up track: finish lines at gates 1, 4, 7 ...; a 2-lap race ends at
// gate 4. A client reports each gate it passed (the rider then heads for the
// next), so the leader's record of gate 4 finishes it.
TEST_F(RaceTest, ResultsAreFinalWhenEveryRacerFinishedThenANewRaceFollows) {
  options.laps = 2;
  options.restart_after = 30;
  start();
  FakeClient a = fake_client(40001, "Alice", "12", "crf450");
  FakeClient b = fake_client(40002, "Bob", "7", "yz250");
  join_all({&a, &b});
  int32_t serial = server.race.serial;
  int32_t start_tick = run_to_gate_drop({&a, &b});
  for (int k = 0; k <= 3; k++) {
    fake_timing(&server, a, k, gate_time(start_tick, k, 0), now);
    fake_timing(&server, b, k, gate_time(start_tick, k, 100), now);
  }
  server_tick(&server, now);
  EXPECT_FALSE(server.race.racers[0].finished || server.race.racers[1].finished);
  fake_timing(&server, a, 4, gate_time(start_tick, 4, 0), now);
  server_tick(&server, now);
  EXPECT_TRUE(server.race.racers[0].finished || server.race.racers[1].finished);
  EXPECT_EQ(server.race.phase, RacePhase::running);
  EXPECT_EQ(read_file(results_path()), "<none>");

  fake_timing(&server, b, 4, gate_time(start_tick, 4, 100), now);
  server_tick(&server, now);
  EXPECT_EQ(server.race.phase, RacePhase::final);
  std::vector<std::string> lines = results_lines();
  ASSERT_EQ(lines.size(), 4u) << read_file(results_path());
  EXPECT_EQ(lines[0].rfind(
                "Track=testtrack|Race=" + std::to_string(serial) + "|Laps=2|Minutes=0|Date=", 0),
            0u)
      << lines[0];
  EXPECT_EQ(lines[1], "Pos|Slot|No.|Name|Bike|Laps|Time");
  // Time: the finish-line gate (4), 1280 and 1380 ticks after the drop.
  EXPECT_EQ(lines[2], "1|0|12|Alice|crf450|2|10.000");
  EXPECT_EQ(lines[3], "2|1|7|Bob|yz250|2|10.781");
  EXPECT_EQ(read_file(results_path() + ".new"), "<none>");

  fake_read(cap, a);
  fake_read(cap, b);
  advance(29, {&a, &b});
  EXPECT_TRUE(read_type(a, server_restart).empty());
  advance(2, {&a, &b});
  for (FakeClient* c : {&a, &b}) {
    std::vector<ServerDatagram> r = read_type(*c, server_restart);
    ASSERT_FALSE(r.empty());
    EXPECT_GT(r[0].serial, serial);
  }
  EXPECT_EQ(server.race.phase, RacePhase::warmup);
}

// The game's cutting penalty: Alice skips gate 2 and reaches gate 3 in 100
// ticks where Bob rode the stretch cleanly in 512; the penalty (512 + 128 -
// 100 = 540 ticks) is more than her best lap (356), so a lap is taken off
// and the rest (184) added to her time: Bob wins, as every client's final
// standings have it.
TEST_F(RaceTest, ACutCourseCostsWhatTheGameCharges) {
  options.laps = 2;
  start();
  FakeClient a = fake_client(40001, "Alice", "12", "crf450");
  FakeClient b = fake_client(40002, "Bob", "7", "yz250");
  join_all({&a, &b});
  int32_t start_tick = run_to_gate_drop({&a, &b});
  for (int k = 0; k <= 4; k++) fake_timing(&server, b, k, gate_time(start_tick, k, 100), now);
  fake_timing(&server, a, 0, gate_time(start_tick, 0, 0), now);
  fake_timing(&server, a, 1, gate_time(start_tick, 1, 0), now);
  fake_timing(&server, a, 3, gate_time(start_tick, 1, 100), now);
  fake_timing(&server, a, 4, gate_time(start_tick, 1, 356), now);
  server_tick(&server, now);
  ASSERT_EQ(server.race.phase, RacePhase::final);
  std::vector<std::string> lines = results_lines();
  ASSERT_EQ(lines.size(), 4u) << read_file(results_path());
  EXPECT_EQ(lines[2], "1|1|7|Bob|yz250|2|10.781");
  EXPECT_EQ(lines[3], "2|0|12|Alice|crf450|1|8.219");
}

TEST_F(RaceTest, RidersWhoDoNotFinishAreListedAfterTheLeadersGrace) {
  options.laps = 2;
  start();
  FakeClient a = fake_client(40001, "Alice", "1"), b = fake_client(40002, "Bob", "2"),
             c = fake_client(40003, "Carol", "3");
  join_all({&a, &b, &c});
  int32_t start_tick = run_to_gate_drop({&a, &b, &c});
  fake_timing(&server, b, 0, gate_time(start_tick, 0, 51), now);
  for (int k = 0; k <= 2; k++) fake_timing(&server, c, k, gate_time(start_tick, k, 21), now);
  ClientDatagram bye;
  bye.type = client_disconnect;
  fake_send(&server, c, bye, now);
  for (int k = 0; k <= 4; k++) fake_timing(&server, a, k, gate_time(start_tick, k, 0), now);
  server_tick(&server, now);
  // Bob is still racing: the results wait up to two minutes for him.
  advance(119, {&a, &b});
  EXPECT_EQ(server.race.phase, RacePhase::running);
  advance(2, {&a, &b});
  EXPECT_EQ(server.race.phase, RacePhase::final);
  std::vector<std::string> lines = results_lines();
  ASSERT_EQ(lines.size(), 5u) << read_file(results_path());
  // Alice's time is her finish line (gate 4); the others' their last gate.
  EXPECT_EQ(lines[2], "1|0|1|Alice|crf450|2|10.000");
  EXPECT_EQ(lines[3], "DNF|2|3|Carol|crf450|1|6.164");  // more gates than Bob
  EXPECT_EQ(lines[4], "DNF|1|2|Bob|crf450|0|2.398");
}

TEST_F(RaceTest, WhenNoRacerIsLeftTheResultsAreFinalAndSpectatorsRaceNext) {
  options.laps = 3;
  options.restart_after = 5;
  start();
  FakeClient a = fake_client(40001, "Alice"), b = fake_client(40002, "Bob"),
             c = fake_client(40003, "Carol");
  join_all({&a, &b});
  int32_t start_tick = run_to_gate_drop({&a, &b});
  ASSERT_TRUE(fake_join(&server, cap, c, now));
  EXPECT_EQ(c.admitted_value, net_no_race);
  fake_timing(&server, a, 0, gate_time(start_tick, 0, 0), now);
  ClientDatagram bye;
  bye.type = client_disconnect;
  fake_send(&server, a, bye, now);
  fake_send(&server, b, bye, now);
  server_tick(&server, now);
  EXPECT_EQ(server.race.phase, RacePhase::final);
  std::vector<std::string> lines = results_lines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[2].substr(0, 6), "DNF|0|");
  EXPECT_EQ(lines[3].substr(0, 6), "DNF|1|");

  // The spectator is restarted into the next race and races it.
  advance(6, {&c});
  ASSERT_TRUE(fake_settle(&server, cap, c, now));
  EXPECT_EQ(c.serial, server.race.serial);
  EXPECT_NE(c.admitted_value, net_no_race);
  EXPECT_EQ(server.race.racers.size(), 1u);
}

// A timed race ends a lap after the lap the leader is on when the time runs
// out: here the leader is on lap 2 (heading for gate 4, lap 2's line) at the
// minute, so lap 3's line (gate 7) finishes the race.
TEST_F(RaceTest, TimedRaceFinishesALapAfterTheTimeRunsOut) {
  options.minutes = 1;
  options.laps = 1;
  start();
  FakeClient a = fake_client(40001, "Alice");
  join_all({&a});
  int32_t start_tick = run_to_gate_drop({&a});
  for (int k = 0; k <= 3; k++) fake_timing(&server, a, k, start_tick + 500 * (k + 1), now);
  EXPECT_EQ(server.race.finish_laps, server_laps_unknown);
  advance(60 - (now - server.race.origin) + 0.5, {&a});
  EXPECT_EQ(server.race.finish_laps, 3);
  int32_t tick = static_cast<int32_t>(server_race_tick(&server, now));
  for (int k = 4; k <= 6; k++) fake_timing(&server, a, k, tick + 300 * k, now);
  server_tick(&server, now);
  EXPECT_EQ(server.race.phase, RacePhase::running);
  fake_timing(&server, a, 7, tick + 300 * 7, now);
  server_tick(&server, now);
  EXPECT_EQ(server.race.phase, RacePhase::final);
  std::vector<std::string> lines = results_lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[2].substr(0, 20), "1|0|7|Alice|crf450|3");
}

// Timing records are claims: a gate far ahead, a negative tick, a record for
// another race or from a spectator change nothing.
TEST_F(RaceTest, ImplausibleTimingRecordsAreDropped) {
  options.laps = 2;
  start();
  FakeClient a = fake_client(40001, "Alice"), c = fake_client(40003, "Carol");
  join_all({&a});
  int32_t start_tick = run_to_gate_drop({&a});
  ASSERT_TRUE(fake_join(&server, cap, c, now));
  fake_timing(&server, a, 0, start_tick + 10, now);
  fake_timing(&server, a, 1 + server_gate_leap_max + 1, start_tick + 20, now);
  fake_timing(&server, a, 1, -5, now);
  fake_timing(&server, a, -1, start_tick + 30, now);
  fake_timing(&server, c, 0, start_tick + 40, now);
  FakeClient stale = a;
  stale.serial = a.serial - 1;
  stale.out_seq = a.out_seq;
  fake_timing(&server, stale, 1, start_tick + 50, now);
  ASSERT_EQ(server.race.racers.size(), 1u);
  const ServerRacer& r = server.race.racers[0];
  EXPECT_EQ(r.gate_index, 1);
  EXPECT_EQ(r.gate_ticks, std::vector<int32_t>{start_tick + 10});
  EXPECT_EQ(server.race.records.size(), 1u);
}

TEST_F(RaceTest, MoreThanHalfAskingForARestartStartsANewRace) {
  start();
  FakeClient a = fake_client(40001, "Alice"), b = fake_client(40002, "Bob"),
             c = fake_client(40003, "Carol");
  join_all({&a, &b, &c});
  int32_t serial = server.race.serial;
  fake_read(cap, c);
  fake_reliable(&server, a, reliable_restart_request, nullptr, 0, now);
  fake_reliable(&server, a, reliable_restart_request, nullptr, 0, now);  // counted once
  EXPECT_EQ(server.race.serial, serial);
  EXPECT_TRUE(read_type(c, server_restart).empty());
  fake_reliable(&server, b, reliable_restart_request, nullptr, 0, now);
  EXPECT_GT(server.race.serial, serial);
  std::vector<ServerDatagram> r = read_type(c, server_restart);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].serial, server.race.serial);
}

}  // namespace
