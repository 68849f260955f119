// The menus' actions on real races: "Start" loads the lineup the gates name
// with the race length the menu sets, an all-empty lineup still races one
// robot, and the time trial's "Start" puts the player alone on the track.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "bike/bike.h"
#include "core/core.h"
#include "files/settings.h"
#include "menu_press.h"
#include "race/demo.h"
#include "race/race.h"
#include "race_fixture.h"
#include "track/track.h"
#include "ui/menu.h"

namespace {

// Runs the menus' actions against real races, with the menus' right key rebound to a code of its
// own so a test can send it through menu_key.
class MenuActionsTest : public RaceFixture {
 protected:
  void SetUp() override {
    RaceFixture::SetUp();
    menus_prepare();
    // The old code is kept so TearDown can restore it; otherwise later tests would find the right
    // key mapped to 7001.
    saved_right = menu_key_codes[menu_key_right];
    menu_key_codes[menu_key_right] = right;
  }
  void TearDown() override {
    // Closing the menu first means no screen stays open into the next test.
    menu_open(menu_none);
    menu_key_codes[menu_key_right] = saved_right;
    RaceFixture::TearDown();
  }

  static constexpr uint32_t right = 7001;  // the "right" key's code here
  uint32_t saved_right = 0;

  void press(int screen, const char* label) { menu_press(screen, label); }
};

TEST_F(MenuActionsTest, StartRacesTheGatesWithTheMenusLengthAndClosesTheMenu) {
  // Every gate is emptied first, so only the three gates set below have riders.
  for (ChoiceSetting& gate : setting_slots) gate.index = lineup_empty;
  setting_slots[0].index = lineup_human;
  setting_slots[2].index = lineup_robot;
  setting_slots[39].index = lineup_robot_four_stroke;
  number_setting_set(&setting_laps, 3);
  number_setting_set(&setting_minutes, 2);
  press(menu_new_race, "Start");
  EXPECT_EQ(menu_screen, menu_none);
  EXPECT_EQ(track.dir, "rabbithill");
  EXPECT_EQ(controller[0], human);
  EXPECT_EQ(viewed_slot, 0);
  EXPECT_EQ(bikes[1], nullptr);
  EXPECT_EQ(controller[2], robot);
  EXPECT_EQ(controller[39], robot);
  // The time limit is counted in ticks, at 128 per second: 2 minutes is 2 × 60 × 128 = 15360.
  EXPECT_EQ(race_time_limit, 2 * 60 * 128);
  EXPECT_EQ(race_extra_laps, 3);
  EXPECT_FALSE(time_trial);
}

// Even with no rider named in any gate, Start still loads exactly one robot, in gate one.
TEST_F(MenuActionsTest, StartWithEveryGateEmptyRacesOneRobotInGateOne) {
  for (ChoiceSetting& gate : setting_slots) gate.index = lineup_empty;
  press(menu_new_race, "Start");
  int riders = 0;
  for (Bike* b : bikes) riders += b != nullptr;
  EXPECT_EQ(riders, 1);
  ASSERT_NE(bikes[0], nullptr);
  EXPECT_EQ(controller[0], robot);
}

TEST_F(MenuActionsTest, TimeTrialStartPutsThePlayerAloneOnTheTrack) {
  press(menu_time_trial, "Start");
  EXPECT_EQ(menu_screen, menu_none);
  EXPECT_TRUE(time_trial);
  EXPECT_EQ(controller[0], human);
  int riders = 0;
  for (Bike* b : bikes) riders += b != nullptr;
  EXPECT_EQ(riders, 1);
}

TEST_F(MenuActionsTest, ChangingTheSetupReachesThePlayersBikeAtOnce) {
  for (ChoiceSetting& gate : setting_slots) gate.index = lineup_empty;
  setting_slots[0].index = lineup_human;
  press(menu_new_race, "Start");
  ASSERT_NE(bikes[0], nullptr);
  float before = bikes[0]->final_drive;
  menu_open(menu_suspension);
  const std::vector<MenuItem>& items = menu_screens[menu_suspension].items;
  // The last item whose label matches is highlighted; if none matches, menu_item stays where
  // menu_open left it.
  for (size_t i = 0; i < items.size(); i++)
    if (strcmp(items[i].label, "Rear Sprocket") == 0) menu_item = static_cast<int>(i);
  // One press of the right key raises the rear sprocket adjustment from 0 to 1, and the player's
  // final drive must grow without restarting the race.
  menu_key(right);
  EXPECT_EQ(setting_rear_sprocket_adjustment.value, 1);
  EXPECT_GT(bikes[0]->final_drive, before) << "one more tooth on the rear sprocket";
}

}  // namespace

namespace {

TEST_F(MenuActionsTest, PlaybackRaceListsADemoRecordedSinceStartUp) {
  // The list is read before recording, so a larger count afterwards shows the new demo was added.
  demos_discover();
  const size_t before = demo_names.size();
  // A race recorded now, and named as the console's "namedemo" names it.
  int lineup[max_riders];
  for (int& e : lineup) e = lineup_empty;
  lineup[0] = lineup_robot;
  ASSERT_NE(load_race(lineup, false, true, 0, 1, 0), nullptr);
  // Sixteen ticks give the recording something to hold before it is named and finished.
  for (int i = 0; i < 16; i++) game_tick();
  demo_name_set("fresh.qvdemo");
  finish_recording();
  menu_open(menu_main);
  press(menu_main, "Playback Race");
  ASSERT_EQ(menu_screen, menu_playback);
  auto listed = [](const char* name) {
    return std::find(demo_names.begin(), demo_names.end(), name) != demo_names.end();
  };
  // The demo is listed under its name without the extension.
  EXPECT_TRUE(listed("fresh"));
  EXPECT_GT(demo_names.size(), before);
  // Chosen from the list, it plays.
  int index = static_cast<int>(std::find(demo_names.begin(), demo_names.end(), "fresh") -
                               demo_names.begin());
  ASSERT_NE(menu_host.play_demo, nullptr);
  menu_host.play_demo(index);
  EXPECT_TRUE(playback_active());
  // Playing the demo puts the viewed bike under replay control.
  EXPECT_EQ(controller[viewed_slot], replay);
}

}  // namespace
