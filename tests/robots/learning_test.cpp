// Learning lines into the table, which lines may follow which, what lines
// cost each kind of robot, the plans, and the thinning of crowded segments.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "robots/robots.h"
#include "track/track.h"

namespace {

// Two first-lap segments and two normal-lap segments, all timed.
TrackTiming timing_2_2() {
  TrackTiming t;
  t.gates.resize(2);
  t.sequence = {0, 1, 0, 1};
  t.first_lap = 2;
  t.normal_lap = 2;
  t.first_lap_timed = 2;
  t.normal_lap_timed = 2;
  return t;
}

// n samples along a straight line heading +x from (x0, z0), speed v.
std::vector<LineSample> straight(float x0, float z0, int n, float v = 40) {
  std::vector<LineSample> s;
  for (int i = 0; i < n; ++i) s.push_back({x0 + 10.0f * i, 0, z0, v, 0});
  return s;
}

LineSlot slot_of(std::vector<LineSample> samples, int runs = 0, int failures = 0,
                 int32_t sum_first = 0) {
  LineSlot s;
  line_slot_fill(&s, std::move(samples), 500, 1000);
  s.runs = runs;
  s.failures = failures;
  s.sum_first = sum_first;
  s.sum_both = 2 * sum_first;
  return s;
}

int filled(const LineTable& t, int segment) {
  int n = 0;
  for (const LineSlot& s : t.segments[segment]) n += s.sample_count > 0;
  return n;
}

class Learning : public ::testing::Test {
 protected:
  LineTable t;
  void SetUp() override {
    TrackTiming timing = timing_2_2();
    line_table_create(&t, &timing);
  }
};

TEST_F(Learning, NewLinesFillEmptySlotsAndRepeatsAreRejected) {
  EXPECT_EQ(line_learn(&t, 1, straight(0, 0, 6), 500, 1000), LineOutcome::learned);
  EXPECT_EQ(line_learn(&t, 1, straight(0, 5, 6), 520, 1010), LineOutcome::learned);
  // The same lap again, within a sixteenth of a foot per second and of a foot.
  std::vector<LineSample> again = straight(0, 0, 6);
  for (LineSample& s : again) s.x += 0.05f, s.speed += 0.05f;
  EXPECT_EQ(line_learn(&t, 1, again, 400, 800), LineOutcome::duplicate);
  // A little further off is a new line.
  for (LineSample& s : again) s.z += 0.1f;
  EXPECT_EQ(line_learn(&t, 1, again, 400, 800), LineOutcome::learned);
  EXPECT_EQ(filled(t, 1), 3);
  EXPECT_EQ(filled(t, 0), 0);
  EXPECT_EQ(t.segments[1][0].time_first, 500);
  EXPECT_EQ(t.segments[1][0].time_both, 1000);
}

TEST_F(Learning, AFullSegmentTakesOnlyALineAFifthFasterThanItsVictim) {
  // 45 unproven lines recorded in 1000 ticks: each costs 1250. Start points
  // 1 ft apart, so none counts as distinct; the first one is the victim.
  for (int i = 0; i < line_slots; ++i)
    ASSERT_EQ(line_learn(&t, 2, straight(0, 1.0f * i, 5), 500, 1000), LineOutcome::learned);
  const int32_t victim_id = t.segments[2][0].id;
  // Needs K >= t2 * 5 / 4, so t2 <= 1000.
  EXPECT_EQ(line_learn(&t, 2, straight(0, 100, 5), 500, 1001), LineOutcome::too_slow);
  EXPECT_EQ(t.segments[2][0].id, victim_id);
  EXPECT_EQ(line_learn(&t, 2, straight(0, 100, 5), 480, 1000), LineOutcome::learned);
  EXPECT_NE(t.segments[2][0].id, victim_id);
  EXPECT_EQ(t.segments[2][0].time_first, 480);
  EXPECT_EQ(t.segments[2][0].samples[0].z, 100);
  EXPECT_EQ(filled(t, 2), line_slots);
}

TEST(LineFollows, ContinuingTheTurnAtASimilarSpeed) {
  // A left-hand arc of radius 100 about the origin, sampled every 0.1 rad.
  auto arc = [](double from, int n, double radius, float v) {
    std::vector<LineSample> s;
    for (int i = 0; i < n; ++i) {
      double a = from + 0.1 * i;
      s.push_back({static_cast<float>(radius * std::cos(a)), 0,
                   static_cast<float>(radius * std::sin(a)), v, 0});
    }
    return s;
  };
  LineSlot a = slot_of(arc(0, 5, 100, 40));
  struct Case {
    const char* what;
    LineSlot b;
    bool follows;
  } cases[] = {
      {"the same circle on", slot_of(arc(0.5, 4, 100, 40)), true},
      {"2 ft wider", slot_of(arc(0.5, 4, 102, 40)), true},
      {"3 ft wider", slot_of(arc(0.5, 4, 103, 40)), false},
      {"15 ft/s slower", slot_of(arc(0.5, 4, 100, 25)), true},
      {"16 ft/s slower", slot_of(arc(0.5, 4, 100, 24)), false},
      {"one sample only", slot_of(arc(0.5, 1, 100, 40)), false},
      {"turning away across the circle", slot_of(straight(100 * std::cos(0.5), 48, 4)), false},
  };
  for (const Case& c : cases) EXPECT_EQ(line_follows(a, c.b), c.follows) << c.what;
  // A needs three samples for its circle; collinear samples still work.
  EXPECT_FALSE(line_follows(slot_of(arc(0, 2, 100, 40)), slot_of(arc(0.2, 4, 100, 40))));
  EXPECT_TRUE(line_follows(slot_of(straight(0, 0, 4)), slot_of(straight(40, 0, 4))));
  EXPECT_FALSE(line_follows(slot_of(straight(0, 0, 4)), slot_of(straight(40, 3, 4))));
}

TEST(LineCost, EachKindRanksRunsTimesAndFailures) {
  // runs, failures, sum_first -> cost for kinds 0, 1, 2 and exploration.
  struct Case {
    int runs, failures;
    int32_t sum_first;
    double cost[line_cost_kinds];
  } cases[] = {
      {0, 0, 0, {line_cost_none, line_cost_none, line_cost_none, 0}},
      {1, 0, 600, {line_cost_none, line_cost_none, 600, 5000}},
      {4, 4, 2400, {line_cost_none, line_cost_none, 600 + 640, 9000}},
      {5, 0, 3000, {600, 600, 600, 7000}},
      {7, 1, 4200, {600 + 80, 600 + 80 * 8.0 / 7, 600 + 320, 8000}},
      {1, 6, 600, {line_cost_none, line_cost_none, 600 + 640, 100000}},
  };
  for (const Case& c : cases) {
    LineSlot s = slot_of(straight(0, 0, 3), c.runs, c.failures, c.sum_first);
    for (int k = 0; k < line_cost_kinds; ++k)
      EXPECT_NEAR(line_kind_cost(s, k), c.cost[k], 1e-6)
          << "runs " << c.runs << " failures " << c.failures << " kind " << k;
  }
}

TEST_F(Learning, PlansChooseTheCheapestJoinedLinesWithEnoughRuns) {
  // Every segment continues along +x: segment g covers x from 40g to 40g + 30.
  // Each has a slow proven line on z = 0 and a fast one on z = 5; 5 ft apart,
  // a line joins only the next line on its own side.
  for (int g = 0; g < 4; ++g) {
    t.segments[g][0] = slot_of(straight(40.0f * g, 0, 4), 9, 0, 9 * 700);
    t.segments[g][1] = slot_of(straight(40.0f * g, 5, 4), 9, 0, 9 * 500);
  }
  // Segment 3's fast line has one quick run: enough for the expert's cost,
  // not for the novice's, and not enough to be named in a plan.
  t.segments[3][1].runs = 1;
  t.segments[3][1].sum_first = 100;
  lines_plans_build(&t);
  const std::vector<int32_t>& novice = lines_plan(0);
  const std::vector<int32_t>& expert = lines_plan(2);
  ASSERT_EQ(novice.size(), 4u);
  ASSERT_EQ(expert.size(), 4u);
  // First lap: the fast side for both.
  EXPECT_EQ(novice[0], t.segments[0][1].id);
  EXPECT_EQ(novice[1], t.segments[1][1].id);
  // Normal lap: the novice cannot count on the fast side of segment 3, and
  // switching sides costs a join, so it plans the slow side round the lap.
  EXPECT_EQ(novice[2], t.segments[2][0].id);
  EXPECT_EQ(novice[3], t.segments[3][0].id);
  // The expert rides the fast side; segment 3's line is too new to be named.
  EXPECT_EQ(expert[2], t.segments[2][1].id);
  EXPECT_EQ(expert[3], 0);

  // Path costs from segment 2 over three segments wrap round the normal lap.
  std::array<double, line_slots> novice_cost = line_path_costs(&t, 2, 3, 0);
  std::array<double, line_slots> expert_cost = line_path_costs(&t, 2, 3, 2);
  EXPECT_TRUE(std::isinf(novice_cost[2])) << "an empty slot has no path";
  EXPECT_DOUBLE_EQ(novice_cost[0], 3 * 700);
  EXPECT_GT(novice_cost[1], novice_cost[0]);
  EXPECT_DOUBLE_EQ(expert_cost[1], 500 + 100 + 500);
}

TEST_F(Learning, CrowdedFirstLapSegmentsLoseCrossingLinesFirst) {
  // 44 parallel lines in segment 0, and one that crosses all of them.
  for (int i = 0; i < line_slots - 1; ++i) t.segments[0][i] = slot_of(straight(0, 2.0f * i, 5));
  std::vector<LineSample> diagonal;
  for (int i = 0; i < 5; ++i) diagonal.push_back({10.0f * i, 0, 100.0f - 25 * i, 40, 0});
  t.segments[0][line_slots - 1] = slot_of(diagonal, 3, 0, 1500);
  // A full normal-lap segment is left alone.
  for (int i = 0; i < line_slots; ++i) t.segments[2][i] = slot_of(straight(0, 2.0f * i, 5));
  lines_analyse(&t);
  EXPECT_EQ(t.segments[0][line_slots - 1].sample_count, 0) << "the crossing line goes first";
  EXPECT_EQ(filled(t, 0), line_slots - 2);
  EXPECT_EQ(filled(t, 2), line_slots);
}

TEST_F(Learning, BestTimesAreForgottenButRunsKept) {
  line_table = t;
  line_table.segments[1][0] = slot_of(straight(0, 0, 3), 6, 1, 3000);
  line_table.segments[1][0].best_first = 450;
  lines_best_times_reset();
  EXPECT_EQ(line_table.segments[1][0].best_first, line_time_none);
  EXPECT_EQ(line_table.segments[1][0].best_both, line_time_none);
  EXPECT_EQ(line_table.segments[1][0].runs, 6);
  lines_clear();
}

}  // namespace
