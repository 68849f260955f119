// The physics world shared by every bike, and its per-step contact group.
#include "bike/bike.h"

int64_t bike_tick = 0;
int64_t bike_start_tick = 0;
const Track* bike_track = nullptr;
std::mt19937 game_rng;

namespace {

constexpr double step_length = 1.0 / 128;  // seconds, one game tick
dWorldID world = nullptr;
dJointGroupID contacts = nullptr;

}  // namespace

void physics_world_create() {
  if (world) return;
  dInitODE2(0);
  world = dWorldCreate();
  dWorldSetGravity(world, 0, -32, 0);
  contacts = dJointGroupCreate(0);
}

void physics_world_destroy() {
  if (!world) return;
  dJointGroupDestroy(contacts);
  dWorldDestroy(world);
  dCloseODE();
  contacts = nullptr;
  world = nullptr;
}

dWorldID physics_world() {
  return world;
}

dJointGroupID physics_contacts() {
  return contacts;
}

void physics_step() {
  dWorldStep(world, step_length);
  dJointGroupEmpty(contacts);
}
