// Points series: the series file's rules, the standings file, recording an
// event's places, round ranks, the next event's lineup and the standings table.
#include "race/series.h"

#include <gmock/gmock.h>
#include <sys/stat.h>
#include <unistd.h>

#include <numeric>

#include "rules_fixture.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

// Points for places 1..40 in a real championship's style: 25, 22, 20, 18,
// 16, 15, ... down to 1, then nothing.
std::string points_line(bool zero = false) {
  static const int head[] = {25, 22, 20, 18, 16};
  std::string s;
  for (int p = 0; p < series_points_listed; p++) {
    int v = zero ? 0 : p < 5 ? head[p] : std::max(20 - p, 0);
    s += std::to_string(v) + (p + 1 < series_points_listed ? " " : "\n");
  }
  return s;
}

// One event of a series file, closing a round or not.
std::string event_text(const std::string& name, const std::string& track, bool closes,
                       const std::string& length = "0 3") {
  return name + "\n" + track + "\n" + length + "\n" + points_line() + points_line(!closes);
}

// "Sand Cup": three robots at "Amateur" and two events, the second closing a round.
std::string good_series() {
  return "\"Sand Cup\"\n3 Amateur\n20 21 22\n2\n" +
         event_text("\"The Opener\"", "rabbithill", false) +
         event_text("Closer", "sandridge", true, "10 2");
}

class SeriesFiles : public RaceRules {
 protected:
  void SetUp() override {
    RaceRules::SetUp();
    track_dirs = {"rabbithill", "sandridge"};
    series_list.clear();
    active_series = active_event = -1;
  }
  void TearDown() override {
    series_list.clear();
    active_series = active_event = -1;
    track_dirs.clear();
    RaceRules::TearDown();
  }

  // Reads text as a series file.
  bool read(const std::string& text, Series* s) {
    std::string path = root + "/case.series";
    write_file(path, text);
    DataFile* f = data_open(path.c_str(), "rb");
    if (!f) return false;
    bool ok = series_read(f, track_dirs, s);
    data_close(f);
    return ok;
  }
};

// ---- The series file ----

TEST_F(SeriesFiles, GoodFileGivesEveryField) {
  Series s;
  ASSERT_TRUE(read(good_series(), &s));
  EXPECT_EQ(s.title, "Sand Cup");
  EXPECT_EQ(s.robot_skill, 1);
  EXPECT_THAT(s.roster_numbers, ElementsAre(20, 21, 22));
  ASSERT_EQ(s.event_count(), 2);
  EXPECT_EQ(s.events[0].name, "The Opener");
  EXPECT_EQ(s.events[0].track_index, 0);
  EXPECT_EQ(s.events[0].minutes, 0);
  EXPECT_EQ(s.events[0].laps, 3);
  EXPECT_EQ(s.events[0].round_points[0], 0);
  EXPECT_EQ(s.events[1].name, "Closer");
  EXPECT_EQ(s.events[1].track_index, 1);
  EXPECT_EQ(s.events[1].minutes, 10);
  EXPECT_EQ(s.events[1].laps, 2);
  EXPECT_THAT(std::vector<int>(s.events[1].round_points, s.events[1].round_points + 6),
              ElementsAre(25, 22, 20, 18, 16, 15));
  // Places beyond the 40 listed score nothing.
  EXPECT_EQ(s.events[1].moto_points[39], 0);
  EXPECT_EQ(s.events[1].moto_points[40], 0);
  EXPECT_EQ(s.events[1].round_points[159], 0);
}

TEST_F(SeriesFiles, ReaderRules) {
  const std::string ev = event_text("E", "rabbithill", true);
  std::string nine_numbers;
  for (int i = 0; i < 159; i++) nine_numbers += std::to_string(i) + " ";
  struct Case {
    const char* name;
    std::string text;
    bool loads;
    int skill = -1;
  } cases[] = {
      {"a good file", good_series(), true, 1},
      {"a title of one word", "Cup 1 Novice 20 1 " + ev, true, 0},
      {"skill names are exact: lower case is Expert", "Cup 1 novice 20 1 " + ev, true, 2},
      {"any other skill word is Expert", "Cup 1 Pro 20 1 " + ev, true, 2},
      {"no robots at all", "Cup 0 Expert 1 " + ev, true, 2},
      {"159 robots fill every slot", "Cup 159 Expert " + nine_numbers + "1 " + ev, true},
      {"160 robots leave no room for the player", "Cup 160 Expert " + nine_numbers + "5 1 " + ev,
       false},
      {"a negative robot count", "Cup -1 Expert 1 " + ev, false},
      {"the skill word missing", "Cup 1", false},
      {"a roster number missing", "Cup 3 Expert 20 21", false},
      {"a roster number that is not a number", "Cup 2 Expert 20 x 1 " + ev, false},
      {"a negative rider number", "Cup 2 Expert 20 -3 1 " + ev, false},
      {"a rider number of seven digits", "Cup 2 Expert 20 1000000 1 " + ev, false},
      {"a rider number of six digits", "Cup 2 Expert 20 999999 1 " + ev, true},
      {"the event count missing", "Cup 1 Expert 20", false},
      {"fewer events than counted", "Cup 1 Expert 20 2 " + ev, false},
      {"a negative event count", "Cup 1 Expert 20 -1 " + ev, false},
      {"whatever follows the last event is ignored", "Cup 1 Expert 20 1 " + ev + "junk \"", true},
      {"a track that is not installed",
       "Cup 1 Expert 20 2 " + ev + event_text("E2", "bricktown", true), false},
      {"track names are case-sensitive", "Cup 1 Expert 20 1 " + event_text("E", "Rabbithill", true),
       false},
      {"laps missing", "Cup 1 Expert 20 1 E rabbithill 5 x", false},
      {"a negative lap count", "Cup 1 Expert 20 1 " + event_text("E", "rabbithill", true, "0 -2"),
       false},
      {"39 moto points", "Cup 1 Expert 20 1 E rabbithill 0 3 " + points_line().substr(3), false},
      {"round points cut short", "Cup 1 Expert 20 1 " + ev.substr(0, ev.size() - 6), false},
      {"an empty file", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Series s;
    EXPECT_EQ(read(c.text, &s), c.loads);
    if (c.loads && c.skill >= 0) {
      EXPECT_EQ(s.robot_skill, c.skill);
    }
  }
}

TEST_F(SeriesFiles, ListHoldsTheSeriesThatLoadAndTheirStandingsNames) {
  write_file(data + "a_good.series", good_series());
  // The second event names a track that is not installed.
  write_file(data + "b_missing_track.series", "Gone 1 Expert 20 2 " +
                                                  event_text("E1", "rabbithill", false) +
                                                  event_text("E2", "bricktown", true));
  write_file(data + "c_other.series",
             "\"Other Cup\" 0 Novice 1 " + event_text("E", "sandridge", true));
  write_file(data + "d_not_a_series.txt", good_series());
  selected_series = 5;
  active_series = active_event = 3;
  load_series_list();
  ASSERT_EQ(series_list.size(), 2u);
  EXPECT_EQ(series_list[0].title, "Sand Cup");
  EXPECT_EQ(series_list[0].standings_name, "@a_good.series_standings");
  EXPECT_EQ(series_list[1].title, "Other Cup");
  EXPECT_EQ(selected_series, 0);
  EXPECT_EQ(active_series, -1);
  EXPECT_EQ(active_event, -1);
  EXPECT_EQ(race_series_record, &record_series_event);
}

// ---- The standings file ----

class SeriesStandings : public SeriesFiles {
 protected:
  // "Three Rounds": two robots (20, 21) and three events, each its own round.
  void SetUp() override {
    SeriesFiles::SetUp();
    write_file(data + "three.series",
               "\"Three Rounds\" 2 Expert 20 21 3 " + event_text("One", "rabbithill", true) +
                   event_text("Two", "rabbithill", true) + event_text("Three", "sandridge", true));
  }
  std::string standings_path() { return home + "three.series_standings"; }
  Series& loaded() {
    load_series_list();
    EXPECT_EQ(series_list.size(), 1u);
    return series_list[0];
  }
};

TEST_F(SeriesStandings, MissingFileMeansNoEventDone) {
  Series& s = loaded();
  EXPECT_EQ(s.events_done, 0);
  EXPECT_EQ(series_heading(s), "Next Event: One");
}

TEST_F(SeriesStandings, ShortThirdLineGivesTwoDoneEventsAndTheThirdIsNext) {
  write_file(standings_path(), "1 2 3 \n3 1 2 \n2 3 \n");
  Series& s = loaded();
  EXPECT_EQ(s.events_done, 2);
  EXPECT_THAT(std::vector<int>(s.events[1].places, s.events[1].places + 3), ElementsAre(2, 0, 1));
  EXPECT_EQ(series_heading(s), "Next Event: Three");
}

TEST_F(SeriesStandings, AnyWhiteSpaceSeparatesPlacesAndOutOfRangePlacesCountAsLast) {
  write_file(standings_path(), "1\t2\n3\n  0 9 -4\n");
  Series& s = loaded();
  ASSERT_EQ(s.events_done, 2);
  EXPECT_THAT(std::vector<int>(s.events[0].places, s.events[0].places + 3), ElementsAre(0, 1, 2));
  EXPECT_THAT(std::vector<int>(s.events[1].places, s.events[1].places + 3), ElementsAre(2, 2, 2));
}

TEST_F(SeriesStandings, AllEventsDoneIsTheFinalStandings) {
  write_file(standings_path(), "1 2 3\n1 2 3\n3 2 1\n");
  Series& s = loaded();
  EXPECT_EQ(s.events_done, 3);
  EXPECT_EQ(series_heading(s), "Three Rounds Final Standings");
}

TEST_F(SeriesStandings, WriteReplacesTheFileWholeWithOneLinePerDoneEvent) {
  write_file(standings_path(), "1 2 3 \n3 1 2 \n2 3 1 \n");
  Series& s = loaded();
  s.events_done = 2;
  s.events[1].places[0] = 1;
  s.events[1].places[1] = 2;
  s.events[1].places[2] = 0;
  ASSERT_TRUE(series_standings_write(s));
  EXPECT_EQ(read_file(standings_path()), "1 2 3 \n2 3 1 \n");
  EXPECT_EQ(read_file(standings_path() + ".new"), "<none>");
}

TEST_F(SeriesStandings, FailedWriteLeavesTheOldStandings) {
  const std::string old = "1 2 3 \n3 1 2 \n";
  write_file(standings_path(), old);
  Series& s = loaded();
  s.events_done = 3;
  // The file beside cannot be made ...
  ASSERT_EQ(mkdir((standings_path() + ".new").c_str(), 0755), 0);
  EXPECT_FALSE(series_standings_write(s));
  EXPECT_EQ(read_file(standings_path()), old);
  rmdir((standings_path() + ".new").c_str());
  // ... or the disk fills while it is written.
  ASSERT_EQ(symlink("/dev/full", (standings_path() + ".new").c_str()), 0);
  EXPECT_FALSE(series_standings_write(s));
  EXPECT_EQ(read_file(standings_path()), old);
  struct stat st;
  EXPECT_NE(lstat((standings_path() + ".new").c_str(), &st), 0) << "the broken file is removed";
  // The points stay in memory.
  EXPECT_EQ(s.events_done, 3);
}

// ---- Recording an event ----

class SeriesRecording : public SeriesFiles {
 protected:
  // A series of the given robots, one event closing a round, running now.
  void series_running(std::vector<int> numbers) {
    Series s;
    s.title = "Rec";
    s.standings_name = "@rec.series_standings";
    s.roster_numbers = numbers;
    s.events.resize(2);
    for (SeriesEvent& e : s.events) {
      e.moto_points[0] = 3;
      e.moto_points[1] = 2;
      e.moto_points[2] = 1;
      e.round_points[0] = 10;
    }
    series_list = {s};
    selected_series = 0;
    active_series = 0;
    active_event = 0;
    race_series_record = record_series_event;
  }
  // Frees the riders of one case before the next.
  static void race_clear() {
    for (int i = 0; i < max_riders; i++) {
      bike_destroy(bikes[i]);
      bikes[i] = nullptr;
      controller[i] = robot;
    }
    race_state_clear();
  }
  std::vector<int> places(int event = 0) {
    const Series& s = series_list[0];
    return std::vector<int>(s.events[event].places, s.events[event].places + s.rider_count() + 1);
  }
};

TEST_F(SeriesRecording, FinalResultsGiveTheFinalPlacesAndRewriteTheStandings) {
  // A (7) and B (12) ride cleanly; C (33), the player, cuts two gates and
  // loses two laps: the final order is A, B, C.
  struct Case {
    int player_slot;
    std::vector<int> roster;
    std::vector<int> places;
    const char* file;
  } cases[] = {
      {2, {7, 12}, {0, 1, 2}, "1 2 3 \n"},
      // A robot outside the roster takes no place: the player is second.
      {1, {7, 33}, {0, 2, 1}, "1 3 2 \n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.player_slot);
    series_running(c.roster);
    controller[c.player_slot] = human;
    cut_race();
    ASSERT_TRUE(results_final);
    EXPECT_EQ(series_list[0].events_done, 1);
    EXPECT_EQ(places(), c.places);
    EXPECT_EQ(active_series, -1);
    EXPECT_EQ(active_event, -1);
    EXPECT_EQ(read_file(home + "rec.series_standings"), c.file);
    race_clear();
  }
}

TEST_F(SeriesRecording, RecordedEarlyTheStandingsOfTheMomentCount) {
  // The cutting race and a fourth rider (40) who never leaves the gate, so
  // the results never become final. On the road: A (7), C (33), B (12), D.
  struct Case {
    const char* name;
    int player_slot;
    std::vector<int> places;  // robots 7, 12, 33, 40, then the player
  } cases[] = {
      {"a clean finisher keeps the place", 0, {4, 2, 1, 3, 0}},
      {"a finisher with a cutting penalty is last", 2, {0, 1, 4, 2, 4}},
      {"an unfinished player is last", 3, {0, 2, 1, 4, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    series_running({7, 12, 33, 40});
    controller[c.player_slot] = human;
    add(3, "rm125", "40");
    cut_race();
    ASSERT_FALSE(results_final);
    record_series_event();
    EXPECT_EQ(places(), c.places);
    EXPECT_EQ(series_list[0].events_done, 1);
    race_clear();
  }
}

TEST_F(SeriesRecording, NothingIsRecordedWithoutARunningEventOrAfterAReset) {
  series_running({7, 12});
  active_series = active_event = -1;  // a practice race
  cut_race();
  ASSERT_TRUE(results_final);
  EXPECT_EQ(series_list[0].events_done, 0);
  EXPECT_EQ(read_file(home + "rec.series_standings"), "<none>");

  // Entered as the second event, then the points were reset.
  series_list[0].events_done = 1;
  active_series = 0;
  active_event = 1;
  reset_series_points();
  record_series_event();
  EXPECT_EQ(series_list[0].events_done, 0);
  EXPECT_EQ(active_series, -1);
  EXPECT_EQ(active_event, -1);
  EXPECT_EQ(read_file(home + "rec.series_standings"), "<none>");
}

// ---- Rounds and the standings table ----

// Riders 0..2 robots, 3 the player; events of 25/22/20/18 points; rounds of
// two events (the second closes) paying 25, 22, 20, 18.
Series two_event_rounds(int rounds) {
  Series s;
  s.title = "Rounds";
  s.roster_numbers = {20, 21, 22};
  s.events.resize(2 * rounds);
  for (size_t l = 0; l < s.events.size(); l++) {
    SeriesEvent& e = s.events[l];
    int pts[] = {25, 22, 20, 18};
    std::copy(pts, pts + 4, e.moto_points);
    if (l % 2 == 1) std::copy(pts, pts + 4, e.round_points);
  }
  return s;
}

void places_set(Series* s, int event, std::vector<int> one_based) {
  for (size_t i = 0; i < one_based.size(); i++) s->events[event].places[i] = one_based[i] - 1;
}

const SeriesTableRow& row_of(const SeriesTableBlock& b, int rider) {
  for (const SeriesTableRow& r : b.rows)
    if (r.rider == rider) return r;
  static SeriesTableRow none;
  ADD_FAILURE() << "no row for rider " << rider;
  return none;
}

TEST(SeriesRounds, RoundCellShowsThePlacesAsTheRoundGoesOn) {
  Series s = two_event_rounds(1);
  // The player (3) is third in the first event ...
  places_set(&s, 0, {1, 2, 4, 3});
  s.events_done = 1;
  series_rank_rounds(&s);
  std::vector<SeriesTableBlock> t = series_table(s);
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0].rounds, 1);
  EXPECT_THAT(row_of(t[0], 3).cells, ElementsAre("- (3-)"));
  EXPECT_EQ(row_of(t[0], 3).total, 0);
  // ... and wins the second: 45 points against rider 0's 47 (1st, 2nd) gives
  // the second round rank, worth 22.
  places_set(&s, 1, {2, 3, 4, 1});
  s.events_done = 2;
  series_rank_rounds(&s);
  EXPECT_THAT(std::vector<int>(s.events[1].round_ranks, s.events[1].round_ranks + 4),
              ElementsAre(0, 2, 3, 1));
  t = series_table(s);
  EXPECT_THAT(row_of(t[0], 3).cells, ElementsAre("22 (3-1)"));
  EXPECT_EQ(row_of(t[0], 3).total, 22);
  std::vector<int> order;
  for (const SeriesTableRow& r : t[0].rows) order.push_back(r.rider);
  EXPECT_THAT(order, ElementsAre(0, 3, 1, 2));
}

TEST(SeriesRounds, EqualScoresRankByThePlaceInTheClosingEventThenByIndex) {
  Series s = two_event_rounds(1);
  // Riders 0 and 1 both score 45; 1 is better in the closing event. Riders
  // 2 and 3 both score 38 with equal closing places (a hand-made file).
  places_set(&s, 0, {1, 3, 4, 4});
  places_set(&s, 1, {3, 1, 4, 4});
  s.events_done = 2;
  series_rank_rounds(&s);
  EXPECT_THAT(std::vector<int>(s.events[1].round_ranks, s.events[1].round_ranks + 4),
              ElementsAre(1, 0, 2, 3));
}

TEST(SeriesRounds, CellFormsByRoundLength) {
  // Rounds of one, three and four events: "%d (%d)" with the rank, the
  // three places, and the rank again. The player is first in even events.
  Series s;
  s.roster_numbers = {20};
  s.events.resize(8);
  for (int l : {0, 3, 7}) {
    s.events[l].round_points[0] = 10;
    s.events[l].round_points[1] = 7;
  }
  for (SeriesEvent& e : s.events) e.moto_points[0] = 1;
  for (int l = 0; l < 8; l++) places_set(&s, l, l % 2 ? std::vector{1, 2} : std::vector{2, 1});
  s.events_done = 8;
  series_rank_rounds(&s);
  std::vector<SeriesTableBlock> t = series_table(s);
  ASSERT_EQ(t.size(), 1u);
  EXPECT_THAT(row_of(t[0], 1).cells, ElementsAre("10 (1)", "7 (2-1-2)", "7 (2)"));
  EXPECT_EQ(row_of(t[0], 1).total, 24);
  // Before any event is done every cell is "-".
  s.events_done = 0;
  t = series_table(s);
  EXPECT_THAT(row_of(t[0], 0).cells, ElementsAre("-", "-", "-"));
}

TEST(SeriesRounds, TablesComeInBlocksOfEightRoundsWithRunningTotals) {
  Series s = two_event_rounds(10);
  for (int l = 0; l < 20; l++) places_set(&s, l, {1, 2, 3, 4});
  s.events_done = 20;
  series_rank_rounds(&s);
  std::vector<SeriesTableBlock> t = series_table(s);
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0].first_round, 0);
  EXPECT_EQ(t[0].rounds, 8);
  EXPECT_EQ(t[1].first_round, 8);
  EXPECT_EQ(t[1].rounds, 2);
  EXPECT_EQ(row_of(t[0], 0).total, 8 * 25);
  EXPECT_EQ(row_of(t[1], 0).total, 10 * 25);
  EXPECT_EQ(row_of(t[1], 3).total, 10 * 18);
  EXPECT_EQ(row_of(t[1], 3).cells.size(), 2u);
  // Events after the last closing one belong to no round.
  Series open = two_event_rounds(1);
  open.events.resize(3);
  EXPECT_EQ(series_table(open)[0].rounds, 1);
}

// ---- The next event's lineup ----

TEST(SeriesLineup, FirstEventSeatsTheRosterThenThePlayer) {
  Series s = two_event_rounds(1);
  int lineup[max_riders];
  series_lineup(s, lineup);
  EXPECT_THAT(std::vector<int>(lineup, lineup + 5),
              ElementsAre(lineup_roster + 20, lineup_roster + 21, lineup_roster + 22, lineup_human,
                          lineup_empty));
}

TEST(SeriesLineup, PickOrders) {
  EXPECT_THAT(series_pick_order(14),
              ElementsAre(6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30, 32, 34));
  std::vector<int> big = series_pick_order(15);
  std::vector<int> head(big.begin(), big.begin() + 22);
  EXPECT_THAT(head, ElementsAre(10, 9, 11, 8, 12, 7, 13, 6, 14, 5, 15, 4, 16, 3, 17, 2, 18, 1, 19,
                                0, 20, 21));
  ASSERT_EQ(big.size(), 40u);
  EXPECT_EQ(big.back(), 39);
}

TEST(SeriesLineup, LaterEventsSeatTheWorstFirstAndTheWinnerLast) {
  // Nine robots: the last finisher of the first event at entry 6, the winner at 24.
  Series s;
  s.roster_numbers = {20, 21, 22, 23, 24, 25, 26, 27, 28};
  s.events.resize(2);
  // Robot 23 wins, the player is fifth, robot 27 is last; robots 21 and 22
  // share seventh (a hand-made file): index order among them.
  places_set(&s, 0, {2, 7, 7, 1, 3, 4, 6, 10, 9, 5});
  s.events_done = 1;
  int lineup[max_riders];
  series_lineup(s, lineup);
  EXPECT_EQ(lineup[6], lineup_roster + 27);
  EXPECT_EQ(lineup[8], lineup_roster + 28);
  EXPECT_EQ(lineup[10], lineup_roster + 21);
  EXPECT_EQ(lineup[12], lineup_roster + 22);
  EXPECT_EQ(lineup[14], lineup_roster + 26);
  EXPECT_EQ(lineup[16], lineup_human);
  EXPECT_EQ(lineup[24], lineup_roster + 23);
  EXPECT_EQ(std::count(lineup, lineup + max_riders, lineup_empty), max_riders - 10);
}

TEST(SeriesLineup, FieldLargerThanThePickOrderLinesUpBehindIt) {
  // 45 robots and the player: the 40 best of the last event take the pick
  // order; the six worst stand behind, the very worst at the back.
  Series s;
  for (int i = 0; i < 45; i++) s.roster_numbers.push_back(20 + i);
  s.events.resize(2);
  std::vector<int> places(46);
  std::iota(places.begin(), places.end(), 1);  // robot i is (i + 1)th; the player is last
  places_set(&s, 0, places);
  s.events_done = 1;
  int lineup[max_riders];
  series_lineup(s, lineup);
  EXPECT_EQ(lineup[45], lineup_human);
  EXPECT_EQ(lineup[40], lineup_roster + 20 + 40);  // 41st
  EXPECT_EQ(lineup[10], lineup_roster + 20 + 39);  // 40th, first of the pick order
  EXPECT_EQ(lineup[39], lineup_roster + 20);       // the winner, the last pick
  std::vector<int> seated(lineup, lineup + 46);
  EXPECT_EQ(std::count(seated.begin(), seated.end(), lineup_empty), 0);
  std::sort(seated.begin(), seated.end());
  EXPECT_EQ(std::unique(seated.begin(), seated.end()), seated.end());
}

}  // namespace
