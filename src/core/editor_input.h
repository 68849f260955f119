// The track editor's view: its orbiting camera, the keys and the mouse that
// drive the editor, and what entering and leaving the view do to the race.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/core.h"
#include "render/frame.h"
#include "render/scene.h"

struct InputEvent;
struct Terrain;

// The editor's camera orbits a point on the ground. The eye is distance feet
// from it, pitch radians above the horizon, on the side yaw points to:
// eye = focus + distance · (sin yaw · cos pitch, sin pitch, cos yaw · cos pitch).
struct EditorCamera {
  float focus[2] = {0, 0};  // x, z, feet
  float yaw = 0;            // radians, -pi..pi
  float pitch = 0.8f;       // radians, editor_pitch_min..editor_pitch_max
  float distance = 150;     // feet, editor_distance_min..editor_distance_max
};
constexpr float editor_pitch_min = 0.1f, editor_pitch_max = 1.55f;
constexpr float editor_distance_min = 8, editor_distance_max = 4000;

extern EditorCamera editor_camera;

// The camera looking at the focus, whose height is the ground's there; never
// lower than 2 ft above the smoothed ground under the eye.
Camera editor_camera_view(const EditorCamera& c, const Terrain* t);
// Moves the focus by (forward, right) feet along the ground as the camera
// faces, kept on the field.
void editor_camera_pan(EditorCamera* c, const Terrain* t, float forward, float right);

// The ground point under window pixel (px, py) (from the top left) of a w × h
// window seen by camera through a projection with the half-angle tangents
// tan_x and tan_y: the first crossing of the ray with the height field, to
// within a hundredth of a sample spacing. False when it misses the field.
bool ground_pick(const Terrain* t, const Camera& camera, float px, float py, int w, int h,
                 float tan_x, float tan_y, float out[3]);

// One key of the editor's map and what it does, for the help overlay and the README.
struct EditorKeyHelp {
  const char* keys;
  const char* action;
};
const std::vector<EditorKeyHelp>& editor_key_help();

// Whether the editor view is showing (entered and not yet left).
bool editor_view_active();
// Follows the loop's view mode: entering the editor view places its camera;
// leaving it lets the editor finish its pending work, recomputes the ground's
// level of detail and its textures in full and settles every bike on the
// edited ground.
void editor_view_follow(ViewMode mode);
// An input event in the editor view; true when the editor took it (Tab, Esc
// and the console key are never taken).
bool editor_view_event(MainLoop* loop, const InputEvent& ev);
// The editor's per-tick step: the camera keys, the cursor following the
// pointer, and the tool applied while the left button is held.
void editor_view_tick(MainLoop* loop);
// Draws the editor view: the world from the editor's camera, the brush and
// the gradients on the ground, and the read-outs, tools, controls, status
// and (when asked for) the help overlay.
void editor_view_draw(const FrameOptions& options, int w, int h);
