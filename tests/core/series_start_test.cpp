// Starting a series' next event on the generated default track: the lineup
// and length of the event, what entering and practising record, and a series
// that is over.
#include "core/series_start.h"

#include <gtest/gtest.h>

#include "race/series.h"
#include "race_fixture.h"
#include "ui/menu.h"

namespace {

class SeriesStart : public RaceFixture {
 protected:
  void SetUp() override {
    RaceFixture::SetUp();
    // Two robots (20, 21) and two one-lap events on rabbithill, each a round.
    Series s;
    s.title = "Hill Cup";
    s.standings_name = "@hill.series_standings";
    s.roster_numbers = {20, 21};
    s.robot_skill = 1;
    for (const char* name : {"Opener", "Closer"}) {
      SeriesEvent e;
      e.name = name;
      e.track_index = track_index("rabbithill");
      e.minutes = 0;
      e.laps = 1;
      e.moto_points[0] = 3;
      e.round_points[0] = 10;
      s.events.push_back(e);
    }
    series_list = {s};
    selected_series = 0;
    active_series = active_event = -1;
    race_series_record = record_series_event;
    menu_build();
  }
  void TearDown() override {
    series_list.clear();
    active_series = active_event = -1;
    race_series_record = nullptr;
    RaceFixture::TearDown();
  }
  static int track_index(const char* dir) {
    for (size_t i = 0; i < track_dirs.size(); i++)
      if (track_dirs[i] == dir) return static_cast<int>(i);
    return -1;
  }
  static void ticks(int n) {
    for (int i = 0; i < n; i++) game_tick();
  }
};

TEST_F(SeriesStart, EnteringLoadsTheEventAndLeavingItRecordsTheMoment) {
  ASSERT_GE(series_list[0].events[0].track_index, 0);
  menu_open(menu_series);
  start_series_event(false);
  EXPECT_EQ(menu_screen, menu_none);
  ASSERT_NE(bikes[0], nullptr);
  EXPECT_STREQ(bike_number(bikes[0]), "20");
  EXPECT_STREQ(bike_number(bikes[1]), "21");
  EXPECT_EQ(controller[2], human);
  EXPECT_EQ(bikes[3], nullptr);
  EXPECT_EQ(race_extra_laps, 1);
  EXPECT_EQ(race_time_limit, 0);
  EXPECT_EQ(learned_lines_skill, 1);
  EXPECT_EQ(active_series, 0);
  EXPECT_EQ(active_event, 0);
  EXPECT_STREQ(series_event_name(), "Opener");

  // Entering again while the event runs changes nothing.
  ticks(10);
  int64_t at = tick_count;
  start_series_event(false);
  EXPECT_EQ(tick_count, at);
  EXPECT_EQ(active_event, 0);

  // Practising the next event leaves this one: it is recorded as it stands,
  // the player, not finished, last.
  start_series_event(true);
  const Series& s = series_list[0];
  ASSERT_EQ(s.events_done, 1);
  EXPECT_EQ(s.events[0].places[2], 2);
  EXPECT_EQ(read_file(home + "hill.series_standings").size(), 7u) << "one line of three places";
  EXPECT_EQ(active_series, -1);
  EXPECT_EQ(series_event_name(), nullptr);
  // The second event seats the riders by the first one's places, worst
  // first from entry 6: the player, last, at 6.
  ASSERT_NE(bikes[6], nullptr);
  EXPECT_EQ(controller[6], human);
  ASSERT_NE(bikes[8], nullptr);
  ASSERT_NE(bikes[10], nullptr);
  EXPECT_EQ(bikes[0], nullptr);

  // A practice race is never recorded, however it ends.
  ticks(10);
  start_series_event(true);
  EXPECT_EQ(series_list[0].events_done, 1);
}

TEST_F(SeriesStart, SeriesThatIsOverClosesTheMenuAndLoadsNothing) {
  series_list[0].events_done = 2;
  tick_count = 0;
  load_race(nullptr, false, false, 0, 1000, 0);  // a time trial as the race before
  int64_t at = tick_count;
  for (bool practice : {false, true}) {
    menu_open(menu_series);
    start_series_event(practice);
    EXPECT_EQ(menu_screen, menu_none);
    EXPECT_EQ(tick_count, at);
    EXPECT_TRUE(time_trial);
    EXPECT_EQ(active_series, -1);
  }
}

TEST_F(SeriesStart, FreshInstallListsTheShippedSeries) {
  load_series_list();
  ASSERT_EQ(series_list.size(), 2u);
  const Series& champ = series_list[0];
  const Series& tour = series_list[1];
  EXPECT_EQ(champ.title, "Dunerig National Championship");
  EXPECT_EQ(tour.title, "Dunerig Tour");
  EXPECT_EQ(champ.events_done, 0);
  EXPECT_EQ(champ.rider_count(), 19);
  ASSERT_EQ(champ.event_count(), 6);
  // Two motos a round, one round at each venue, paid as nationals pay.
  std::vector<std::string> venues;
  for (int l = 0; l < 6; l++) {
    EXPECT_EQ(champ.events[l].round_points[0] != 0, l % 2 == 1) << l;
    venues.push_back(track_dirs[champ.events[l].track_index]);
  }
  EXPECT_EQ(venues, (std::vector<std::string>{"rabbithill", "rabbithill", "sandridge", "sandridge",
                                              "bricktown", "bricktown"}));
  EXPECT_EQ(std::vector<int>(champ.events[0].moto_points, champ.events[0].moto_points + 7),
            (std::vector<int>{25, 22, 20, 18, 16, 15, 14}));
  EXPECT_EQ(series_table(champ)[0].rounds, 3);
  ASSERT_EQ(tour.event_count(), 3);
  for (const SeriesEvent& e : tour.events) EXPECT_NE(e.round_points[0], 0);
  EXPECT_NE(tour.events[0].track_index, tour.events[1].track_index);
  EXPECT_NE(tour.events[1].track_index, tour.events[2].track_index);
}

}  // namespace
