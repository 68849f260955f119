// A simple rider for the generator's tracks: follows the lap's centre line (or a
// line beside it) through the real bike simulation by steering at a point
// ahead and holding a speed the turns allow. Used to ride the first racing
// lines a track needs and by the whole-race tests.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include "bike/bike.h"
#include "race/race.h"
#include "track/track.h"
#include "track_layout.h"

namespace path_rider {

constexpr double mph = 5280.0 / 3600.0;  // ft/s per mph

// ---- The path ----

// A lap's centre line every 2 ft, with the turn radius at each point.
struct Path {
  std::vector<LayoutPoint> points;
  std::vector<double> radius;  // feet, through the points 30 ft either side
};

// The lap of the loaded track (empty for a track the generator does not write).
inline const Path& lap_path() {
  static std::string dir;
  static Path path;
  if (dir == track.dir && !path.points.empty()) return path;
  dir = track.dir;
  path = [] {
    Path p;
    p.points = layout_centre_line(dir, 2.0);
    int n = static_cast<int>(p.points.size());
    p.radius.resize(n);
    for (int k = 0; k < n; k++) {
      const LayoutPoint& a = p.points[(k + n - 15) % n];
      const LayoutPoint& b = p.points[k];
      const LayoutPoint& c = p.points[(k + 15) % n];
      double ab = std::hypot(b.x - a.x, b.z - a.z), bc = std::hypot(c.x - b.x, c.z - b.z),
             ca = std::hypot(a.x - c.x, a.z - c.z);
      double cross = (b.x - a.x) * (c.z - a.z) - (b.z - a.z) * (c.x - a.x);
      p.radius[k] = std::fabs(cross) < 1e-6 ? 1e9 : ab * bc * ca / (2 * std::fabs(cross));
    }
    return p;
  }();
  return path;
}

// ---- The rider ----

// A rider that follows the centre line: it steers at a point `lookahead`
// feet ahead, holds a speed no faster than the turns ahead allow, and lets
// the clutch out when the start gate drops.
struct Rider {
  int slot = 0;
  double cruise = 30 * mph;  // ft/s on the straights
  long along = 0;            // centre-line points passed, counting on through the laps
  double offset = 0;         // feet to the right of the centre line the rider keeps to
  double grip = 18;          // ft/s², the sideways acceleration it asks of a turn
};

constexpr double lookahead = 50;        // feet
constexpr double brake_decel = 12;      // ft/s², planned slowing before a turn
constexpr double steer_per_lean = 1.3;  // steering input that holds a lean, per radian
constexpr double lean_gain = 1.0;       // steering input per radian of lean still missing
constexpr double max_lean = 0.7;        // radians

// The frame's axis k (0 right, 1 up, 2 back) in world coordinates.
inline void frame_axis(const Bike* bike, int k, double out[3]) {
  const dReal* r = dBodyGetRotation(bike_frame_body(bike));
  for (int i = 0; i < 3; i++) out[i] = r[i * 4 + k];
}

inline void rider_drive(Rider* rider, Bike* bike) {
  const Path& path = lap_path();
  const long n = static_cast<long>(path.points.size());
  const dReal* p = dBodyGetPosition(bike_frame_body(bike));
  const dReal* v = dBodyGetLinearVel(bike_frame_body(bike));
  double x = p[0], z = p[2];

  // Progress: the nearest centre-line point a little behind to 80 ft ahead.
  long best = rider->along;
  double best_d = 1e18;
  for (long k = std::max(0L, rider->along - 5); k <= rider->along + 40; k++) {
    const LayoutPoint& q = path.points[k % n];
    double d = (q.x - x) * (q.x - x) + (q.z - z) * (q.z - z);
    if (d < best_d) best_d = d, best = k;
  }
  rider->along = best;

  // The target: the centre line lookahead feet on (the points are 2 ft apart).
  const long g = rider->along + static_cast<long>(lookahead / 2);
  const LayoutPoint& goal = path.points[g % n];
  const LayoutPoint& before = path.points[(g + n - 1) % n];
  const LayoutPoint& after = path.points[(g + 1) % n];
  double tx = after.x - before.x, tz = after.z - before.z, tl = std::hypot(tx, tz);
  // Seen from above, the right of a heading (tx, tz) is (-tz, tx).
  double gx = goal.x - tz / tl * rider->offset, gz = goal.z + tx / tl * rider->offset;

  // Heading error: positive when the target lies to the left.
  double back[3];
  frame_axis(bike, 2, back);
  double fx = -back[0], fz = -back[2];
  double dx = gx - x, dz = gz - z;
  // Seen from above (y up), turning left carries -z towards -x: a positive
  // rotation about +y, whose sine is fz·dx − fx·dz for unit vectors.
  double error = std::atan2(fz * dx - fx * dz, fx * dx + fz * dz);
  double distance = std::hypot(dx, dz);
  double speed = std::hypot(v[0], v[2]);
  // Pure pursuit: the arc through the target, no longer than the lookahead
  // so a rider far from the line (the start gate) heads back to it briskly.
  double curvature = 2 * std::sin(error) / std::clamp(distance, 10.0, lookahead);
  // The lean that turn wants (positive leaning left), then the bars: about
  // steer_per_lean of input holds a lean, and the difference is closed with a gain.
  double lean = std::atan(speed * speed * curvature / 32);
  lean = std::clamp(lean, -max_lean, max_lean);
  double roll = roll_angle(bike_frame_body(bike));
  // The sign, found by riding: a negative input first turns the bars right,
  // which leans the bike left, and the lean then carries it round to the left.
  float steer =
      static_cast<float>(std::clamp(-steer_per_lean * lean - lean_gain * (lean - roll), -1.0, 1.0));

  // Speed: the slowest the turns over the next 150 ft allow, from here.
  double target = rider->cruise;
  for (long k = 0; k < 75; k++) {
    double r = path.radius[(rider->along + k) % n];
    double corner = std::sqrt(rider->grip * r);
    target = std::min(target, std::sqrt(corner * corner + 2 * brake_decel * 2 * k));
  }

  bool started = tick_count > start_tick;
  set_clutch(bike, started ? 0 : 1);
  set_steer(bike, started ? steer : 0);
  double excess = speed - target;
  set_throttle(bike, started ? static_cast<float>(std::clamp(0.3 - 0.15 * excess, 0.0, 1.0)) : 0);
  float brake = started ? static_cast<float>(std::clamp(0.1 * (excess - 3), 0.0, 0.8)) : 1;
  set_front_brake(bike, brake);
  set_rear_brake(bike, brake);
}

}  // namespace path_rider
