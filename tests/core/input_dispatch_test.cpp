// Input through the main loop: each event reaches the tick in which it
// happened, so a tap shorter than a frame still rides the bike; pause and
// step keys; the close request ends the loop.
#include <gtest/gtest.h>

#include <cmath>

#include "bike/bike.h"
#include "core/controls.h"
#include "core/race_fixture.h"
#include "platform/input.h"

namespace {

double fake_now;
double fake_clock() {
  return fake_now;
}
void fake_sleep(double seconds) {
  fake_now += seconds;
}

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

  // Pressed and released within the same tick: the throttle never opens.
  race();
  event_queue_push({throttle, true, at(1000.010)});
  event_queue_push({throttle, false, at(1000.011)});
  EXPECT_FLOAT_EQ(frame_engine_speed(), untouched);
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

TEST_F(InputDispatchTest, TheCloseRequestEndsTheLoop) {
  race();
  event_queue_push({button_close, true, at(1000.020)});
  frame_engine_speed();
  EXPECT_TRUE(quit_requested);
}

}  // namespace
