// The series screens: the list of series twenty to a page, a series'
// standings screen and its three actions.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "files/settings.h"
#include "race/series.h"
#include "track/track.h"
#include "ui/hud.h"
#include "ui/menu.h"

namespace {

// Key codes that SetUp copies into menu_key_codes; they count up from 6000, so no two keys share a
// code, and menu_key(enter) here means the Enter slot.
enum : uint32_t { up = 6000, down, left, right, enter, keypad_enter, esc, pause_key, click };

// Filled by the start_series_event hook that SetUp installs: Enter Next Event pushes 0, Practice
// Next Event pushes 1.
std::vector<int> started;  // the practice flag of each start asked for

class SeriesMenu : public ::testing::Test {
 protected:
  void SetUp() override {
    settings_reset_defaults();
    const uint32_t codes[menu_key_count] = {up,  down,      left,  right, enter, keypad_enter,
                                            esc, pause_key, click, 0,     0,     0};
    std::copy(codes, codes + menu_key_count, menu_key_codes);
    started.clear();
    menu_host = MenuHost{};
    menu_host.start_series_event = [](bool practice) { started.push_back(practice); };
    series_list.clear();
    // Twenty-five series make one full page (Cup 0 to Cup 19) and a short second page of five (Cup
    // 20 to Cup 24).
    for (int i = 0; i < 25; i++) {
      Series s;
      s.title = "Cup " + std::to_string(i);
      s.roster_numbers = {20};
      s.events.resize(2);
      // One of two events done, so a reset has a count to take down to 0 and the series still has
      // a next event to enter.
      s.events_done = 1;
      series_list.push_back(s);
    }
    selected_series = 0;
    series_page = 0;
    menu_tracks_set({"Rabbit Hill"}, 0);
    menu_demos_set({});
    // Built last, after the settings, key codes, host, series, tracks and demos above are set.
    menu_build();
  }
  void TearDown() override {
    // Leaves no screen open for the next test.
    menu_open(menu_none);
    series_list.clear();
  }

  // Highlights the item with that label on the open screen and presses enter.
  void press(const char* label) {
    // Matches by label rather than by index, so a test keeps working if items are added or
    // reordered; a missing label fails the test instead of pressing nothing.
    std::vector<MenuItem>& items = menu_screens[menu_screen].items;
    for (size_t i = 0; i < items.size(); i++) {
      if (strcmp(menu_item_label(items[i]), label) == 0) {
        menu_item = static_cast<int>(i);
        menu_key(enter);
        return;
      }
    }
    ADD_FAILURE() << "no item " << label << " on screen " << menu_screen;
  }
};

TEST_F(SeriesMenu, MainMenuOpensTheSeriesList) {
  menu_open(menu_main);
  press("Points Series");
  EXPECT_EQ(menu_screen, menu_series_list);
  EXPECT_STREQ(menu_screens[menu_series_list].title, "Points Series");
  EXPECT_STREQ(menu_screens[menu_series_list].items[0].label, "Back to Main Menu");
}

TEST_F(SeriesMenu, ListShowsTwentyToAPageAndAnEntryOpensItsStandings) {
  menu_open(menu_series_list);
  EXPECT_STREQ(menu_entry_text(menu_series_list, 0), "Cup 0");
  EXPECT_STREQ(menu_entry_text(menu_series_list, 19), "Cup 19");
  press("Next Page");
  EXPECT_STREQ(menu_entry_text(menu_series_list, 4), "Cup 24");
  EXPECT_EQ(menu_entry_text(menu_series_list, 5), nullptr);
  // On the last page Next Page stays put, so entry 0 is still Cup 20 and not Cup 0.
  press("Next Page");  // no page after the last
  EXPECT_STREQ(menu_entry_text(menu_series_list, 0), "Cup 20");
  // The cursor passes over the empty entries of the short page.
  menu_layout(640, 480);
  const std::vector<MenuItem>& items = menu_screens[menu_series_list].items;
  // Ends on the item that shows Cup 24, the last filled entry; pressing down from there must skip
  // the fifteen empty entries.
  int last_entry = -1;
  for (size_t i = 0; i < items.size(); i++)
    if (items[i].action == MenuAction::series_entry && !menu_item_empty(menu_series_list, items[i]))
      last_entry = static_cast<int>(i);
  menu_item = last_entry;
  menu_key(down);
  EXPECT_STREQ(menu_item_label(items[menu_item]), "Next Page");
  press("Cup 22");
  EXPECT_EQ(selected_series, 22);
  EXPECT_EQ(menu_screen, menu_series);
  EXPECT_STREQ(menu_screens[menu_series].title, "Cup 22");
  std::vector<std::string> labels;
  for (const MenuItem& m : menu_screens[menu_series].items) labels.push_back(m.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"Back to Points Series List", "Enter Next Event",
                                              "Practice Next Event", "Reset Points"}));
  press("Back to Points Series List");
  EXPECT_EQ(menu_screen, menu_series_list);
}

TEST_F(SeriesMenu, StandingsScreenActions) {
  selected_series = 3;
  menu_open(menu_series);
  press("Enter Next Event");
  press("Practice Next Event");
  // Neither start counts as a finished event, so events_done stays 1 below.
  EXPECT_EQ(started, (std::vector<int>{0, 1}));
  EXPECT_EQ(series_list[3].events_done, 1);
  press("Reset Points");
  EXPECT_EQ(series_list[3].events_done, 0);
  // The reset touches only the selected series, index 3, and the standings screen stays open.
  EXPECT_EQ(series_list[2].events_done, 1);
  EXPECT_EQ(menu_screen, menu_series);
}

TEST_F(SeriesMenu, RaceIntroductionNamesTheRunningSeriesEvent) {
  track.long_name = "Rabbit Hill MX Park";
  series_list[4].events[1].name = "The Decider";
  EXPECT_STREQ(race_intro_title(), "Rabbit Hill MX Park");
  active_series = 4;
  active_event = 1;
  EXPECT_STREQ(race_intro_title(), "The Decider");
  // With no running series event, the title falls back to the track's long name.
  active_series = active_event = -1;  // recorded, or a practice race
  EXPECT_STREQ(race_intro_title(), "Rabbit Hill MX Park");
  track.long_name.clear();
}

}  // namespace
