// Fuzzes posing a bike from a rider state record: any 39 bytes (and any tick
// gap) must leave every body with finite position, orientation and velocities,
// also after a world step.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "bike/bike.h"
#include "track/track.h"

namespace {

Track field;
Bike* bike = nullptr;

void setup() {
  physics_world_create();
  // A small field 64 ft on a side with gentle waves.
  Terrain& t = field.terrain;
  t.grid_shift = 4;
  t.grid_size = 33;
  t.spacing = 2;
  t.tile_size = 4;
  t.extent = 64;
  t.heights.resize(33 * 33);
  for (int j = 0; j < 33; j++) {
    for (int i = 0; i < 33; i++) t.heights[i + 33 * j] = 3 + std::sin(i * 0.4f) + 0.5f * j * 0.1f;
  }
  t.min_height = 2;
  t.max_height = 6;
  t.tile_map.assign(16 * 16, 0);
  t.surfaces.assign(max_surface_types, SurfaceType{});
  t.surfaces[0].friction[0] = {1, 0};
  bike_track = &field;
  bike = new Bike;
  bike->info = *bike_info_at(0);
  bike_assemble(bike);
  bike_reset(bike);
}

void check_finite() {
  for (dBodyID b : bike->bodies) {
    const dReal* v[4] = {dBodyGetPosition(b), dBodyGetQuaternion(b), dBodyGetLinearVel(b),
                         dBodyGetAngularVel(b)};
    for (int k = 0; k < 4; k++) {
      for (int c = 0; c < (k == 1 ? 4 : 3); c++) {
        if (!std::isfinite(v[k][c])) abort();
      }
    }
  }
  if (!std::isfinite(bike->engine_speed) || !std::isfinite(bike->throttle)) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!bike) setup();
  if (size < state_record_size) return 0;
  int ticks = size > state_record_size ? data[state_record_size] % 5 : 1;
  bike_apply_state(bike, data, ticks);
  check_finite();
  uint8_t again[state_record_size];
  encode_state(bike, again);
  bike_collide(bike);
  physics_step();
  check_finite();
  // Start every input from the same place.
  bike_reset(bike);
  return 0;
}
