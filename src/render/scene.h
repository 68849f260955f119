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
  int ghost = -1;  // a slot drawn as a demo ghost is, fading near the eye (-1 none)
};

// Draws the world from the camera into a w × h back buffer.
void render_frame(const Camera& camera, int w, int h, const FrameOptions& options);
// A ghost's opacity at distance feet from what it fades near: 0 within half
// of "Ghost Fade Distance", rising to 1 at the whole distance (always 1 when
// the setting is 0).
float ghost_opacity(float distance);
// Slot's opacity seen from the camera: 0 hidden, 1 solid. A demo ghost fades
// near the eye; online, a rider the local bike passes through fades near the
// local bike; the slot named ghost is drawn as a demo ghost is.
float rider_opacity(int slot, const Camera& camera, int ghost = -1);
