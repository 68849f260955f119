// The results file: written once the results are final and the winner has
// finished, finishers only, in the exact layout with CR LF line ends.
#include <sys/stat.h>

#include <ctime>

#include "rules_fixture.h"

namespace {

// The file with its Date value replaced by "X", after checking the value
// lies between the two clock readings.
std::string undated(const std::string& text, time_t before, time_t after) {
  // Without a Date field the text comes back unchanged, so the comparison below fails on the
  // header rather than here.
  size_t at = text.find("|Date=");
  if (at == std::string::npos) return text;
  // Skips the six characters of "|Date=" so that at points at the value's first digit.
  at += 6;
  size_t end = text.find("\r\n", at);
  long date = std::stol(text.substr(at, end - at));
  EXPECT_GE(date, static_cast<long>(before));
  EXPECT_LE(date, static_cast<long>(after));
  // Only the number between "Date=" and its CR LF is replaced; everything around it is kept.
  return text.substr(0, at) + "X" + text.substr(end);
}

TEST_F(RaceRules, ResultsFileOfASmallRaceWithACuttingPenalty) {
  // A file from an earlier race shows that the results replace it rather than being appended.
  write_file(home + "results.txt", "the previous race\n");
  // Total times count from start_tick: A's last finish line at 1000 + 9 × 400 = 4600 ticks gives
  // (4600 − 601) / 128 = 31.242 s.
  start_tick = 601;
  // The two clock readings bracket the race, so undated can check that the written Date lies
  // between them.
  time_t before = time(nullptr);
  cut_race();
  time_t after = time(nullptr);
  ASSERT_TRUE(results_final);
  // C cut gates 3 and 7 (shown as -1) and lost two laps to the penalty.
  EXPECT_EQ(undated(read_file(home + "results.txt"), before, after),
            "Time=0.00|Laps=3|Track=testtrack|Date=X\r\n"
            " No. |         Bike | Laps | Total Time | BLap |  Best Time\r\n"
            "   7 |        rm125 |    3 |   0:31.242 |    2 |   0:12.500\r\n"
            "  12 |        kx125 |    3 |   0:32.648 |    2 |   0:13.125\r\n"
            "  33 |        yz125 |    1 |   0:34.180 |    2 |   0:06.328\r\n"
            "\r\n10\r\n"
            "   3.117    6.242\r\n"
            "   9.367   12.492   15.617   18.742\r\n"
            "  21.867   24.992   28.117   31.242\r\n"
            "\r\n10\r\n"
            "   3.117    6.398\r\n"
            "   9.680   12.961   16.242   19.523\r\n"
            "  22.805   26.086   29.367   32.648\r\n"
            "\r\n10\r\n"
            "  16.398   19.523\r\n"
            "  22.648       -1   22.727   25.852\r\n"
            "  28.977       -1   29.055   32.180\r\n");
  // The temporary file must be gone afterwards, the same marker the tests expect for an absent
  // results file.
  EXPECT_EQ(read_file(home + "results.txt.new"), "<none>");
}

// The limit is in ticks at 128 a second: 100 ticks gives 0.78 and 30 × 60 × 128 gives 1800.00.
TEST_F(RaceRules, ResultsHeaderGivesTheTimeLimitInSeconds) {
  struct {
    int64_t limit;
    int laps;
    const char* header;
  } cases[] = {
      {0, 3, "Time=0.00|Laps=3|Track=testtrack|Date="},
      {30 * 60 * 128, 2, "Time=1800.00|Laps=2|Track=testtrack|Date="},
      {100, 0, "Time=0.78|Laps=0|Track=testtrack|Date="},
  };
  Bike* b = add(0, "rm125", "1");
  b->gate_ticks = {10, 20, 30};
  b->gate_index = 2;
  b->finished = true;
  for (const auto& c : cases) {
    race_time_limit = c.limit;
    race_extra_laps = c.laps;
    // The standings are set directly, so results_write formats them without a refresh deciding
    // anything.
    standings = {{0, 2, 20, 0, 0}};
    results_write();
    std::string text = read_file(home + "results.txt");
    // Only the header up to "Date=" is compared, since the date changes from run to run.
    EXPECT_EQ(text.substr(0, text.find("Date=") + 5), c.header);
  }
}

TEST_F(RaceRules, ResultsWithoutABestLapShowLapZeroAndZeroTime) {
  lap_race(1);
  add(0, "rm125", "5");
  run({{1001, 0, 0}, {1501, 0, 1}, {2001, 0, 2}});
  ASSERT_TRUE(results_final);
  std::string text = read_file(home + "results.txt");
  // Skips the header's two lines and starts at the first rider row.
  size_t row = text.find("\r\n", text.find("\r\n") + 2) + 2;
  EXPECT_EQ(text.substr(row),
            "   5 |        rm125 |    1 |   0:11.727 |    0 |   0:00.000\r\n"
            "\r\n2\r\n"
            "   7.820   11.727\r\n");
}

TEST_F(RaceRules, ResultsLeaveOutRidersWhoHaveNotFinished) {
  lap_race(1);
  add(0, "rm125", "5");
  add(1, "kx125", "6");
  race_rider_passed_over = [](int slot) { return slot == 1; };
  run(join({lane(0, 0, 2, 1000, 100), lane(1, 0, 1, 1010, 100)}));
  ASSERT_TRUE(results_final);
  std::string text = read_file(home + "results.txt");
  EXPECT_NE(text.find("rm125"), std::string::npos);
  EXPECT_EQ(text.find("kx125"), std::string::npos);
  // A single blank line means only one rider's gate section was written.
  EXPECT_EQ(text.find("\r\n\r\n"), text.rfind("\r\n\r\n"));  // one gate section
}

TEST_F(RaceRules, ResultsAreNotWrittenWhenTheWinnerHasNotFinished) {
  add(0, "rm125", "5");
  // With every rider passed over, the results become final although the winner never finished.
  race_rider_passed_over = [](int) { return true; };
  run({{1000, 0, 0}});
  EXPECT_TRUE(results_final);
  EXPECT_EQ(read_file(home + "results.txt"), "<none>");
}

TEST_F(RaceRules, ResultsThatCannotBeWrittenStillBecomeFinal) {
  write_file(home + "results.txt", "the previous race\n");
  // A directory in the temporary file's place makes the write fail, and the previous results must
  // survive.
  ASSERT_EQ(mkdir((home + "results.txt.new").c_str(), 0700), 0);
  lap_race(1);
  add(0, "rm125", "5");
  run({{1001, 0, 0}, {1501, 0, 1}, {2001, 0, 2}});
  EXPECT_TRUE(results_final);
  EXPECT_EQ(read_file(home + "results.txt"), "the previous race\n");
}

}  // namespace
