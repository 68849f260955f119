// The camera, the projection and the scene lighting a frame is drawn with.
#pragma once

struct Camera {
  float position[3] = {};  // eye, world feet
  // World-to-eye rotation: rows are the eye's right, up and backward axes.
  float rotation[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  int watched_rider = -1;  // the rider whose eyes are used, or -1
};

// Tangents of the half field of view, set by set_projection.
extern float view_tan_x, view_tan_y;
extern int viewport_width, viewport_height;

// The half-angle tangents for a w × h viewport at a field of view in
// degrees: horizontal on a 4:3 screen; wider screens keep the 4:3 vertical
// angle and see more to the sides.
void projection_tangents(float fov, int w, int h, float* tan_x, float* tan_y);
// Viewport and projection from the field-of-view setting; modelview identity.
void set_projection(int w, int h);
// A camera at eye looking at target, with world y up.
Camera camera_look_at(const float eye[3], const float target[3]);
// The environment programs' "envmat": the eye-to-world rotation (the
// camera rotation's transpose), 3 × 3 column-major, which turns an
// eye-space reflection into the world direction the sky is looked up by.
void camera_env_matrix(const Camera& camera, float m[9]);
// A 2D projection over a w × h window in which the window's height is 1 and
// x runs to w / h; depth test, lighting, fog and culling off.
void overlay_begin(int w, int h);
// Loads the camera rotation (no translation) as the modelview matrix.
void camera_rotation_load(const Camera& camera);
// The sky box around the eye: the track's five sky faces (north = -z, east =
// +x, south = +z, west = -x, and overhead, its top edge to the north) on a
// cube of half-side 2886 ft that moves with the eye. Call with the camera
// rotation loaded and no translation yet.
void sky_draw();
// Exponential fog from the track's lighting when its density is above 0.
void fog_setup();
// Light 0 from the track's lighting: the sun as a directional light, its
// ambient, and the scene ambient, seen by a local viewer.
void scene_light_setup();
