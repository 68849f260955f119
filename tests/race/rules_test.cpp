// Race rules: gate progress, lap counts and times, standings, finishing,
// timed races, cutting penalties and the final results.
#include <gmock/gmock.h>

#include "rules_fixture.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

std::vector<int> standing_slots() {
  std::vector<int> out;
  for (const Standing& s : standings) out.push_back(s.slot);
  return out;
}

// ---- Gate progress of one rider ----

struct GateCase {
  const char* name;
  std::vector<std::pair<int64_t, int>> steps;  // (tick, running index whose zone the bike is in)
  int gate_index;
  std::vector<int> gate_ticks;
};

TEST_F(RaceRules, TimingGateCheckFollowsTheCandidateRules) {
  const GateCase cases[] = {
      {"gates in order, the pass-through entry included",
       {{10, 0}, {20, 1}, {30, 2}, {40, 3}},
       3,
       {10, 20, 30, 40}},
      {"the tick follows the bike while it stays in the zone",
       {{10, 0}, {11, 0}, {12, 0}},
       0,
       {12}},
      {"one gate may be skipped", {{10, 0}, {20, 1}, {30, 2}, {50, 4}}, 4, {10, 20, 30, -1, 50}},
      {"two gates may not", {{10, 0}, {20, 1}, {30, 2}, {50, 5}}, 2, {10, 20, 30}},
      {"the finish line cannot be skipped", {{10, 0}, {30, 2}}, 0, {10}},
      {"after the finish line the next gates count again",
       {{10, 0}, {30, 2}, {40, 1}, {50, 2}},
       2,
       {10, 40, 50}},
      {"a skipped gate may be picked up from two gates on",
       {{10, 0}, {20, 1}, {30, 2}, {50, 4}, {60, 5}, {70, 3}},
       3,
       {10, 20, 30, 70, 50, 60}},
      {"a gate behind that was taken is not taken again",
       {{10, 0}, {20, 1}, {30, 2}, {40, 3}, {50, 4}, {60, 2}},
       4,
       {10, 20, 30, 40, 50}},
      {"outside every zone nothing changes", {{10, 0}, {20, -1}}, 0, {10}},
  };
  for (const GateCase& c : cases) {
    SCOPED_TRACE(c.name);
    Bike* b = add(0, "rm125", "1");
    for (auto [tick, k] : c.steps) {
      tick_count = tick;
      if (k < 0) {
        dBodySetPosition(bike_frame_body(b), -500, 3, -500);
      } else {
        place(b, k);
      }
      timing_gate_check(b);
    }
    EXPECT_EQ(b->gate_index, c.gate_index);
    EXPECT_THAT(b->gate_ticks, ElementsAreArray(c.gate_ticks));
    bike_destroy(b);
    bikes[0] = nullptr;
  }
}

TEST_F(RaceRules, FinishedBikesAndTracksWithoutGatesAreNotTimed) {
  Bike* b = add(0, "rm125", "1");
  b->finished = true;
  place(b, 0);
  tick_count = 5;
  timing_gate_check(b);
  EXPECT_TRUE(b->gate_ticks.empty());

  b->finished = false;
  track.timing.gates.clear();
  timing_gate_check(b);
  EXPECT_TRUE(b->gate_ticks.empty());
  EXPECT_EQ(laps_completed(b), 0);
}

TEST_F(RaceRules, SetGateIndexCutsTheTicksAndClearsTheFlagWhenMovingBack) {
  Bike* b = add(0, "rm125", "1");
  b->gate_ticks = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  b->gate_index = 10;
  b->finished = true;
  set_gate_index(b, 12);  // forwards: the flag and the ticks stay
  EXPECT_TRUE(b->finished);
  EXPECT_EQ(b->gate_ticks.size(), 11u);
  EXPECT_EQ(b->gate_index, 12);
  set_gate_index(b, 6);
  EXPECT_FALSE(b->finished);
  EXPECT_THAT(b->gate_ticks, ElementsAre(1, 2, 3, 4, 5, 6, 7));  // gate 6 keeps its tick
  EXPECT_EQ(b->gate_index, 6);
}

// ---- Laps ----

TEST_F(RaceRules, LapCountsTimesAndTheBestLap) {
  Bike* b = add(0, "rm125", "1");
  struct {
    int gate_index, laps;
  } counts[] = {{0, 0}, {1, 0}, {2, 1}, {5, 1}, {6, 2}, {9, 2}, {10, 3}};
  for (auto c : counts) {
    b->gate_index = c.gate_index;
    EXPECT_EQ(laps_completed(b), c.laps) << "gate index " << c.gate_index;
  }

  // Finish lines 1, 5, 9 at 100, 600, 1000; lap 1 has no crossing before it.
  b->gate_ticks = {50, 100, 200, 300, 400, 600, 700, 800, 900, 1000, 1100};
  b->gate_index = 10;
  EXPECT_EQ(gate_tick(b, -1), -1);
  EXPECT_EQ(gate_tick(b, 11), -1);
  EXPECT_EQ(lap_ticks(b, 1), 0);
  EXPECT_EQ(lap_ticks(b, 2), 500);
  EXPECT_EQ(lap_ticks(b, 3), 400);
  EXPECT_EQ(lap_ticks(b, 4), 0);
  EXPECT_DOUBLE_EQ(lap_time(b, 3), 400 / 128.0);
  EXPECT_EQ(best_lap(b), 3);

  // A missing finish line leaves both laps around it without a time.
  b->gate_ticks[5] = -1;
  EXPECT_EQ(lap_ticks(b, 2), 0);
  EXPECT_EQ(lap_ticks(b, 3), 0);
  EXPECT_EQ(best_lap(b), 0);

  // Equal laps: the first is the best.
  b->gate_ticks = {0, 100, 0, 0, 0, 500, 0, 0, 0, 900, 0};
  EXPECT_EQ(best_lap(b), 2);
}

// ---- Standings ----

TEST_F(RaceRules, StandingsOrderByGateThenKeyTickThenSlot) {
  struct {
    int slot, gate_index;
    std::vector<int> ticks;
  } riders[] = {
      {3, 4, {10, 20, 30, 500, 600}},      // key 500
      {1, 4, {10, 20, 30, 500, 610}},      // key 500: before slot 3
      {0, 4, {10, 20, 30, 450, 620}},      // key 450
      {2, 5, {10, 20, 30, 40, 900, 990}},  // furthest on: the leader
      {4, 0, {70}},                        // no gate passed: key 0, last
  };
  for (auto& r : riders) {
    Bike* b = add(r.slot, "rm125", "1");
    b->gate_index = r.gate_index;
    b->gate_ticks = r.ticks;
  }
  refresh_results();
  EXPECT_THAT(standing_slots(), ElementsAre(2, 0, 1, 3, 4));
  std::vector<int64_t> keys;
  for (const Standing& s : standings) keys.push_back(s.key_tick);
  EXPECT_THAT(keys, ElementsAre(900, 450, 500, 500, 0));
  EXPECT_FALSE(results_final);
}

// ---- Finishing ----

TEST_F(RaceRules, LeaderFinishesAtTheLastFinishLineLappedRiderAtTheirNext) {
  // Three laps: the last finish line is running index 9. A leads; C is
  // second on the road but stops short of the line; B is a lap down.
  Bike* a = add(0, "rm125", "7");
  Bike* b = add(1, "kx125", "12");
  Bike* c = add(2, "yz125", "33");
  int series_records = 0;
  static int* counter;
  counter = &series_records;
  race_series_record = [] { ++*counter; };

  run(join({lane(0, 0, 8, 1000, 100), lane(1, 0, 3, 1000, 250), lane(2, 0, 8, 1000, 110)}));
  run({{1900, 0, 9}});  // A crosses the last finish line ...
  EXPECT_FALSE(a->finished);
  run({{2000, 0, 10}});  // ... and is flagged on reaching the next gate
  EXPECT_TRUE(a->finished);
  EXPECT_EQ(standings[0].key_tick, 1900);

  // B crosses a finish line after A's, but the walk to the results stops at
  // C, ahead of B and not finished: B is not flagged and keeps taking gates.
  run({{2000, 1, 4}, {2250, 1, 5}});
  EXPECT_FALSE(b->finished);
  run({{2500, 1, 6}, {2600, 1, 7}});
  EXPECT_FALSE(b->finished);
  EXPECT_EQ(b->gate_index, 7);
  EXPECT_EQ(laps_completed(b), 2);
  EXPECT_FALSE(c->finished);
  EXPECT_FALSE(results_final);
  EXPECT_EQ(series_records, 0);

  // Once C finishes, the walk reaches B, whose line at 2250 came after A's.
  run({{2600, 2, 9}, {2700, 2, 10}});
  EXPECT_TRUE(c->finished);
  EXPECT_TRUE(b->finished);
  EXPECT_TRUE(results_final);
  EXPECT_EQ(series_records, 1);
  EXPECT_THAT(standing_slots(), ElementsAre(0, 2, 1));

  // A finished bike takes no more gates.
  run({{2800, 1, 8}});
  EXPECT_EQ(b->gate_index, 7);

  // Final results no longer change.
  b->gate_index = 40;
  refresh_results();
  EXPECT_THAT(standing_slots(), ElementsAre(0, 2, 1));
  EXPECT_EQ(series_records, 1);
}

TEST_F(RaceRules, OfflineResultsStayUnofficialWhileAnyRiderIsOut) {
  lap_race(1);
  add(0, "rm125", "7");
  add(1, "kx125", "12");
  Bike* ghost = add(2, "yz125", "33");
  controller[2] = replay;
  run(join({lane(0, 0, 2, 1000, 100), lane(1, 0, 2, 1010, 100), lane(2, 0, 1, 1020, 100)}));
  EXPECT_TRUE(bikes[0]->finished);
  EXPECT_TRUE(bikes[1]->finished);
  EXPECT_FALSE(ghost->finished);
  EXPECT_FALSE(results_final);
  EXPECT_EQ(read_file(home + "results.txt"), "<none>");

  run({{1220, 2, 2}});
  EXPECT_TRUE(results_final);
  EXPECT_NE(read_file(home + "results.txt"), "<none>");
}

TEST_F(RaceRules, ConnectedWalkPassesOverTheRidersTheHookNames) {
  lap_race(1);
  add(0, "rm125", "7");
  add(1, "kx125", "12");
  race_rider_passed_over = [](int slot) { return slot == 1; };
  run(join({lane(0, 0, 2, 1000, 100), lane(1, 0, 1, 1010, 100)}));
  EXPECT_FALSE(bikes[1]->finished);
  EXPECT_TRUE(results_final);
}

TEST_F(RaceRules, NoFinishWithoutTimingGates) {
  lap_race(1);
  add(0, "rm125", "7");
  track.timing.gates.clear();
  refresh_results();
  EXPECT_FALSE(bike_finished(bikes[0]));
  EXPECT_FALSE(results_final);
}

// ---- Timed races ----

TEST_F(RaceRules, TimedRaceRunsTwoLapsAfterTheLapUnderWayWhenTimeExpires) {
  // 10 minutes (76800 ticks) and 2 laps; A takes a gate every 1000 ticks.
  timed_race(10, 2);
  Bike* a = add(0, "rm125", "7");
  add(1, "kx125", "12");
  run(join({lane(0, 0, 84, 1000, 1000), lane(1, 0, 84, 1500, 1000)}));
  // At half time (38400) the first refresh, B's gate at 38500, finds A at
  // index 37, 9 laps credited.
  EXPECT_EQ(race_halfway_lap, 10);
  // At 76800 A was on lap 20 (finish line 73 at 74000); the first refresh
  // after it (A's index 76 at 77000) credits 19 laps: 19 + 2 + 1.
  EXPECT_EQ(race_finish_laps, 22);
  // Lap 22 ends at index 85.
  run({{86000, 0, 85}});
  EXPECT_FALSE(a->finished);
  run({{87000, 0, 86}});
  EXPECT_TRUE(a->finished);
}

TEST_F(RaceRules, TimedRaceCountsALineCrossedJustBeforeTheTimeRanOut) {
  // A crosses finish line 73 at 76700, before the limit of 76800, but the
  // first refresh after the limit comes from B while A has not yet reached
  // the next gate, so only 18 laps are credited; the next refresh sees the
  // crossing before the limit and adds the lap.
  timed_race(10, 2);
  add(0, "rm125", "7");
  add(1, "kx125", "12");
  run(join({lane(0, 0, 73, 3700, 1000), lane(1, 0, 69, 7900, 1000)}));
  EXPECT_EQ(race_finish_laps, 21);
  run({{77700, 0, 74}});
  EXPECT_EQ(race_finish_laps, 22);
  run(join({lane(0, 75, 80, 3700, 1000), lane(1, 70, 80, 7900, 1000)}));
  EXPECT_EQ(race_finish_laps, 22);
}

// ---- Cutting penalties ----

struct CutCase {
  int64_t stretch;  // C's ticks from gate 2 to gate 4, skipping gate 3
  int64_t penalty;
  int64_t key_tick;
  std::vector<int> order;
};

TEST_F(RaceRules, MissedGateCostsTheShortfallAgainstTheAverageCleanTimePlusOneSecond) {
  // Two laps. A takes a gate every 400 ticks from 1000, B every 440 from
  // 1100, both cleanly: their stretch 2..4 takes 800 and 880, so the
  // expected time is 840 + 128 = 968. C rides with A but skips gate 3.
  const CutCase cases[] = {
      {500, 468, 2750 + 468, {0, 2, 1}},  // C first on the road, second after the penalty
      {967, 1, 3217 + 1, {0, 2, 1}},
      {968, 0, 3218, {0, 2, 1}},
      {1200, 0, 3450, {0, 1, 2}},
  };
  for (const CutCase& c : cases) {
    SCOPED_TRACE(c.stretch);
    lap_race(2);
    add(0, "rm125", "7");
    add(1, "kx125", "12");
    add(2, "yz125", "33");
    std::vector<GatePass> cut = {{1050, 2, 0},
                                 {1450, 2, 1},
                                 {1850, 2, 2},
                                 {1850 + c.stretch, 2, 4},
                                 {2250 + c.stretch, 2, 5},
                                 {2650 + c.stretch, 2, 6}};
    run(join({lane(0, 0, 6, 1000, 400), lane(1, 0, 6, 1100, 440), cut}));
    ASSERT_TRUE(results_final);
    EXPECT_EQ(cutting_penalty(bikes[2]), c.penalty);
    EXPECT_THAT(standing_slots(), ElementsAreArray(c.order));
    for (const Standing& s : standings) {
      if (s.slot != 2) continue;
      EXPECT_EQ(s.penalty, c.penalty);
      EXPECT_EQ(s.key_tick, c.key_tick);
      EXPECT_EQ(s.penalty_laps, 0);
    }
    for (int i = 0; i < 3; i++) {
      bike_destroy(bikes[i]);
      bikes[i] = nullptr;
    }
    race_state_clear();
  }
}

TEST_F(RaceRules, PenaltyLongerThanTheBestLapCostsWholeLaps) {
  cut_race();
  ASSERT_TRUE(results_final);
  EXPECT_EQ(cutting_penalty(bikes[2]), 1876);
  EXPECT_THAT(standing_slots(), ElementsAre(0, 1, 2));
  const Standing& c = standings[2];
  EXPECT_EQ(c.penalty_laps, 2);
  EXPECT_EQ(c.penalty, 256);
  EXPECT_EQ(c.gate_index, 2);
  EXPECT_EQ(c.key_tick, 4720 + 256);
  EXPECT_EQ(bikes[2]->gate_index, 10);  // the bike's own record keeps its gates
  EXPECT_EQ(standings[0].key_tick, 4600);
  EXPECT_EQ(standings[1].key_tick, 4780);
}

TEST_F(RaceRules, StretchNobodyRodeCleanlyExpectsSixtySeconds) {
  // Both riders skip gate 3; the stretch 2..4 then has no clean time, and
  // taking it in 1000 ticks owes 7680 + 128 - 1000.
  Bike* a = add(0, "rm125", "7");
  Bike* b = add(1, "kx125", "12");
  a->gate_ticks = {100, 200, 300, -1, 1300, 1400};
  a->gate_index = 5;
  b->gate_ticks = {110, 210, 310, -1, 1310};
  b->gate_index = 4;
  refresh_results();
  EXPECT_EQ(cutting_penalty(a), 7680 + 128 - 1000);
  // Left out of the averages, A's own later stretches do not count either.
  race_rider_unaveraged = [](int slot) { return slot == 0; };
  a->gate_ticks = {100, 200, 300, -1, 500, 600, 700, 800, 900, 1000, 1100};
  a->gate_index = 10;
  EXPECT_EQ(cutting_penalty(a), 7680 + 128 - 200);
  race_rider_unaveraged = nullptr;
  // Counted, A's clean stretch 6..8 (200 ticks) is the average: 200 + 128 - 200.
  EXPECT_EQ(cutting_penalty(a), 128);
}

}  // namespace
