// Robot riders on the generated default track: personalities, the start
// sequence, holding without lines, the stuck rules' grace period, recording
// and learning a rider's laps, determinism, and the shipped lines files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "bike/bike.h"
#include "core/core.h"
#include "core/race_fixture.h"
#include "files/files.h"
#include "platform/platform.h"
#include "race/roster.h"
#include "robots/robots.h"
#include "test_util.h"
#include "track/track.h"

namespace {

class RobotRace : public RaceFixture {
 protected:
  void SetUp() override {
    RaceFixture::SetUp();
    log_close();
    setenv("KWIL_LOGFILE", (root + "/log.txt").c_str(), 1);
    debug_level = 0;
  }
  void TearDown() override {
    debug_level = 0;
    lines_clear();
    RaceFixture::TearDown();
  }

  // A race of n robots from the first gates, seeded the same way each time.
  void robots_load(int n, int skill = 2) {
    std::vector<int> lineup(max_riders, lineup_empty);
    for (int i = 0; i < n; ++i) lineup[i] = lineup_robot;
    tick_count = 0;
    ASSERT_NE(load_race(lineup.data(), false, false, 0, 5, skill), nullptr);
  }

  std::string log_text() {
    log_close();
    return read_file(root + "/log.txt");
  }

  static double speed_of(const Bike* b) {
    const dReal* v = dBodyGetLinearVel(bike_frame_body(b));
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  }
};

TEST_F(RobotRace, PersonalitiesAreFoundByNameAndUnknownNamesRideAsTheFirst) {
  robots_load(1);
  for (int i = 1; i < personality_count; ++i) {
    set_personality(bikes[0], personality_names[i]);
    EXPECT_EQ(robot_state[0].personality, i) << personality_names[i];
  }
  set_personality(bikes[0], "nobody");
  EXPECT_EQ(robot_state[0].personality, 1);
  EXPECT_NE(log_text().find("auto pilot personality 'nobody' not found"), std::string::npos);
}

TEST_F(RobotRace, WithoutLinesRobotsHoldStillAtTheStart) {
  robots_load(3);
  lines_clear();  // the table stays sized for the track, every slot empty
  for (int i = 0; i < 3; ++i) robot_reset(i), set_personality(bikes[i], "steady");
  float start[3][3];
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) start[i][k] = dBodyGetPosition(bike_frame_body(bikes[i]))[k];
  while (tick_count < start_tick + 10 * 128) game_tick();
  for (int i = 0; i < 3; ++i) {
    const Bike* b = bikes[i];
    const dReal* p = dBodyGetPosition(bike_frame_body(b));
    EXPECT_LT(std::hypot(p[0] - start[i][0], p[2] - start[i][2]), 1.0) << "slot " << i;
    EXPECT_EQ(b->throttle, 0);
    EXPECT_EQ(b->front_brake, 1);
    EXPECT_EQ(b->rear_brake, 1);
    EXPECT_EQ(b->sit, 1);
    EXPECT_TRUE(robot_state[i].line.empty());
  }
}

TEST_F(RobotRace, TheStartBlipsThenRevsAgainstTheBrakesThenLetsTheClutchOut) {
  robots_load(1);
  set_personality(bikes[0], "steady");  // reacts 0.2 to 0.4 s after the drop
  const Bike* b = bikes[0];
  struct Controls {
    float throttle, brake, clutch;
  };
  std::vector<Controls> seen;
  while (tick_count < start_tick + 3 * 128) {
    game_tick();
    seen.push_back({b->throttle, b->front_brake, b->clutch});
  }
  // Before 5 s: brakes on, the throttle blipped open for 0.25 to 0.75 s at a time.
  std::vector<int> blips;
  int run = 0;
  for (int t = 0; t < 640; ++t) {
    EXPECT_EQ(seen[t].brake, 1) << "tick " << t + 1;
    if (seen[t].throttle == 1) {
      ++run;
    } else {
      EXPECT_EQ(seen[t].throttle, 0) << "tick " << t + 1;
      if (run) blips.push_back(run);
      run = 0;
    }
  }
  ASSERT_GE(blips.size(), 1u);
  for (int length : blips) {
    EXPECT_GE(length, 32 - 1);
    EXPECT_LE(length, 96 + 1);
  }
  // From 5.5 s to the drop plus 0.2 s: full throttle against the brakes, clutch out.
  for (int64_t t = 704; t < start_tick + 25; ++t) {
    EXPECT_EQ(seen[t].throttle, 1) << "tick " << t + 1;
    EXPECT_EQ(seen[t].brake, 1) << "tick " << t + 1;
    EXPECT_EQ(seen[t].clutch, 0) << "tick " << t + 1;
  }
  // Released by 0.4 s after the drop; the clutch is in within a quarter second of that.
  int64_t release = -1;
  for (int64_t t = start_tick; t < static_cast<int64_t>(seen.size()) && release < 0; ++t)
    if (seen[t].brake == 0) release = t;
  ASSERT_GE(release, start_tick + 25);
  EXPECT_LE(release, start_tick + 52);
  EXPECT_EQ(seen[release + 33].clutch, 1);
  EXPECT_GT(speed_of(b), 10) << "the robot is away";
}

TEST_F(RobotRace, TheStuckRulesWaitUntil33Seconds) {
  robots_load(1);
  game_tick();
  EXPECT_EQ(robot_state[0].target_tick, 30 * 128) << "the first pick sets the clock to 30 s";
  // Pin the bike where it stands: its target can never advance.
  uint8_t pinned[state_record_size];
  encode_state(bikes[0], pinned);
  while (tick_count < 33 * 128) {
    bike_apply_state(bikes[0], pinned, 0);
    game_tick();
    ASSERT_EQ(robot_state[0].recover_state, 0) << "tick " << tick_count;
  }
  for (int i = 0; i < 4; ++i) {
    bike_apply_state(bikes[0], pinned, 0);
    game_tick();
  }
  EXPECT_EQ(robot_state[0].recover_state, 3) << "stuck 3 s after the 30 s mark";
}

// A rider moved along straight legs between the gate centres, one leg per
// 64 ticks, with the recording run as the tick runs it.
class Recording : public RobotRace {
 protected:
  Bike* rider = nullptr;

  void SetUp() override {
    RobotRace::SetUp();
    start();
  }

  // A race with the player alone, the line table empty, well after the start.
  void start() {
    std::vector<int> lineup(max_riders, lineup_empty);
    lineup[0] = lineup_human;
    tick_count = 0;
    ASSERT_NE(load_race(lineup.data(), false, false, 0, 5, 0), nullptr);
    rider = bikes[0];
    lines_clear();
    debug_level = 1;
    tick_count = start_tick + 1024;
  }

  // Moves the frame (only the frame: nothing is simulated) through gates first..last.
  void ride_gates(int first, int last, int stall_before = -1) {
    for (int k = first; k <= last; ++k) {
      const TimingGate& to = track.timing.gates[lap_entry(&track.timing, k) % pass_through_flag];
      const dReal* p = dBodyGetPosition(bike_frame_body(rider));
      float from[3] = {static_cast<float>(p[0]), static_cast<float>(p[1]),
                       static_cast<float>(p[2])};
      float end[3] = {to.centre[0] + 2 * to.direction[0], from[1],
                      to.centre[2] + 2 * to.direction[2]};
      if (k == stall_before) rider->stalled = true;
      for (int t = 1; t <= 64; ++t) {
        float f = t / 64.0f;
        dBodySetPosition(bike_frame_body(rider), from[0] + f * (end[0] - from[0]), from[1],
                         from[2] + f * (end[2] - from[2]));
        lines_record(rider);
        ++tick_count;
      }
    }
  }

  int filled(int segment) {
    int n = 0;
    for (const LineSlot& s : line_table.segments[segment]) n += s.sample_count > 0;
    return n;
  }
};

TEST_F(Recording, LapsAreLearnedSegmentBySegmentAndARepeatedLapIsADuplicate) {
  const int f = track.timing.first_lap, n = track.timing.normal_lap;
  ride_gates(0, f + 2 * n + 1);
  // Every first-lap and normal-lap segment holds the line ridden once.
  for (int s = 0; s < line_table.first_segments + line_table.normal_segments; ++s)
    EXPECT_EQ(filled(s), 1) << "segment " << s;
  const LineSlot& line = line_table.segments[1][0];
  // A gate keeps the last tick the rider was in its zone, so the spans are
  // close to, not exactly, the 64 ticks of a leg.
  EXPECT_NEAR(line.time_first, 64, 8);
  EXPECT_NEAR(line.time_both, 128, 12);
  EXPECT_EQ(line.sample_count, 2) << "a sample every 32 ticks over 64";
  // The second normal lap repeated the first sample for sample.
  std::string log = log_text();
  EXPECT_NE(log.find("rejected (duplicate)"), std::string::npos) << log;
}

TEST_F(Recording, AStalledRiderCrossingAGateLearnsNothingOfThatLine) {
  ride_gates(0, 0);
  ride_gates(1, 3, /*stall_before=*/1);
  EXPECT_EQ(filled(0), 0);
  EXPECT_NE(log_text().find("auto pilot: 0 canceled"), std::string::npos);
}

TEST_F(Recording, AFallenOrFinishedRiderLearnsNoMoreLines) {
  for (int finished = 0; finished < 2; ++finished) {
    start();
    // Gate 2 completes the line of gate 0; the line of gate 1 waits for gate
    // 3 to time its second span.
    ride_gates(0, 2);
    ASSERT_EQ(filled(0), 1);
    (finished ? rider->finished : rider->fallen) = true;
    ride_gates(3, 5);
    for (int s = 1; s < 4; ++s)
      EXPECT_EQ(filled(s), 0) << "segment " << s << " finished " << finished;
    rider->fallen = rider->finished = false;
  }
}

TEST_F(Recording, TheGuidePointLooksForTheNearestSampleOnTheNextLine) {
  ride_gates(0, 0);  // the rider is on the line of counted gate 0
  const dReal* p = dBodyGetPosition(bike_frame_body(rider));
  float x = static_cast<float>(p[0]), z = static_cast<float>(p[2]);
  auto line = [&](float from, int n) {
    std::vector<LineSample> s;
    for (int i = 0; i < n; ++i) s.push_back({x + from + 10.0f * i, 0, z, 40, 0});
    return s;
  };
  int here = line_segment(&line_table, 0), next = line_segment_next(&line_table, here);
  // This segment's line ends a foot short of the rider: its nearest sample is
  // its last. The next line passes the rider at its sample 5.
  line_slot_fill(&line_table.segments[here][0], line(-31, 4), 100, 200);
  line_slot_fill(&line_table.segments[next][0], line(-50, 12), 100, 200);
  float guide[3];
  ASSERT_TRUE(rider_guide_point(rider, guide));
  EXPECT_FLOAT_EQ(guide[0], x + 40) << "four samples beyond sample 5 of the next line";
  EXPECT_FLOAT_EQ(guide[2], z);
}

TEST_F(Recording, ARobotsLineOfOneSampleIsJudgedByThatSample) {
  // The robot ends its run at the gate-2 crossing, on its one-sample line
  // there or 50 ft from it.
  for (float off : {0.0f, 50.0f}) {
    start();
    set_personality(rider, personality_names[1]);
    RobotState& st = robot_state[rider->slot];
    const TimingGate& g2 = track.timing.gates[lap_entry(&track.timing, 2) % pass_through_flag];
    const dReal* p = dBodyGetPosition(bike_frame_body(rider));
    LineSample only{g2.centre[0] + 2 * g2.direction[0] + off, static_cast<float>(p[1]),
                    g2.centre[2] + 2 * g2.direction[2], 40, 0};
    LineSlot& slot = line_table.segments[line_segment(&line_table, 0)][0];
    line_slot_fill(&slot, {only}, 100, 200);
    st.line = {only};
    st.target_index = 0;
    st.picked[0] = slot.id;
    ride_gates(0, 2);
    EXPECT_EQ(slot.runs, off == 0 ? 1 : 0) << off;
    EXPECT_EQ(slot.failures, off == 0 ? 0 : 1) << off;
    robot_reset(rider->slot);
  }
}

TEST_F(RobotRace, TheSameRaceRunsTheSameTickForTick) {
  auto run = [&] {
    robots_load(6);
    while (tick_count < start_tick + 20 * 128) game_tick();
    std::vector<uint8_t> states;
    for (int i = 0; i < 6; ++i) {
      uint8_t s[state_record_size];
      encode_state(bikes[i], s);
      states.insert(states.end(), s, s + state_record_size);
      states.push_back(static_cast<uint8_t>(bikes[i]->gate_index));
    }
    return states;
  };
  std::vector<uint8_t> first = run();
  std::vector<uint8_t> second = run();
  EXPECT_EQ(first, second);
}

// The generated tracks, each with its shipped lines.
const char* const generated_tracks[] = {"rabbithill", "sandridge", "bricktown"};

TEST_F(RobotRace, RobotsRideTheShippedLinesRoundTheFirstLap) {
  for (const char* dir : generated_tracks) {
    SCOPED_TRACE(dir);
    chosen_track = dir;
    robots_load(10);
    while (tick_count < start_tick + 180 * 128) game_tick();
    int lapped = 0;
    for (int i = 0; i < 10; ++i) {
      const dReal* p = dBodyGetPosition(bike_frame_body(bikes[i]));
      ASSERT_TRUE(std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]));
      EXPECT_GE(bikes[i]->gate_index, 3) << "slot " << i << " left the start";
      lapped += laps_completed(bikes[i]) >= 1;
    }
    EXPECT_GE(lapped, 8) << "robots that finished the first lap in 3 minutes";
  }
}

TEST_F(RobotRace, ShippedLinesFitTheTrackAndReadBackUnchanged) {
  for (const char* dir : generated_tracks) {
    SCOPED_TRACE(dir);
    chosen_track = dir;
    robots_load(1);
    for (int skill = 0; skill < robot_skills; ++skill) {
      ASSERT_TRUE(lines_load(&track, skill)) << robot_skill_names[skill];
      const int f = line_table.first_segments;
      for (size_t s = 0; s < line_table.segments.size(); ++s) {
        // The gate that starts segment s: first-lap entries, then the normal lap's.
        int entry = static_cast<int>(s) < f ? static_cast<int>(s)
                                            : track.timing.first_lap + (static_cast<int>(s) - f);
        const TimingGate& gate =
            track.timing.gates[lap_entry(&track.timing, entry) % pass_through_flag];
        int lines = 0;
        for (const LineSlot& l : line_table.segments[s]) {
          if (l.sample_count == 0) continue;
          ++lines;
          const LineSample& first = l.samples[0];
          EXPECT_LT(std::hypot(first.x - gate.centre[0], first.z - gate.centre[2]),
                    gate.radius + 20)
              << robot_skill_names[skill] << " segment " << s;
          for (const LineSample& p : l.samples) {
            float above = p.y - terrain_height(&track.terrain, p.x, p.z);
            EXPECT_GT(above, -2) << "segment " << s;
            EXPECT_LT(above, 30) << "segment " << s;
          }
        }
        EXPECT_GE(lines, 1) << robot_skill_names[skill] << " segment " << s;
      }
      // Written out, read into a fresh table and written again: the same text.
      std::string a = home + "a", b = home + "b";
      DataFile* out = data_open(a.c_str(), "wb");
      ASSERT_NE(out, nullptr);
      lines_write(&line_table, out);
      data_close(out);
      LineTable copy;
      line_table_create(&copy, &track.timing);
      DataFile* in = data_open(a.c_str(), "rb");
      ASSERT_NE(in, nullptr);
      ASSERT_TRUE(lines_read(&copy, in));
      data_close(in);
      out = data_open(b.c_str(), "wb");
      lines_write(&copy, out);
      data_close(out);
      EXPECT_EQ(read_file(a), read_file(b));
    }
  }
}

// A bike standing in a robot's path is braked for, whatever drives it: a
// rider simulated here, or a replay bike (a demo ghost or a network rider).
TEST_F(RobotRace, RobotsBrakeForAnyBikeInTheirWay) {
  float throttle[3], brake[3];
  // 0: slot 1 is moved far away; 1: a still simulated bike ahead; 2: a still
  // replay bike ahead.
  for (int c = 0; c < 3; ++c) {
    robots_load(2);
    while (tick_count < start_tick + 8 * 128) game_tick();
    Bike* robot_bike = bikes[0];
    ASSERT_GT(speed_of(robot_bike), 10) << "the robot is under way";
    const dReal* p = dBodyGetPosition(bike_frame_body(robot_bike));
    const dReal* v = dBodyGetLinearVel(bike_frame_body(robot_bike));
    double speed = std::hypot(v[0], v[2]);
    double dx = v[0] / speed, dz = v[2] / speed;
    // Slot 1 becomes a still bike 14 feet ahead, facing the same way (or 400
    // feet to the side).
    double ahead = c == 0 ? 0 : 14, aside = c == 0 ? 400 : 0;
    bike_place(bikes[1], static_cast<float>(p[0] + ahead * dx + aside * dz),
               static_cast<float>(p[2] + ahead * dz - aside * dx),
               static_cast<float>(std::atan2(-dx, -dz)));
    if (c == 2) {
      controller[1] = replay;
      bike_freeze(bikes[1]);
    }
    auto_pilot_step(robot_bike);
    throttle[c] = robot_bike->throttle;
    brake[c] = robot_bike->front_brake + robot_bike->rear_brake;
  }
  for (int c = 1; c < 3; ++c) {
    EXPECT_GT(brake[c], brake[0]) << "case " << c << ": on the brakes";
    EXPECT_LE(throttle[c], throttle[0]) << "case " << c;
  }
}

}  // namespace
