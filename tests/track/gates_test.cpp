// Timing gates: the timing_gates file, its writer, the gate test, lap
// sequence arithmetic and the start gate statues.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "test_util.h"
#include "track/track.h"

namespace {

// timing is shared by every read_text call in a test; the loop in IncompleteLapsLeaveOnlyTheSlots
// expects each read to replace what the last one left.
class GatesTest : public TempDataDirs {
 protected:
  TrackTiming timing;

  void read_text(const std::string& text) {
    std::string path = root + "/timing_gates";
    write_file(path, text);
    DataFile* f = data_open(path.c_str(), "rb");
    // A failed ASSERT here returns from read_text only, not from the test calling it.
    ASSERT_NE(f, nullptr);
    timing_gates_read(&timing, f);
    data_close(f);
  }
};

// Slots are [x y z] angle, checkpoints are radius [centre] [direction], and the laps list gate
// indices: firstlap 0 1 2, normallap 3 1 2.
const char* const four_gates =
    "startinggate:\n"
    "[ 10 0.5 20 ] 0.25\n"
    "[ 14 0.5 20 ] -0.25\n"
    "checkpoints:\n"
    "10 [100 0 100] [1 0 0]\n"
    "12 [200 1 100] [0 0 1]\n"
    "8 [200 2 200] [-1 0 0]\n"
    "9 [100 3 200] [0 0 -1]\n"
    "firstlap:\n0 1 2\n"
    "normallap:\n3 1 2\n";

TEST_F(GatesTest, ReadsEverySection) {
  read_text(four_gates);
  ASSERT_EQ(timing.slots.size(), 2u);
  EXPECT_FLOAT_EQ(timing.slots[1].x, 14);
  EXPECT_FLOAT_EQ(timing.slots[1].y, 0.5f);
  EXPECT_FLOAT_EQ(timing.slots[1].z, 20);
  EXPECT_FLOAT_EQ(timing.slots[1].angle, -0.25f);
  ASSERT_EQ(timing.gates.size(), 4u);
  EXPECT_FLOAT_EQ(timing.gates[1].radius, 12);
  EXPECT_FLOAT_EQ(timing.gates[1].centre[0], 200);
  EXPECT_FLOAT_EQ(timing.gates[1].centre[1], 1);
  EXPECT_FLOAT_EQ(timing.gates[1].direction[2], 1);
  EXPECT_EQ(timing.first_lap, 3);
  EXPECT_EQ(timing.normal_lap, 3);
  // The sequence is the first lap's entries followed by the normal lap's.
  EXPECT_EQ(timing.sequence, (std::vector<int32_t>{0, 1, 2, 3, 1, 2}));
  EXPECT_EQ(timing.first_lap_timed, 3);
  EXPECT_EQ(timing.normal_lap_timed, 3);
}

// Radius 10 at (100, 100) facing +x: passed needs x at or past 100 and a horizontal distance of at
// most 10; (107, 107.5) is sqrt(49 + 56.25) ≈ 10.26 away, so not passed.
TEST_F(GatesTest, GateTestUsesHorizontalDistanceAndSide) {
  TimingGate gate;
  gate.radius = 10;
  gate.centre[0] = gate.centre[2] = 100;
  gate.direction[0] = 1;
  gate.direction[2] = 0;
  struct Case {
    float x, z;
    bool passed;
  } cases[] = {
      {105, 100, true},   // height is ignored (the rider is at 50 feet)
      {95, 100, false},   // not yet across
      {100, 111, false},  // beside the gate, outside its radius
      {100, 100, true},   // on the line counts as passed
      {110, 100, true},   // on the rim
      {107, 107.5f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x << ", " << c.z);
    EXPECT_EQ(gate_passed(gate, c.x, c.z), c.passed);
  }
}

// With two gates, 100003 keeps its 100000 flag and its gate 3 clamps to 1, giving 100001; -4
// becomes 0 and 7 becomes 1; each lap has two unflagged entries, hence timed counts of 2. Sections
// may also share one line.
TEST_F(GatesTest, EntriesKeepTheirFlagAndClampTheirGate) {
  read_text(
      "checkpoints:\n5 [0 0 0] [1 0 0]\n5 [9 0 0] [1 0 0]\n"
      "firstlap: 100003 -4 1 normallap: 7 100000 0\n");
  EXPECT_EQ(timing.sequence, (std::vector<int32_t>{100001, 0, 1, 1, 100000, 0}));
  EXPECT_EQ(timing.first_lap_timed, 2);
  EXPECT_EQ(timing.normal_lap_timed, 2);
}

// Angles are brought into a half turn by whole turns: 4 becomes 4 - 2π, 10 becomes 10 - 4π ≈
// -2.57, and 3 is kept.
TEST_F(GatesTest, AnglesOutsideHalfTurnWrap) {
  read_text("startinggate: [0 0 0] 4 [0 0 0] -4 [0 0 0] 3 [0 0 0] 10\n");
  const double pi = std::numbers::pi;
  ASSERT_EQ(timing.slots.size(), 4u);
  EXPECT_NEAR(timing.slots[0].angle, 4 - 2 * pi, 1e-5);
  EXPECT_NEAR(timing.slots[1].angle, -4 + 2 * pi, 1e-5);
  EXPECT_FLOAT_EQ(timing.slots[2].angle, 3);
  EXPECT_NEAR(timing.slots[3].angle, 10 - 4 * pi, 1e-5);
}

// Each text lacks something a lap needs; the reader keeps the slot but clears gates and sequence,
// so laps_completed_at gives 0 and lap_entry -1.
TEST_F(GatesTest, IncompleteLapsLeaveOnlyTheSlots) {
  struct Case {
    const char* what;
    const char* text;
  } cases[] = {
      {"no firstlap", "startinggate: [1 2 3] 0\ncheckpoints: 5 [0 0 0] [1 0 0]\nnormallap: 0\n"},
      {"no gates", "startinggate: [1 2 3] 0\nfirstlap: 0\nnormallap: 0\n"},
      {"first lap all pass-through",
       "startinggate: [1 2 3] 0\ncheckpoints: 5 [0 0 0] [1 0 0]\nfirstlap: 100000\n"
       "normallap: 0\n"},
      {"empty normal lap",
       "startinggate: [1 2 3] 0\ncheckpoints: 5 [0 0 0] [1 0 0]\nfirstlap: 0\nnormallap:\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    read_text(c.text);
    ASSERT_EQ(timing.slots.size(), 1u);
    EXPECT_FLOAT_EQ(timing.slots[0].z, 3);
    EXPECT_TRUE(timing.gates.empty());
    EXPECT_TRUE(timing.sequence.empty());
    EXPECT_EQ(timing.first_lap, 0);
    EXPECT_EQ(timing.normal_lap, 0);
    EXPECT_EQ(laps_completed_at(&timing, 5), 0);
    EXPECT_EQ(lap_entry(&timing, 0), -1);
  }
}

// "checkpoint" instead of "checkpoints" stops the reading; the slot read before it stays.
TEST_F(GatesTest, MisspeltSectionWordEndsTheFile) {
  read_text("startinggate: [1 2 3] 0\ncheckpoint: 5 [0 0 0] [1 0 0]\nfirstlap: 0\nnormallap: 0\n");
  EXPECT_EQ(timing.slots.size(), 1u);
  EXPECT_TRUE(timing.gates.empty());
}

TEST_F(GatesTest, SlotsStopAtTheLimit) {
  std::string text = "startinggate:\n";
  for (int i = 0; i < max_start_slots + 5; ++i) text += "[" + std::to_string(i) + " 0 0] 0\n";
  read_text(text);
  ASSERT_EQ(timing.slots.size(), static_cast<size_t>(max_start_slots));
  // The last kept slot has x = max_start_slots - 1, so the extra lines at the end are dropped, not
  // earlier ones.
  EXPECT_FLOAT_EQ(timing.slots.back().x, max_start_slots - 1);
}

// With the sequence {0 1 2 3 1 2}: below 3, entry p and no laps; from 3, entry sequence[3 + (p -
// 3) % 3] and 1 + (p - 3) / 3 laps; for p = 10, 7 % 3 = 1 gives entry 1 and 1 + 2 = 3 laps.
TEST_F(GatesTest, LapArithmetic) {
  read_text(four_gates);
  struct Case {
    int p, entry, laps;
  } cases[] = {
      {0, 0, 0}, {2, 2, 0}, {3, 3, 1}, {4, 1, 1}, {5, 2, 1}, {6, 3, 2}, {9, 3, 3}, {10, 1, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.p);
    EXPECT_EQ(lap_entry(&timing, c.p), c.entry);
    EXPECT_EQ(laps_completed_at(&timing, c.p), c.laps);
  }
  EXPECT_EQ(lap_entry(&timing, -1), -1);
}

TEST_F(GatesTest, WriterRoundTrips) {
  read_text(
      "startinggate: [10.5 0.5 20] 0.25\ncheckpoints: 10 [100 0 100] [1 0 0]\n"
      "12 [200 1 100] [0 0 1]\nfirstlap: 0 100001 normallap: 1 0\n");
  // A copy, because reading the written file below replaces timing.
  TrackTiming first = timing;
  ASSERT_TRUE(timing_gates_write(&first, "tracks/t"));
  // The file goes under the home directory, numbers in six-decimal %f form and each lap entry
  // followed by a space.
  std::string written = read_file(home + "tracks/t/timing_gates");
  EXPECT_EQ(
      written,
      "startinggate:\n[10.500000 0.500000 20.000000] 0.250000\n"
      "checkpoints:\n10.000000 [100.000000 0.000000 100.000000] [1.000000 0.000000 0.000000]\n"
      "12.000000 [200.000000 1.000000 100.000000] [0.000000 0.000000 1.000000]\n"
      "firstlap:\n0 100001 \nnormallap:\n1 0 \n");
  read_text(written);
  EXPECT_EQ(timing.sequence, first.sequence);
  EXPECT_EQ(timing.first_lap, 2);
  ASSERT_EQ(timing.gates.size(), 2u);
  EXPECT_FLOAT_EQ(timing.gates[1].centre[0], 200);
  ASSERT_EQ(timing.slots.size(), 1u);
  EXPECT_FLOAT_EQ(timing.slots[0].x, 10.5f);
}

// Sections with no entries are not written at all.
TEST_F(GatesTest, WriterLeavesOutEmptySections) {
  read_text("startinggate: [1 2 3] 0\n");
  ASSERT_TRUE(timing_gates_write(&timing, "t"));
  EXPECT_EQ(read_file(home + "t/timing_gates"),
            "startinggate:\n[1.000000 2.000000 3.000000] 0.000000\n");
}

// A plain file named blocked in both the home and the data directory keeps the track directory
// from being made in either.
TEST_F(GatesTest, WriterReportsAFileItCannotCreate) {
  // A plain file where the track directory should be, in every data directory.
  write_file(home + "blocked", "x");
  write_file(data + "blocked", "x");
  messages_clear();
  EXPECT_FALSE(timing_gates_write(&timing, "blocked"));
  EXPECT_STREQ(message_recent(0), "Can't open 'timing_gates'\n");
}

// Ground height is 5 everywhere on the 3 by 3 grid; each statue stands 3 ft from its slot against
// its heading: slot 0 at angle 0 gives (50, 47), slot 1 at about π/2 gives (37, 60).
TEST_F(GatesTest, StartGatesStandAheadOfTheSlots) {
  write_file(data + "startgate.shp", "1 0 2 0 1 1 1 1");
  Track t;
  t.terrain.grid_shift = 0;
  t.terrain.grid_size = 3;
  t.terrain.spacing = 50;
  t.terrain.extent = 100;
  t.terrain.heights.assign(9, 5.0f);
  read_text("startinggate: [50 1 50] 0 [40 0 60] 1.5707963\n");
  t.timing = timing;
  start_gates_create(&t);
  ASSERT_EQ(t.objects.statues.size(), 2u);
  for (int i = 0; i < 2; ++i) {
    const StartSlot& slot = t.timing.slots[i];
    ASSERT_EQ(slot.gate_statue, i);
    const Statue& s = t.objects.statues[i];
    EXPECT_NEAR(s.x, slot.x - 3 * std::sin(slot.angle), 1e-4);
    EXPECT_NEAR(s.z, slot.z - 3 * std::cos(slot.angle), 1e-4);
    EXPECT_FLOAT_EQ(s.y, 5 + slot.y);
    EXPECT_FLOAT_EQ(s.angle, slot.angle);
    EXPECT_EQ(s.model_name, "@startgate.jm");
    EXPECT_EQ(s.texture_name, "@startgate.ppm");
    ASSERT_NE(s.shape, nullptr);
    EXPECT_FLOAT_EQ(s.radius, 3);
    // Each statue's shape and the shape cache are released here because the Track does not free
    // them in this test.
    shape_free(s.shape);
  }
  shape_cache_clear();
}

}  // namespace
