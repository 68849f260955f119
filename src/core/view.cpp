// View modes and cameras: the rules that pick the view each frame, Tab and
// rider switching, and the rider, chase and free cameras.
#include "core/view.h"

#include <ode/ode.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "bike/bike.h"
#include "race/race.h"
#include "track/track.h"

// The spectator orbit starts 10 back and 5 up at angle 0, the same values view_reset restores.
// chase_camera reads these three only for a bike that is not one's own.
float chase_distance = 10, chase_height = 5, chase_angle = 0;
float free_position[3] = {};
// free_camera only reads these. free_camera_tick integrates the rates into yaw and pitch, and the
// speed into the position.
float free_yaw = 0, free_pitch = 0, free_yaw_rate = 0, free_pitch_rate = 0, free_speed = 0;
// rider_camera and chase_camera overwrite this on every call. free_camera leaves it as it was.
float camera_velocity[3] = {};

namespace {

constexpr float pi = static_cast<float>(M_PI);
// This is the tick's length as a float, used to turn per-second rates into per-tick steps.
constexpr float tick = static_cast<float>(tick_length);

// The loops remove whole turns until the angle lies in -pi..pi, so any number of turns works. For
// example, 7 becomes about 0.717.
float wrap_angle(float a) {
  while (a > pi) a -= 2 * pi;
  while (a < -pi) a += 2 * pi;
  return a;
}

// Moves v toward 0 by at most step without passing it.
float toward_zero(float v, float step) {
  // For example, toward_zero(0.3, 0.5) gives 0 and toward_zero(-1, 0.25) gives -0.75. A v of 0
  // takes the second branch and stays 0.
  if (v > 0) return std::max(0.0f, v - step);
  return std::min(0.0f, v + step);
}

// Body b's position and its axes (world images of x, y, z).
void body_place(const Bike* bike, int b, float p[3], float axes[3][3]) {
  // Element r[4*k + axis] reads column `axis` of the body's rotation, which is where that body
  // axis points in the world.
  const dReal* pos = dBodyGetPosition(bike->bodies[b]);
  const dReal* r = dBodyGetRotation(bike->bodies[b]);  // rows of 4
  for (int k = 0; k < 3; k++) {
    p[k] = static_cast<float>(pos[k]);
    for (int axis = 0; axis < 3; axis++) axes[axis][k] = static_cast<float>(r[4 * k + axis]);
  }
}

}  // namespace

// The free camera starts with yaw and pitch at 0, so it faces +z, level and at rest.
// camera_velocity is not touched.
void view_reset(const float pos[3]) {
  chase_distance = 10;
  chase_height = 5;
  chase_angle = 0;
  std::copy(pos, pos + 3, free_position);
  free_yaw = free_pitch = free_yaw_rate = free_pitch_rate = free_speed = 0;
}

// The rules run in order, so later ones win. For example, with a track loaded, mode title_view, a
// human viewed and no bike, the mode goes title to rider, stays rider, then becomes free.
ViewMode view_mode_rules(ViewMode mode, bool track_loaded, bool bike_viewed, bool viewed_human) {
  if (track_loaded && mode == title_view) mode = rider_view;
  if (viewed_human && mode != editor_view && mode != rider_view && mode != chase_view)
    mode = rider_view;
  if (!bike_viewed) mode = free_view;
  if (!track_loaded) mode = title_view;
  return mode;
}

// The title and any other mode not listed come back unchanged.
ViewMode view_mode_next(ViewMode mode, bool editor) {
  switch (mode) {
    case rider_view:
      return editor ? editor_view : chase_view;
    case editor_view:
      return chase_view;
    case chase_view:
      return free_view;
    case free_view:
      return rider_view;
    default:
      return mode;
  }
}

// Any direction of 0 or more steps forward. With standings slots [4, 1, 7] and viewed 1, +1 gives
// 7 and -1 gives 4. Viewed 7 with +1 stays 7.
int viewed_slot_step(int viewed, int direction) {
  int n = static_cast<int>(standings.size());
  for (int k = 0; k < n; k++) {
    if (standings[k].slot != viewed) continue;
    int next = k + (direction < 0 ? -1 : 1);
    return next < 0 || next >= n ? viewed : standings[next].slot;
  }
  return viewed;
}

// Grid samples sit at (i*s, j*s). Each sample within r weighs 1, and the weight fades linearly to
// 0 at r+s. With s=4 and r=10, a sample 12 away weighs 0.5. Out-of-grid indices are clamped, so
// the border heights repeat beyond the map.
float ground_height_near(const Terrain* t, float x, float z, float r) {
  if (t->heights.empty() || t->spacing <= 0) return 0;
  float s = t->spacing, reach = r + s;
  int last = t->grid_size - 1;
  int i0 = static_cast<int>(std::floor((x - reach) / s)),
      i1 = static_cast<int>(std::ceil((x + reach) / s));
  int j0 = static_cast<int>(std::floor((z - reach) / s)),
      j1 = static_cast<int>(std::ceil((z + reach) / s));
  double sum = 0, weights = 0;
  for (int j = j0; j <= j1; j++)
    for (int i = i0; i <= i1; i++) {
      float d = std::hypot(i * s - x, j * s - z);
      if (d >= reach) continue;
      float w = d < r ? 1 : (reach - d) / (reach - r);
      int ci = std::clamp(i, 0, last), cj = std::clamp(j, 0, last);
      sum += w * t->heights[ci + static_cast<size_t>(cj) * t->grid_size];
      weights += w;
    }
  // If no sample fell within reach, the result is 0 rather than a division by zero.
  return weights > 0 ? static_cast<float>(sum / weights) : 0;
}

Camera rider_camera(const Bike* bike, float h, float angle_degrees) {
  float p[3], axes[3][3];
  body_place(bike, body_rider, p, axes);
  const float low[3] = {0, 0.5f, -0.4f}, high[3] = {0, 1.0583830f, -1.1933695f};
  Camera c;
  for (int k = 0; k < 3; k++) {
    float local[3];
    for (int a = 0; a < 3; a++) local[a] = low[a] + (high[a] - low[a]) * h;
    c.position[k] = p[k] + axes[0][k] * local[0] + axes[1][k] * local[1] + axes[2][k] * local[2];
  }
  // Pitching the view down turns the up and backward axes about x: the
  // forward axis (-z) dips toward the ground.
  float a = angle_degrees * pi / 180, ca = std::cos(a), sa = std::sin(a);
  // The rows are the camera's x, y and z axes. Rows 1 and 2 turn about x by the pitch angle, so an
  // angle of 0 gives the rider body's axes unchanged.
  for (int k = 0; k < 3; k++) {
    c.rotation[0][k] = axes[0][k];
    c.rotation[1][k] = ca * axes[1][k] - sa * axes[2][k];
    c.rotation[2][k] = sa * axes[1][k] + ca * axes[2][k];
  }
  // The velocity comes from the rider body, while chase_camera uses the frame.
  const dReal* v = dBodyGetLinearVel(bike->bodies[body_rider]);
  for (int k = 0; k < 3; k++) camera_velocity[k] = static_cast<float>(v[k]);
  return c;
}

// For one's own bike, the horizontal look direction blends from the heading toward the travel
// direction. Below 10 ft/s f=0, so the heading is used alone. At 20 ft/s f=0.5. From 30 ft/s up,
// the velocity is used alone. rigid keeps the heading. A spectated bike uses the orbit angle
// instead: at angle 0 the eye sits chase_distance toward -z of the target.
Camera chase_camera(const Bike* bike, bool own_bike, bool rigid, const Terrain* t) {
  float p[3], axes[3][3];
  body_place(bike, body_frame, p, axes);
  float target[3];
  for (int k = 0; k < 3; k++)
    target[k] = p[k] + axes[0][k] * chase_center[0] + axes[1][k] * chase_center[1] +
                axes[2][k] * chase_center[2];
  const dReal* vel = dBodyGetLinearVel(bike->bodies[body_frame]);
  float d[2], distance, height;
  if (own_bike) {
    // The bike's forward axis is its -z.
    d[0] = -axes[2][0];
    d[1] = -axes[2][2];
    float vx = static_cast<float>(vel[0]), vz = static_cast<float>(vel[2]);
    float v = std::hypot(vx, vz);
    if (!rigid) {
      if (v >= 30) {
        d[0] = vx, d[1] = vz;
      } else {
        float f = std::clamp((v - 10) * 0.05f, 0.0f, 1.0f);
        d[0] += f * (vx - d[0]);
        d[1] += f * (vz - d[1]);
      }
    }
    distance = 10;
    height = 5;
  } else {
    d[0] = std::sin(chase_angle);
    d[1] = std::cos(chase_angle);
    distance = chase_distance;
    height = chase_height;
  }
  // If the direction vanishes, for example with the bike pointing straight up or the blend
  // cancelling out, the code falls back to +z.
  float n = std::hypot(d[0], d[1]);
  if (n < 1e-6f) d[0] = 0, d[1] = 1, n = 1;
  float eye[3] = {target[0] - distance * d[0] / n, 0, target[2] - distance * d[1] / n};
  // The eye height is the higher of the orbit height above the target and 5 above the ground,
  // smoothed over a 10 ft radius.
  eye[1] = std::max(target[1] + height, ground_height_near(t, eye[0], eye[2], 10) + 5);
  Camera c = camera_look_at(eye, target);
  for (int k = 0; k < 3; k++) camera_velocity[k] = static_cast<float>(vel[k]);
  return c;
}

// Yaw turns from +z toward +x and pitch rises from horizontal. The look vector has unit length, so
// the target is one unit ahead.
Camera free_camera() {
  float look[3] = {std::sin(free_yaw) * std::cos(free_pitch), std::sin(free_pitch),
                   std::cos(free_yaw) * std::cos(free_pitch)};
  float target[3] = {free_position[0] + look[0], free_position[1] + look[1],
                     free_position[2] + look[2]};
  return camera_look_at(free_position, target);
}

// Full steer adds a fixed angle per tick, wrapped. Throttle pulls in 1/64 per tick, down to 0.25.
// Front brake pushes out 1/64 per tick, with no cap here. Shift moves the height by 1 per second,
// unbounded.
void chase_controls_tick(const SpectatorControls& c) {
  chase_angle = wrap_angle(chase_angle + c.steer * 0.0061359233f);
  if (c.throttle > 0.5f) chase_distance = std::max(0.25f, chase_distance - 1.0f / 64);
  if (c.front_brake > 0.5f) chase_distance += 1.0f / 64;
  chase_height += c.shift * tick;
}

void free_camera_tick(const SpectatorControls& c, const Bike* viewed, bool paused,
                      const Terrain* t) {
  float yaw_target, pitch_target;
  // With Sit held and a bike viewed, the target rates track the bike. Otherwise steer and shift
  // map straight to target rates.
  if (c.sit > 0.125f && viewed) {
    const dReal* pos = dBodyGetPosition(viewed->bodies[body_frame]);
    const dReal* vel = dBodyGetLinearVel(viewed->bodies[body_frame]);
    float p[3], ahead[3];
    for (int k = 0; k < 3; k++) {
      p[k] = static_cast<float>(pos[k]);
      ahead[k] = p[k] + static_cast<float>(vel[k]) * tick;
    }
    auto bearing = [](const float q[3]) {
      return std::atan2(q[0] - free_position[0], q[2] - free_position[2]);
    };
    auto elevation = [](const float q[3]) {
      return std::atan2(q[1] - free_position[1],
                        std::hypot(q[0] - free_position[0], q[2] - free_position[2]));
    };
    // Follow the bike's own motion across the view, then close the error.
    auto aim = [&](float now, float next, float current, bool clamp_error) {
      // The rate is the bike's angular speed across the view from now to one tick ahead, capped at
      // ±2pi. It is dropped when it points away from the current error. Yaw adds the error clamped
      // to ±pi/2, and pitch adds error*pi/4. For example, a 0.4 rad pitch error adds about 0.314
      // rad/s. While paused, only the correction remains.
      float rate = paused ? 0 : std::clamp(wrap_angle(next - now) / tick, -2 * pi, 2 * pi);
      float error = wrap_angle(now - current);
      if (rate * error < 0) rate = 0;
      return rate + (clamp_error ? std::clamp(error, -pi / 2, pi / 2) : error * pi / 4);
    };
    yaw_target = aim(bearing(p), bearing(ahead), free_yaw, true);
    pitch_target = aim(elevation(p), elevation(ahead), free_pitch, false);
  } else {
    yaw_target = c.steer * 1.1780972f;
    pitch_target = c.shift * 0.7853982f;
  }
  // The rates approach their targets by at most pi*tick per tick, which is pi rad/s².
  free_yaw_rate = yaw_target + toward_zero(free_yaw_rate - yaw_target, pi * tick);
  free_pitch_rate = pitch_target + toward_zero(free_pitch_rate - pitch_target, pi * tick);
  free_yaw = wrap_angle(free_yaw + free_yaw_rate * tick);
  // Pitch stays within ±pi/2, so the look vector never flips over the top.
  free_pitch = std::clamp(free_pitch + free_pitch_rate * tick, -pi / 2, pi / 2);

  // Throttle adds 80 ft/s² up to 100, and the brake drives toward -100. The 60 ft/s² drag always
  // applies, so the net acceleration is 20. Released from 100, the camera stops in about 1.67 s.
  if (c.throttle > 0.5f) free_speed = std::min(100.0f, free_speed + 80 * tick);
  if (c.front_brake > 0.5f) free_speed = std::max(-100.0f, free_speed - 80 * tick);
  free_speed = toward_zero(free_speed, 60 * tick);
  if (std::fabs(free_speed) > 0.0001f) {
    float look[3] = {std::sin(free_yaw) * std::cos(free_pitch), std::sin(free_pitch),
                     std::cos(free_yaw) * std::cos(free_pitch)};
    for (int k = 0; k < 3; k++) free_position[k] += free_speed * tick * look[k];
    // The 2 ft ground floor is enforced only while the camera is moving.
    free_position[1] = std::max(free_position[1],
                                ground_height_near(t, free_position[0], free_position[2], 10) + 2);
  }
}

std::string orientation_line(double t, const Camera& camera) {
  char line[256];
  // Only the position and the rotation's x and z rows are printed; the y row is left out.
  snprintf(line, sizeof line, "t=%f p0=%f p1=%f p2=%f x0=%f x1=%f x2=%f z0=%f z1=%f z2=%f\n", t,
           camera.position[0], camera.position[1], camera.position[2], camera.rotation[0][0],
           camera.rotation[0][1], camera.rotation[0][2], camera.rotation[2][0],
           camera.rotation[2][1], camera.rotation[2][2]);
  return line;
}
