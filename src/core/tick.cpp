// The game tick: the only place where a race advances, in a fixed order.
#include "core/core.h"

void game_tick() {
  // Remote riders, contacts, the physics step, the riders' post-step work,
  // timing, roost and demos take their places here as they are built.
  tick_count++;
}
