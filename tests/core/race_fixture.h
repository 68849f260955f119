// A test fixture for whole races on the generated default track: the physics
// world for the suite, temporary home and data folders with the game's data,
// default settings and "rabbithill" chosen.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

#include "bike/bike.h"
#include "core/core.h"
#include "files/settings.h"
#include "test_util.h"
#include "track/track.h"

class RaceFixture : public TempDataDirs {
 protected:
  static void SetUpTestSuite() { physics_world_create(); }
  static void TearDownTestSuite() {
    close_playback();
    finish_recording();
    for (Bike*& b : bikes) {
      bike_destroy(b);
      b = nullptr;
    }
    track_free(&track);
    track.dir.clear();
    physics_world_destroy();
  }

  void SetUp() override {
    TempDataDirs::SetUp();
    setenv("QV_HOME", DUNERIG_GAME_DIR, 1);
    data_reset();
    startup_defaults();
    settings_reset_defaults();
    track_list_build();
    chosen_track = "rabbithill";
    tick_count = 0;
    demo_name_set("");
  }

  void TearDown() override {
    close_playback();
    finish_recording();
    TempDataDirs::TearDown();
  }
};
