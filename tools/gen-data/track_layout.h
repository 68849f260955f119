// The laps of the generator's tracks: each a closed Catmull-Rom spline
// through hand-placed control points, resampled evenly by arc length. Feet,
// x east, z south; a lap starts where its start straight joins it.
#pragma once

#include <cmath>
#include <string>
#include <vector>

struct LayoutPoint {
  float x, z;
};

// Control points of each lap, in riding order, starting at the merge with the
// start straight just before the first turn.

// "rabbithill" runs anticlockwise seen from above (mostly left-hand turns).
inline const std::vector<LayoutPoint>& rabbithill_control_points() {
  static const std::vector<LayoutPoint> points = {
      {520, 840}, {640, 842}, {715, 832}, {755, 795}, {768, 730}, {770, 640},
      {745, 560}, {705, 490}, {712, 400}, {752, 330}, {762, 250}, {748, 200},
      {705, 178}, {620, 172}, {500, 178}, {380, 182}, {275, 190}, {232, 205},
      {212, 250}, {212, 330}, {218, 400}, {238, 440}, {285, 458}, {400, 460},
      {520, 455}, {585, 468}, {605, 510}, {580, 548}, {520, 560}, {420, 565},
      {340, 570}, {290, 600}, {290, 660}, {340, 730}, {420, 800}, {470, 830}};
  return points;
}

// "sandridge" winds between the dunes in long sweepers, clockwise.
inline const std::vector<LayoutPoint>& sandridge_control_points() {
  static const std::vector<LayoutPoint> points = {
      {560, 860}, {380, 858}, {250, 840}, {175, 780}, {160, 690}, {200, 600},
      {290, 540}, {330, 470}, {300, 390}, {220, 320}, {185, 240}, {220, 160},
      {320, 125}, {460, 130}, {580, 170}, {660, 250}, {700, 340}, {780, 380},
      {850, 440}, {870, 540}, {840, 640}, {800, 740}, {740, 820}, {660, 855}};
  return points;
}

// "bricktown" packs its lap into a stadium floor. The start straight runs
// east along the south into a wide left turn up the east side, then three
// lanes side by side: west along the north, back east, and west again, joined
// by hairpins of about 60 ft radius, which robots ride round without running
// wide; a last left hairpin turns the lap onto the start straight, so the lap
// joins it in one steady turn.
inline const std::vector<LayoutPoint>& bricktown_control_points() {
  static const std::vector<LayoutPoint> points = {
      {480, 740}, {560, 740}, {640, 740}, {720, 740}, {755, 731}, {781, 705}, {790, 670},
      {790, 592}, {790, 513}, {790, 435}, {781, 400}, {755, 374}, {720, 365}, {636, 365},
      {552, 365}, {468, 365}, {384, 365}, {300, 365}, {268, 374}, {244, 398}, {235, 430},
      {244, 462}, {268, 486}, {300, 495}, {388, 495}, {475, 495}, {562, 495}, {650, 495},
      {680, 503}, {702, 525}, {710, 555}, {702, 585}, {680, 607}, {650, 615}, {565, 615},
      {480, 615}, {449, 623}, {426, 646}, {418, 678}, {426, 709}, {449, 732}};
  return points;
}

// The control points of a track the generator writes; empty for any other.
inline const std::vector<LayoutPoint>& layout_control_points(const std::string& dir) {
  static const std::vector<LayoutPoint> none;
  if (dir == "rabbithill") return rabbithill_control_points();
  if (dir == "sandridge") return sandridge_control_points();
  if (dir == "bricktown") return bricktown_control_points();
  return none;
}

// Length of a polyline, with the closing segment when closed.
inline double polyline_length(const std::vector<LayoutPoint>& line, bool closed) {
  double sum = 0;
  size_t n = line.size();
  for (size_t k = 1; k < n + (closed ? 1 : 0); k++) {
    const LayoutPoint& a = line[k - 1];
    const LayoutPoint& b = line[k % n];
    sum += std::hypot(double(b.x) - a.x, double(b.z) - a.z);
  }
  return sum;
}

// A lap's centre line: points about `spacing` feet apart along the closed
// spline, the first at the merge; the segment from the last back to the first
// closes the lap. Empty for a track the generator does not write.
inline std::vector<LayoutPoint> layout_centre_line(const std::string& dir, double spacing = 2.0) {
  const std::vector<LayoutPoint>& p = layout_control_points(dir);
  const int n = static_cast<int>(p.size());
  if (n < 4) return {};
  const int steps = 64;  // per span, for the arc-length table
  std::vector<LayoutPoint> dense;
  for (int i = 0; i < n; i++) {
    const LayoutPoint& p0 = p[(i + n - 1) % n];
    const LayoutPoint& p1 = p[i];
    const LayoutPoint& p2 = p[(i + 1) % n];
    const LayoutPoint& p3 = p[(i + 2) % n];
    for (int s = 0; s < steps; s++) {
      double t = double(s) / steps, t2 = t * t, t3 = t2 * t;
      auto spline = [&](double a, double b, double c, double d) {
        return 0.5 * (2 * b + (c - a) * t + (2 * a - 5 * b + 4 * c - d) * t2 +
                      (3 * b - a - 3 * c + d) * t3);
      };
      dense.push_back(
          {float(spline(p0.x, p1.x, p2.x, p3.x)), float(spline(p0.z, p1.z, p2.z, p3.z))});
    }
  }
  // Cumulative arc length over the dense points, closing back to the first.
  size_t m = dense.size();
  std::vector<double> arc(m + 1, 0.0);
  for (size_t k = 1; k <= m; k++) {
    const LayoutPoint& a = dense[k - 1];
    const LayoutPoint& b = dense[k % m];
    arc[k] = arc[k - 1] + std::hypot(double(b.x) - a.x, double(b.z) - a.z);
  }
  int count = static_cast<int>(std::lround(arc[m] / spacing));
  if (count < 3) count = 3;
  std::vector<LayoutPoint> line;
  size_t k = 0;
  for (int q = 0; q < count; q++) {
    double target = arc[m] * q / count;
    while (k + 1 < m && arc[k + 1] <= target) k++;
    double f = (target - arc[k]) / (arc[k + 1] - arc[k]);
    const LayoutPoint& a = dense[k];
    const LayoutPoint& b = dense[(k + 1) % m];
    line.push_back({float(a.x + (b.x - a.x) * f), float(a.z + (b.z - a.z) * f)});
  }
  return line;
}

// Arc length along a centre line (from its first point) of its point nearest to (x, z).
inline float layout_arc_near(const std::vector<LayoutPoint>& line, float x, float z) {
  double u = 0, best_u = 0, best = 1e18;
  for (size_t k = 0; k < line.size(); k++) {
    if (k > 0)
      u += std::hypot(double(line[k].x) - line[k - 1].x, double(line[k].z) - line[k - 1].z);
    double d = std::hypot(double(line[k].x) - x, double(line[k].z) - z);
    if (d < best) best = d, best_u = u;
  }
  return static_cast<float>(best_u);
}
