// The collision shapes of a bike's parts, laid out on the catalogue's common
// geometry: spheres in each body's own frame (feet, bike facing -z, y up).
#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

#include "bike/bike.h"
#include "gen_data.h"

namespace {

// Contact response of a part's spheres: friction coefficient, stiffness in
// lbf/ft and damping in lbf per ft/s.
struct Material {
  float friction, stiffness, damping;
};
const Material metal = {0.6f, 15000, 1500};  // frame, forks, swing arm
const Material body = {0.8f, 5000, 500};     // the rider: soft and grippy
const Material tyre = {0.9f, 20000, 2000};   // wheels against bikes and objects

// A sphere at a point of the assembled bike, feet.
struct Sphere {
  float x, y, z, radius;
};

// The point a fraction t of the way from a to b.
Sphere along(const float a[3], const float b[3], float t, float x, float radius) {
  return {x, a[1] + t * (b[1] - a[1]), a[2] + t * (b[2] - a[2]), radius};
}

// The spheres of a part as a ".shp" file, centres moved into the frame of a
// body whose origin is the point origin.
std::string shape_text(const std::vector<Sphere>& spheres, const float origin[3], Material m) {
  std::string text = std::to_string(spheres.size()) + "\n";
  char line[160];
  for (const Sphere& s : spheres) {
    snprintf(line, sizeof line, "%.4f %.4f %.4f %.4f %.2f %.0f %.0f\n", s.x - origin[0],
             s.y - origin[1], s.z - origin[2], s.radius, m.friction, m.stiffness, m.damping);
    text += line;
  }
  return text;
}

// Tank, seat and rear fender along the top, the down tube and the engine
// below, and the foot pegs either side.
std::vector<Sphere> frame_spheres() {
  return {{0, 2.75f, 2.45f, 0.45f},   {0, 2.85f, 3.0f, 0.5f}, {0, 2.95f, 3.6f, 0.45f},
          {0, 3.0f, 4.3f, 0.4f},      {0, 3.0f, 5.0f, 0.35f}, {0, 2.2f, 2.6f, 0.4f},
          {0, 1.75f, 3.1f, 0.55f},    {0, 1.45f, 3.6f, 0.4f}, {-0.6f, 1.42f, 4.18f, 0.15f},
          {0.6f, 1.42f, 4.18f, 0.15f}};
}

// Top clamp, handlebar and the upper half of both tubes, which run from the
// steering head towards the front axle.
std::vector<Sphere> fork_upper_spheres(const BikeInfo& b) {
  float half = b.fork_tube_spacing / 2;
  std::vector<Sphere> s = {{0, 3.0f, 2.22f, 0.25f},
                           {-1.0f, 3.35f, 2.4f, 0.15f},
                           {1.0f, 3.35f, 2.4f, 0.15f},
                           {-0.5f, 3.3f, 2.38f, 0.15f},
                           {0.5f, 3.3f, 2.38f, 0.15f}};
  for (float t : {0.0f, 0.25f})
    for (float x : {-half, half})
      s.push_back(along(b.fork_upper_pos, b.front_wheel_pos, t, x, 0.18f));
  return s;
}

// The lower half of both tubes down to the axle, and the fender over the tyre.
std::vector<Sphere> fork_lower_spheres(const BikeInfo& b) {
  float half = b.fork_tube_spacing / 2;
  std::vector<Sphere> s;
  for (float t : {0.5f, 0.75f, 1.0f})
    for (float x : {-half, half})
      s.push_back(along(b.fork_upper_pos, b.front_wheel_pos, t, x, 0.17f));
  s.push_back({0, 2.35f, 1.15f, 0.2f});
  return s;
}

// Both arms from the pivot to the rear axle.
std::vector<Sphere> swingarm_spheres(const BikeInfo& b) {
  std::vector<Sphere> s;
  for (float t : {0.0f, 1 / 3.0f, 2 / 3.0f, 1.0f})
    for (float x : {-0.35f, 0.35f})
      s.push_back(along(b.swingarm_pivot, b.rear_wheel_pos, t, x, 0.17f));
  return s;
}

// Chest, hips and head, and the knees over the tank where the thighs reach
// forward from the hips to the pegs.
std::vector<Sphere> rider_spheres(const BikeInfo& b) {
  const float* p = b.rider_body_pos;
  return {{0, p[1] + 0.25f, p[2] - 0.32f, 0.5f},
          {0, p[1] - 0.4f, p[2] + 0.33f, 0.5f},
          {0, p[1] + b.head[1], p[2] + b.head[2], 0.4f},
          {-0.45f, 3.1f, 3.75f, 0.3f},
          {0.45f, 3.1f, 3.75f, 0.3f}};
}

// A ring of spheres round the axle (the x axis) tracing the tyre.
std::vector<Sphere> wheel_spheres(const float centre[3], float ring_radius, float ball_radius) {
  constexpr int count = 12;
  std::vector<Sphere> s;
  for (int i = 0; i < count; i++) {
    double a = 2 * std::numbers::pi * i / count;
    s.push_back({centre[0], centre[1] + ring_radius * static_cast<float>(std::cos(a)),
                 centre[2] + ring_radius * static_cast<float>(std::sin(a)), ball_radius});
  }
  return s;
}

}  // namespace

bool bike_shapes_write(const std::string& folder) {
  const BikeInfo& b = *bike_info_at(0);  // every record shares this geometry
  struct Part {
    const char* name;
    std::vector<Sphere> spheres;
    const float* origin;
    Material material;
  };
  const Part parts[] = {
      {"generic_frame.shp", frame_spheres(), b.frame_pos, metal},
      {"generic_fork_upper.shp", fork_upper_spheres(b), b.fork_upper_pos, metal},
      {"generic_fork_lower.shp", fork_lower_spheres(b), b.fork_lower_pos, metal},
      {"generic_swingarm.shp", swingarm_spheres(b), b.swingarm_pos, metal},
      {"generic_rider.shp", rider_spheres(b), b.rider_body_pos, body},
      {"front_wheel.shp",
       wheel_spheres(b.front_wheel_pos, b.front_ring_radius, b.front_ring_ball_radius),
       b.front_wheel_pos, tyre},
      {"rear_wheel.shp",
       wheel_spheres(b.rear_wheel_pos, b.rear_ring_radius, b.rear_ring_ball_radius),
       b.rear_wheel_pos, tyre},
  };
  for (const Part& p : parts)
    if (!content_write(folder, p.name, shape_text(p.spheres, p.origin, p.material))) return false;
  return true;
}
