// The raised start gate holds a bike whose rider holds the throttle wide open
// from the load: in every start slot the bike is still behind its gate when
// the gate drops, and it gets away once the bar is down.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "bike/bike.h"
#include "core/core.h"
#include "core/race_fixture.h"
#include "race/race.h"
#include "track/track.h"

namespace {

class StartGate : public RaceFixture {};

// The rider's hand: throttle wide open, clutch lever released.
void full_throttle(Bike* b) {
  set_throttle(b, 1);
  set_clutch(b, 0);
}

// How far the point lies ahead of the slot's gate hinge along the slot's
// heading, feet (negative: behind the gate).
double ahead_of_gate(const StartSlot& s, const dReal* p) {
  double fx = -std::sin(s.angle), fz = -std::cos(s.angle);
  double hx = s.x + 3 * fx, hz = s.z + 3 * fz;
  return (p[0] - hx) * fx + (p[2] - hz) * fz;
}

TEST_F(StartGate, AFullThrottleBikeStaysBehindTheRaisedGateInEverySlot) {
  // The default track's gate has 40 slots; one race per slot, with the
  // throttle held wide open from the load.
  for (int slot = 0; slot < 40; ++slot) {
    SCOPED_TRACE(testing::Message() << "slot " << slot);
    std::vector<int> lineup(max_riders, lineup_empty);
    lineup[slot] = lineup_human;
    tick_count = 0;
    ASSERT_NE(load_race(lineup.data(), false, false, 0, 1, 0), nullptr);
    ASSERT_EQ(track.timing.slots.size(), 40u);
    ASSERT_GT(start_tick, 5 * 128) << "long enough before the drop to climb a gate";
    Bike* b = bikes[slot];
    ASSERT_NE(b, nullptr);
    const StartSlot& s = track.timing.slots[slot];
    // The furthest the front wheel got towards the gate while the bar stood.
    double reach = -1e9;
    while (tick_count <= start_tick) {
      full_throttle(b);
      game_tick();
      reach = std::max(reach, ahead_of_gate(s, dBodyGetPosition(b->bodies[body_front_wheel])));
    }
    EXPECT_LT(reach, 0) << "the front wheel went over the bar";
    EXPECT_LT(ahead_of_gate(s, dBodyGetPosition(bike_frame_body(b))), 0);
    // The bar is down: the same throttle takes the bike away through the gate.
    while (tick_count < start_tick + 3 * 128) {
      full_throttle(b);
      game_tick();
    }
    EXPECT_GT(ahead_of_gate(s, dBodyGetPosition(bike_frame_body(b))), 20)
        << "through the dropped gate 3 s after the start";
  }
}

}  // namespace
