// A fixture for tests that ride bikes on the generated default track without
// a race: temporary home and data folders with the game's data, "rabbithill"
// loaded as the ground, a physics world, and empty rider slots and histories.
// Whatever bikes a test adds are destroyed with the world.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

#include "bike/bike.h"
#include "files/files.h"
#include "net/net.h"
#include "race/race.h"
#include "test_util.h"
#include "track/track.h"

class TrackWorld : public TempDataDirs {
 protected:
  void SetUp() override {
    TempDataDirs::SetUp();
    setenv("QV_HOME", DUNERIG_GAME_DIR "/", 1);
    data_reset();
    track.dir = "rabbithill";
    ASSERT_EQ(track_load(&track), 1) << message_recent(0);
    physics_world_create();
    bike_track = &track;
    for (Bike*& b : bikes) b = nullptr;
    history_clear_all();
  }

  void TearDown() override {
    for (Bike*& b : bikes) {
      bike_destroy(b);
      b = nullptr;
    }
    history_clear_all();
    if (physics_world()) {
      dJointGroupEmpty(physics_contacts());
      physics_world_destroy();
    }
    bike_track = nullptr;
    track_free(&track);
    track.dir.clear();
    TempDataDirs::TearDown();
  }

  // A crf450 in the given rider slot and controller, standing at (x, z)
  // facing angle, with no contacts left over from its placing.
  static Bike* bike_add(int slot, int ctrl, float x, float z, float angle) {
    Bike* b = bike_create("crf450(2011)", slot, "7", nullptr, nullptr, nullptr, nullptr);
    bike_place(b, x, z, angle);
    dJointGroupEmpty(physics_contacts());
    bikes[slot] = b;
    controller[slot] = ctrl;
    return b;
  }
};
