// The worker pool, and whole races ticked on one and on several threads: the
// same race must come out bit for bit, whatever the thread count.
#include "race/workers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/command_help.h"
#include "core/race_fixture.h"
#include "race/demo.h"
#include "race/ode_threading.h"
#include "race/race.h"
#include "robots/robots.h"

namespace {

TEST(Workers, EveryItemRunsOnceOnItsFixedThread) {
  for (int count : {1, 2, 3, 4}) {
    Workers workers(count);
    EXPECT_EQ(workers.count(), count);
    for (int n : {0, 1, 2, 5, 161}) {
      std::vector<std::atomic<int>> calls(static_cast<size_t>(n));
      std::vector<std::thread::id> ran_on(static_cast<size_t>(n));
      // Many loops in a row: a lost wake-up or a loop ending early shows as
      // a hang or a missing call.
      for (int round = 0; round < 200; round++) {
        workers.run(n, [&](int k) {
          calls[k].fetch_add(1, std::memory_order_relaxed);
          ran_on[k] = std::this_thread::get_id();
        });
      }
      for (int k = 0; k < n; k++) {
        EXPECT_EQ(calls[k].load(), 200) << "count " << count << " n " << n << " item " << k;
        // Items of one thread share it; the caller's items (k % count == 0)
        // run on the caller itself, the others on another thread.
        if (n > 1) {
          EXPECT_EQ(ran_on[k], ran_on[k % count]) << "item " << k;
          EXPECT_EQ(ran_on[k] == std::this_thread::get_id(), k % count == 0 || count == 1)
              << "count " << count << " item " << k;
        }
      }
    }
  }
}

TEST(Workers, ResultsWrittenByItemsAreSeenByTheCaller) {
  Workers workers(3);
  std::vector<long> out(1000);
  for (int round = 1; round <= 50; round++) {
    workers.run(static_cast<int>(out.size()),
                [&](int k) { out[k] = static_cast<long>(k) * round; });
    long sum = 0;
    for (long v : out) sum += v;
    ASSERT_EQ(sum, 999L * 1000 / 2 * round);
  }
}

TEST(Workers, TheSettingPicksThePoolSize) {
  int saved = sim_workers_setting;
  sim_workers_setting = 3;
  EXPECT_EQ(sim_workers().count(), 3);
  sim_workers_setting = 1;
  EXPECT_EQ(sim_workers().count(), 1);
  sim_workers_setting = 0;
  int cores = static_cast<int>(std::thread::hardware_concurrency());
  EXPECT_EQ(sim_workers().count(), std::clamp(cores, 1, max_sim_workers));
  EXPECT_EQ(sim_workers_default(), std::clamp(cores, 1, max_sim_workers));
  sim_workers_setting = saved;
}

TEST(Workers, TheGameTakesTheCountFromItsCommandLineAndHelpListsIt) {
  int saved = sim_workers_setting;
  struct Case {
    std::vector<std::string> args;
    int status;   // -1: the game goes on
    int workers;  // the count afterwards
  };
  const Case cases[] = {
      {{"--workers", "2"}, -1, 2},  {{"--workers=1"}, -1, 1},     {{"--workers", "0"}, -1, 0},
      {{"--workers", "99"}, -1, 8}, {{"--workers", "-3"}, -1, 0}, {{"--workers", "many"}, 1, 5},
      {{"--workers"}, 1, 5},
  };
  for (const Case& c : cases) {
    sim_workers_setting = 5;
    std::vector<std::string> args = {"dunerig"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    EXPECT_EQ(command_line_parse(static_cast<int>(argv.size()), argv.data()), c.status)
        << c.args[0];
    EXPECT_EQ(sim_workers_setting, c.workers) << c.args[0];
  }
  sim_workers_setting = saved;
  EXPECT_NE(game_usage().find("--workers N"), std::string::npos);
}

// A race's outcome as bits: every body's position, orientation and
// velocities, and each bike's gates, controls and crash state.
std::string race_state() {
  std::string s;
  auto put = [&](const void* p, size_t n) { s.append(static_cast<const char*>(p), n); };
  for (int i = 0; i < max_riders; i++) {
    const Bike* b = bikes[i];
    if (!b) continue;
    for (dBodyID body : b->bodies) {
      put(dBodyGetPosition(body), 3 * sizeof(dReal));
      put(dBodyGetQuaternion(body), 4 * sizeof(dReal));
      put(dBodyGetLinearVel(body), 3 * sizeof(dReal));
      put(dBodyGetAngularVel(body), 3 * sizeof(dReal));
    }
    put(&b->gate_index, sizeof b->gate_index);
    put(b->gate_ticks.data(), b->gate_ticks.size() * sizeof(int));
    put(&b->throttle, sizeof b->throttle);
    put(&b->steer, sizeof b->steer);
    put(&b->crash_counter, sizeof b->crash_counter);
    put(&b->bump_timer, sizeof b->bump_timer);
  }
  for (const Standing& st : standings) put(&st.slot, sizeof st.slot);
  return s;
}

class ThreadedRace : public RaceFixture {
 protected:
  void TearDown() override {
    sim_workers_setting = saved_workers;
    physics_step_threaded = saved_step_threaded;
    sim_workers();
    RaceFixture::TearDown();
  }

  // A recorded race of robots from gate 1, seconds long, ticked on the given
  // number of workers; the demo's bytes and the race's state at its end.
  void race(int robots, double seconds, int workers, std::string* demo, std::string* state,
            int* moved = nullptr) {
    sim_workers_setting = workers;
    physics_step_threaded = true;
    ASSERT_EQ(sim_workers().count(), workers);
    std::vector<int> lineup(max_riders, lineup_empty);
    for (int i = 0; i < robots; i++) lineup[i] = lineup_robot;
    tick_count = 0;  // seeds the race's generator: every run draws the same start
    ASSERT_NE(load_race(lineup.data(), false, true, 0, 5, 0), nullptr);
    double start[max_riders][2] = {};
    for (int i = 0; i < robots; i++) {
      const dReal* p = dBodyGetPosition(bike_frame_body(bikes[i]));
      start[i][0] = p[0];
      start[i][1] = p[2];
    }
    int64_t ticks = static_cast<int64_t>(seconds * 128);
    game_tick();
    // On several workers the world step runs on them too.
    const OdeStepThreads* step = physics_step_threads_current();
    EXPECT_EQ(step != nullptr, workers > 1);
    int64_t step_calls = step ? step->calls_run() : 0;
    for (int64_t t = 1; t < ticks; t++) game_tick();
    if (step) {
      EXPECT_GT(step->calls_run() - step_calls, ticks * robots) << workers << " workers";
    }
    // Robots more than 30 ft from their start places: the race did happen.
    if (moved) {
      *moved = 0;
      for (int i = 0; i < robots; i++) {
        const dReal* p = dBodyGetPosition(bike_frame_body(bikes[i]));
        *moved += std::hypot(p[0] - start[i][0], p[2] - start[i][1]) > 30;
      }
    }
    *state = race_state();
    std::string name = "w" + std::to_string(workers) + ".qvdemo";
    demo_name_set(name.c_str());
    finish_recording();
    *demo = read_file(home + "demos/" + name);
  }

  int saved_workers = sim_workers_setting;
  bool saved_step_threaded = physics_step_threaded;
};

// Under the thread checker a race runs many times slower: a shorter one still
// takes in the start (the gate drops 13 to 15 s after the load) and the
// bunched field riding off.
#if defined(__SANITIZE_THREAD__)
constexpr double race_seconds = 22;
#else
constexpr double race_seconds = 30;
#endif

TEST_F(ThreadedRace, FortyRobotsRaceTheSameOnOneTwoAndFourWorkers) {
  std::string demo1, state1;
  int moved = 0;
  race(40, race_seconds, 1, &demo1, &state1, &moved);
  ASSERT_NE(demo1, "<none>");
  ASSERT_GT(demo1.size(), 1000u);
  EXPECT_GT(moved, 20);
  for (int workers : {2, 4}) {
    std::string demo, state;
    race(40, race_seconds, workers, &demo, &state);
    EXPECT_TRUE(demo == demo1)
        << workers << " workers: the demo differs first at byte "
        << std::mismatch(demo1.begin(), demo1.end(), demo.begin(), demo.end()).first - demo1.begin()
        << " of " << demo1.size();
    EXPECT_TRUE(state == state1) << workers << " workers: the race's end state differs";
  }
}

}  // namespace
