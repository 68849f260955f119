// The game started headless for a benchmark that races: the generated game folder as the data,
// an empty temporary home, the default settings, the installed tracks and the physics world.
#pragma once

#include <string>

#include "bench_util.h"
#include "bike/bike.h"
#include "core/core.h"
#include "files/files.h"
#include "files/settings.h"
#include "track/track.h"

inline void bench_game_start() {
  startup_defaults();
  std::string data = bench_game_data_use();
  if (!identify_data()) bench_fail("no game data in " + data);
  settings_reset_defaults();
  track_list_build();
  physics_world_create();
}
