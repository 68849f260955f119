// Roost: the dirt or water a wheel throws up, as particles that fly, grow and
// fade, digging the ground where they leave and building it up where they
// land. A fixed pool on free and live lists; every random draw comes from the
// race's own generator, so a race throws the same roost every time.
#pragma once

#include <cstdint>

struct Bike;
struct RoostType;
struct WheelContact;

constexpr int roost_pool_size = 2000;  // particles; one track billboard each

struct RoostParticle {
  float position[3] = {};  // world feet
  float velocity[3] = {};  // feet per second
  int billboard = 0;       // its billboard among the track's first roost_pool_size
  uint8_t load = 0;        // ground carried, 0..255 (255 = 0.25 ft of strength)
  const RoostType* type = nullptr;
  int next = -1;  // the next particle on its list, -1 at the end
};

// The ground's erosion scale, 0..1 ("--erode"): 0 leaves the ground alone.
extern float roost_erode;

// Every particle back on the free list, their billboards hidden.
void roost_reset();
// Takes a particle from the free list and throws it from p with velocity v
// (ft/s), digging the ground at p by its load. 0 when the pool is empty.
int roost_spawn(const float p[3], const float v[3], float strength, const RoostType* type);
// Throws one tick's particles of every roost kind of the surface under a
// wheel touching the ground: at most limit per kind, the rear roost spread
// no wider than max_spread (radians).
void roost_emit(const WheelContact* wheel, int limit, float max_spread);
// Advances every live particle by one tick; landed ones fill the ground and
// return to the free list.
void roost_step();
// Places the live particles' billboards where they are `seconds` after the
// latest tick (negative: before it), for a frame drawn between ticks.
void roost_frame_advance(float seconds);
// Live particles, for tests and the frame statistics.
int roost_live_count();
// The pool's particle i (0..roost_pool_size-1), for tests.
const RoostParticle& roost_particle(int i);
// Installs roost_emit as the tyre contact's emission hook.
void roost_install();
