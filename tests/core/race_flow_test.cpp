// What follows a race from outside the tick: the flaggers' pictures at the
// start and through the laps, the lineup turned by "--rotate-lineup", the
// next race of "--warp", and a time-trial attempt aborted by backing up.
#include "core/race_flow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "bike/bike.h"
#include "core/controls.h"
#include "core/menu_press.h"
#include "core/race_fixture.h"
#include "platform/input.h"

namespace {

double fake_now;

class RaceFlowTest : public RaceFixture {
 protected:
  MainLoop loop;

  void SetUp() override {
    RaceFixture::SetUp();
    menus_prepare();
    lineup_turns_reset();
    event_queue_clear();
    input_devices_close();
    key_system_names_clear();
    controls_reset();
    bind_all(nullptr);
  }
  void TearDown() override {
    event_queue_clear();
    bindings_free();
    warp = false;
    rotate_lineup = 0;
    RaceFixture::TearDown();
  }

  void parse(std::vector<std::string> args) {
    std::vector<char*> argv;
    static std::string program = "dunerig";
    argv.push_back(program.data());
    for (std::string& a : args) argv.push_back(a.data());
    ASSERT_EQ(command_line_parse(static_cast<int>(argv.size()), argv.data()), -1);
  }

  void loop_start() {
    loop = MainLoop{};
    loop.clock = [] { return fake_now; };
    loop.sleep = [](double s) { fake_now += s; };
    fake_now = 1000;
    main_loop_begin(&loop);
  }
  void frame() {
    fake_now += 8 * tick_length;
    main_loop_pass(&loop);
  }

  // The slots holding a bike.
  static std::vector<int> occupied() {
    std::vector<int> out;
    for (int i = 0; i < max_riders; i++)
      if (bikes[i]) out.push_back(i);
    return out;
  }

  // Puts a bike on running gate index k, every gate before taken a tick apart.
  static void ride_to(Bike* b, int k) {
    b->gate_ticks.assign(k + 1, 0);
    for (int i = 0; i <= k; i++) b->gate_ticks[i] = 100 + i;
    b->gate_index = k;
  }

  static const std::string& picture(int billboard) {
    return track.objects.billboards[billboard].texture_name;
  }
};

TEST_F(RaceFlowTest, FlaggersChangePictureAtTheStartAndThroughTheLaps) {
  int lineup[max_riders] = {};
  lineup[0] = lineup_human;
  lineup[1] = lineup_robot;
  ASSERT_NE(load_race(lineup, false, false, 0, 4, 0), nullptr);
  const TrackObjects& o = track.objects;
  ASSERT_TRUE(o.have_starter);
  ASSERT_TRUE(o.have_lap_board);
  ASSERT_FALSE(o.flaggers.empty());

  // The starter, keyed to the whole second of starter_tick.
  const double t0 = std::floor(starter_tick * tick_length);
  const float walk = o.starter.walk_time;
  struct StarterCase {
    double t;
    int picture;
  } starter_cases[] = {
      {0, 0}, {t0 + 0.2, 1}, {t0 + 0.6, 2}, {t0 + 1 + walk / 2, 3}, {t0 + 2 + walk, 4}};
  for (const StarterCase& c : starter_cases) {
    SCOPED_TRACE(c.t);
    tick_count = static_cast<int64_t>(c.t * 128);
    flaggers_frame();
    EXPECT_EQ(picture(o.starter.billboard), o.starter.textures[c.picture]);
  }
  // The starter walked from the start point to the end point.
  const Billboard& starter = o.billboards[o.starter.billboard];
  EXPECT_NEAR(starter.x, o.starter.end[0], 1e-3);
  EXPECT_NEAR(starter.z, o.starter.end[2], 1e-3);

  // The lap board follows the leader: the halfway lap of four is the
  // second, then the last lap, then the race is over.
  const int f = track.timing.first_lap, p = track.timing.normal_lap;
  struct BoardCase {
    int laps_done;
    int picture;
  } board_cases[] = {{0, 0}, {1, 0}, {2, 1}, {3, 2}, {4, 3}};
  for (const BoardCase& c : board_cases) {
    SCOPED_TRACE(c.laps_done);
    // The gate before the one that completes laps_done (the board counts the next).
    ride_to(bikes[1], c.laps_done == 0 ? 0 : f - 1 + (c.laps_done - 1) * p);
    refresh_results();
    ASSERT_EQ(standings[0].slot, c.laps_done == 0 ? 0 : 1);
    flaggers_frame();
    EXPECT_EQ(picture(o.lap_board.billboard), o.lap_board.textures[c.picture]);
  }

  // A crashed rider raises the alert of the flagger at their gate.
  const Flagger& flagger = o.flaggers[0];
  int gate = flagger.gates[0];
  int k = -1;
  for (int i = 0; i < f + p && k < 0; i++)
    if (lap_entry(&track.timing, i) % pass_through_flag == gate) k = i;
  ASSERT_GE(k, 0);
  ride_to(bikes[0], k);
  bikes[0]->finished = false;
  flaggers_frame();
  EXPECT_EQ(picture(flagger.billboard), flagger.normal_texture);
  bikes[0]->crash_counter = 10;
  flaggers_frame();
  EXPECT_EQ(picture(flagger.billboard), flagger.alert_texture);
  bikes[0]->crash_counter = 0;
  flaggers_frame();
  EXPECT_EQ(picture(flagger.billboard), flagger.normal_texture);
}

TEST_F(RaceFlowTest, RotateLineupMovesEveryEntryOnForTheNextRace) {
  for (ChoiceSetting& g : setting_slots) g.index = lineup_empty;
  setting_slots[0].index = lineup_robot;
  setting_slots[39].index = lineup_robot_two_stroke;

  // Without the option every race starts from the gates as set.
  menu_press(menu_new_race, "Start");
  EXPECT_EQ(occupied(), (std::vector<int>{0, 39}));
  menu_press(menu_new_race, "Start");
  EXPECT_EQ(occupied(), (std::vector<int>{0, 39}));

  lineup_turns_reset();
  parse({"--rotate-lineup", "1"});
  EXPECT_EQ(rotate_lineup, 1);
  menu_press(menu_new_race, "Start");
  EXPECT_EQ(occupied(), (std::vector<int>{0, 39}));
  menu_press(menu_new_race, "Start");  // entry i at gate i + 1, the last at gate 1
  EXPECT_EQ(occupied(), (std::vector<int>{0, 1}));
  EXPECT_EQ(race_lineup[1], lineup_robot);
  EXPECT_EQ(race_lineup[0], lineup_robot_two_stroke);
  menu_press(menu_new_race, "Start");
  EXPECT_EQ(occupied(), (std::vector<int>{1, 2}));
}

TEST_F(RaceFlowTest, WarpStartsTheNextRaceWhenTheLeaderFinishes) {
  int lineup[max_riders] = {};
  lineup[0] = lineup_robot;
  lineup[2] = lineup_robot;
  setting_laps.value = 1;
  ASSERT_NE(load_race(lineup, false, false, 0, 1, 0), nullptr);
  loop_start();
  frame();
  ASSERT_EQ(occupied(), (std::vector<int>{0, 2}));

  // Not under "--warp": the finished race stays.
  const int f = track.timing.first_lap;
  ride_to(bikes[2], f);
  refresh_results();
  ASSERT_EQ(laps_completed(bikes[2]), 1);
  EXPECT_FALSE(warp_next_race(&loop));
  int64_t ticks = tick_count;
  frame();
  EXPECT_GT(tick_count, ticks);

  parse({"--warp"});
  ASSERT_TRUE(warp);
  ride_to(bikes[0], 1);
  ride_to(bikes[2], 1);
  refresh_results();
  EXPECT_FALSE(warp_next_race(&loop));  // nobody has ridden the lap yet
  ride_to(bikes[2], f);
  refresh_results();
  frame();
  // A new race, every entry one gate on.
  EXPECT_EQ(occupied(), (std::vector<int>{1, 3}));
  EXPECT_LE(tick_count, 101);  // one frame of the new race
  EXPECT_EQ(track.dir, "rabbithill");
}

TEST_F(RaceFlowTest, BackingUpAbortsATimeTrialAttempt) {
  ASSERT_NE(load_race(nullptr, false, false, 0, 1000, 0), nullptr);
  ASSERT_TRUE(time_trial);
  Bike* player = bikes[0];
  const int run_up = std::max(track.timing.first_lap - 2, 0);
  const TimingGate& g = track.timing.gates[lap_entry(&track.timing, run_up) % pass_through_flag];
  const uint32_t back_up = binding_codes[binding_back_up];
  ASSERT_NE(back_up, 0u);
  auto away = [&] {
    bike_place(player, g.centre[0] + 150, g.centre[2] + 150, 0);
    ride_to(player, run_up + 3);
  };
  auto at_run_up = [&] {
    const dReal* p = dBodyGetPosition(bike_frame_body(player));
    // Placed on the gate's centre (the frame sits a little off it), a
    // frame's backing up later; "away" is 200 ft off.
    return std::hypot(p[0] - g.centre[0], p[2] - g.centre[2]) < 8 && player->gate_index == run_up;
  };

  struct Case {
    const char* setting;
    bool menu;
    bool aborts;
  } cases[] = {{"Yes", false, true}, {"No", false, false}, {"Yes", true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.setting) + (c.menu ? " menu" : ""));
    choice_setting_select(&setting_time_trial_abort, c.setting);
    loop_start();
    away();
    menu_open(c.menu ? menu_main : menu_none);
    event_queue_push({back_up, true, {1000, 10000}});
    frame();
    EXPECT_EQ(at_run_up(), c.aborts);
    event_queue_push({back_up, false, {static_cast<int64_t>(fake_now), 0}});
    menu_open(menu_none);
    frame();
  }
}

}  // namespace
