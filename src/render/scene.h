// One frame of the world: sky, ground, riders, statues and billboards, in
// their fixed order and GL state.
#pragma once

#include "render/frame.h"

struct GroundTextureSet;

struct FrameOptions {
  bool fugly = false;                    // no sky: the colour buffer is cleared instead
  bool hide_first_person_rider = false;  // the watched rider's own body is left out
  bool riders = true;                    // false leaves every bike and rider out
  bool objects = true;                   // false leaves the statues and billboards out
  GroundTextureSet* ground = nullptr;    // the ground's composed textures, or none
};

// Draws the world from the camera into a w × h back buffer.
void render_frame(const Camera& camera, int w, int h, const FrameOptions& options);
// Slot's opacity seen from the camera: 0 hidden, 1 solid; a demo ghost
// fades within "Ghost Fade Distance" of the eye.
float rider_opacity(int slot, const Camera& camera);
