// Input through the main loop: each event reaches the tick in which it
// happened, so a tap shorter than a frame still rides the bike; pause and
// step keys; the close request ends the loop.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "bike/bike.h"
#include "core/controls.h"
#include "core/fake_clock.h"
#include "core/race_fixture.h"
#include "platform/input.h"

namespace {

TimeValue at(double t) {
  double whole = std::floor(t);
  return {static_cast<int64_t>(whole), static_cast<int64_t>(std::llround((t - whole) * 1e6))};
}

class InputDispatchTest : public RaceFixture {
 protected:
  MainLoop loop;
  Bike* bike = nullptr;
  uint32_t throttle = 0;

  void SetUp() override {
    RaceFixture::SetUp();
    event_queue_clear();
    input_devices_close();
    key_system_names_clear();
    controls_reset();
    bind_all(nullptr);
    throttle = binding_codes[binding_throttle];
    quit_requested = false;
  }
  void TearDown() override {
    event_queue_clear();
    bindings_free();
    quit_requested = false;
    RaceFixture::TearDown();
  }
  // A fresh race with the player alone at the gate, and the loop's clock at 1000 s.
  void race() {
    int lineup[max_riders] = {};
    lineup[0] = lineup_human;
    bike = load_race(lineup, false, false, 0, 1, 0);
    ASSERT_NE(bike, nullptr);
    ASSERT_EQ(controller[viewed_slot], human);
    controls_reset();
    loop_start();
  }
  // A fresh loop on the test clock, starting at 1000 s.
  void loop_start() {
    loop = MainLoop{};
    loop.clock = fake_clock;
    loop.sleep = fake_sleep;
    fake_now = 1000.0;
    main_loop_begin(&loop);
  }
  // One frame of 64 ms: eight ticks, tick k falling due at 1000 + k/128 s.
  void frame() {
    fake_now += 8 * tick_length;
    main_loop_pass(&loop);
  }
  float frame_engine_speed() {
    frame();
    EXPECT_EQ(loop.ticks_last_pass, 8);
    return bike->engine_speed;
  }
};

TEST_F(InputDispatchTest, ATapShorterThanAFrameStillRidesTheBike) {
  race();
  float untouched = frame_engine_speed();

  // Pressed during tick 2 and released during tick 6, both within one frame.
  race();
  event_queue_push({throttle, true, at(1000.010)});
  event_queue_push({throttle, false, at(1000.040)});
  float tapped = frame_engine_speed();
  EXPECT_GT(tapped, untouched + 1.0f) << untouched;
  EXPECT_FLOAT_EQ(bike->throttle, 0);  // released again by the end of the frame

  // Pressed and released within the same tick: the throttle is open for
  // that tick and closed for the next.
  race();
  event_queue_push({throttle, true, at(1000.010)});
  event_queue_push({throttle, false, at(1000.011)});
  fake_now += 2 * tick_length;
  main_loop_pass(&loop);
  ASSERT_EQ(loop.ticks_last_pass, 2);
  EXPECT_FLOAT_EQ(bike->throttle, 1);
  fake_now += tick_length;
  main_loop_pass(&loop);
  EXPECT_FLOAT_EQ(bike->throttle, 0);
  fake_now += 5 * tick_length;
  main_loop_pass(&loop);
  EXPECT_GT(bike->engine_speed, untouched);
}

TEST_F(InputDispatchTest, AnUpshiftTappedWithinOneTickShifts) {
  // Automatic shifting off: only the key changes gear.
  const int saved = setting_auto_shift.index;
  for (int i = 0; i < setting_auto_shift.count; i++)
    if (strcmp(setting_auto_shift.choices[i], "No") == 0) setting_auto_shift.index = i;
  race();
  ASSERT_FALSE(bike->aids & aid_auto_shift);
  bike->gear = 1;
  uint32_t up = binding_codes[binding_upshift];
  event_queue_push({up, true, at(1000.010)});
  event_queue_push({up, false, at(1000.015)});  // 5 ms later, within the same tick
  frame();
  EXPECT_EQ(bike->gear, 2);
  setting_auto_shift.index = saved;
}

TEST_F(InputDispatchTest, EventsQueuedOutOfOrderAreHandledInTimeOrder) {
  // Queued release-first, the release happened later: the throttle opens
  // for the ticks between and ends closed.
  race();
  float untouched = frame_engine_speed();
  race();
  event_queue_push({throttle, false, at(1000.040)});
  event_queue_push({throttle, true, at(1000.010)});
  EXPECT_GT(frame_engine_speed(), untouched + 1.0f);
  EXPECT_FLOAT_EQ(bike->throttle, 0);
}

TEST_F(InputDispatchTest, PauseStopsTheTicksAndStepRunsOne) {
  race();
  uint32_t pause = binding_codes[binding_pause], step = binding_codes[binding_step];
  event_queue_push({step, true, at(1000.001)});  // not paused: nothing
  event_queue_push({pause, true, at(1000.002)});
  frame();
  int64_t ticks = tick_count;
  EXPECT_TRUE(loop.paused);
  EXPECT_EQ(ticks, 0);
  event_queue_push({step, true, at(1000.070)});
  frame();
  EXPECT_EQ(tick_count, ticks + 1);
  event_queue_push({pause, true, at(1000.130)});
  frame();
  EXPECT_FALSE(loop.paused);
  EXPECT_GT(tick_count, ticks + 1);
}

TEST_F(InputDispatchTest, NextAndPreviousBikeWalkTheStandingsWhenSpectating) {
  int lineup[max_riders] = {};
  for (int i = 0; i < 3; i++) lineup[i] = lineup_robot;
  ASSERT_NE(load_race(lineup, false, false, 0, 1, 0), nullptr);
  refresh_results();
  ASSERT_EQ(standings.size(), 3u);
  viewed_slot = standings[0].slot;
  loop_start();
  uint32_t next = binding_codes[binding_next], prev = binding_codes[binding_prev];
  std::vector<int> seen;
  for (uint32_t code : {next, next, next, prev, prev, prev}) {
    event_queue_push({code, true, at(fake_now + 0.001)});
    frame();
    seen.push_back(viewed_slot);
  }
  const int s0 = standings[0].slot, s1 = standings[1].slot, s2 = standings[2].slot;
  EXPECT_EQ(seen, (std::vector<int>{s1, s2, s2, s1, s0, s0}));
}

TEST_F(InputDispatchTest, APlaybackViewsThePlayersRideAndNextBikeWalksTheGhosts) {
  // A race the player rode from gate 2 between two robots, recorded.
  int lineup[max_riders];
  for (int& e : lineup) e = lineup_empty;
  lineup[0] = lineup_robot;
  lineup[1] = lineup_human;
  lineup[2] = lineup_robot;
  ASSERT_NE(load_race(lineup, false, true, 0, 1, 0), nullptr);
  for (int i = 0; i < 256; i++) game_tick();
  // Played back alone: every ghost in the slot of its gate, the player's viewed.
  for (int& e : lineup) e = lineup_empty;
  playback_demo.clear();
  ASSERT_NE(load_race(lineup, true, false, 0, 10, 0), nullptr);
  ASSERT_EQ(standings.size(), 3u);
  EXPECT_EQ(viewed_slot, 1);
  EXPECT_STREQ(bike_number(bikes[viewed_slot]), "999");
  // Next and Previous Bike walk the ghosts in the standings.
  viewed_slot = standings[0].slot;
  loop_start();
  uint32_t next = binding_codes[binding_next], prev = binding_codes[binding_prev];
  std::vector<int> seen;
  for (uint32_t code : {next, next, prev, prev}) {
    event_queue_push({code, true, at(fake_now + 0.001)});
    frame();
    seen.push_back(viewed_slot);
  }
  const int s0 = standings[0].slot, s1 = standings[1].slot, s2 = standings[2].slot;
  EXPECT_EQ(seen, (std::vector<int>{s1, s2, s1, s0}));
}

TEST_F(InputDispatchTest, TheRidersOwnViewStaysUnlessSpying) {
  int lineup[max_riders] = {};
  lineup[0] = lineup_human;
  lineup[1] = lineup_robot;
  ASSERT_NE(load_race(lineup, false, false, 0, 1, 0), nullptr);
  refresh_results();
  int own = viewed_slot;
  ASSERT_EQ(controller[own], human);
  loop_start();
  uint32_t next = binding_codes[binding_next], prev = binding_codes[binding_prev];
  for (uint32_t code : {next, prev}) event_queue_push({code, true, at(1000.001)});
  frame();
  EXPECT_EQ(viewed_slot, own);
  setting_spy.value = 1;
  bool moved = false;
  for (uint32_t code : {next, prev}) {
    event_queue_push({code, true, at(fake_now + 0.001)});
    frame();
    moved = moved || viewed_slot != own;
  }
  EXPECT_TRUE(moved);
  setting_spy.value = 0;
}

TEST(ScreenshotNumbers, FollowTheHighestOnDisk) {
  char tmpl[] = "/tmp/dunerig-shots-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string root = tmpl;
  setenv("XDG_DATA_HOME", (root + "/xdg").c_str(), 1);
  setenv("QV_HOME", (root + "/data").c_str(), 1);
  for (const char* name : {"xdg/Dunerig/screenshot007.png", "xdg/Dunerig/screenshot12.png",
                           "data/screenshotx9.png", "data/screenshots.png"})
    write_file(root + "/" + name, "png");
  write_file(root + "/data/zzzz", "");
  data_reset();
  screenshot_reset();
  EXPECT_EQ(screenshot_number_next(), 13);
  EXPECT_EQ(screenshot_number_next(), 14);
  // Without a window there is nothing to read back.
  EXPECT_FALSE(screenshot_take());
  screenshot_reset();
  data_reset();
  EXPECT_EQ(system(("rm -rf '" + root + "'").c_str()), 0);
}

TEST_F(InputDispatchTest, TheCloseRequestEndsTheLoop) {
  race();
  event_queue_push({button_close, true, at(1000.020)});
  frame_engine_speed();
  EXPECT_TRUE(quit_requested);
}

TEST_F(InputDispatchTest, ClosingTheWindowDuringACaptureQuitsAndKeepsTheBinding) {
  race();
  const char* before = setting_bindings[binding_throttle].key;
  start_capture(nullptr, binding_throttle);
  ASSERT_EQ(capture_binding(), binding_throttle);
  event_queue_push({button_close, true, at(1000.020)});
  frame();
  EXPECT_TRUE(quit_requested);
  EXPECT_EQ(capture_binding(), -1);
  EXPECT_EQ(setting_bindings[binding_throttle].key, before);
  EXPECT_EQ(binding_codes[binding_throttle], throttle);
}

}  // namespace
