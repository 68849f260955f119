// Roost particles on a small flat field: the pool's limit, flight and fading,
// and the ground they dig and rebuild under an erosion scale.
#include "race/roost.h"

#include <gtest/gtest.h>
#include <ode/ode.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "bike/bike.h"
#include "track/track.h"

namespace {

constexpr float ground_level = 10;  // feet
constexpr float wheel_radius = 1;   // feet

// The global track as a flat 128 ft field of one dirt surface, with the
// roost billboards in place, and one spinning wheel body standing on it.
class RoostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    physics_world_create();
    track = Track{};
    Terrain& g = track.terrain;
    g.grid_shift = 5;
    g.grid_size = (1 << 6) + 1;
    g.spacing = 2;
    g.tile_size = 4;
    g.extent = 128;
    g.heights.assign(static_cast<size_t>(g.grid_size) * g.grid_size, ground_level);
    g.min_height = g.max_height = ground_level;
    g.shading.assign(3 * g.heights.size(), 128);
    g.shadows.assign(g.heights.size(), 0);
    g.tile_map.assign(static_cast<size_t>(1) << 10, 0);
    g.surfaces.assign(max_surface_types, SurfaceType{});
    g.surface_count = 1;
    RoostType& dirt = g.surfaces[0].roost[0];
    dirt.kind = 1;
    dirt.texture = 7;  // any non-zero handle shows the billboard
    bike_track = &track;
    for (int i = 0; i < roost_pool_size; i++) billboard_create(&track, 0, 0, 0, 1, 1, "");
    game_rng.seed(5);
    bike_tick = 0;
    roost_erode = 0;
    roost_reset();

    wheel.body = dBodyCreate(physics_world());
    dBodySetPosition(wheel.body, 64, ground_level + wheel_radius - 0.05, 64);
    wheel.axle[0] = 1;  // the body's x axis; the wheel rolls along z
    wheel.ring_radius = wheel_radius;
  }

  void TearDown() override {
    roost_erode = 0;
    roost_reset();
    bike_track = nullptr;
    track = Track{};
    physics_world_destroy();
  }

  // The wheel spinning in place at spin rad/s, its contact record as the
  // tyre contact fills it.
  void spin(float rate) {
    dBodySetLinearVel(wheel.body, 0, 0, 0);
    dBodySetAngularVel(wheel.body, rate, 0, 0);
    const dReal* c = dBodyGetPosition(wheel.body);
    wheel.point[0] = static_cast<float>(c[0]);
    wheel.point[1] = ground_level;
    wheel.point[2] = static_cast<float>(c[2]);
    wheel.depth = 0.05f;
    dVector3 pv;
    dBodyGetPointVel(wheel.body, wheel.point[0], wheel.point[1], wheel.point[2], pv);
    for (int k = 0; k < 3; k++) wheel.point_velocity[k] = static_cast<float>(pv[k]);
  }

  // Ticks until every particle has landed (at most 20 s).
  void land_all() {
    for (int t = 0; t < 20 * 128 && roost_live_count() > 0; t++, bike_tick++) roost_step();
    ASSERT_EQ(roost_live_count(), 0);
  }

  double volume() const {
    double v = 0;
    for (float h : track.terrain.heights) v += h - ground_level;
    const float s = track.terrain.spacing;
    return v * s * s;
  }

  WheelContact wheel;
};

TEST_F(RoostTest, AFullPoolDropsFurtherParticles) {
  const RoostType& dirt = track.terrain.surfaces[0].roost[0];
  const float p[3] = {10, 20, 10}, v[3] = {0, 5, 0};
  for (int i = 0; i < roost_pool_size; i++) ASSERT_EQ(roost_spawn(p, v, 0.1f, &dirt), 1) << i;
  EXPECT_EQ(roost_live_count(), roost_pool_size);
  EXPECT_EQ(roost_spawn(p, v, 0.1f, &dirt), 0);
  spin(40);
  roost_emit(&wheel, 10, 6.2831855f);
  EXPECT_EQ(roost_live_count(), roost_pool_size);

  // Once some land their places are taken again.
  land_all();
  EXPECT_EQ(roost_spawn(p, v, 0.1f, &dirt), 1);
}

TEST_F(RoostTest, ParticlesFlyAndFadeAndCarryTheGroundOnlyUnderErosion) {
  struct Case {
    float erode;
    const char* name;
  };
  const Case cases[] = {{0, "no erosion"}, {0.02f, "erosion"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    roost_erode = c.erode;
    std::vector<float> before = track.terrain.heights;
    float highest = 0;
    float far = 0;  // how far behind the wheel a particle got, feet
    int faded = 0, thrown = 0;
    for (int t = 0; t < 64; t++, bike_tick++) {
      spin(30);  // about 30 ft/s at the tread
      roost_emit(&wheel, 10, 6.2831855f);
      roost_step();
      for (int i = 0; i < roost_pool_size; i++) {
        const RoostParticle& p = roost_particle(i);
        const Billboard& b = track.objects.billboards[p.billboard];
        if (!b.texture) continue;
        highest = std::max(highest, p.position[1] - ground_level);
        far = std::max(far, std::fabs(p.position[2] - 64));
        faded += b.colour[3] < 255;
      }
      thrown = std::max(thrown, roost_live_count());
    }
    EXPECT_GT(thrown, 100);
    EXPECT_GT(highest, 1.0f);  // thrown up, not slid along the ground
    EXPECT_GT(far, 5.0f);
    EXPECT_GT(faded, 0);
    land_all();

    const std::vector<float>& after = track.terrain.heights;
    const int n = track.terrain.grid_size;
    if (c.erode == 0) {
      EXPECT_EQ(after, before);
      EXPECT_FALSE(track.terrain.dirty);
      continue;
    }
    // A hole under the wheel, a mound where the dirt came down.
    EXPECT_LT(after[32 + 32 * n], ground_level - 0.05f);
    float top = *std::max_element(after.begin(), after.end());
    EXPECT_GT(top, ground_level + 0.005f);
    double moved = 0;
    for (float h : after) moved += std::fabs(h - ground_level);
    moved *= track.terrain.spacing * track.terrain.spacing / 2;
    EXPECT_GT(moved, 1.0);  // cubic feet
    EXPECT_NEAR(volume(), 0, 0.01 * moved);
    EXPECT_TRUE(track.terrain.dirty);
    EXPECT_TRUE(track.terrain.changed.any);
    EXPECT_TRUE(track.terrain.lod.stale);
  }
}

TEST_F(RoostTest, NoDirtBelowTheSlipThresholdOrOffTheGround) {
  spin(2);  // 2 ft/s of slip, under the default 4
  roost_emit(&wheel, 10, 6.2831855f);
  EXPECT_EQ(roost_live_count(), 0);
  spin(40);
  wheel.depth = 0;
  roost_emit(&wheel, 10, 6.2831855f);
  EXPECT_EQ(roost_live_count(), 0);
  wheel.depth = 0.05f;
  roost_emit(&wheel, 3, 6.2831855f);
  EXPECT_EQ(roost_live_count(), 3);  // the limit, under the surface's 10 a tick
}

TEST_F(RoostTest, SplashThrowsToBothSidesOfTheTravel) {
  RoostType& water = track.terrain.surfaces[0].roost[0];
  water.kind = 2;
  water.randomize = 0;
  water.count = 8;
  spin(0);
  dBodySetLinearVel(wheel.body, 0, 0, -30);  // riding north at 30 ft/s
  roost_emit(&wheel, 10, 6.2831855f);
  ASSERT_EQ(roost_live_count(), 8);
  int left = 0, right = 0;
  for (int i = 0; i < 8; i++) {
    const RoostParticle& p = roost_particle(i);
    EXPECT_GE(p.velocity[1], 0);
    // Each spray rises as fast as it goes sideways and never faster than 0.5·F.
    EXPECT_NEAR(std::fabs(p.velocity[0]), p.velocity[1], 1e-3f);
    EXPECT_LE(p.velocity[1], 15.001f);
    left += p.velocity[0] < -1e-3f;
    right += p.velocity[0] > 1e-3f;
  }
  EXPECT_GT(left, 0);
  EXPECT_GT(right, 0);
}

TEST_F(RoostTest, TheSameDrawsThrowTheSameRoost) {
  auto run = [&]() {
    roost_reset();
    game_rng.seed(11);
    std::vector<float> state;
    for (int t = 0; t < 40; t++) {
      spin(30);
      roost_emit(&wheel, 5, 6.2831855f);
      roost_step();
    }
    for (int i = 0; i < roost_pool_size; i++) {
      const RoostParticle& p = roost_particle(i);
      state.insert(state.end(), {p.position[0], p.position[1], p.position[2], p.velocity[0]});
    }
    return state;
  };
  std::vector<float> a = run(), b = run();
  EXPECT_EQ(a, b);
}

}  // namespace
