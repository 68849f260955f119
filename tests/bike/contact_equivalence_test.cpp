// Determinism guard for the contact code: six bikes ridden from the default track's
// start slots over jumps and into each other give exactly the recorded body states.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bike/bike.h"
#include "files/files.h"
#include "platform/platform.h"
#include "test_util.h"
#include "track/track.h"

namespace {

constexpr int bike_count = 6;
constexpr int run_ticks = 2000;
constexpr const char* bike_names[2] = {"crf450(2011)", "yz250(2012)"};

// FNV-1a over the bytes of every value fed in, in order.
struct Checksum {
  uint64_t h = 1469598103934665603ull;
  void add(const void* p, size_t n) {
    const unsigned char* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; i++) h = (h ^ b[i]) * 1099511628211ull;
  }
  template <typename T>
  void add(const T& v) {
    add(&v, sizeof v);
  }
};

// The generated default track as the bikes' ground, with the bike shapes from the
// game folder and a temporary home.
class ContactEquivalence : public TempDataDirs {
 public:
  Track rabbithill;
  std::vector<Bike*> bikes;

  void SetUp() override {
    TempDataDirs::SetUp();
    setenv("QV_HOME", DUNERIG_GAME_DIR "/", 1);
    data_reset();
    rabbithill.dir = "rabbithill";
    ASSERT_TRUE(track_load(&rabbithill)) << message_recent(0);
    ASSERT_GE(rabbithill.timing.slots.size(), static_cast<size_t>(bike_count));
    physics_world_create();
    bike_track = &rabbithill;
    bike_tick = 1000;
    bike_start_tick = 0;
    game_rng.seed(3);
  }

  void TearDown() override {
    for (Bike* b : bikes) bike_destroy(b);
    bikes.clear();
    dJointGroupEmpty(physics_contacts());
    bike_track = nullptr;
    physics_world_destroy();
    track_free(&rabbithill);
    TempDataDirs::TearDown();
  }

  static double origin_distance(const Bike* b) {
    const dReal* p = dBodyGetPosition(b->bodies[body_frame]);
    return p[0] * p[0] + p[1] * p[1] + p[2] * p[2];
  }

  // One offline game tick; returns whether any two bikes touched.
  bool tick() {
    Bike* sorted[bike_count];
    for (int i = 0; i < bike_count; i++) {
      bike_collide(bikes[i]);
      sorted[i] = bikes[i];
    }
    std::stable_sort(sorted, sorted + bike_count, [](const Bike* a, const Bike* b) {
      return origin_distance(a) > origin_distance(b);
    });
    bikes_collide_pairs(sorted, bike_count);
    bool met = false;
    for (Bike* b : bikes) met = met || b->last_bike_contact_tick == bike_tick;
    for (int k = 0; k < bike_count; k++) bike_roost_step(bikes[(bike_tick + k) % bike_count], true);
    physics_step();
    for (Bike* b : bikes) bike_post_step(b, true);
    bike_tick++;
    return met;
  }
};

// Every body's pose and velocities as the solver holds them, and what the
// contact code leaves in the bike records.
uint64_t state_checksum(const std::vector<Bike*>& bikes) {
  Checksum sum;
  for (const Bike* bike : bikes) {
    for (dBodyID b : bike->bodies) {
      sum.add(dBodyGetPosition(b), 3 * sizeof(dReal));
      sum.add(dBodyGetQuaternion(b), 4 * sizeof(dReal));
      sum.add(dBodyGetLinearVel(b), 3 * sizeof(dReal));
      sum.add(dBodyGetAngularVel(b), 3 * sizeof(dReal));
    }
    for (const WheelContact& w : bike->wheels) {
      sum.add(w.point);
      sum.add(w.normal);
      sum.add(w.point_velocity);
      sum.add(w.depth);
    }
    sum.add(bike->last_bike_contact_tick);
    sum.add(bike->bump_timer);
    sum.add(bike->fallen);
    sum.add(bike->crash_counter);
  }
  return sum.h;
}

TEST_F(ContactEquivalence, SixBikesOverTheJumpsGiveTheRecordedStates) {
  // First recorded with the straightforward contact code (every sphere against
  // every triangle under it, every part pair of every two bikes), which the
  // present code matched exactly; re-recorded with the present code when the
  // ground around the start pad lost its track-edge steps, and again when
  // crashed riders began to collide with their own bikes.
  constexpr uint64_t expected = 0x42bf85688f45deb8;

  const std::vector<StartSlot>& slots = rabbithill.timing.slots;
  for (int i = 0; i < bike_count; i++) {
    Bike* b = bike_create(bike_names[i % 2], i, "1", nullptr, nullptr, nullptr, nullptr);
    b->aids |= aid_auto_shift;
    const StartSlot& s = slots[i];
    bike_place(b, s.x, s.z, s.angle);
    dJointGroupEmpty(physics_contacts());
    bikes.push_back(b);
  }

  int met_ticks = 0, airborne_ticks = 0, crashed_ticks = 0;
  for (int t = 0; t < run_ticks; t++) {
    for (int i = 0; i < bike_count; i++) {
      // Throttle that holds each bike near its own speed (ft/s).
      const dReal* v = dBodyGetLinearVel(bikes[i]->bodies[body_frame]);
      double error = 30 + 3 * i - std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
      set_throttle(bikes[i], static_cast<float>(std::clamp(0.2 + 0.1 * error, 0.0, 1.0)));
      set_clutch(bikes[i], 0);
      set_steer(bikes[i], static_cast<float>(0.05 * std::sin(t * 0.01 + 1.7 * i)));
    }
    if (tick()) met_ticks++;
    for (Bike* b : bikes) {
      if (b->wheels[0].depth == 0 && b->wheels[1].depth == 0) airborne_ticks++;
      if (crashed(b)) crashed_ticks++;
    }
  }
  uint64_t got = state_checksum(bikes);
  char hex[32];
  snprintf(hex, sizeof hex, "0x%016llx", static_cast<unsigned long long>(got));
  // The run must reach what it guards: bikes touching each other, wheels off the
  // ground, riders down (their part spheres on the ground).
  // (Bikes meet near the start: 91 ticks since crashed riders collide with
  // their own bikes, which changes how the pack falls.)
  EXPECT_GT(met_ticks, 80);
  EXPECT_GT(airborne_ticks, 100);
  EXPECT_GT(crashed_ticks, 100);
  EXPECT_EQ(got, expected) << "checksum " << hex;
}

}  // namespace
