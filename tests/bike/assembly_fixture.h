// Test helpers for the assembly and contact tests: a physics world per test,
// a bike built from a fixed record, and small height fields made from a formula.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "bike/bike.h"
#include "track/track.h"

// A 450 bike with a 175 lb rider, in the build geometry of the catalogue.
inline BikeInfo fixture_bike_info() {
  BikeInfo i = {};
  i.name = "fixture450";
  i.engine_class = "450f";
  auto set = [](float* v, float x, float y, float z) {
    v[0] = x;
    v[1] = y;
    v[2] = z;
  };
  set(i.front_wheel_pos, 0, 1.09f, 1.11f);
  i.front_ring_radius = 0.833333f;
  i.front_ring_ball_radius = 0.333333f;
  i.front_ring_mass = 0.40625f;
  i.front_hub_radius = 0.5f;
  i.front_hub_mass = 0.15625f;
  set(i.rear_wheel_pos, 0, 1.04f, 6);
  i.rear_ring_radius = 0.75f;
  i.rear_ring_ball_radius = 0.333333f;
  i.rear_ring_mass = 0.46875f;
  i.rear_hub_radius = 0.5f;
  i.rear_hub_mass = 0.3125f;
  set(i.frame_pos, 0, 1.98f, 3.6f);
  i.frame_mass = 4.735f;
  set(i.frame_size, 0.833333f, 1.666667f, 1.666667f);
  set(i.fork_upper_pos, 0, 2.9f, 2.16f);
  set(i.swingarm_pos, 0, 1.34f, 4.99f);
  set(i.swingarm_pivot, 0, 1.58f, 4.17f);
  set(i.fork_lower_pos, 0, 1.77f, 1.59f);
  i.fork_tube_spacing = 0.833333f;
  i.fork_length = 3;
  i.fork_mass = 0.703125f;
  i.fork_spring_min = 376.303f;
  i.fork_spring_max = 913.878f;
  i.fork_preload_max = 0.083333f;
  i.fork_air_gap_min_oil = 0.416667f;
  i.fork_air_gap_max_oil = 0.25f;
  i.fork_compression_damping = 60;
  i.fork_rebound_damping = 32;
  i.fork_travel = 1;
  i.swingarm_mass = 0.5025f;
  i.shock_spring_min = 2486.29f;
  i.shock_spring_max = 5174.16f;
  i.shock_preload_max = 0.0275f;
  i.shock_compression_damping = 800;
  i.shock_rebound_damping = 650;
  i.swingarm_travel = 0.55f;
  i.shock_ratio_top = i.shock_ratio_bottom = 0.615385f;
  i.engine_inertia = 0.0088501f;
  set(i.rider_body_pos, 0, 4.5f, 4.12f);
  i.rider_mass = 5.46875f;
  return i;
}

// A bike assembled and reset in the current world, without shapes.
inline Bike* fixture_bike_make() {
  Bike* bike = new Bike;
  bike->info = fixture_bike_info();
  bike_assemble(bike);
  bike_reset(bike);
  return bike;
}

inline void fixture_bike_free(Bike* bike) {
  bike_disassemble(bike);
  delete bike;
}

// A fresh world for every test, with no track unless the test sets one.
class PhysicsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    physics_world_create();
    bike_track = nullptr;
    bike_tick = 0;
  }
  void TearDown() override {
    bike_track = nullptr;
    physics_world_destroy();
  }
};

// Fills t's terrain with 2^(n+1)+1 samples per side at spacing s, heights from
// height(x, z); every tile is surface 0 with the given friction and rolling
// resistance tables (the rest of each table empty).
inline void fixture_ground(Track* t, int n, float s,
                           const std::function<float(float, float)>& height,
                           std::initializer_list<FrictionPoint> friction = {{1, 0}},
                           std::initializer_list<RollResistPoint> roll = {{0, 0, 0}}) {
  Terrain& g = t->terrain;
  g = Terrain{};
  g.grid_shift = n;
  g.grid_size = (1 << (n + 1)) + 1;
  g.spacing = s;
  g.tile_size = 2 * s;
  g.extent = s * (1 << (n + 1));
  g.heights.resize(static_cast<size_t>(g.grid_size) * g.grid_size);
  g.min_height = 1e30f;
  g.max_height = -1e30f;
  for (int j = 0; j < g.grid_size; j++) {
    for (int i = 0; i < g.grid_size; i++) {
      float h = height(i * s, j * s);
      g.heights[i + static_cast<size_t>(j) * g.grid_size] = h;
      g.min_height = std::min(g.min_height, h);
      g.max_height = std::max(g.max_height, h);
    }
  }
  g.tile_map.assign(static_cast<size_t>(1 << n) << n, 0);
  g.surfaces.assign(max_surface_types, SurfaceType{});
  g.surface_count = 1;
  int k = 0;
  for (const FrictionPoint& p : friction) g.surfaces[0].friction[k++] = p;
  k = 0;
  for (const RollResistPoint& p : roll) g.surfaces[0].roll_resist[k++] = p;
}

// A shape of spheres with the given stiffness, damping and friction.
inline CollisionShape fixture_shape(std::initializer_list<ShapeSphere> spheres) {
  CollisionShape shape;
  shape.spheres = spheres;
  shape.cached = nullptr;
  shape.bounding_radius = 0;
  for (const ShapeSphere& s : shape.spheres) {
    float r = std::sqrt(s.x * s.x + s.y * s.y + s.z * s.z) + s.radius;
    shape.bounding_radius = std::max(shape.bounding_radius, r);
  }
  return shape;
}
