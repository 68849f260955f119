// Gradients: height profiles along a polyline (linear) or around a centre
// (radial), placed and edited point by point and painted or added into the
// ground.
#include <algorithm>
#include <cmath>

#include "editor/editor_local.h"
#include "track/track.h"

namespace {

constexpr int curve_pieces = 16;  // straight pieces a curved segment is drawn with

// The gradient's line as straight pieces with the distance along it at each
// corner, feet.
struct GradientPath {
  // Parallel arrays with one entry per corner; along starts at 0, never decreases, and its last
  // value is the path's length.
  std::vector<float> x, z, along;
  float length() const { return along.empty() ? 0 : along.back(); }
};

// Smoothstep: 0 gives 0, 0.5 gives 0.5 and 1 gives 1, with zero slope at both ends.
float ease(float s) {
  return s * s * (3 - 2 * s);
}

// Corners start at the first point. Each segment then adds its end point or, when its start point
// has kind 1, curve_pieces spline corners (the last lands exactly on the end). Missing neighbours
// at the ends are the end points themselves. No points give an empty path; one point gives a path
// of length 0.
GradientPath path_build(const Gradient& g) {
  GradientPath p;
  const std::vector<GradientPoint>& pts = g.points;
  auto add = [&](float x, float z) {
    float along = p.x.empty() ? 0 : p.along.back() + std::hypot(x - p.x.back(), z - p.z.back());
    p.x.push_back(x);
    p.z.push_back(z);
    p.along.push_back(along);
  };
  if (pts.empty()) return p;
  add(pts[0].x, pts[0].z);
  int n = static_cast<int>(pts.size());
  for (int i = 0; i + 1 < n; ++i) {
    const GradientPoint& a = pts[i];
    const GradientPoint& b = pts[i + 1];
    if (a.kind != 1) {
      add(b.x, b.z);
      continue;
    }
    // A curved segment passes through its ends with the slope of its
    // neighbours (Catmull-Rom).
    const GradientPoint& before = pts[std::max(i - 1, 0)];
    const GradientPoint& after = pts[std::min(i + 2, n - 1)];
    for (int k = 1; k <= curve_pieces; ++k) {
      float t = static_cast<float>(k) / curve_pieces, t2 = t * t, t3 = t2 * t;
      auto spline = [&](float p0, float p1, float p2, float p3) {
        return 0.5f * (2 * p1 + (-p0 + p2) * t + (2 * p0 - 5 * p1 + 4 * p2 - p3) * t2 +
                       (-p0 + 3 * p1 - 3 * p2 + p3) * t3);
      };
      add(spline(before.x, a.x, b.x, after.x), spline(before.z, a.z, b.z, after.z));
    }
  }
  return p;
}

// The profile at fraction u (0 at the start, 1 at the end) of the way.
float profile(const Gradient& g, float u) {
  // params[0] is the start height and params[1] the end. A positive params[3] quantises u down to
  // its multiples, and the 1e-4 keeps a quotient like 2.99999 from flooring to 2. For example,
  // step 0.25 with u 0.6 gives 0.5, halfway between the two heights.
  u = std::clamp(u, 0.0f, 1.0f);
  float step = g.params[3];
  if (step > 0) u = std::min(1.0f, std::floor(u / step + 1e-4f) * step);
  return g.params[0] + (g.params[1] - g.params[0]) * u;
}

// Full weight within the band's half width, easing to nothing at twice it.
float band_weight(float d, float width) {
  // With width 10, d 5 gives 1, d 15 gives 0.5 and d 20 gives 0. A width that is not positive
  // leaves only d <= width at full weight.
  if (d <= width) return 1;
  if (!(width > 0) || d >= 2 * width) return 0;
  return 1 - ease((d - width) / width);
}

bool height_on(const Gradient& g, const GradientPath& path, bool radial, float x, float z,
               float* height, float* weight) {
  // The radial form uses the first point as centre and the second for its reach, ignoring the
  // rest; the linear form needs at least one segment.
  if (g.points.size() < 2) return false;
  float width = std::max(g.params[2], 0.0f);
  if (radial) {
    const GradientPoint& c = g.points[0];
    float r = std::hypot(x - c.x, z - c.z);
    float reach = std::hypot(g.points[1].x - c.x, g.points[1].z - c.z);
    // Coinciding first two points give no height. Inside the reach the weight is 1; beyond it the
    // height stays at the end height and the weight eases to 0 over one width: reach 50 and width
    // 10 give 1 at r 50, 0.5 at r 55 and 0 at r 60.
    if (!(reach > 0)) return false;
    *height = profile(g, r / reach);
    *weight = r <= reach ? 1 : band_weight(r - reach + width, width);
    return true;
  }
  // The height comes from how far along the path its nearest point lies. The weight comes from the
  // distance to that point: full within width and 0 beyond twice width.
  float length = path.length();
  if (!(length > 0)) return false;
  float best = INFINITY, best_along = 0;
  for (size_t k = 0; k + 1 < path.x.size(); ++k) {
    float ax = path.x[k], az = path.z[k];
    float dx = path.x[k + 1] - ax, dz = path.z[k + 1] - az;
    float len2 = dx * dx + dz * dz;
    // The projection is clamped to the piece's ends; a zero-length piece from repeated points uses
    // its start, and strict < below keeps the earlier piece on ties.
    float t = len2 > 0 ? std::clamp(((x - ax) * dx + (z - az) * dz) / len2, 0.0f, 1.0f) : 0;
    float d = std::hypot(x - (ax + dx * t), z - (az + dz * t));
    if (d < best) {
      best = d;
      best_along = path.along[k] + (path.along[k + 1] - path.along[k]) * t;
    }
  }
  *height = profile(g, best_along / length);
  *weight = band_weight(best, width);
  return true;
}

Gradient* selected(EditorState* e) {
  if (e->selected_gradient < 0 || e->selected_gradient >= static_cast<int>(e->gradients.size())) {
    e->status = "No gradient selected";
    return nullptr;
  }
  return &e->gradients[e->selected_gradient];
}

// The gradient controls show the selected gradient.
void controls_from_gradient(EditorState* e, const Gradient& g) {
  // Values are clamped to each control's range, so a control can show less than the gradient
  // holds; ctl_height shows the rise params[1] - params[0].
  auto set = [&](int control, double v) {
    EditorControl& c = e->controls[control];
    c.value = std::clamp(v, c.min, c.max);
  };
  set(ctl_height, g.params[1] - g.params[0]);
  set(ctl_gradient_spacing, g.params[2]);
  set(ctl_granularity, g.params[3]);
}

// Paints (sets the profile) or adds (raises by the profile's rise from its
// start) gradient g at each sample of box, by fraction weight(i, j).
template <typename Weight>
void gradient_into(EditorState* e, Track* track, const Gradient& g, bool radial, bool add,
                   SampleBox box, Weight weight) {
  Terrain& t = track->terrain;
  GradientPath path = path_build(g);
  // Begun before any height changes, so the box's old lighting is captured, and finished after the
  // loop.
  HeightEdit edit = heights_edit_begin(t, box);
  for (int j = box.j0; j <= box.j1; ++j) {
    for (int i = box.i0; i <= box.i1; ++i) {
      float x = i * t.spacing, z = j * t.spacing;
      float f = weight(x, z);
      if (f == 0) continue;
      float h = 0, band = 0;
      if (!height_on(g, path, radial, x, z, &h, &band) || band <= 0) continue;
      float& stored = t.heights[i + static_cast<size_t>(j) * t.grid_size];
      float old_height = stored;
      // Add raises by the profile's rise times f times band, lowering where f is negative: start
      // 5, h 20 and f 0.5 add 7.5. Paint moves toward h by |f| times band: old 10, h 20 and f 0.5
      // give 15.
      float next = add ? old_height + (h - g.params[0]) * f * band
                       : old_height + (h - old_height) * std::fabs(f) * band;
      stored = submode_limit(e, old_height, next);
    }
  }
  heights_edit_finish(e, track, edit);
}

// Nearest point within radius of (x, z): gradient and point index, or -1.
void nearest_point(const EditorState* e, float x, float z, float radius, int* gradient,
                   int* point) {
  *gradient = *point = -1;
  // A point exactly at radius counts, and with <= a later point at equal distance replaces an
  // earlier one. Both outputs stay -1 when no point is in reach.
  float best = radius;
  for (size_t gi = 0; gi < e->gradients.size(); ++gi) {
    const std::vector<GradientPoint>& pts = e->gradients[gi].points;
    for (size_t pi = 0; pi < pts.size(); ++pi) {
      float d = std::hypot(pts[pi].x - x, pts[pi].z - z);
      if (d <= best) {
        best = d;
        *gradient = static_cast<int>(gi);
        *point = static_cast<int>(pi);
      }
    }
  }
}

}  // namespace

bool editor_gradient_height(const Gradient& g, bool radial, float x, float z, float* height,
                            float* weight) {
  return height_on(g, path_build(g), radial, x, z, height, weight);
}

bool editor_gradient_apply(EditorState* e, Track* track, bool radial, bool add) {
  Gradient* g = selected(e);
  // Does nothing without a selected gradient or heights; otherwise a snapshot is taken before the
  // whole field is changed at full weight.
  if (!g || track->terrain.heights.empty()) return false;
  editor_snapshot(e, track);
  const Terrain& t = track->terrain;
  SampleBox all{0, 0, t.grid_size - 1, t.grid_size - 1};
  gradient_into(e, track, *g, radial, add, all, [](float, float) { return 1.0f; });
  return true;
}

void gradient_paint(EditorState* e, Track* track, float dt, bool radial, bool add) {
  Gradient* g = selected(e);
  if (!g) return;
  float radius = static_cast<float>(e->controls[ctl_radius].value);
  // A negative Strength makes the weight negative, which lowers in add mode but, through fabs,
  // still pulls toward the profile in paint mode. Strength 2, dt 0.1 and brush weight 0.5 give
  // 0.1; the weight is capped at 1.
  float rate = static_cast<float>(e->controls[ctl_strength].value) * dt;
  SampleBox box = sample_box(track->terrain, e->cursor[0], e->cursor[2], radius);
  if (box.empty()) return;
  float cx = e->cursor[0], cz = e->cursor[2];
  gradient_into(e, track, *g, radial, add, box, [&](float x, float z) {
    float w = editor_brush_weight(e, std::hypot(x - cx, z - cz));
    float f = std::min(1.0f, std::fabs(rate) * w);
    return rate < 0 ? -f : f;
  });
}

void gradient_stroke_begin(EditorState* e, Track* track) {
  float radius = static_cast<float>(e->controls[ctl_radius].value);
  // Edit mode only selects the nearest point within Radius and shows its gradient on the controls.
  if (e->tool == EditorTool::gradient_edit) {
    nearest_point(e, e->cursor[0], e->cursor[2], radius, &e->selected_gradient, &e->selected_point);
    if (e->selected_gradient >= 0) {
      controls_from_gradient(e, e->gradients[e->selected_gradient]);
    } else {
      e->status = "No gradient selected";
    }
    return;
  }
  // Placement: a point at the cursor on the selected gradient, or on a new
  // one starting at the ground's height there.
  if (e->selected_gradient < 0 || e->selected_gradient >= static_cast<int>(e->gradients.size()))
    editor_action(e, track, ctl_new_gradient);
  Gradient& g = e->gradients[e->selected_gradient];
  // A gradient's first point sets the start height from the cursor's height and the end height to
  // the Height control above that.
  if (g.points.empty()) {
    g.params[0] = e->cursor[1];
    g.params[1] = g.params[0] + static_cast<float>(e->controls[ctl_height].value);
  }
  GradientPoint p;
  p.kind = static_cast<uint8_t>(e->controls[ctl_segment_type].value);
  p.x = e->cursor[0];
  p.z = e->cursor[2];
  g.points.push_back(p);
  // The new point is selected so that dragging moves it.
  e->selected_point = static_cast<int>(g.points.size()) - 1;
}

void gradient_stroke_drag(EditorState* e, Track*) {
  // Moves the selected point with the cursor while stroking; both indexes are checked first.
  if (!e->stroking || e->selected_gradient < 0 ||
      e->selected_gradient >= static_cast<int>(e->gradients.size()))
    return;
  Gradient& g = e->gradients[e->selected_gradient];
  if (e->selected_point < 0 || e->selected_point >= static_cast<int>(g.points.size())) return;
  g.points[e->selected_point].x = e->cursor[0];
  g.points[e->selected_point].z = e->cursor[2];
}

void gradient_erase(EditorState* e) {
  int gi, pi;
  nearest_point(e, e->cursor[0], e->cursor[2], static_cast<float>(e->controls[ctl_radius].value),
                &gi, &pi);
  if (gi < 0) return;
  std::vector<GradientPoint>& pts = e->gradients[gi].points;
  pts.erase(pts.begin() + pi);
  // Removing a gradient's last point removes the gradient. A selected gradient after it shifts
  // down by one, a selection of it is cleared, and the point selection is always cleared.
  if (pts.empty()) {
    e->gradients.erase(e->gradients.begin() + gi);
    if (e->selected_gradient == gi) e->selected_gradient = -1;
    if (e->selected_gradient > gi) e->selected_gradient--;
  }
  e->selected_point = -1;
}
