// Test helpers for the assembly and contact tests: a physics world per test,
// a bike built from a fixed record, and small height fields made from a formula.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "bike/bike.h"
#include "track/track.h"

// A 450 bike with a 175 lb rider: the catalogue's record under its own name.
inline BikeInfo fixture_bike_info() {
  BikeInfo i = *bike_info_find("crf450(2011)");
  i.name = "fixture450";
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
