// Racing line table: segments from the lap sequences, the lines file round
// trip, what a damaged file leaves, the statistics limits and eviction.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "robots/robots.h"
#include "test_util.h"
#include "track/track.h"

namespace {

// Three gates; the first lap passes gate 1 without timing it, so F = 2, L = 3.
TrackTiming small_timing() {
  TrackTiming t;
  t.gates.resize(3);
  // Entry 1 carries pass_through_flag, so the first lap has three entries but only two timed ones;
  // the normal lap's three entries are all timed.
  t.sequence = {0, pass_through_flag + 1, 1, 2, 0, 1};
  t.first_lap = 3;
  t.normal_lap = 3;
  t.first_lap_timed = 2;
  t.normal_lap_timed = 3;
  return t;
}

std::vector<LineSample> samples_at(float x, int n) {
  std::vector<LineSample> v;
  // Every value is an exact binary fraction, so the six-decimal text in the saved file matches it
  // digit for digit and reads back unchanged.
  for (int i = 0; i < n; ++i) v.push_back({x + i, 1.5f, 2.0f * i, 30.25f - i, 0.125f});
  return v;
}

// "segment:slot=sample_count" for every filled slot, in table order.
std::string layout(const LineTable& t) {
  std::string out;
  for (size_t g = 0; g < t.segments.size(); ++g)
    for (int i = 0; i < line_slots; ++i)
      if (t.segments[g][i].sample_count > 0)
        out += (out.empty() ? "" : " ") + std::to_string(g) + ":" + std::to_string(i) + "=" +
               std::to_string(t.segments[g][i].sample_count);
  return out;
}

// A record with n samples starting at x and the given statistics.
std::string record(int n, float x = 0, const char* stats = "100 200 0 1000000 1000000 0 0 0") {
  std::string s = std::to_string(n) + " " + stats + "\n";
  for (int i = 0; i < n; ++i) s += "[" + std::to_string(x + i) + " 1 2] 30 0.1\n";
  return s;
}

class LinesTest : public TempDataDirs {
 protected:
  Track trk;

  void SetUp() override {
    TempDataDirs::SetUp();
    trk.dir = "lanes";
    trk.timing = small_timing();
    // Saving writes nothing while learning is off, so each test must turn it on before it saves.
    line_learning = false;
  }
  void TearDown() override {
    // Leaves the global table empty and sized for this track, so no loaded lines reach the next
    // test.
    line_table_create(&line_table, &trk.timing);
    line_learning = false;
    TempDataDirs::TearDown();
  }
  std::string file_path(int skill) {
    // lines_file_name is given an empty directory, and its first two characters are dropped so the
    // name can sit under the home copy of the track folder.
    return home + "lanes/" + lines_file_name("", skill).substr(2);
  }
};

TEST(LineTable, SegmentsComeFromTimedEntriesAndWrapAroundTheNormalLap) {
  TrackTiming timing = small_timing();
  LineTable t;
  line_table_create(&t, &timing);
  EXPECT_EQ(t.first_segments, 2);
  EXPECT_EQ(t.normal_segments, 3);
  ASSERT_EQ(t.segments.size(), 5u);
  const int expected[][2] = {{0, 0}, {1, 1}, {2, 2}, {4, 4}, {5, 2}, {7, 4}, {8, 2}, {-1, -1}};
  // Past the F = 2 first-lap segments, entry n maps to F + (n - F) mod 3: n = 7 gives 2 + 5 mod 3
  // = 4, and a negative entry has no segment.
  for (auto [n, segment] : expected) EXPECT_EQ(line_segment(&t, n), segment) << "n = " << n;

  // Slot 44 is the last slot of the last segment; an unfilled slot has its times and bests at
  // 1000000 and its counters and id at zero.
  const LineSlot& s = t.segments[3][44];
  EXPECT_EQ(s.sample_count, 0);
  EXPECT_EQ(s.time_first, 1000000);
  EXPECT_EQ(s.time_both, 1000000);
  EXPECT_EQ(s.best_first, 1000000);
  EXPECT_EQ(s.best_both, 1000000);
  EXPECT_EQ(s.runs + s.sum_first + s.sum_both + s.failures + s.last_picked + s.id, 0);

  TrackTiming none;
  // A default timing has no timed entries, so the table has no segments at all.
  line_table_create(&t, &none);
  EXPECT_TRUE(t.segments.empty());
  EXPECT_EQ(line_segment(&t, 0), -1);
}

TEST(LineTable, FillingGivesFreshIdsAndResetsStatistics) {
  LineSlot a, b;
  a.runs = 7;
  a.failures = 2;
  a.sum_both = 900;
  line_slot_fill(&a, samples_at(0, 3), 120, 250);
  line_slot_fill(&b, samples_at(5, 1), 130, 260);
  EXPECT_EQ(a.sample_count, 3);
  EXPECT_EQ(a.samples.size(), 3u);
  EXPECT_EQ(a.time_first, 120);
  EXPECT_EQ(a.time_both, 250);
  EXPECT_EQ(a.runs + a.failures + a.sum_both, 0);
  EXPECT_NE(a.id, 0);
  // Filling draws a new id each time, so a later fill always gets a larger one, and emptying sets
  // the id back to zero.
  EXPECT_GT(b.id, a.id);
  line_slot_empty(&a);
  EXPECT_EQ(a.sample_count, 0);
  EXPECT_TRUE(a.samples.empty());
  EXPECT_EQ(a.id, 0);
}

TEST_F(LinesTest, SavedLinesReadBackIntoTheirSegments) {
  line_table_create(&line_table, &trk.timing);
  auto& seg = line_table.segments;
  line_slot_fill(&seg[0][0], samples_at(0, 3), 100, 210);
  line_slot_fill(&seg[0][2], samples_at(10, 2), 110, 220);
  seg[0][2].runs = 4;
  seg[0][2].failures = 1;
  seg[0][2].best_first = 90;
  seg[0][2].best_both = 190;
  seg[0][2].sum_first = 380;
  seg[0][2].sum_both = 800;
  line_slot_fill(&seg[4][44], samples_at(-3.5f, 1), 50, 99);
  std::vector<LineSample> odd = {{0.5f, -2.25f, 1e6f, -12.5f, -0.75f}};
  line_slot_fill(&seg[2][1], odd, 1, 2);

  EXPECT_FALSE(lines_save(&trk, 1)) << "nothing is written without learning";
  EXPECT_EQ(read_file(file_path(1)), "<none>");

  line_learning = true;
  ASSERT_TRUE(lines_save(&trk, 1));
  // A save goes through '<name>.new', as the failed-save test's message shows; after a successful
  // save none may be left behind.
  EXPECT_EQ(read_file(file_path(1) + ".new"), "<none>");
  std::string text = read_file(file_path(1));
  std::string start =
      "ct03 5\n2\n3 100 210 0 1000000 1000000 0 0 0\n"
      "[0.000000 1.500000 0.000000] 30.250000 0.125000\n";
  EXPECT_EQ(text.substr(0, start.size()), start);
  // Slot 2 is saved as segment 0's second record. Then segment 1 gives 0 records and segment 2
  // gives 1.
  EXPECT_NE(text.find("2 110 220 4 90 190 380 800 1\n[10.000000 1.500000 0.000000] 30.250000 "
                      "0.125000\n[11.000000 1.500000 2.000000] 29.250000 0.125000\n0\n1\n"),
            std::string::npos)
      << text;

  lines_clear();
  EXPECT_EQ(layout(line_table), "");
  ASSERT_TRUE(lines_load(&trk, 1));
  // Filled slots are stored in order and come back packed from slot 0.
  EXPECT_EQ(layout(line_table), "0:0=3 0:1=2 2:0=1 4:0=1");
  const LineSlot& s = line_table.segments[0][1];
  EXPECT_EQ(s.time_first, 110);
  EXPECT_EQ(s.time_both, 220);
  EXPECT_EQ(s.runs, 4);
  EXPECT_EQ(s.best_first, 90);
  EXPECT_EQ(s.best_both, 190);
  EXPECT_EQ(s.sum_first, 380);
  EXPECT_EQ(s.sum_both, 800);
  EXPECT_EQ(s.failures, 1);
  EXPECT_FLOAT_EQ(s.samples[1].x, 11);
  EXPECT_FLOAT_EQ(s.samples[1].z, 2);
  EXPECT_FLOAT_EQ(s.samples[1].speed, 29.25f);
  const LineSample& p = line_table.segments[2][0].samples[0];
  EXPECT_FLOAT_EQ(p.x, 0.5f);
  EXPECT_FLOAT_EQ(p.y, -2.25f);
  EXPECT_FLOAT_EQ(p.z, 1e6f);
  EXPECT_FLOAT_EQ(p.speed, -12.5f) << "the airborne sign survives";
  EXPECT_FLOAT_EQ(p.lean, -0.75f);
  std::vector<int32_t> ids;
  // Every loaded line gets its own id, checked pair by pair.
  for (const auto& segment : line_table.segments)
    for (const LineSlot& slot : segment)
      if (slot.sample_count) {
        for (int32_t id : ids) EXPECT_NE(slot.id, id);
        ids.push_back(slot.id);
      }

  // Each skill has its own file.
  EXPECT_FALSE(lines_load(&trk, 2));
  EXPECT_EQ(layout(line_table), "");
  // Even a failed load leaves the table sized for the track.
  EXPECT_EQ(line_table.segments.size(), 5u);
}

TEST_F(LinesTest, HeaderForAnotherGateCountLeavesTheTableEmpty) {
  std::string body = "1\n" + record(2) + "0\n0\n0\n";
  // Wrong segment counts, another tag, a missing count and an empty file are all refused.
  for (const char* header : {"ct03 4\n", "ct03 6\n", "ct02 5\n", "ct03\n", ""}) {
    write_file(file_path(0), header + body);
    EXPECT_FALSE(lines_load(&trk, 0)) << header;
    EXPECT_EQ(layout(line_table), "") << header;
    EXPECT_EQ(line_table.segments.size(), 5u);
  }
  write_file(file_path(0), "ct03 5\n" + body);
  EXPECT_TRUE(lines_load(&trk, 0));
  EXPECT_EQ(layout(line_table), "0:0=2");

  // A track whose gates no longer fit the file: empty, and saving starts over.
  trk.timing.sequence[1] = 1;
  trk.timing.first_lap_timed = 3;
  EXPECT_FALSE(lines_load(&trk, 0));
  EXPECT_EQ(layout(line_table), "");
  EXPECT_EQ(line_table.segments.size(), 6u);
  line_learning = true;
  ASSERT_TRUE(lines_save(&trk, 0));
  EXPECT_EQ(read_file(file_path(0)), "ct03 6\n0\n0\n0\n0\n0\n0\n");
}

TEST_F(LinesTest, AFailedSaveKeepsTheOldFileAndSaysSo) {
  std::string kept = "ct03 5\n1\n" + record(2) + "0\n0\n0\n0\n";
  // The lines are read from the data copy of the folder; the save goes to home.
  write_file(data + "lanes/lines_novice", kept);
  ASSERT_TRUE(lines_load(&trk, 0));
  // A plain file named lanes in home stops the folder being made, so the .new file cannot be
  // written.
  write_file(home + "lanes", "a file where the track folder should be");
  line_learning = true;
  messages_clear();
  EXPECT_FALSE(lines_save(&trk, 0));
  EXPECT_EQ(std::string(message_recent(0)), "Can't write '" + home + "lanes/lines_novice.new'\n");
  EXPECT_EQ(read_file(data + "lanes/lines_novice"), kept);
  EXPECT_EQ(read_file(data + "lanes/lines_novice.new"), "<none>");
}

TEST_F(LinesTest, DamagedFilesKeepWhatReads) {
  struct Case {
    const char* what;
    std::string body;  // after the header
    const char* layout;
  };
  // Each case ends with segments 1 to 4, so the layout shows that damage in segment 0 does not
  // stop later segments from being read. A record's slot is its place in its segment, so a record
  // that fails leaves its slot empty. Once the header matches, the load reports success however
  // little of the body reads.
  std::string rest = "1\n" + record(1) + "0\n0\n1\n" + record(4);
  // 47 records for 45 slots: the last two are dropped, the next segment still reads.
  std::string many, many_layout;
  // Records hold 1 to 4 samples in turn and start 3 ft apart.
  for (int i = 0; i < 47; ++i) many += record(1 + i % 4, 3.0f * i);
  for (int i = 0; i < line_slots; ++i)
    many_layout += "0:" + std::to_string(i) + "=" + std::to_string(1 + i % 4) + " ";
  many_layout += "1:0=1 4:0=4";
  const Case cases[] = {
      {"well formed", "2\n" + record(2) + record(3) + rest, "0:0=2 0:1=3 1:0=1 4:0=4"},
      {"bad sample",
       "2\n" + record(2) + "3 1 2 0 0 0 0 0 0\n[1 2 3] 4 5\n[1 x 3] 4 5\n[1 2 3] 4 5\n" + rest,
       "0:0=2 1:0=1 4:0=4"},
      {"infinite sample", "1\n2 1 2 0 0 0 0 0 0\n[1 2 3] 4 5\n[1 2 3e39] 4 5\n" + rest,
       "1:0=1 4:0=4"},
      {"record line cut short", "2\n5 1 2 x\n" + record(1) + rest, "0:1=1 1:0=1 4:0=4"},
      {"record without samples", "2\n0 1 2 0 0 0 0 0 0\n" + record(2) + rest, "0:1=2 1:0=1 4:0=4"},
      {"negative sample count", "1\n-4 1 2 0 0 0 0 0 0\n" + rest, "1:0=1 4:0=4"},
      {"bad segment count", "two\n" + rest, "1:0=1 4:0=4"},
      {"more records than slots", "47\n" + many + rest, many_layout.c_str()},
      {"cut inside the samples", "2\n" + record(2) + "3 1 2 0 0 0 0 0 0\n[1 2 3] 4 5\n", "0:0=2"},
      {"cut after a count", "1\n" + record(1) + "3\n", "0:0=1"},
      {"huge sample count", "1\n2000000000 1 2 0 0 0 0 0 0\n[1 2 3] 4 5\n", ""},
      {"huge record count", "2000000000\n" + record(1) + record(2), "0:0=1 0:1=2"},
      {"empty body", "", ""},
  };
  for (const Case& c : cases) {
    write_file(file_path(0), "ct03 5\n" + c.body);
    EXPECT_TRUE(lines_load(&trk, 0)) << c.what;
    EXPECT_EQ(layout(line_table), c.layout) << c.what;
  }
}

TEST(LineLimits, LargeStatisticsAreScaledDownKeepingTheAverage) {
  struct Case {
    int32_t runs, failures, sum_first, sum_both;
    int32_t want_runs, want_failures, want_sum_first, want_sum_both;
  };
  // Runs or failures above 65535 halve everything while the sums keep their averages. For 65537
  // runs with sum_first 655370, the average of 10 over 32768 runs gives 327680. The 200000-run row
  // halves five times, to 6250 runs, where sum_both at an average of 10000 stays within 100000000;
  // its 10 failures shift down to 0.
  const Case cases[] = {
      {100, 3, 5000, 9000, 100, 3, 5000, 9000},  // within the limits
      {65535, 65535, 100000000, 100000000, 65535, 65535, 100000000, 100000000},
      {65536, 10, 6553600, 13107200, 32768, 5, 3276800, 6553600},
      {65537, 0, 655370, 6553700, 32768, 0, 327680, 3276800},  // odd runs: averages kept
      {200000, 10, 1000000000, 2000000000, 6250, 0, 31250000, 62500000},
      {10, 70000, 1000, 2000, 5, 35000, 500, 1000},
      {0, 0, 50, 400000000, 0, 0, 12, 100000000},       // no runs: the sums halve
      {5, 0, 2000000000, 1000, 5, 0, 100000000, 1000},  // only capped
      {2147483647, 2147483647, 2147483647, 2147483647, 65535, 65535, 65535, 65535},
      {-5, -1, -10, -20, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    LineSlot s;
    s.runs = c.runs;
    s.failures = c.failures;
    s.sum_first = c.sum_first;
    s.sum_both = c.sum_both;
    line_slot_limit(&s);
    EXPECT_EQ(s.runs, c.want_runs) << c.runs << " " << c.failures << " " << c.sum_both;
    EXPECT_EQ(s.failures, c.want_failures) << c.runs << " " << c.failures;
    EXPECT_EQ(s.sum_first, c.want_sum_first) << c.runs << " " << c.sum_first;
    EXPECT_EQ(s.sum_both, c.want_sum_both) << c.runs << " " << c.sum_both;
  }
}

TEST_F(LinesTest, ReadingAppliesTheLimits) {
  write_file(file_path(2),
             "ct03 5\n1\n1 100 200 200000 90 180 1000000000 2000000000 10\n"
             "[1 2 3] 4 5\n0\n0\n0\n0\n");
  ASSERT_TRUE(lines_load(&trk, 2));
  const LineSlot& s = line_table.segments[0][0];
  EXPECT_EQ(s.runs, 6250);
  EXPECT_EQ(s.failures, 0);
  EXPECT_EQ(s.sum_first, 31250000);
  EXPECT_EQ(s.sum_both, 62500000);
  EXPECT_EQ(s.best_both, 180);
}

LineSlot costed(int32_t runs, int32_t failures, int32_t time_both, int32_t sum_both) {
  LineSlot s;
  // time_first is always half of time_both.
  line_slot_fill(&s, samples_at(0, 2), time_both / 2, time_both);
  s.runs = runs;
  s.failures = failures;
  s.sum_both = sum_both;
  return s;
}

TEST(LineEviction, CostOfASlot) {
  // An unproven line costs time_both × 5/4, rounded down: 401 gives 501.
  EXPECT_EQ(line_slot_cost(costed(0, 0, 401, 0)), 501);
  EXPECT_EQ(line_slot_cost(costed(0, 3, 400, 0)), 500 + 640);
  // With runs, the cost is sum_both / runs, rounded down (1602 / 4 = 400), and time_both plays no
  // part.
  EXPECT_EQ(line_slot_cost(costed(4, 0, 999, 1602)), 400);
  EXPECT_EQ(line_slot_cost(costed(3, 1, 999, 1200)), 160 + 400);
  // The product overflows 32 bits, so the cost is worked out in 64.
  EXPECT_EQ(line_slot_cost(costed(0, 0, 2147483647, 0)), int64_t{2147483647} * 5 / 4);
}

class EvictionTest : public ::testing::Test {
 protected:
  LineTable t;
  void SetUp() override {
    TrackTiming timing = small_timing();
    line_table_create(&t, &timing);
  }
  // Fills slot i of segment 1 starting near x = 0 (lines that share a start).
  LineSlot& put(int i, int32_t runs, int32_t failures, int32_t time_both, int32_t sum_both,
                float x = 0) {
    LineSlot& s = t.segments[1][i];
    s = costed(runs, failures, time_both, sum_both);
    for (LineSample& p : s.samples) p.x += x;
    return s;
  }
};

TEST_F(EvictionTest, HighestCostLosesFirstOnTies) {
  // Segment 7 is past the table's five segments.
  EXPECT_EQ(line_victim(&t, 1), -1) << "an empty segment has none";
  EXPECT_EQ(line_victim(&t, 7), -1);
  put(3, 0, 0, 400, 0);
  put(5, 0, 0, 800, 0, 0.5f);
  put(9, 0, 0, 800, 0, 1.0f);
  put(12, 0, 0, 600, 0, 1.5f);
  // Slots 5 and 9 both cost 1000, the highest, and the lower index loses. All four lines start
  // within 1.5 ft of each other, so none counts as apart.
  EXPECT_EQ(line_victim(&t, 1), 5);
}

TEST_F(EvictionTest, ALineStartingApartLooksCheaper) {
  put(0, 0, 0, 400, 0);
  put(1, 0, 0, 400, 0, 1.9f);
  put(2, 0, 0, 480, 0, 10.0f);  // 600 × 3/4 = 450 < 500
  EXPECT_EQ(line_victim(&t, 1), 0);
  put(2, 0, 0, 560, 0, 10.0f);  // 700 × 3/4 = 525 > 500
  EXPECT_EQ(line_victim(&t, 1), 2);
  put(2, 0, 0, 560, 0, 3.9f);  // 2 ft from its neighbour at 1.9: still apart
  EXPECT_EQ(line_victim(&t, 1), 2);
  // At 1.9 ft from its neighbour the line is no longer apart, so it loses the 3/4 discount.
  put(2, 0, 0, 480, 0, 3.8f);  // full cost 600 now beats 500
  EXPECT_EQ(line_victim(&t, 1), 2);
}

TEST_F(EvictionTest, SucceedingLinesAreProtectedWhileFewerThan23) {
  // 22 succeeding lines, all costlier than the 23 failing ones.
  for (int i = 0; i < 22; ++i) put(i, 10, 1, 1000, 10 * 5000);
  for (int i = 22; i < line_slots; ++i) put(i, 1, 3, 1000, 100 + i);
  EXPECT_EQ(line_victim(&t, 1), 44);
  // The 23rd succeeding line lifts the protection: the costliest goes.
  put(40, 3, 2, 1000, 3 * 100);
  // All 22 of the older succeeding lines cost the same, so the lowest index, slot 0, goes.
  EXPECT_EQ(line_victim(&t, 1), 0);
  // Equal runs and failures do not count as succeeding.
  put(40, 2, 2, 1000, 2 * 100);
  EXPECT_EQ(line_victim(&t, 1), 44);
}

TEST_F(EvictionTest, OnlyProtectedLinesLeaveNoVictim) {
  // Both lines have more runs than failures. Only two succeed, far fewer than 23, so both stay
  // protected and the segment has no victim.
  put(0, 5, 0, 1000, 5000);
  put(1, 5, 4, 1000, 5000, 5.0f);
  EXPECT_EQ(line_victim(&t, 1), -1);
}

}  // namespace
