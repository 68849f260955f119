// Drawing the track editor's marks and panels: the cursor, the brush with
// its radius and falloff laid on the ground, the gradients' polylines and
// points, and in 2D the tool list, the controls, the read-outs, the status
// line and the key help.
#pragma once

#include <string>
#include <vector>

#include "render/frame.h"

struct Terrain;

// One gradient as drawn: its points on the ground (feet), which of them are
// the start of a curved segment, and its band's half width (feet).
struct EditorDrawGradient {
  std::vector<float> points;  // x, y, z per point
  std::vector<bool> curved;   // per point
  float half_width = 0;       // feet; 0 draws no band
  bool selected = false;
  int selected_point = -1;  // within this gradient, -1 for none
  bool radial = false;      // the band is drawn as rings around the first point
};

// Everything the editor view shows besides the world. Plain values, so the
// drawing does not depend on the editor's model.
struct EditorDrawState {
  float cursor[3] = {};              // on the ground, feet
  bool brush = false;                // the tool works with the round brush
  float brush_radius = 0;            // feet
  std::vector<float> brush_falloff;  // weights 1..0 at evenly spaced distances 0..radius
  bool brush_lowers = false;         // drawn in the lowering colour
  std::vector<EditorDrawGradient> gradients;
  std::vector<std::string> tools;     // labels with their keys, in tool order
  int tool = 0;                       // the current one
  std::vector<std::string> controls;  // "Radius: 64.00" lines of the tool's controls
  int controls_highlight = -1;        // the control "," and "." have picked
  std::vector<std::string> readouts;
  std::string status;
  bool update_needed = false;
  bool help = false;
  std::vector<std::pair<std::string, std::string>> help_keys;  // keys, what they do
};

// The marks laid on the ground (cursor, brush, gradients), drawn after the
// world from the same camera: the projection of the frame is kept, the
// modelview is set from the camera. The parts hidden by the ground show
// faintly through it, so the brush is never lost behind a hill.
void editor_marks_draw(const Terrain* t, const Camera& camera, const EditorDrawState& s);
// The panels in 2D over a w × h window: tools on the left with the current
// one lit, the tool's controls beneath them, the read-outs at the bottom,
// the status line at the top, and the key help over everything when asked.
void editor_panels_draw(const EditorDrawState& s, int w, int h);
// The points of a circle of radius r (feet) around (x, z), n of them, each
// lifted by lift feet above the ground: x, y, z per point.
std::vector<float> ground_circle(const Terrain* t, float x, float z, float r, int n, float lift);
