// View modes and the cameras: which view the race is shown through, how Tab
// and the rider keys move between views and riders, and where each camera
// puts the eye.
#pragma once

#include "core/core.h"
#include "render/frame.h"

struct Bike;
struct Terrain;

// The chase camera while spectating: orbit distance, height and angle
// (radians, -pi..pi), steered from the riding controls.
extern float chase_distance, chase_height, chase_angle;
// The free camera: position, heading (-pi..pi), pitch (-pi/2..pi/2), their
// turning rates (radians per second) and the flying speed (-100..100 ft/s).
extern float free_position[3];
extern float free_yaw, free_pitch, free_yaw_rate, free_pitch_rate, free_speed;
// The velocity of what the camera follows (for sound and effects).
extern float camera_velocity[3];

// The riding controls a spectator's camera is steered with, this tick.
struct SpectatorControls {
  float steer = 0;  // -1 left .. 1 right
  float throttle = 0;
  float front_brake = 0;
  float shift = 0;  // -1, 0 or 1
  float sit = 0;    // "Sit/Dab": the free camera aims at the viewed bike
};

// The chase and free cameras' starting state (the free one at pos).
void view_reset(const float pos[3]);
// The mode after the per-frame rules: the title until a track is loaded,
// the free camera without a viewed bike, and only the rider and chase views
// while riding one's own bike (the editor aside).
ViewMode view_mode_rules(ViewMode mode, bool track_loaded, bool bike_viewed, bool viewed_human);
// The mode Tab moves to: rider, chase (or the editor when it is enabled),
// free, rider again; leaving the editor goes to the chase view; the title stays.
ViewMode view_mode_next(ViewMode mode, bool editor);
// The slot "Next Bike" (+1) or "Previous Bike" (-1) moves the view to along
// the standings; the viewed slot itself at either end or when it is not in them.
int viewed_slot_step(int viewed, int direction);

// The weighted mean of the ground samples within r (+ one spacing, fading)
// of (x, z).
float ground_height_near(const Terrain* t, float x, float z, float r);
// The rider's eye on the rider body: h (0..1) from the chin to the forehead,
// the view pitched down by angle_degrees.
Camera rider_camera(const Bike* bike, float h, float angle_degrees);
// The chase camera behind the viewed bike: own bike (following its heading
// and travel unless rigid) or a spectated one (the orbit). Never lower than
// 5 ft above the smoothed ground. Sets camera_velocity.
Camera chase_camera(const Bike* bike, bool own_bike, bool rigid, const Terrain* t);
// The free camera at free_position along free_yaw and free_pitch.
Camera free_camera();
// One tick of the spectator's chase orbit controls.
void chase_controls_tick(const SpectatorControls& c);
// One tick of the free camera: turning (aiming at the viewed bike while Sit is
// held), speeding up and slowing down, flying, staying 2 ft above the ground.
void free_camera_tick(const SpectatorControls& c, const Bike* viewed, bool paused,
                      const Terrain* t);
// The "--print-orientation" line for a camera at race time t, seconds.
std::string orientation_line(double t, const Camera& camera);

struct FrameSize;

// Draws the frame for the loop's view mode (after applying the view rules):
// the world, or the title picture while no track is loaded; "Paused"; and
// the video frame under "--record-video".
void view_frame_draw(MainLoop* loop, const FrameSize& size);
struct GroundTextureSet;
// The composed ground textures of the loaded ground, made on first use.
GroundTextureSet* view_ground();
// Forgets what was drawn from the previous track's ground.
void view_track_changed();
// Where the latest world frame was seen from: the camera's position and
// right axis, and its velocity (ft/s) since the frame before (0 across a
// jump of the camera). False before the first world frame and on the title.
bool view_camera_motion(float position[3], float velocity[3], float right[3]);
// Shows race-loading status lines over the title picture as they come.
void view_status_install();
// Shows "Loading track..." at once (the window's next frame) while a track loads.
void view_loading_show();
