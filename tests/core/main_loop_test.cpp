// Frame pacing and the fixed-tick loop, driven by a test clock.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/core.h"

namespace {

double fake_now;
std::vector<double> sleeps;

double fake_clock() {
  return fake_now;
}
void fake_sleep(double seconds) {
  sleeps.push_back(seconds);
  fake_now += seconds;
}

class MainLoopTest : public ::testing::Test {
 protected:
  MainLoop loop;
  void SetUp() override {
    startup_defaults();
    fake_now = 1000.0;
    sleeps.clear();
    game_clock = 0;
    tick_count = 0;
    memset(frame_histogram, 0, sizeof frame_histogram);
    loop.clock = fake_clock;
    loop.sleep = fake_sleep;
    main_loop_begin(&loop);
  }
  // A frame whose drawing took the given real time.
  int frame(double took) {
    fake_now += took;
    main_loop_pass(&loop);
    return loop.ticks_last_pass;
  }
};

TEST_F(MainLoopTest, TicksFollowElapsedTime) {
  EXPECT_EQ(frame(10 * tick_length), 10);
  EXPECT_EQ(frame(tick_length), 1);
  EXPECT_EQ(tick_count, 11);
  EXPECT_TRUE(sleeps.empty());
}

TEST_F(MainLoopTest, ASlowFrameAdvancesAtMostAnEighthOfASecond) {
  EXPECT_EQ(frame(0.5), 16);
  EXPECT_DOUBLE_EQ(game_clock, 0.125);
  EXPECT_DOUBLE_EQ(frame_time_max, 0.125);
}

TEST_F(MainLoopTest, AFastFrameSleepsUntilOneTickHasPassed) {
  EXPECT_EQ(frame(0.002), 1);
  ASSERT_EQ(sleeps.size(), 1u);
  EXPECT_NEAR(sleeps[0], tick_length - 0.002, 1e-9);
  EXPECT_NEAR(game_clock, tick_length, 1e-9);
}

TEST_F(MainLoopTest, LockedFrameRateAdvancesExactlyOneFramePerPass) {
  lock_fps = 30;
  std::vector<int> ticks;
  for (int i = 0; i < 30; i++) ticks.push_back(frame(0.01));
  int total = 0;
  for (int t : ticks) {
    EXPECT_TRUE(t == 4 || t == 5) << t;
    total += t;
  }
  EXPECT_EQ(total, 128);  // one second of frames is one second of ticks
  EXPECT_NEAR(game_clock, 1.0, 1e-9);
  // Each short frame slept out the rest of its thirtieth of a second.
  EXPECT_NEAR(sleeps[0], 1.0 / 30 - 0.01, 1e-9);
}

TEST_F(MainLoopTest, WarpRunsOneHundredTicksPerFrame) {
  warp = true;
  EXPECT_EQ(frame(0.001), 100);
  EXPECT_EQ(frame(1.0), 100);
  EXPECT_TRUE(sleeps.empty());
}

TEST_F(MainLoopTest, PausedOrTitleRunsNoGameTicks) {
  loop.paused = true;
  EXPECT_EQ(frame(0.1), 0);
  loop.paused = false;
  loop.view_mode = title_view;
  EXPECT_EQ(frame(0.1), 0);
  EXPECT_EQ(tick_count, 0);
  // Simulated time was consumed, so unpausing does not replay the pause.
  loop.view_mode = rider_view;
  EXPECT_EQ(frame(tick_length), 1);
}

TEST_F(MainLoopTest, FramesAreCountedInTheHistogram) {
  struct Case {
    double took;
    int bucket;
  };
  // Bucket k: shorter than tick_length * 2^k; bucket 7 holds the rest.
  Case cases[] = {{0.001, 0},
                  {1.5 * tick_length, 1},
                  {3 * tick_length, 2},
                  {20 * tick_length, 5},
                  {100 * tick_length, 7},
                  {5.0, 7}};
  for (const Case& c : cases) {
    int64_t before = frame_histogram[c.bucket];
    frame(c.took);
    EXPECT_EQ(frame_histogram[c.bucket], before + 1) << c.took;
  }
}

TEST_F(MainLoopTest, RunStopsWhenQuitIsRequested) {
  struct Quitter {
    static double clock() {
      fake_now += tick_length;
      if (fake_now > 1001.0) quit_requested = true;
      return fake_now;
    }
  };
  quit_requested = false;
  loop.clock = Quitter::clock;
  main_loop_run(&loop);
  EXPECT_TRUE(quit_requested);
  EXPECT_GT(tick_count, 0);
  quit_requested = false;
}

}  // namespace
