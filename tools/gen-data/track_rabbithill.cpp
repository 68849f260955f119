// The default track "rabbithill": its layout along the lap (jumps, whoops,
// rollers, berms and surfaces by arc length), the start straight, and the
// writing of the whole track directory.
#include "track_rabbithill.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "track_layout.h"

namespace {

// Multiplying an angle in degrees by this gives radians, which is what slope_to needs before it
// calls std::tan.
constexpr float degrees = 3.14159265f / 180;
// Each lap point widens by up to 2 ft from this in tight turns, and the start straight narrows
// down to this plus 1 ft.
constexpr float lap_half_width = 13;        // feet; 26 ft of track
constexpr float start_length = 360;         // start straight from its back edge to the merge
constexpr float start_gate_line = 40;       // arc length of the gate line on it
constexpr float start_pad_half_width = 72;  // room for 40 gates side by side
constexpr float finish_line = 2580;         // lap arc length of the finish
// Only lap points strictly between these arc lengths become mud, and mud is tested before sand and
// dirt.
constexpr float mud_from = 1470, mud_to = 1600;

// A jump as a polyline of (run, height) corners, feet from its start.
struct Profile {
  std::vector<std::pair<float, float>> corners;
  // Appends a slope reaching height h at angle a (degrees) from the last corner.
  void slope_to(float h, float a) {
    // The run is the rise divided by tan of the angle. For example, rising from 0 to 6 ft at 30°
    // gives 6 / 0.577 ≈ 10.4 ft of run.
    float run = std::abs(h - corners.back().second) / std::tan(a * degrees);
    corners.push_back({corners.back().first + run, h});
  }
  void flat(float run) { corners.push_back({corners.back().first + run, corners.back().second}); }
  float length() const { return corners.back().first; }
  // Outside the open interval (0, length) the result is 0, so adding profiles that don't overlap
  // has no effect. Inside it, the height is interpolated linearly over the first corner at or
  // beyond run.
  float at(float run) const {
    if (run <= 0 || run >= length()) return 0;
    for (size_t k = 1; k < corners.size(); k++)
      if (run <= corners[k].first) {
        auto [r0, h0] = corners[k - 1];
        auto [r1, h1] = corners[k];
        // A corner with the same run as the one before it is a vertical step, so the higher
        // corner's height is returned instead of dividing by zero.
        return r1 > r0 ? h0 + (h1 - h0) * (run - r0) / (r1 - r0) : h1;
      }
    return 0;
  }
};

Profile table_top(float height, float face, float top, float landing) {
  // The single (0, 0) corner gives slope_to and flat a back() to build on.
  Profile p{{{0, 0}}};
  p.slope_to(height, face);
  p.flat(top);
  p.slope_to(0, landing);
  return p;
}

// Take-off ramp, a gap, then a landing ramp: cleared in one jump or cased.
Profile double_jump(float height, float face, float gap, float landing) {
  Profile p{{{0, 0}}};
  p.slope_to(height, face);
  p.flat(2);  // a short lip, so the face keeps its height on a 2 ft grid
  p.slope_to(0, 40);
  p.flat(gap);
  p.slope_to(height, 35);
  p.flat(4);
  p.slope_to(0, landing);
  return p;
}

struct PlacedJump {
  float start;
  const char* name;
  Profile profile;
};

struct BumpRun {
  float start;
  const char* name;
  int count;
  float period, height;
};

// The static is built on the first call and then reused. Every lap point and feature reads the
// same jumps.
const std::vector<PlacedJump>& lap_jumps() {
  static const std::vector<PlacedJump> jumps = {
      {340, "table-top", table_top(6, 30, 40, 18)},
      {740, "double", double_jump(6, 30, 24, 20)},
      {1180, "table-top", table_top(7, 32, 45, 18)},
      // A long deck with a gentle face: rolled up at any speed, no wall to clear.
      {1770, "long table-top", table_top(6, 25, 40, 14)},
      {2490, "finish table-top", table_top(5, 28, 35, 16)},
  };
  return jumps;
}

// The whoops' faces rise at most about 21° (a slope of height × π / period): a
// bike stopped in a trough must still climb out on sand, whose grip is 0.7 to 0.8.
const std::vector<BumpRun>& lap_bumps() {
  // The order matters, because in_whoops reads entry 1 as the whoops.
  static const std::vector<BumpRun> bumps = {
      {430, "rollers", 3, 35, 3},
      {1000, "whoops", 9, 12, 1.5f},
      {2170, "rollers", 4, 30, 2.5f},
  };
  return bumps;
}

// Jump heights add wherever profiles overlap. Each bump is a sin² arch that starts and ends at
// zero height. For example, at u = 1006 the whoops give run 6 and sin(π·6/12) = 1, so the height
// is 1.5 ft.
float lap_profile(float u) {
  float h = 0;
  for (const PlacedJump& j : lap_jumps()) h += j.profile.at(u - j.start);
  for (const BumpRun& b : lap_bumps()) {
    float run = u - b.start;
    // For the whoops this covers 1000 to 1108, nine bumps of 12 ft each.
    if (run > 0 && run < b.count * b.period) {
      float s = std::sin(3.14159265f * run / b.period);
      h += b.height * s * s;
    }
  }
  return h;
}

bool in_whoops(float u) {
  const BumpRun& w = lap_bumps()[1];
  // With the 10 ft margin on each side, the whoops' sand spans 990 to 1118.
  return u > w.start - 10 && u < w.start + w.count * w.period + 10;
}

// Box filter over a path's values, repeated; wraps on a closed path.
void path_smooth(std::vector<float>* v, int radius, int passes, bool closed) {
  int n = static_cast<int>(v->size());
  for (int pass = 0; pass < passes; pass++) {
    // Writing into a separate buffer means each pass reads only the previous pass's values.
    std::vector<float> out(n);
    for (int k = 0; k < n; k++) {
      float sum = 0;
      int count = 0;
      for (int d = -radius; d <= radius; d++) {
        int q = k + d;
        if (closed)
          q = (q % n + n) % n;
        else if (q < 0 || q >= n)
          continue;
        sum += (*v)[q];
        count++;
      }
      out[k] = sum / count;
    }
    *v = out;
  }
}

// Arc lengths, tangents and smoothed curvature of a sampled line.
TrackPath path_from_line(const std::vector<LayoutPoint>& line, bool closed) {
  TrackPath path;
  path.closed = closed;
  int n = static_cast<int>(line.size());
  float u = 0;
  for (int k = 0; k < n; k++) {
    PathPoint p;
    p.x = line[k].x;
    p.z = line[k].z;
    if (k > 0) u += std::hypot(p.x - line[k - 1].x, p.z - line[k - 1].z);
    p.u = u;
    path.points.push_back(p);
  }
  // On a closed path the segment from the last point back to the first counts toward the length.
  path.length = closed ? u + std::hypot(line[0].x - line[n - 1].x, line[0].z - line[n - 1].z) : u;
  auto at = [&](int k) -> const LayoutPoint& {
    return line[closed ? (k % n + n) % n : std::clamp(k, 0, n - 1)];
  };
  for (int k = 0; k < n; k++) {
    // Tangents use a central difference. At the ends of an open path, at() clamps the index, so
    // the difference becomes one-sided.
    float dx = at(k + 1).x - at(k - 1).x, dz = at(k + 1).z - at(k - 1).z;
    float len = std::hypot(dx, dz);
    path.points[k].tx = dx / len;
    path.points[k].tz = dz / len;
  }
  std::vector<float> curvature(n, 0);
  for (int k = 0; k < n; k++) {
    if (!closed && (k == 0 || k == n - 1)) continue;
    const PathPoint& a = path.points[closed ? (k + n - 1) % n : k - 1];
    const PathPoint& b = path.points[closed ? (k + 1) % n : k + 1];
    // This is the signed angle from a's tangent to b's: atan2 of the cross product over the dot
    // product. For example, from (1, 0) to (0, 1) it gives +π/2, using the same cross-product sign
    // as TrackPlace::lateral.
    float turn = std::atan2(a.tx * b.tz - a.tz * b.tx, a.tx * b.tx + a.tz * b.tz);
    float run = std::hypot(b.x - a.x, b.z - a.z);
    // Neighbours at the same position give zero curvature rather than a division by zero.
    curvature[k] = run > 0 ? turn / run : 0;
  }
  path_smooth(&curvature, 8, 2, closed);
  for (int k = 0; k < n; k++) path.points[k].curvature = curvature[k];
  return path;
}

// The base follows the field under each point, smoothed over 3 passes. The field is read through
// rabbithill_field_height, so the start area's levelling applies once r.start exists.
void path_set_base(const RabbitHill& r, TrackPath* path, int radius) {
  std::vector<float> base;
  for (const PathPoint& p : path->points) base.push_back(rabbithill_field_height(r, p.x, p.z));
  path_smooth(&base, radius, 3, path->closed);
  for (size_t k = 0; k < base.size(); k++) path->points[k].base = base[k];
}

}  // namespace

float rabbithill_field_height(const RabbitHill& r, float x, float z) {
  auto raw = [](float x, float z) {
    float h = 16 * fractal_noise(x / 420, z / 420, 11, 3);
    h += 0.014f * (1024 - z);  // the field falls gently to the south
    float hx = x - 940, hz = z - 80;
    h += 38 * std::exp(-(hx * hx + hz * hz) / (2 * 120.0f * 120.0f));  // the hill
    float mx = x - 60, mz = z - 560;
    h += 14 * std::exp(-(mx * mx + mz * mz) / (2 * 90.0f * 90.0f));
    return h;
  };
  float h = raw(x, z);
  // Until the start path is built, the field is returned without levelling.
  if (r.start.points.empty()) return h;
  // The start area is levelled to the height of the merge.
  const PathPoint& a = r.start.points.front();
  const PathPoint& b = r.start.points.back();
  // The start straight is a line, so projecting onto its first tangent and clamping to [0, length]
  // gives the nearest point on it. d is the distance from that point.
  float along = std::clamp((x - a.x) * a.tx + (z - a.z) * a.tz, 0.0f, r.start.length);
  float d = std::hypot(x - (a.x + a.tx * along), z - (a.z + a.tz * along));
  float level = raw(b.x, b.z);
  // Where smooth_step returns 0 the ground takes the raw height at the merge point. Where it
  // returns 1 the raw height is kept.
  return h + (level - h) * (1 - smooth_step(80, 200, d));
}

// For example, on a closed path of length 3000, u = -100 becomes -100 + 3000 = 2900 before the
// final fmod.
PathPoint path_at(const TrackPath& path, float u) {
  const std::vector<PathPoint>& pts = path.points;
  int n = static_cast<int>(pts.size());
  if (path.closed)
    u = std::fmod(std::fmod(u, path.length) + path.length, path.length);
  else
    u = std::clamp(u, 0.0f, path.length);
  // upper_bound finds the first point with p.u greater than u. One step back from it is the start
  // of the segment that holds u.
  int k = static_cast<int>(std::upper_bound(pts.begin(), pts.end(), u,
                                            [](float v, const PathPoint& p) { return v < p.u; }) -
                           pts.begin()) -
          1;
  // The clamp covers u lying before the first point's u, where k would be -1.
  k = std::clamp(k, 0, n - 1);
  const PathPoint& a = pts[k];
  if (!path.closed && k == n - 1) return a;
  const PathPoint& b = pts[(k + 1) % n];
  // The closing segment of a closed path ends at path.length, not at point 0's u of 0.
  float span = (k + 1 < n ? b.u : path.length) - a.u;
  float f = span > 0 ? (u - a.u) / span : 0;
  // Fields that are not blended below, such as the tangent and the surface, come from whichever
  // end is nearer.
  PathPoint p = f < 0.5f ? a : b;
  auto mix = [f](float v0, float v1) { return v0 + (v1 - v0) * f; };
  p.x = mix(a.x, b.x);
  p.z = mix(a.z, b.z);
  p.u = u;
  p.curvature = mix(a.curvature, b.curvature);
  p.half_width = mix(a.half_width, b.half_width);
  p.base = mix(a.base, b.base);
  p.profile = mix(a.profile, b.profile);
  p.berm = mix(a.berm, b.berm);
  return p;
}

float segment_nearest(const PathPoint& a, const PathPoint& b, float x, float z, float* distance2) {
  float ex = b.x - a.x, ez = b.z - a.z;
  float len2 = ex * ex + ez * ez;
  // A zero-length segment gives t = 0, the point a.
  float t = len2 > 0 ? std::clamp(((x - a.x) * ex + (z - a.z) * ez) / len2, 0.0f, 1.0f) : 0;
  float dx = x - (a.x + ex * t), dz = z - (a.z + ez * t);
  *distance2 = dx * dx + dz * dz;
  return t;
}

TrackPlace place_on_segment(const RabbitHill& r, int path, int k, float t, float x, float z) {
  const TrackPath& p = track_path(r, path);
  const PathPoint& a = p.points[k];
  const PathPoint& b = p.points[(k + 1) % p.points.size()];
  float px = a.x + (b.x - a.x) * t, pz = a.z + (b.z - a.z) * t;
  TrackPlace place;
  place.path = path;
  // Adding t times the chord keeps u consistent with path_from_line, which also measured arc
  // length by chords.
  place.u = a.u + t * std::hypot(b.x - a.x, b.z - a.z);
  place.distance = std::hypot(x - px, z - pz);
  // The cross product of a's tangent with the offset gives the same sign convention as curvature
  // in path_from_line.
  place.lateral = a.tx * (z - pz) - a.tz * (x - px);
  place.point = path_at(p, place.u);
  return place;
}

// Every segment of both paths is tested, with no distance cutoff. Because of the strict <, ties
// keep the earlier segment, so the lap wins over the start straight. The default, far-away
// TrackPlace is returned only when the paths have no segments.
TrackPlace track_place(const RabbitHill& r, float x, float z) {
  float best = 1e18f, best_t = 0;
  int best_path = -1, best_k = 0;
  track_segments_visit(r, [&](int q, int k, const PathPoint& a, const PathPoint& b) {
    float d2;
    float t = segment_nearest(a, b, x, z, &d2);
    if (d2 < best) {
      best = d2;
      best_path = q;
      best_k = k;
      best_t = t;
    }
  });
  return best_path < 0 ? TrackPlace{} : place_on_segment(r, best_path, best_k, best_t, x, z);
}

// The order is needed: the start straight is built from the lap's first point, and the lap's base
// is computed only after r->start exists, so the field levelling is in place.
void rabbithill_layout_build(RabbitHill* r) {
  r->lap = path_from_line(rabbithill_centre_line(), true);

  // The start straight runs into the lap along the lap's direction at the merge.
  const PathPoint& merge = r->lap.points.front();
  std::vector<LayoutPoint> straight;
  // This gives 180 steps of 2 ft, so 181 points. The first lies 360 ft behind the merge and the
  // last sits on the lap's first point.
  int steps = static_cast<int>(start_length / 2);
  for (int k = 0; k <= steps; k++) {
    float back = start_length * (steps - k) / steps;
    straight.push_back({merge.x - merge.tx * back, merge.z - merge.tz * back});
  }
  r->start = path_from_line(straight, false);
  r->gate_line = start_gate_line;
  r->finish_u = finish_line;

  for (PathPoint& p : r->lap.points) {
    // turn rises from 0 at radius 140 to 1 at radius 60. For example, radius 100 gives 0.5, a half
    // width of 14 ft and a 2.25 ft berm.
    float radius = std::abs(p.curvature) > 1e-6f ? 1 / std::abs(p.curvature) : 1e6f;
    float turn = std::clamp((140 - radius) / 80, 0.0f, 1.0f);
    p.half_width = lap_half_width + 2 * turn;
    p.berm = 4.5f * turn;
    p.profile = lap_profile(p.u);
    if (p.u > mud_from && p.u < mud_to)
      p.surface = surface_mud;
    else if (in_whoops(p.u))
      p.surface = surface_sand;
    else if (radius < 150)
      p.surface = surface_dirt;
    else
      p.surface = surface_hardpack;
  }
  for (PathPoint& p : r->start.points) {
    // The pad stays 72 ft wide up to u = 70. It narrows to 14 ft by u = 320 and holds that width
    // to the merge.
    float narrowing = std::clamp((p.u - 70) / (start_length - 110), 0.0f, 1.0f);
    p.half_width = start_pad_half_width + (lap_half_width + 1 - start_pad_half_width) * narrowing;
    p.surface = surface_hardpack;
  }
  path_set_base(*r, &r->lap, 30);
  // The start area is level, at the lap's height where the two meet.
  for (PathPoint& p : r->start.points) p.base = r->lap.points.front().base;

  for (const PlacedJump& j : lap_jumps()) {
    float top = 0;
    // The top starts at 0, so a feature's height is never negative.
    for (auto& c : j.profile.corners) top = std::max(top, c.second);
    r->features.push_back({j.start, j.start + j.profile.length(), j.name, top});
  }
  for (const BumpRun& b : lap_bumps())
    r->features.push_back({b.start, b.start + b.count * b.period, b.name, b.height});
  // Jumps and bump runs are merged into a single list ordered by start.
  std::sort(r->features.begin(), r->features.end(),
            [](const LapFeature& a, const LapFeature& b) { return a.start < b.start; });
}

namespace {

// Sun from the south-west, 40 degrees above the horizon (north is -z).
const char* const lighting_text =
    "sun_vector [ -0.5417 0.6428 0.5417 ]\n"
    "sun_color [ 1.00 0.96 0.88 ]\n"
    "ambient [ 0.46 0.48 0.54 ]\n"
    "global_ambient [ 0.25 0.26 0.30 ]\n"
    "sky_n @rabbithill/sky-n.png\n"
    "sky_e @rabbithill/sky-e.png\n"
    "sky_s @rabbithill/sky-s.png\n"
    "sky_w @rabbithill/sky-w.png\n"
    "sky_u @rabbithill/sky-u.png\n"
    "sky_env @rabbithill/sky-env.png\n"
    "flare_element [ 0 1 ] [ 1.00 0.95 0.80 ] 0.35 @rabbithill/flare-glow.png\n"
    "flare_element [ 0 0.55 ] [ 0.60 0.80 1.00 ] 0.06 @rabbithill/flare-ring.png\n"
    "flare_element [ 0 0.2 ] [ 1.00 0.80 0.50 ] 0.03 @rabbithill/flare-disc.png\n"
    "flare_element [ 0 -0.35 ] [ 0.50 1.00 0.60 ] 0.05 @rabbithill/flare-disc.png\n"
    "flare_element [ 0 -0.8 ] [ 0.70 0.60 1.00 ] 0.09 @rabbithill/flare-ring.png\n"
    "flare_vector [ -0.5417 0.6428 0.5417 ]\n"
    "fog [ 0.80 0.85 0.92 ] 0.0004\n";

// The values the game takes from lighting_text: the same parse of the same
// text, then the sun vector normalised.
void lighting_set_from_text() {
  // The global is reset so that values not named in the keys keep their defaults.
  lighting = Lighting{};
  struct Key {
    const char* key;
    float* value;
  };
  // Matching on a newline before the key keeps "ambient " from matching inside "global_ambient ".
  // The trailing space requires the whole key.
  const Key keys[] = {{"sun_vector ", lighting.sun_vector},
                      {"sun_color ", lighting.sun_color},
                      {"ambient ", lighting.ambient},
                      {"global_ambient ", lighting.global_ambient}};
  std::string text = lighting_text;
  for (const Key& k : keys) {
    size_t at = text.find(std::string("\n") + k.key);
    // sun_vector is the text's first line, with no newline before it. That search fails, and at =
    // 0 points at the text's start, which is where the key is.
    at = at == std::string::npos ? 0 : at + 1;
    sscanf(text.c_str() + at + strlen(k.key), " [ %f %f %f ] ", &k.value[0], &k.value[1],
           &k.value[2]);
  }
  float* v = lighting.sun_vector;
  float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  // The vector given, (-0.5417, 0.6428, 0.5417), already has length ≈ 1, so this mainly guards
  // against edits to the text.
  for (int i = 0; i < 3; ++i) v[i] /= length;
}

// Surfaces in RabbitSurface order: grip falls and rolling resistance grows
// from hard pack to grass to mud; each throws its own roost.
const char* const tileinfo_text =
    "texture @rabbithill/grass.png\n"
    "friction 0.85 4\n"
    "friction 0.65 40\n"
    "roll_resist 8 24 1\n"
    "roll_resist 10 28 60\n"
    "roost texture=@rabbithill/roost-grass.png count=1.5 dig=0.2 slip_threshold=8 size=0.2 "
    "grow=1.5 drag=0.8 r=80 g=110 b=50 a=220 fade_a=-400\n"
    "addtile\n"
    "texture @rabbithill/hardpack.png\n"
    "friction 1.15 4\n"
    "friction 0.95 40\n"
    "roll_resist 4 12 1\n"
    "roll_resist 5 14 60\n"
    "roost texture=@rabbithill/roost-dirt.png count=6 dig=0.5 size=0.2 grow=3 r=170 g=140 "
    "b=105 fade_a=-300\n"
    "addtile\n"
    "texture @rabbithill/dirt.png\n"
    "friction 1.05 4\n"
    "friction 0.80 40\n"
    "roll_resist 7 22 1\n"
    "roll_resist 8 25 60\n"
    "roost texture=@rabbithill/roost-dirt.png count=12 dig=1.2 size=0.3 grow=4 r=150 g=115 "
    "b=80 fade_a=-256\n"
    "roost texture=@roost.png count=4 dig=0 size=0.6 grow=8 drag=1.5 vscale=0.6 r=200 g=180 "
    "b=150 a=120 fade_a=-150\n"
    "addtile\n"
    "texture @rabbithill/mud.png\n"
    "friction 0.60 4\n"
    "friction 0.45 40\n"
    "roll_resist 18 60 1\n"
    "roll_resist 24 70 60\n"
    "roost texture=@rabbithill/roost-mud.png count=10 dig=1.5 size=0.35 grow=1 drag=0.3 "
    "vscale=0.8 randomize=8 r=70 g=52 b=38 fade_a=-200\n"
    "addtile\n"
    "texture @rabbithill/sand.png\n"
    "friction 0.80 4\n"
    "friction 0.70 40\n"
    "roll_resist 15 50 1\n"
    "roll_resist 20 60 60\n"
    "roost texture=@rabbithill/roost-sand.png count=14 dig=1.4 size=0.25 grow=5 r=220 g=195 "
    "b=150 fade_a=-256\n"
    "addtile\n";

// The same textures with one friction coefficient and rolling resistance each.
const char* const texturelist_text =
    "0.75 9 26 rabbithill/grass.png\n"
    "1.05 4 13 rabbithill/hardpack.png\n"
    "0.95 7 23 rabbithill/dirt.png\n"
    "0.55 20 64 rabbithill/mud.png\n"
    "0.75 17 55 rabbithill/sand.png\n";

}  // namespace

ContentFile rabbithill_map_file(const RabbitHill& r) {
  const int size = 256;
  const Terrain& t = r.terrain;
  GenImage map = image_make(size, size, 4);
  int n = t.grid_size;
  for (int b = 0; b < size; b++)
    for (int a = 0; a < size; a++) {
      // Each pixel takes the place of height sample (2a+1, 2b+1), so there is one pixel for every
      // 2×2 block of samples.
      const TrackPlace& place = r.places[(2 * a + 1) + static_cast<size_t>(2 * b + 1) * n];
      if (place.path < 0) continue;
      float hw = place.point.half_width;
      // Cover is full up to 2 ft inside the edge and falls to 0 at 2 ft outside it. For example,
      // with a half width of 13 and a distance of 13, cover is (15 − 13) / 4 = 0.5.
      float cover = std::clamp((hw + 2 - place.distance) / 4, 0.0f, 1.0f);
      uint8_t* px = image_at(&map, a, b);
      px[0] = px[1] = px[2] = 255;
      // The lap gets full opacity, and the start straight at most 110.
      px[3] = channel_byte(cover * (place.path == 0 ? 255 : 110));
    }
  return {"rabbithill/map.png", png_bytes(map)};
}

bool rabbithill_write(const std::string& folder) {
  RabbitHill r;
  rabbithill_layout_build(&r);
  // The lighting must be set before rabbithill_ground_build, which bakes shading from the global
  // lighting.
  lighting_set_from_text();
  rabbithill_ground_build(&r);

  std::vector<ContentFile> files = rabbithill_ground_files(r);
  files.push_back({"rabbithill/tileinfo", tileinfo_text});
  files.push_back({"rabbithill/texturelist", texturelist_text});
  files.push_back({"rabbithill/lighting", lighting_text});
  files.push_back({"rabbithill/desc", "Rabbit Hill MX Park\n"});
  files.push_back(rabbithill_map_file(r));
  for (ContentFile& f : rabbithill_object_files(r)) files.push_back(std::move(f));
  for (ContentFile& f : rabbithill_texture_files()) files.push_back(std::move(f));
  for (ContentFile& f : rabbithill_line_files()) files.push_back(std::move(f));
  for (const ContentFile& f : files)
    if (f.bytes.empty() || !content_write(folder, f.name, f.bytes)) return false;
  return true;
}
