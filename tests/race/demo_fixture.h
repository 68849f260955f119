// Shared set-up of the demo and time-trial tests: a temporary home, a physics
// world, a track the test fills in, and rider slots emptied before and after.
#pragma once

#include "bike/bike.h"
#include "race/race.h"
#include "test_util.h"
#include "track/track.h"

class RaceSlotsTest : public TempDataDirs {
 protected:
  void SetUp() override {
    TempDataDirs::SetUp();
    physics_world_create();
    track = Track{};
    bike_track = &track;
    slots_clear();
    time_trial = false;
    results_final = false;
  }
  void TearDown() override {
    close_playback();
    finish_recording();
    demo_name_set("");
    slots_clear();
    standings.clear();
    time_trial = false;
    bike_track = nullptr;
    track = Track{};
    physics_world_destroy();
    TempDataDirs::TearDown();
  }

  static void slots_clear() {
    for (int i = 0; i < max_riders; i++) {
      bike_destroy(bikes[i]);
      bikes[i] = nullptr;
      controller[i] = replay;
      ghost_visible[i] = false;
    }
  }

  // A bike standing on the ground at (x, z), heading 0, in the slot.
  static Bike* slot_bike_add(int slot, int ctrl, const char* model, const char* number, float x,
                             float z, const char* bike_texture = nullptr) {
    Bike* b = bike_create(model, slot, number, nullptr, nullptr, bike_texture, nullptr);
    bike_place(b, x, z, 0);
    dJointGroupEmpty(physics_contacts());
    bikes[slot] = b;
    controller[slot] = ctrl;
    return b;
  }

  static const dReal* frame_of(int slot) { return dBodyGetPosition(bike_frame_body(bikes[slot])); }

  std::string home_file(const std::string& name) const { return read_file(home + name); }
};
