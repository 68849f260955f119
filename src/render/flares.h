// Lens flares: sprites along the line from a bright light through the
// screen centre, drawn when the light shows in the frame just drawn.
#pragma once

#include "render/frame.h"

struct Flare;

// Where a flare falls on the screen: eye-space position (x, y, z), z < 0 in
// front, against the view tangents tx, ty and a w × h viewport.
struct FlareSpot {
  bool on_screen = false;
  float sx = 0, sy = 0;  // x/−z, y/−z
  int px = 0, py = 0;    // its pixel, from the bottom left
};
FlareSpot flare_spot(const float eye[3], float tx, float ty, int w, int h);
// The fade near the screen's edges: 0 at an edge, 1 from min(tx, ty)/32 inside it.
float flare_edge_fade(float sx, float sy, float tx, float ty);
// A depth-buffer value as a distance between the near (0) and far (1) planes.
float flare_depth_distance(float depth);
// Tests every flare of the track's lighting against the frame just drawn
// (one pixel's colour and depth each), sets its screen position and
// intensity, and draws the visible ones. Nothing when "Enable Lens Flares"
// is off. Call with the modelview identity after the world is drawn.
void flares_draw(const Camera& camera);
