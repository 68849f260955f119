// Roost in whole races on the generated default track: robots launching
// from the gate throw dirt that digs the ground under an erosion scale, and
// the same race run twice throws the same roost and records the same demo.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bike/bike.h"
#include "core/core.h"
#include "core/race_fixture.h"
#include "race/demo.h"
#include "race/roost.h"
#include "test_util.h"
#include "track/track.h"

namespace {

class RoostRace : public RaceFixture {
 protected:
  void TearDown() override {
    roost_frequency = 250;
    erode = 0;
    force_reload = true;  // the next suite gets the ground as shipped
    RaceFixture::TearDown();
  }

  struct Run {
    int most_alive = 0;
    std::vector<float> particles;  // every slot's position and velocity at the end
    std::vector<float> heights;
  };

  // Four robots, recorded, until 3 s after the gate drops.
  Run race(const char* demo) {
    Run run;
    std::vector<int> lineup(max_riders, lineup_empty);
    for (int i = 0; i < 4; i++) lineup[i] = lineup_robot;
    force_reload = true;  // the ground as shipped, whatever the last race dug
    tick_count = 0;
    if (!load_race(lineup.data(), false, true, 0, 5, 2)) {
      ADD_FAILURE() << "rabbithill did not load";
      return run;
    }
    while (tick_count < start_tick + 3 * 128) {
      game_tick();
      run.most_alive = std::max(run.most_alive, roost_live_count());
    }
    for (int i = 0; i < roost_pool_size; i++) {
      const RoostParticle& p = roost_particle(i);
      run.particles.insert(run.particles.end(), {p.position[0], p.position[1], p.position[2],
                                                 p.velocity[0], p.velocity[1], p.velocity[2]});
    }
    run.heights = track.terrain.heights;
    demo_name_set(demo);
    finish_recording();
    return run;
  }
};

TEST_F(RoostRace, TheSameRaceThrowsTheSameRoostDigsTheSameGroundAndRecordsTheSameDemo) {
  roost_frequency = 1000;
  erode = 0.02f;
  force_reload = true;
  Run a = race("first.qvdemo");
  std::vector<float> shipped;
  {
    // The ground before any roost, from a fresh load of the track.
    Track fresh;
    fresh.dir = "rabbithill";
    ASSERT_EQ(track_load(&fresh), 1);
    shipped = fresh.terrain.heights;
    track_free(&fresh);
  }
  Run b = race("second.qvdemo");

  EXPECT_GT(a.most_alive, 100) << "robots launching at full density throw plenty of roost";
  EXPECT_NE(a.heights, shipped) << "under --erode the roost moves the ground";
  EXPECT_EQ(a.most_alive, b.most_alive);
  EXPECT_TRUE(a.particles == b.particles);
  EXPECT_TRUE(a.heights == b.heights);
  std::string first = read_file(home + "demos/first.qvdemo");
  std::string second = read_file(home + "demos/second.qvdemo");
  ASSERT_NE(first, "<none>");
  EXPECT_TRUE(first == second)
      << "the recordings differ first at byte "
      << std::mismatch(first.begin(), first.end(), second.begin(), second.end()).first -
             first.begin();
}

}  // namespace
