// The shared layout of the generator's venues: jumps and bumps along the
// lap, the lap and start straight as sampled paths with their widths,
// berms, base heights and surfaces, and the writing of a whole track
// directory.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "venue.h"

namespace {
// Turns degrees into radians for the slope angles the profile builders take.
constexpr float degrees = 3.14159265f / 180;
}  // namespace

// Adds a corner at height h, placed along the run so that the slope from the last corner rises or
// falls at a degrees; the last corner must already exist. For example, from 0 up to 5 ft at 28°,
// the run is 5 / tan 28° ≈ 9.4 ft.
void Profile::slope_to(float h, float a) {
  float run = std::abs(h - corners.back().second) / std::tan(a * degrees);
  corners.push_back({corners.back().first + run, h});
}

// Adds a corner run feet further on at the same height as the last one.
void Profile::flat(float run) {
  corners.push_back({corners.back().first + run, corners.back().second});
}

// Highest corner height, never below 0 because the search starts from 0.
float Profile::top() const {
  float top = 0;
  for (auto& c : corners) top = std::max(top, c.second);
  return top;
}

// Height at a distance along the profile, found by straight-line interpolation between the two
// corners around it; 0 at or outside the ends. A vertical step (two corners at the same run) gives
// the upper corner's height.
float Profile::at(float run) const {
  if (run <= 0 || run >= length()) return 0;
  for (size_t k = 1; k < corners.size(); k++)
    if (run <= corners[k].first) {
      auto [r0, h0] = corners[k - 1];
      auto [r1, h1] = corners[k];
      return r1 > r0 ? h0 + (h1 - h0) * (run - r0) / (r1 - r0) : h1;
    }
  return 0;
}

Profile table_top(float height, float face, float top, float landing) {
  Profile p{{{0, 0}}};
  p.slope_to(height, face);
  p.flat(top);
  p.slope_to(0, landing);
  return p;
}

// Take-off face with a 2 ft lip, a steep 40° drop, the gap, a back face up to a 4 ft landing top,
// then the landing down to the ground.
Profile double_jump(float height, float face, float gap, float landing, float back) {
  Profile p{{{0, 0}}};
  p.slope_to(height, face);
  p.flat(2);  // a short lip, so the face keeps its height on a 2 ft grid
  p.slope_to(0, 40);
  p.flat(gap);
  p.slope_to(height, back);
  p.flat(4);
  p.slope_to(0, landing);
  return p;
}

// Count humps, each a face, a 2 ft lip and a landing, with gap feet of flat between humps.
// rhythm_jumps(2, 3.5, 24, 6, 22) gives humps of about 7.9 + 2 + 8.7 ≈ 18.5 ft and about 43 ft in
// all.
Profile rhythm_jumps(int count, float height, float face, float gap, float landing) {
  Profile p{{{0, 0}}};
  for (int k = 0; k < count; k++) {
    if (k > 0) p.flat(gap);
    p.slope_to(height, face);
    p.flat(2);
    p.slope_to(0, landing);
  }
  return p;
}

// Height added to the lap at distance u by every jump and bump run; overlapping features add
// together. A bump run's sin² makes count humps, each one period long, peaking at its height and
// zero at both ends; with an 11 ft period the peak is 5.5 ft into each hump.
float venue_lap_profile(const Venue& v, float u) {
  float h = 0;
  for (const PlacedJump& j : v.jumps) h += j.profile.at(u - j.start);
  for (const BumpRun& b : v.bumps) {
    float run = u - b.start;
    if (run > 0 && run < b.count * b.period) {
      float s = std::sin(3.14159265f * run / b.period);
      h += b.height * s * s;
    }
  }
  return h;
}

// True when u lies within 10 ft of a bump run whose name begins with name; the match is on the
// prefix only.
bool venue_in_bumps(const Venue& v, float u, const char* name) {
  for (const BumpRun& b : v.bumps)
    if (strncmp(b.name, name, strlen(name)) == 0 && u > b.start - 10 &&
        u < b.start + b.count * b.period + 10)
      return true;
  return false;
}

namespace {

// Box filter over a path's values, repeated; wraps on a closed path.
void path_smooth(std::vector<float>* v, int radius, int passes, bool closed) {
  // Each pass replaces every value with the mean of up to 2·radius+1 neighbours, read from the
  // previous pass. Near the ends of an open path fewer values are averaged, while a closed path
  // wraps round.
  int n = static_cast<int>(v->size());
  for (int pass = 0; pass < passes; pass++) {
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
  // u is the arc length to each point; a closed path's length also counts the segment back to the
  // first point.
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
  path.length = closed ? u + std::hypot(line[0].x - line[n - 1].x, line[0].z - line[n - 1].z) : u;
  auto at = [&](int k) -> const LayoutPoint& {
    return line[closed ? (k % n + n) % n : std::clamp(k, 0, n - 1)];
  };
  // Tangents come from the central difference of the two neighbours; on an open path the ends
  // clamp to themselves, which gives a one-sided difference.
  for (int k = 0; k < n; k++) {
    float dx = at(k + 1).x - at(k - 1).x, dz = at(k + 1).z - at(k - 1).z;
    float len = std::hypot(dx, dz);
    path.points[k].tx = dx / len;
    path.points[k].tz = dz / len;
  }
  std::vector<float> curvature(n, 0);
  // Curvature is the signed angle between the neighbours' tangents over the distance between them;
  // the ends of an open path stay 0. It is then smoothed to take out sampling jitter.
  for (int k = 0; k < n; k++) {
    if (!closed && (k == 0 || k == n - 1)) continue;
    const PathPoint& a = path.points[closed ? (k + n - 1) % n : k - 1];
    const PathPoint& b = path.points[closed ? (k + 1) % n : k + 1];
    float turn = std::atan2(a.tx * b.tz - a.tz * b.tx, a.tx * b.tx + a.tz * b.tz);
    float run = std::hypot(b.x - a.x, b.z - a.z);
    curvature[k] = run > 0 ? turn / run : 0;
  }
  path_smooth(&curvature, 8, 2, closed);
  for (int k = 0; k < n; k++) path.points[k].curvature = curvature[k];
  return path;
}

// The base is the field height under each point, box-smoothed over radius points in three passes
// so the track does not copy every ripple of the field.
void path_set_base(const VenueBuild& r, TrackPath* path, int radius) {
  std::vector<float> base;
  for (const PathPoint& p : path->points) base.push_back(venue_field_height(r, p.x, p.z));
  path_smooth(&base, radius, 3, path->closed);
  for (size_t k = 0; k < base.size(); k++) path->points[k].base = base[k];
}

}  // namespace

// Within 80 ft of the start straight the ground is levelled to the field height at the straight's
// end, and beyond 200 ft it is the raw field. The projection uses the first point's tangent, which
// fits because the start is built as a straight line; the clamp measures distance to the segment
// rather than the infinite line.
float venue_field_height(const VenueBuild& r, float x, float z) {
  FieldHeight raw = r.venue->field;
  float h = raw(x, z);
  if (r.start.points.empty()) return h;
  // The start area is levelled to the height of the merge.
  const PathPoint& a = r.start.points.front();
  const PathPoint& b = r.start.points.back();
  float along = std::clamp((x - a.x) * a.tx + (z - a.z) * a.tz, 0.0f, r.start.length);
  float d = std::hypot(x - (a.x + a.tx * along), z - (a.z + a.tz * along));
  float level = raw(b.x, b.z);
  return h + (level - h) * (1 - smooth_step(80, 200, d));
}

// u wraps on a closed path (−10 on a path of 1000 becomes 990) and clamps on an open one.
// upper_bound finds the first point past u, so k starts the segment that holds u. The closing
// segment of a closed path ends at path.length. Numeric fields are interpolated, while the rest,
// such as surface and tangent, come from the nearer point.
PathPoint path_at(const TrackPath& path, float u) {
  const std::vector<PathPoint>& pts = path.points;
  int n = static_cast<int>(pts.size());
  if (path.closed)
    u = std::fmod(std::fmod(u, path.length) + path.length, path.length);
  else
    u = std::clamp(u, 0.0f, path.length);
  int k = static_cast<int>(std::upper_bound(pts.begin(), pts.end(), u,
                                            [](float v, const PathPoint& p) { return v < p.u; }) -
                           pts.begin()) -
          1;
  k = std::clamp(k, 0, n - 1);
  const PathPoint& a = pts[k];
  if (!path.closed && k == n - 1) return a;
  const PathPoint& b = pts[(k + 1) % n];
  float span = (k + 1 < n ? b.u : path.length) - a.u;
  float f = span > 0 ? (u - a.u) / span : 0;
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

// Returns the fraction along a→b of the point nearest (x, z), clamped to the segment, and passes
// back the squared distance; a zero-length segment gives 0.
float segment_nearest(const PathPoint& a, const PathPoint& b, float x, float z, float* distance2) {
  float ex = b.x - a.x, ez = b.z - a.z;
  float len2 = ex * ex + ez * ez;
  float t = len2 > 0 ? std::clamp(((x - a.x) * ex + (z - a.z) * ez) / len2, 0.0f, 1.0f) : 0;
  float dx = x - (a.x + ex * t), dz = z - (a.z + ez * t);
  *distance2 = dx * dx + dz * dz;
  return t;
}

// lateral is the cross product of the segment's tangent with the offset, so its sign gives the
// side of the path. sample_height treats a sign opposite to the curvature's as the outside of a
// turn.
TrackPlace place_on_segment(const VenueBuild& r, int path, int k, float t, float x, float z) {
  const TrackPath& p = track_path(r, path);
  const PathPoint& a = p.points[k];
  const PathPoint& b = p.points[(k + 1) % p.points.size()];
  float px = a.x + (b.x - a.x) * t, pz = a.z + (b.z - a.z) * t;
  TrackPlace place;
  place.path = path;
  place.u = a.u + t * std::hypot(b.x - a.x, b.z - a.z);
  place.distance = std::hypot(x - px, z - pz);
  place.lateral = a.tx * (z - pz) - a.tz * (x - px);
  place.point = path_at(p, place.u);
  return place;
}

// Tries every visited segment of every path; if none is visited the result is a default
// TrackPlace{}.
TrackPlace track_place(const VenueBuild& r, float x, float z) {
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

// The order matters: path_set_base reads the field through venue_field_height, which levels around
// r->start, so the start straight must exist first.
void venue_layout_build(VenueBuild* r) {
  const Venue& v = *r->venue;
  r->lap = path_from_line(layout_centre_line(v.dir), true);

  // The start straight runs into the lap along the lap's direction at the merge.
  const PathPoint& merge = r->lap.points.front();
  std::vector<LayoutPoint> straight;
  // Points about 2 ft apart, from start_length behind the merge forward to the merge itself; 260
  // ft gives 131 points.
  int steps = static_cast<int>(v.start_length / 2);
  for (int k = 0; k <= steps; k++) {
    float back = v.start_length * (steps - k) / steps;
    straight.push_back({merge.x - merge.tx * back, merge.z - merge.tz * back});
  }
  r->start = path_from_line(straight, false);
  r->gate_line = v.start_gate_line;
  r->finish_u = v.finish_line;

  for (PathPoint& p : r->lap.points) {
    float radius = std::abs(p.curvature) > 1e-6f ? 1 / std::abs(p.curvature) : 1e6f;
    // 0 for radii at or above berm_radius, rising to 1 at 80 ft tighter. With berm_radius 130, a
    // 90 ft radius gives 0.5, so for bricktown the track is 12 + 4·0.5 = 14 ft half width with a 2
    // ft berm.
    float turn = std::clamp((v.berm_radius - radius) / 80, 0.0f, 1.0f);
    p.half_width = v.half_width + v.turn_widening * turn;
    p.berm = v.berm_height * turn;
    p.profile = venue_lap_profile(v, p.u);
    p.surface = v.lap_surface(v, p.u, radius);
  }
  for (PathPoint& p : r->start.points) {
    // Holds the pad's full width for the first 70 ft, then narrows to one foot wider than the lap
    // by 40 ft before the merge. For bricktown at u = 145: 72 + (13 − 72)·0.5 = 42.5 ft.
    float narrowing = std::clamp((p.u - 70) / (v.start_length - 110), 0.0f, 1.0f);
    p.half_width = v.start_pad_half_width + (v.half_width + 1 - v.start_pad_half_width) * narrowing;
    p.surface = v.start_surface;
  }
  path_set_base(*r, &r->lap, static_cast<int>(v.base_smoothing));
  // The start area is level, at the lap's height where the two meet.
  for (PathPoint& p : r->start.points) p.base = r->lap.points.front().base;

  // The span of each jump and bump run along the lap, sorted by where it starts.
  for (const PlacedJump& j : v.jumps)
    r->features.push_back({j.start, j.start + j.profile.length(), j.name, j.profile.top()});
  for (const BumpRun& b : v.bumps)
    r->features.push_back({b.start, b.start + b.count * b.period, b.name, b.height});
  std::sort(r->features.begin(), r->features.end(),
            [](const LapFeature& a, const LapFeature& b) { return a.start < b.start; });
}

namespace {

// The values the game takes from a lighting file's text: the same parse of
// the same text, then the sun vector normalised.
void lighting_set_from_text(const char* lighting_text) {
  // Resets the global lighting, then reads each key at the start of a line. A key on the text's
  // first line has no newline before it, so it is found through the fallback to offset 0. Only the
  // sun vector is normalised.
  lighting = Lighting{};
  struct Key {
    const char* key;
    float* value;
  };
  const Key keys[] = {{"sun_vector ", lighting.sun_vector},
                      {"sun_color ", lighting.sun_color},
                      {"ambient ", lighting.ambient},
                      {"global_ambient ", lighting.global_ambient}};
  std::string text = lighting_text;
  for (const Key& k : keys) {
    size_t at = text.find(std::string("\n") + k.key);
    at = at == std::string::npos ? 0 : at + 1;
    sscanf(text.c_str() + at + strlen(k.key), " [ %f %f %f ] ", &k.value[0], &k.value[1],
           &k.value[2]);
  }
  float* v = lighting.sun_vector;
  float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  for (int i = 0; i < 3; ++i) v[i] /= length;
}

}  // namespace

ContentFile venue_map_file(const VenueBuild& r) {
  const int size = 256;
  const Terrain& t = r.terrain;
  GenImage map = image_make(size, size, 4);
  int n = t.grid_size;
  for (int b = 0; b < size; b++)
    for (int a = 0; a < size; a++) {
      const TrackPlace& place = r.places[(2 * a + 1) + static_cast<size_t>(2 * b + 1) * n];
      if (place.path < 0) continue;
      float hw = place.point.half_width;
      float cover = std::clamp((hw + 2 - place.distance) / 4, 0.0f, 1.0f);
      uint8_t* px = image_at(&map, a, b);
      px[0] = px[1] = px[2] = 255;
      px[3] = channel_byte(cover * (place.path == 0 ? 255 : 110));
    }
  return {std::string(r.venue->dir) + "/map.png", png_bytes(map)};
}

bool venue_write(const std::string& folder, const Venue& v) {
  VenueBuild r;
  r.venue = &v;
  venue_layout_build(&r);
  // Lighting must be set before the ground is built, because the shadow march reads the global sun
  // vector.
  lighting_set_from_text(v.lighting);
  venue_ground_build(&r);

  const std::string dir = std::string(v.dir) + "/";
  std::vector<ContentFile> files = venue_ground_files(r);
  files.push_back({dir + "tileinfo", v.tileinfo});
  files.push_back({dir + "texturelist", v.texturelist});
  files.push_back({dir + "lighting", v.lighting});
  files.push_back({dir + "desc", std::string(v.long_name) + "\n"});
  files.push_back(venue_map_file(r));
  files.push_back(venue_edinfo_file(r));
  for (ContentFile& f : venue_object_files(r)) files.push_back(std::move(f));
  for (ContentFile& f : venue_texture_files(v)) files.push_back(std::move(f));
  for (ContentFile& f : venue_line_files(v)) files.push_back(std::move(f));
  // Stops at the first empty file or failed write; files written before it stay.
  for (const ContentFile& f : files)
    if (f.bytes.empty() || !content_write(folder, f.name, f.bytes)) return false;
  return true;
}

// Built once, on first use; this order is the order venues_write follows.
const std::vector<const Venue*>& venues() {
  static const std::vector<const Venue*> all = {&rabbithill_venue(), &sandridge_venue(),
                                                &bricktown_venue()};
  return all;
}

// Stops at the first venue that fails, so the venues after it are not written.
bool venues_write(const std::string& folder) {
  for (const Venue* v : venues())
    if (!venue_write(folder, *v)) return false;
  return true;
}
