// Tyre and ground contact: the wheel torus and part spheres against the height
// field, track objects, bike against bike, the bump timer and the roost step.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "bike/bike.h"
#include "bike/step_work.h"
#include "track/track.h"

int bike_roost_frequency = 250;
BikeRoostEmit bike_roost_emit = nullptr;

namespace {

constexpr double step_length = 1.0 / 128;  // seconds, one tick
constexpr double pi = 3.14159265358979323846;
// Soft ERP and CFM, friction approximation 1 in both directions.
constexpr int contact_mode =
    dContactSoftERP | dContactSoftCFM | dContactApprox1_1 | dContactApprox1_2;
static_assert(contact_mode == 12312);
constexpr double part_stiffness = 2500, part_damping = 250;      // part spheres on the ground
constexpr double wheel_stiffness = 25000, wheel_damping = 2500;  // a tyre struck by a shape
constexpr double max_pair_force = 1000;  // lbf, bike contacts beyond the first pair of a tick
constexpr double object_radius = 6;      // feet around the bike searched for objects
constexpr int max_query_cells = 64;      // cells per axis; more means a broken position
// Feet kept between a shape and anything a bounding test leaves out: far more than
// the rounding of the distances it stands for, so such a test never drops a contact.
constexpr double bound_slack = 1.0 / 1024;

struct V3 {
  double x, y, z;
};
V3 operator+(V3 a, V3 b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z};
}
V3 operator-(V3 a, V3 b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
V3 operator*(double k, V3 a) {
  return {k * a.x, k * a.y, k * a.z};
}
double dot(V3 a, V3 b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
V3 cross(V3 a, V3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double length(V3 a) {
  return std::sqrt(dot(a, a));
}
V3 v3(const dReal* p) {
  return {p[0], p[1], p[2]};
}
V3 v3(const float* p) {
  return {p[0], p[1], p[2]};
}
void store(V3 a, float* out) {
  out[0] = static_cast<float>(a.x);
  out[1] = static_cast<float>(a.y);
  out[2] = static_cast<float>(a.z);
}
bool finite(V3 a) {
  return std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z);
}

// One ground triangle with its unit normal pointing up.
struct Triangle {
  V3 p[3];
  V3 n;
};

// Whether q (in the triangle's plane) lies inside it, tested in the x-z
// projection, which no height-field triangle degenerates in.
bool triangle_contains(const Triangle& t, V3 q) {
  double s = 0;
  bool neg = false, pos = false;
  for (int k = 0; k < 3; k++) {
    V3 a = t.p[k], b = t.p[(k + 1) % 3];
    s = (b.x - a.x) * (q.z - a.z) - (b.z - a.z) * (q.x - a.x);
    if (s < -1e-9) neg = true;
    if (s > 1e-9) pos = true;
  }
  return !(neg && pos);
}

// A segment: its start, the step to its end and that step's square length.
struct Segment {
  V3 a, d;
  double dd;
};

Segment segment_make(V3 a, V3 b) {
  V3 d = b - a;
  return {a, d, dot(d, d)};
}

// The segment's point at parameter t.
V3 segment_point(const Segment& s, double t) {
  return s.a + t * s.d;
}

// The point of the segment nearest to p, as the parameter t in [0, 1].
inline double segment_nearest(const Segment& s, V3 p) {
  if (!(s.dd > 0)) return 0;
  return std::clamp(dot(p - s.a, s.d) / s.dd, 0.0, 1.0);
}

// Bit for bit, so that a NaN is itself and -0 is not 0.
bool same_bits(double a, double b) {
  uint64_t x, y;
  std::memcpy(&x, &a, sizeof x);
  std::memcpy(&y, &b, sizeof y);
  return x == y;
}

// The deepest contact found so far by a query.
struct Deepest {
  double depth = 0;
  V3 point{0, 0, 0};
  V3 normal{0, 1, 0};
  void offer(double d, V3 p, V3 n) {
    if (d > depth) {
      depth = d;
      point = p;
      normal = n;
    }
  }
};

// Calls visit(triangle) for both triangles of every grid cell that meets the
// square of half-width half around (cx, cz). Cells split like the height query:
// along (i, j)-(i+1, j+1) when i + j is even, along the other diagonal when odd.
// A cell whose four corners all lie below floor is left out: every point of it is
// then further below the query's lowest point than any contact could reach.
// The cells meeting the square of half-width half around (cx, cz): columns i0 to
// i1 and rows j0 to j1. False for a square too large for any real query, or not finite.
struct CellRange {
  long i0, i1, j0, j1;
};

bool cell_range(const Terrain* t, double cx, double cz, double half, CellRange* r) {
  double s = t->spacing;
  double i0 = std::floor((cx - half) / s), i1 = std::ceil((cx + half) / s) - 1;
  double j0 = std::floor((cz - half) / s), j1 = std::ceil((cz + half) / s) - 1;
  if (!(i1 - i0 < max_query_cells && j1 - j0 < max_query_cells)) return false;  // also NaN
  if (!(std::fabs(i0) < 1e9 && std::fabs(j0) < 1e9)) return false;
  *r = {static_cast<long>(i0), static_cast<long>(i1), static_cast<long>(j0), static_cast<long>(j1)};
  return true;
}

// The height sample at grid point (i, j), indices clamped to the grid.
double sample_height(const Terrain* t, long i, long j) {
  long last = t->grid_size - 1;
  long a = std::clamp(i, 0L, last);
  long b = std::clamp(j, 0L, last);
  return static_cast<double>(t->heights[a + static_cast<size_t>(b) * t->grid_size]);
}

// The highest sample of the cells meeting the square; infinite when the square is
// not a usable query, so that nothing is ever judged clear of the ground by it.
double ground_top(const Terrain* t, double cx, double cz, double half) {
  CellRange r;
  if (!cell_range(t, cx, cz, half, &r)) return INFINITY;
  // Indices clamped to the grid as sample_height clamps them, a row at a time.
  long last = t->grid_size - 1;
  long a0 = std::clamp(r.i0, 0L, last), a1 = std::clamp(r.i1 + 1, 0L, last);
  double top = -INFINITY;
  for (long j = r.j0; j <= r.j1 + 1; j++) {
    const float* row =
        t->heights.data() + static_cast<size_t>(std::clamp(j, 0L, last)) * t->grid_size;
    float row_top = -INFINITY;
    for (long a = a0; a <= a1; a++) row_top = std::max(row_top, row[a]);
    top = std::max(top, static_cast<double>(row_top));
  }
  return top;
}

template <typename Visit>
void cells_visit(const Terrain* t, double cx, double cz, double half, double floor, Visit&& visit) {
  double s = t->spacing;
  CellRange r;
  if (!cell_range(t, cx, cz, half, &r)) return;
  auto height = [&](long i, long j) { return sample_height(t, i, j); };
  auto emit = [&](V3 a, V3 b, V3 c) {
    Triangle tri{{a, b, c}, cross(c - a, b - a)};
    if (tri.n.y < 0) tri.n = -1.0 * tri.n;
    tri.n = (1 / length(tri.n)) * tri.n;
    visit(tri);
  };
  for (long j = r.j0; j <= r.j1; j++) {
    for (long i = r.i0; i <= r.i1; i++) {
      double h00 = height(i, j), h10 = height(i + 1, j);
      double h01 = height(i, j + 1), h11 = height(i + 1, j + 1);
      if (h00 < floor && h10 < floor && h01 < floor && h11 < floor) continue;
      V3 p00{i * s, h00, j * s}, p10{(i + 1) * s, h10, j * s};
      V3 p01{i * s, h01, (j + 1) * s}, p11{(i + 1) * s, h11, (j + 1) * s};
      if (((i + j) & 1) == 0) {
        emit(p00, p10, p11);
        emit(p00, p11, p01);
      } else {
        emit(p00, p10, p01);
        emit(p10, p11, p01);
      }
    }
  }
}

// The finished answer: a downward normal becomes level, or straight up when
// hardly anything of it is horizontal.
GroundHit hit_finish(const Deepest& d) {
  GroundHit hit;
  if (!(d.depth > 0)) return hit;
  V3 n = d.normal;
  if (n.y < 0) {
    if (n.x * n.x + n.z * n.z < 1.0 / 1024) {
      n = {0, 1, 0};
    } else {
      n.y = 0;
    }
  }
  n = (1 / length(n)) * n;
  hit.found = true;
  hit.depth = static_cast<float>(d.depth);
  store(d.point, hit.point);
  store(n, hit.normal);
  return hit;
}

bool terrain_usable(const Terrain* t) {
  return t && t->spacing > 0 && t->grid_size > 0 &&
         t->heights.size() >= static_cast<size_t>(t->grid_size) * t->grid_size;
}

// The tyre's centre circle: centre, unit axle and radius.
struct Circle {
  V3 c, a;
  double r;
};

// The point of the circle nearest to p. Inline, like segment_nearest: the
// alternating projection below spends most of the torus test in them.
inline V3 circle_nearest(const Circle& k, V3 p) {
  V3 d = p - k.c;
  V3 radial = d - dot(d, k.a) * k.a;
  double rho = length(radial);
  if (!(rho > 1e-12)) {
    // p on the axle: every circle point is equally near; take one across it.
    V3 side = std::fabs(k.a.y) < 0.9 ? V3{0, 1, 0} : V3{1, 0, 0};
    radial = side - dot(side, k.a) * k.a;
    rho = length(radial);
  }
  return k.c + (k.r / rho) * radial;
}

// Nearest points of a segment and the circle, by alternating projection from
// the segment point nearest the circle's centre (at t_centre) and from both ends.
double segment_circle(const Segment& s, double t_centre, const Circle& k, V3* on_segment,
                      V3* on_circle) {
  double best = INFINITY;
  const double starts[3] = {t_centre, 0.0, 1.0};
  for (int n = 0; n < 3; n++) {
    double t = starts[n];
    // A start the same as the first would only repeat its course.
    if (n > 0 && same_bits(t, starts[0])) continue;
    V3 q = segment_point(s, t);
    V3 r = circle_nearest(k, q);
    for (int it = 0; it < 6; it++) {
      double next = segment_nearest(s, r);
      // Back at the same point: every further step repeats this one.
      if (same_bits(next, t)) break;
      t = next;
      q = segment_point(s, t);
      r = circle_nearest(k, q);
    }
    double d = length(r - q);
    if (d < best) {
      best = d;
      *on_segment = q;
      *on_circle = r;
    }
  }
  if (best == INFINITY) {
    *on_segment = s.a;
    *on_circle = circle_nearest(k, s.a);
  }
  return best;
}

// The deepest tyre contact so far, with the rank of the test that found it: the
// tests run out of their listed order, and the result is as if they ran in it,
// where among equally deep contacts the first listed holds.
struct DeepestRanked {
  Deepest deepest;
  long rank = -1;
  // Whether a contact of depth d found by the test of rank r would displace the one kept.
  bool beats(double d, long r) const {
    return d > deepest.depth || (d == deepest.depth && rank >= 0 && r < rank);
  }
  void offer(double d, V3 p, V3 n, long r) {
    if (!beats(d, r)) return;
    deepest.depth = d;
    deepest.point = p;
    deepest.normal = n;
    rank = r;
  }
};

// Ranks of a triangle's tests in the listed order: its face, then its three edges.
long face_rank(long triangle) {
  return 4 * triangle;
}
long edge_rank(long triangle, int e) {
  return 4 * triangle + 1 + e;
}

// Torus against one triangle's face. Inside the face the penetration is measured
// from the circle's lowest point along the face normal, so a tyre pushed through
// the ground reports more than its tube radius.
void torus_face(const Triangle& t, long index, const Circle& k, double tube, DeepestRanked* best) {
  V3 n = t.n;
  V3 w = n - dot(n, k.a) * k.a;
  double wl = length(w);
  V3 low = wl > 1e-9 ? k.c - (k.r / wl) * w : k.c;
  double sd = dot(n, low - t.p[0]);
  // Only a deeper point can change the answer; the containment test is the dearer.
  if (best->beats(tube - sd, face_rank(index))) {
    V3 q = low - sd * n;
    if (triangle_contains(t, q)) best->offer(tube - sd, q, n, face_rank(index));
  }
}

// Whether the segment stays further than limit from p by a margin that the
// rounding of the exact test (nearest parameter, then its distance) cannot close,
// told without a division or a root: most edges under a tyre are that far.
bool edge_clearly_far(const Segment& s, V3 p, double limit) {
  V3 u = p - s.a;
  double uu = dot(u, u), ud = dot(u, s.d);
  double lim = limit * (1 + 1e-9);
  // Far from the segment, the products below would lose too much to rounding.
  if (!(limit > 0) || !(uu < 1e4 * limit * limit)) return false;
  if (!(s.dd > 0) || ud <= 0) return uu > lim * lim;
  if (ud >= s.dd) {
    V3 v = p - (s.a + s.d);
    return dot(v, v) > lim * lim;
  }
  // Square distance from the line, times dd.
  return uu * s.dd - ud * ud > lim * lim * s.dd;
}

// Torus against one triangle's edges: the nearest edge point to the circle.
void torus_edges(const Triangle& t, long index, const Circle& k, double tube, DeepestRanked* best) {
  double reach = k.r + tube;
  // Each corner's distance along the axle.
  double h[3];
  for (int e = 0; e < 3; e++) h[e] = dot(t.p[e] - k.c, k.a);
  for (int e = 0; e < 3; e++) {
    double ha = h[e], hb = h[(e + 1) % 3];
    if ((ha > tube && hb > tube) || (ha < -tube && hb < -tube)) continue;
    // No point of the edge is nearer the circle than its distance along the axle
    // or its distance from the centre less the radius: an edge that cannot come
    // within tube - depth cannot deepen the contact. The slack keeps an edge as
    // deep as the contact kept, which may still come first in the listed order.
    double gap = tube - best->deepest.depth + bound_slack;
    if ((ha > gap && hb > gap) || (ha < -gap && hb < -gap)) continue;
    Segment s = segment_make(t.p[e], t.p[(e + 1) % 3]);
    if (edge_clearly_far(s, k.c, std::min(reach, k.r + gap))) continue;
    double t_centre = segment_nearest(s, k.c);
    double centre_gap = length(segment_point(s, t_centre) - k.c);
    if (centre_gap > reach || centre_gap - k.r > gap) continue;
    V3 on_seg{0, 0, 0}, on_circle{0, 0, 0};
    double d = segment_circle(s, t_centre, k, &on_seg, &on_circle);
    if (!best->beats(tube - d, edge_rank(index, e))) continue;
    V3 normal = d > 1e-12 ? (1 / d) * (on_circle - on_seg) : t.n;
    best->offer(tube - d, on_seg, normal, edge_rank(index, e));
  }
}

void sphere_triangle(const Triangle& t, V3 c, double radius, Deepest* best) {
  double sd = dot(t.n, c - t.p[0]);
  V3 q = c - sd * t.n;
  if (radius - sd > best->depth && triangle_contains(t, q)) best->offer(radius - sd, q, t.n);
  for (int e = 0; e < 3; e++) {
    Segment s = segment_make(t.p[e], t.p[(e + 1) % 3]);
    V3 p = segment_point(s, segment_nearest(s, c));
    double d = length(c - p);
    if (!(radius - d > best->depth)) continue;
    best->offer(radius - d, p, d > 1e-12 ? (1 / d) * (c - p) : t.n);
  }
}

GroundHit sphere_query(const Terrain* t, V3 c, double radius) {
  Deepest best;
  if (!terrain_usable(t) || !finite(c) || !(radius > 0)) return GroundHit{};
  cells_visit(t, c.x, c.z, radius, c.y - radius - bound_slack,
              [&](const Triangle& tri) { sphere_triangle(tri, c, radius, &best); });
  return hit_finish(best);
}

// The surface under a ground point; a record missing from the table grips nothing.
const SurfaceType& surface_under(const Terrain* t, const float point[3]) {
  static const SurfaceType none;
  size_t type = static_cast<size_t>(surface_at(t, point[0], point[2]));
  return type < t->surfaces.size() ? t->surfaces[type] : none;
}

void contact_create(const dContact& contact, dBodyID b1, dBodyID b2,
                    dJointFeedback* feedback = nullptr) {
  step_contact_make(contact, b1, b2, feedback);
}

dContact ground_contact(const GroundHit& hit, double mu, double stiffness, double damping) {
  dContact contact = {};
  contact.surface.mode = contact_mode;
  contact.surface.mu = mu;
  contact_softness(&contact.surface, stiffness, damping);
  for (int k = 0; k < 3; k++) {
    contact.geom.pos[k] = hit.point[k];
    contact.geom.normal[k] = hit.normal[k];
  }
  contact.geom.depth = hit.depth;
  return contact;
}

// Tyre contact of one wheel, with friction and rolling resistance. True on contact.
bool tyre_step(Bike* bike, const Terrain* t, WheelContact* w) {
  GroundHit hit = wheel_ground_query(t, w);
  if (!hit.found) {
    w->depth = 0;
    return false;
  }
  for (int k = 0; k < 3; k++) {
    w->point[k] = hit.point[k];
    w->normal[k] = hit.normal[k];
  }
  w->depth = hit.depth;
  dVector3 pv;
  dBodyGetPointVel(w->body, hit.point[0], hit.point[1], hit.point[2], pv);
  store(v3(pv), w->point_velocity);

  dContact contact = tyre_contact_make(bike, t, w);
  contact_create(contact, w->body, nullptr, &w->feedback);

  // Rolling resistance against the wheel centre's motion along the ground.
  V3 n = v3(w->normal);
  V3 v = v3(dBodyGetLinearVel(w->body));
  v = v - dot(v, n) * n;
  double speed = length(v);
  float r0, r1;
  surface_roll_resist(surface_under(t, w->point), static_cast<float>(speed), &r0, &r1);
  double q = std::min(1.0, static_cast<double>(w->depth) / w->tube_radius);
  double f = r0 + (r1 - r0) * q;
  V3 force = speed > 1 ? (-f / speed) * v : -f * v;
  dBodyAddForce(w->body, force.x, force.y, force.z);
  return true;
}

// Body of each collision-shape part.
constexpr int part_body[part_count] = {body_frame, body_fork_upper,  body_fork_lower, body_swingarm,
                                       body_rider, body_front_wheel, body_rear_wheel};

// ---- The bike's contact cache ----

// The same position, each coordinate bit for bit.
bool position_same(const double at[3], const dReal* p) {
  return same_bits(at[0], p[0]) && same_bits(at[1], p[1]) && same_bits(at[2], p[2]);
}

// Adds d to the largest-so-far m; a NaN makes m NaN for good.
void bound_offer(double* m, double d) {
  if (!(d <= *m)) *m = d;
}

// The bike's cache, made anew when the tick or the pose of frame or rider has
// changed since it was made. Between two collision passes of one tick only the
// physics step (which moves the frame) or a crash remount (the rider) moves bodies.
BikeContactCache& cache_make(Bike* bike);

inline BikeContactCache& cache_current(Bike* bike) {
  BikeContactCache& c = bike->contact_cache;
  if (c.tick == bike_tick && c.frame_body == bike->bodies[body_frame] &&
      c.rider_body == bike->bodies[body_rider] && position_same(c.frame_at, c.frame_position) &&
      position_same(c.rider_at, c.rider_position))
    return c;
  return cache_make(bike);
}

BikeContactCache& cache_make(Bike* bike) {
  BikeContactCache& c = bike->contact_cache;
  dBodyID frame_body = bike->bodies[body_frame], rider_body = bike->bodies[body_rider];
  const dReal* frame = dBodyGetPosition(frame_body);
  const dReal* rider = dBodyGetPosition(rider_body);
  c.tick = bike_tick;
  c.frame_body = frame_body;
  c.rider_body = rider_body;
  c.frame_position = frame;
  c.rider_position = rider;
  std::memcpy(c.frame_at, frame, sizeof c.frame_at);
  std::memcpy(c.rider_at, rider, sizeof c.rider_at);
  c.filled = 0;
  int n = 0;
  for (int part = 0; part < part_count; part++) {
    c.first[part] = n;
    if (bike->shapes[part]) n += static_cast<int>(bike->shapes[part]->spheres.size());
  }
  c.first[part_count] = n;
  // Grows only when the bike's shapes grow: once for a new bike.
  if (c.centres.size() < 3 * static_cast<size_t>(n)) c.centres.resize(3 * static_cast<size_t>(n));

  // Every shape within its bounding radius of its body, every tyre within ring
  // and tube of its wheel centre.
  V3 at = v3(frame);
  double radius = 0;
  for (int part = 0; part < part_count; part++) {
    const dReal* o = dBodyGetPosition(bike->bodies[part_body[part]]);
    std::memcpy(c.origins[part], o, sizeof c.origins[part]);
    const CollisionShape* shape = bike->shapes[part];
    if (shape) bound_offer(&radius, length(v3(o) - at) + shape->bounding_radius);
  }
  for (int w = 0; w < 2; w++) {
    const WheelContact& wc = bike->wheels[w];
    const dReal* o = dBodyGetPosition(wc.body);
    std::memcpy(c.wheel_at[w], o, sizeof c.wheel_at[w]);
    bound_offer(&radius, length(v3(o) - at) + wc.ring_radius + wc.tube_radius);
    dVector3 axle;
    dBodyVectorToWorld(wc.body, wc.axle[0], wc.axle[1], wc.axle[2], axle);
    V3 a = v3(axle);
    a = (1 / length(a)) * a;
    c.wheel_axle[w][0] = a.x;
    c.wheel_axle[w][1] = a.y;
    c.wheel_axle[w][2] = a.z;
  }
  c.radius = radius < INFINITY && finite(at) ? radius + bound_slack : INFINITY;
  return c;
}

// World centres of one part's spheres (x, y, z each) in the bike's cache, which
// the caller made current for this pass; computed now when fresh, else on first need.
const double* part_centres(Bike* bike, int part, bool fresh) {
  BikeContactCache* c = &bike->contact_cache;
  const CollisionShape* shape = bike->shapes[part];
  int n = static_cast<int>(shape->spheres.size());
  if (c->first[part + 1] - c->first[part] != n) {
    c = &cache_make(bike);  // the shapes changed since the cache was made
  }
  double* out = c->centres.data() + 3 * static_cast<size_t>(c->first[part]);
  unsigned bit = 1u << part;
  if (fresh || !(c->filled & bit)) {
    dBodyID body = bike->bodies[part_body[part]];
    for (int k = 0; k < n; k++) {
      const ShapeSphere& s = shape->spheres[k];
      dVector3 w;
      dBodyGetRelPointPos(body, s.x, s.y, s.z, w);
      out[3 * k] = w[0];
      out[3 * k + 1] = w[1];
      out[3 * k + 2] = w[2];
    }
    c->filled |= bit;
  }
  return out;
}

// Frame, forks, swing arm and rider spheres against the ground. True on contact.
bool part_spheres_step(Bike* bike, const Terrain* t) {
  const BikeContactCache& cache = cache_current(bike);
  // The highest ground sample under the whole bike, and the square searched for it.
  double top = ground_top(t, cache.frame_at[0], cache.frame_at[2], cache.radius);
  double x0 = cache.frame_at[0] - cache.radius, x1 = cache.frame_at[0] + cache.radius;
  double z0 = cache.frame_at[2] - cache.radius, z1 = cache.frame_at[2] + cache.radius;
  bool touched = false;
  for (int part = part_frame; part <= part_rider; part++) {
    const CollisionShape* shape = bike->shapes[part];
    if (!shape) continue;
    dBodyID body = bike->bodies[part_body[part]];
    // A part whose bounding sphere, widened by the slack, lies within that square
    // and wholly above that sample has no sphere reaching the ground: the test
    // below holds for each of its spheres, less rounding far below the slack.
    V3 o = v3(dBodyGetPosition(body));
    double reach = shape->bounding_radius + bound_slack;
    if (o.y - reach - bound_slack > top && o.x - reach >= x0 && o.x + reach <= x1 &&
        o.z - reach >= z0 && o.z + reach <= z1)
      continue;
    const double* centres = part_centres(bike, part, true);
    for (size_t k = 0; k < shape->spheres.size(); k++) {
      const ShapeSphere& s = shape->spheres[k];
      // A sphere whose query square lies within that square, with its lowest
      // point less the slack above that sample, would find every cell of its
      // query below that point.
      V3 c = v3(centres + 3 * k);
      double radius = s.radius;
      if (c.y - radius - bound_slack > top && c.x - radius >= x0 && c.x + radius <= x1 &&
          c.z - radius >= z0 && c.z + radius <= z1)
        continue;
      GroundHit hit = sphere_query(t, c, radius);
      if (!hit.found) continue;
      touched = true;
      contact_create(ground_contact(hit, s.friction, part_stiffness, part_damping), body, nullptr);
      if (part != part_frame) bike->fallen = true;
      if (part == part_rider && !crashed(bike)) {
        // Landing on the head: the rider body upside down and still moving.
        const dReal* r = dBodyGetRotation(body);
        V3 v = v3(dBodyGetLinearVel(body));
        if (r[5] < 0 && dot(v, v) > 25) crash_start(bike);
      }
    }
  }
  return touched;
}

bool terrain_pass(Bike* bike) {
  const Terrain* t = bike_track ? &bike_track->terrain : nullptr;
  if (!terrain_usable(t)) {
    bike->wheels[0].depth = bike->wheels[1].depth = 0;
    return false;
  }
  bool front = tyre_step(bike, t, &bike->wheels[0]);
  bool rear = tyre_step(bike, t, &bike->wheels[1]);
  bool parts = part_spheres_step(bike, t);
  return front || rear || parts;
}

// ---- Shapes against a bike ----

// The spheres of one collision shape: a part of a bike (world centres from its
// cache), or a static object (at position with axes x, up and z).
struct ShapeOn {
  const CollisionShape* shape;
  Bike* bike;  // nullptr for a static object
  int part;
  V3 position;
  const float (*axes)[3];
};

dBodyID shape_body(const ShapeOn& s) {
  return s.bike ? s.bike->bodies[part_body[s.part]] : nullptr;
}

V3 shape_origin(const ShapeOn& s) {
  return s.bike ? v3(s.bike->contact_cache.origins[s.part]) : s.position;
}

// World centres of the shape's spheres (x, y, z each): a bike part's from its
// cache, a static object's worked out once into a buffer of the calling thread,
// which stays valid until the next call on that thread.
const double* shape_centres(const ShapeOn& s) {
  if (s.bike) return part_centres(s.bike, s.part, false);
  thread_local std::vector<double> buffer;
  const std::vector<ShapeSphere>& spheres = s.shape->spheres;
  if (buffer.size() < 3 * spheres.size()) buffer.resize(3 * spheres.size());
  for (size_t k = 0; k < spheres.size(); k++) {
    const ShapeSphere& sp = spheres[k];
    V3 c = s.position + sp.x * v3(s.axes[0]) + sp.y * v3(s.axes[1]) + sp.z * v3(s.axes[2]);
    buffer[3 * k] = c.x;
    buffer[3 * k + 1] = c.y;
    buffer[3 * k + 2] = c.z;
  }
  return buffer.data();
}

V3 point_velocity(dBodyID body, V3 p) {
  if (!body) return {0, 0, 0};
  dVector3 v;
  dBodyGetPointVel(body, p.x, p.y, p.z, v);
  return v3(v);
}

// One sphere of the struck bike (first, body p) against one of the other side
// (second, body q, nullptr for the static world). Contact normal points into
// the first. With joints off, a clamped spring force replaces the joint.
struct SphereBall {
  V3 c;
  double radius, friction, stiffness, damping;
};

// Two balls further apart than their radii, told without the root; margin > 1
// asks for them to be clearly apart, beyond the rounding of the root taken later.
bool spheres_apart(V3 a, double a_radius, V3 b, double b_radius, double margin = 1) {
  V3 d = a - b;
  double reach = a_radius + b_radius;
  return dot(d, d) > reach * reach * margin;
}

// Two balls clearly apart, so that the pair test's own distance would reject them too.
bool balls_apart(V3 a, double a_radius, V3 b, double b_radius) {
  return spheres_apart(a, a_radius, b, b_radius, 1.000001);
}

// The box around a shape's sphere centres (x, y, z each), and the largest radius
// of its spheres; usable only when finite.
struct SphereBox {
  V3 lo, hi;
  double radius;
  bool usable;
};

SphereBox sphere_box(const double* centres, const std::vector<ShapeSphere>& spheres) {
  SphereBox box{v3(centres), v3(centres), spheres[0].radius, false};
  for (size_t j = 1; j < spheres.size(); j++) {
    V3 c = v3(centres + 3 * j);
    box.lo = {std::min(box.lo.x, c.x), std::min(box.lo.y, c.y), std::min(box.lo.z, c.z)};
    box.hi = {std::max(box.hi.x, c.x), std::max(box.hi.y, c.y), std::max(box.hi.z, c.z)};
    box.radius = std::max(box.radius, static_cast<double>(spheres[j].radius));
  }
  box.usable = finite(box.lo) && finite(box.hi) && std::isfinite(box.radius);
  return box;
}

double interval_gap(double v, double lo, double hi) {
  return v < lo ? lo - v : v > hi ? v - hi : 0;
}

// Whether a ball lies further from the box than its own radius and the largest
// of the box's, by a margin far above the rounding of the distances: it then
// touches no sphere of the box.
bool box_clear(const SphereBox& box, V3 c, double radius) {
  if (!box.usable) return false;
  double dx = interval_gap(c.x, box.lo.x, box.hi.x), dy = interval_gap(c.y, box.lo.y, box.hi.y);
  double dz = interval_gap(c.z, box.lo.z, box.hi.z);
  double reach = (radius + box.radius) * (1 + 1.0 / 65536) + bound_slack;
  return reach > 0 && dx * dx + dy * dy + dz * dz > reach * reach;
}

// Whether two boxes lie further apart than both their largest radii, by the
// margin of box_clear: then box_clear holds for every sphere of either against
// the other box.
bool boxes_clear(const SphereBox& a, const SphereBox& b) {
  if (!a.usable || !b.usable) return false;
  auto gap = [](double lo_a, double hi_a, double lo_b, double hi_b) {
    return hi_a < lo_b ? lo_b - hi_a : hi_b < lo_a ? lo_a - hi_b : 0;
  };
  double dx = gap(a.lo.x, a.hi.x, b.lo.x, b.hi.x), dy = gap(a.lo.y, a.hi.y, b.lo.y, b.hi.y);
  double dz = gap(a.lo.z, a.hi.z, b.lo.z, b.hi.z);
  double reach = (a.radius + b.radius) * (1 + 1.0 / 65536) + bound_slack;
  return reach > 0 && dx * dx + dy * dy + dz * dz > reach * reach;
}

// Kept by a pair test that only looks: the touching spheres, acted on later.
PairBall pair_ball(dBodyID body, const SphereBall& s) {
  return {body, {s.c.x, s.c.y, s.c.z}, s.radius, s.friction, s.stiffness, s.damping};
}

SphereBall sphere_ball(const PairBall& p) {
  return {{p.c[0], p.c[1], p.c[2]}, p.radius, p.friction, p.stiffness, p.damping};
}

// With found set, a touching pair is only kept there; whether two spheres
// touch does not depend on joints.
bool sphere_pair(dBodyID p, const SphereBall& a, dBodyID q, const SphereBall& b, bool joints,
                 std::vector<PairTouch>* found = nullptr) {
  if (balls_apart(a.c, a.radius, b.c, b.radius)) return false;
  V3 d = a.c - b.c;
  double reach = a.radius + b.radius;
  double dist = length(d);
  if (!(dist < reach)) return false;
  if (found) {
    found->push_back({pair_ball(p, a), pair_ball(q, b)});
    return true;
  }
  V3 n = dist > 1e-12 ? (1 / dist) * d : V3{0, 1, 0};
  double depth = reach - dist;
  V3 point = a.c - (a.radius - depth / 2) * n;
  double k = std::min(a.stiffness, b.stiffness), c = std::min(a.damping, b.damping);
  if (joints) {
    dContact contact = {};
    contact.surface.mode = contact_mode;
    contact.surface.mu = std::min(a.friction, b.friction);
    contact_softness(&contact.surface, k, c);
    contact.geom.pos[0] = point.x;
    contact.geom.pos[1] = point.y;
    contact.geom.pos[2] = point.z;
    contact.geom.normal[0] = n.x;
    contact.geom.normal[1] = n.y;
    contact.geom.normal[2] = n.z;
    contact.geom.depth = depth;
    contact_create(contact, p, q);
    return true;
  }
  double closing = dot(point_velocity(q, point) - point_velocity(p, point), n);
  double f = std::clamp(depth * k + closing * c, -max_pair_force, max_pair_force);
  if (p && dBodyIsEnabled(p))
    dBodyAddForceAtPos(p, f * n.x, f * n.y, f * n.z, point.x, point.y, point.z);
  if (q && dBodyIsEnabled(q)) {
    dBodyAddForceAtPos(q, -f * n.x, -f * n.y, -f * n.z, point.x, point.y, point.z);
  }
  return true;
}

// Tests a shape against bike b's wheels (each sphere meets a tube-sized ball at
// the nearest point of the tyre's centre circle) and its part shapes; partial
// leaves out b's front wheel and forks. Returns the bit set of b's parts touched.
unsigned shape_against_bike(const ShapeOn& src, Bike* b, bool partial, bool joints,
                            std::vector<PairTouch>* found = nullptr) {
  unsigned touched = 0;
  V3 origin = shape_origin(src);
  dBodyID src_body = shape_body(src);
  const std::vector<ShapeSphere>& spheres = src.shape->spheres;
  if (spheres.empty()) return 0;
  const double* src_centres = nullptr;
  SphereBox src_box{};
  auto centres_fetch = [&] {
    if (src_centres) return;
    src_centres = shape_centres(src);
    src_box = sphere_box(src_centres, spheres);
  };
  double bound = src.shape->bounding_radius;
  for (int w = 0; w < 2; w++) {
    if (partial && w == 0) continue;
    const WheelContact& wc = b->wheels[w];
    const BikeContactCache& cb = b->contact_cache;
    Circle k{v3(cb.wheel_at[w]), v3(cb.wheel_axle[w]), wc.ring_radius};
    if (!(length(origin - k.c) < bound + wc.ring_radius + wc.tube_radius)) continue;
    centres_fetch();
    // Every tyre ball lies within ring and tube of the wheel centre.
    if (box_clear(src_box, k.c, k.r + wc.tube_radius)) continue;
    for (size_t i = 0; i < spheres.size(); i++) {
      const ShapeSphere& sp = spheres[i];
      V3 c = v3(src_centres + 3 * i);
      // The tyre ball lies on the circle, within the ring radius of the centre: a
      // sphere further off than ring, tube and its radius, by a margin far above
      // rounding, is clearly apart from it.
      V3 off = c - k.c;
      double lim = k.r + (wc.tube_radius + sp.radius) * (1 + 1.0 / 65536) + bound_slack;
      if (dot(off, off) > lim * lim) continue;
      SphereBall tyre{circle_nearest(k, c), wc.tube_radius, 1, wheel_stiffness, wheel_damping};
      SphereBall ball{c, sp.radius, sp.friction, sp.stiffness, sp.damping};
      if (sphere_pair(wc.body, tyre, src_body, ball, joints, found)) {
        touched |= 1u << (w == 0 ? part_front_wheel : part_rear_wheel);
      }
    }
  }
  for (int part = part_frame; part <= part_rider; part++) {
    if (partial && (part == part_fork_upper || part == part_fork_lower)) continue;
    const CollisionShape* shape = b->shapes[part];
    if (!shape) continue;
    V3 dst_origin = v3(b->contact_cache.origins[part]);
    if (!(length(origin - dst_origin) < bound + shape->bounding_radius)) continue;
    dBodyID dst_body = b->bodies[part_body[part]];
    const std::vector<ShapeSphere>& others = shape->spheres;
    if (others.empty()) continue;
    centres_fetch();
    const double* dst_centres = part_centres(b, part, false);
    SphereBox box = sphere_box(dst_centres, others);
    // Boxes clear of each other leave every ball of the one clear of the other box.
    if (boxes_clear(src_box, box)) continue;
    for (size_t i = 0; i < spheres.size(); i++) {
      const ShapeSphere& sp = spheres[i];
      SphereBall ball{v3(src_centres + 3 * i), sp.radius, sp.friction, sp.stiffness, sp.damping};
      // A pair that is not touching leaves no trace, so a ball clear of them all skips them.
      if (box_clear(box, ball.c, ball.radius)) continue;
      for (size_t j = 0; j < others.size(); j++) {
        const ShapeSphere& dp = others[j];
        V3 c = v3(dst_centres + 3 * j);
        if (balls_apart(c, dp.radius, ball.c, ball.radius)) continue;
        SphereBall other{c, dp.radius, dp.friction, dp.stiffness, dp.damping};
        if (sphere_pair(dst_body, other, src_body, ball, joints, found)) touched |= 1u << part;
      }
    }
  }
  return touched;
}

// A shape at origin outside the bike's enclosing sphere by its own bounding radius
// meets nothing of the bike.
bool shape_clear_of_bike(V3 origin, double bounding_radius, const BikeContactCache& c) {
  return spheres_apart(origin, bounding_radius, v3(c.frame_at), c.radius);
}

double frame_speed(const Bike* bike) {
  return length(v3(dBodyGetLinearVel(bike->bodies[body_frame])));
}

// Statue grid cell of a coordinate: the grid covers the middle three quarters
// of the field.
int statue_cell(double v, double field) {
  double cell = (v / field - 0.125) * (4.0 / 3.0) * object_grid_cells;
  if (!(cell >= 0)) return 0;
  if (cell >= object_grid_cells - 1) return object_grid_cells - 1;
  return static_cast<int>(cell);
}

// Statue shapes near the bike against its shapes and wheels. True on contact.
bool objects_pass(Bike* bike) {
  if (!bike_track || !(bike_track->terrain.extent > 0)) return false;
  const TrackObjects& o = bike_track->objects;
  double field = bike_track->terrain.extent;
  V3 at = v3(dBodyGetPosition(bike->bodies[body_frame]));
  int x0 = statue_cell(at.x - object_radius, field), x1 = statue_cell(at.x + object_radius, field);
  int z0 = statue_cell(at.z - object_radius, field), z1 = statue_cell(at.z + object_radius, field);
  bool touched = false;
  const BikeContactCache& cache = cache_current(bike);
  for (int cx = x0; cx <= x1; cx++) {
    for (int cz = z0; cz <= z1; cz++) {
      for (int index : o.statue_grid[cx][cz]) {
        if (index < 0 || index >= static_cast<int>(o.statues.size())) continue;
        const Statue& st = o.statues[index];
        if (!st.shape) continue;
        // Most statues of a cell are far off: the bound goes first, the search
        // of the earlier cells only for the few that pass it.
        if (shape_clear_of_bike({st.x, st.y, st.z}, st.shape->bounding_radius, cache)) continue;
        // A statue listed in an earlier cell of the range was handled there.
        bool seen = false;
        for (int px = x0; px <= cx && !seen; px++) {
          for (int pz = z0; pz <= (px == cx ? cz - 1 : z1) && !seen; pz++) {
            const std::vector<int>& cell = o.statue_grid[px][pz];
            seen = std::find(cell.begin(), cell.end(), index) != cell.end();
          }
        }
        if (seen) continue;
        ShapeOn src{st.shape, nullptr, 0, {st.x, st.y, st.z}, st.orientation};
        unsigned parts = shape_against_bike(src, bike, false, true);
        if (!parts) continue;
        touched = true;
        if ((parts & (1u << part_rider)) && !crashed(bike)) {
          V3 v = v3(dBodyGetLinearVel(bike->bodies[body_rider]));
          if (dot(v, v) > 400) crash_start(bike);
        }
      }
    }
  }
  return touched;
}

}  // namespace

void contact_softness(dSurfaceParameters* surface, double stiffness, double damping) {
  double hk = step_length * stiffness;
  surface->soft_erp = hk / (hk + damping);
  surface->soft_cfm = 1 / (hk + damping);
}

float roll_angle(dBodyID body) {
  const dReal* r = dBodyGetRotation(body);
  V3 up{r[1], r[5], r[9]};
  V3 forward{-r[2], -r[6], -r[10]};
  double h = std::sqrt(forward.x * forward.x + forward.z * forward.z);
  if (!(h > 0)) return 0;  // pointing straight up or down: no defined lean
  V3 right{-forward.z / h, 0, forward.x / h};
  return static_cast<float>(std::acos(std::clamp(dot(up, right), -1.0, 1.0)) - pi / 2);
}

GroundHit wheel_ground_query(const Terrain* terrain, const WheelContact* contact) {
  if (!terrain_usable(terrain) || !contact->body) return GroundHit{};
  Circle k;
  k.c = v3(dBodyGetPosition(contact->body));
  dVector3 axle;
  dBodyVectorToWorld(contact->body, contact->axle[0], contact->axle[1], contact->axle[2], axle);
  k.a = v3(axle);
  double al = length(k.a);
  if (!finite(k.c) || !(al > 0) || !std::isfinite(al)) return GroundHit{};
  k.a = (1 / al) * k.a;
  k.r = contact->ring_radius;
  double tube = contact->tube_radius;
  // The triangles under the tyre, kept for the two passes below; the tyre reaches
  // no lower than its bounding sphere.
  thread_local std::vector<Triangle> triangles;
  triangles.clear();
  cells_visit(terrain, k.c.x, k.c.z, k.r + tube, k.c.y - (k.r + tube) - bound_slack,
              [&](const Triangle& tri) { triangles.push_back(tri); });
  // The faces first: on even ground the deepest contact is a face's, and once it is
  // known the bounds of the edge tests leave out nearly every edge.
  DeepestRanked best;
  long count = static_cast<long>(triangles.size());
  for (long i = 0; i < count; i++) torus_face(triangles[i], i, k, tube, &best);
  for (long i = 0; i < count; i++) torus_edges(triangles[i], i, k, tube, &best);
  return hit_finish(best.deepest);
}

GroundHit sphere_ground_query(const Terrain* terrain, const float centre[3], float radius) {
  return sphere_query(terrain, v3(centre), radius);
}

float arcade_grip_factor(const Bike* bike) {
  if (!(bike->aids & aid_arcade)) return 1;
  float roll = roll_angle(bike->bodies[body_frame]);
  return 1 - 0.375f * std::min(1.0f, 4 * std::fabs(roll / static_cast<float>(pi)));
}

dContact tyre_contact_make(const Bike* bike, const Terrain* terrain, const WheelContact* w) {
  V3 pv = v3(w->point_velocity);
  const SurfaceType& surface = surface_under(terrain, w->point);
  double mu = surface_friction(surface, static_cast<float>(length(pv))) * arcade_grip_factor(bike);
  double q = std::min(1.0, static_cast<double>(w->depth) / w->tube_radius);
  double q3 = q * q * q;

  dContact contact = {};
  contact.surface.mode = contact_mode;
  contact.surface.mu = mu;
  contact_softness(&contact.surface, 1000 + 24000 * q3, 200 + 2300 * q3);
  // First friction direction: across the sliding, or for a still tyre along
  // the ground across the axle, so braking and traction have a direction.
  V3 n = v3(w->normal);
  V3 dir = cross(n, pv);
  if (dot(dir, dir) < 1.0 / 1024) {
    dVector3 axle;
    dBodyVectorToWorld(w->body, w->axle[0], w->axle[1], w->axle[2], axle);
    dir = cross(n, v3(axle));
  }
  double dl = length(dir);
  if (dl > 0 && std::isfinite(dl)) {
    contact.surface.mode |= dContactFDir1;
    contact.fdir1[0] = dir.x / dl;
    contact.fdir1[1] = dir.y / dl;
    contact.fdir1[2] = dir.z / dl;
  }
  for (int k = 0; k < 3; k++) {
    contact.geom.pos[k] = w->point[k];
    contact.geom.normal[k] = w->normal[k];
  }
  contact.geom.depth = w->depth;
  return contact;
}

bool bike_touches_ground(Bike* bike) {
  return terrain_pass(bike);
}

bool bike_collide(Bike* bike) {
  bool ground = terrain_pass(bike);
  bool objects = objects_pass(bike);
  return ground || objects;
}

void rider_collide_own_bike(Bike* bike) {
  const CollisionShape* rider = bike->shapes[part_rider];
  if (!rider || rider->spheres.empty()) return;
  // Fresh centres: the rider has moved since the tick's collision passes.
  const double* rider_centres = part_centres(bike, part_rider, true);
  dBodyID rider_body = bike->bodies[body_rider];
  for (int part : {part_frame, part_fork_upper}) {
    const CollisionShape* shape = bike->shapes[part];
    if (!shape || shape->spheres.empty()) continue;
    const double* centres = part_centres(bike, part, true);
    dBodyID body = bike->bodies[part_body[part]];
    for (size_t i = 0; i < rider->spheres.size(); i++) {
      const ShapeSphere& rs = rider->spheres[i];
      SphereBall ball{v3(rider_centres + 3 * i), rs.radius, rs.friction, rs.stiffness, rs.damping};
      for (size_t j = 0; j < shape->spheres.size(); j++) {
        const ShapeSphere& ps = shape->spheres[j];
        SphereBall other{v3(centres + 3 * j), ps.radius, ps.friction, ps.stiffness, ps.damping};
        sphere_pair(body, other, rider_body, ball, true);
      }
    }
  }
}

void bike_pairs_near(Bike* const* list, int n, std::vector<std::pair<int, int>>* pairs) {
  // The enclosures in one compact table: no pair moves a body, so every bike's
  // cache stays as it is made here until the last pair.
  struct Enclosure {
    V3 at;
    double radius;
  };
  static std::vector<Enclosure> enclosures;
  enclosures.resize(static_cast<size_t>(std::max(n, 0)));
  for (int i = 0; i < n; i++) {
    const BikeContactCache& c = cache_current(list[i]);
    enclosures[i] = {v3(c.frame_at), c.radius};
  }
  pairs->clear();
  for (int a = 0; a < n; a++) {
    const Enclosure& ea = enclosures[a];
    for (int b = a + 1; b < n; b++) {
      const Enclosure& eb = enclosures[b];
      if (spheres_apart(ea.at, ea.radius, eb.at, eb.radius)) continue;
      pairs->push_back({a, b});
    }
  }
}

void bikes_collide_pairs(Bike* const* list, int n) {
  static std::vector<std::pair<int, int>> pairs;
  bike_pairs_near(list, n, &pairs);
  for (const auto& [a, b] : pairs) bike_collide_pair(list[a], list[b], false);
}

void bike_contact_cache_fill(Bike* bike) {
  cache_current(bike);
  for (int part = 0; part < part_count; part++) {
    if (bike->shapes[part]) part_centres(bike, part, false);
  }
}

void bike_pair_find(Bike* a, Bike* b, BikePairFound* found) {
  found->a = a;
  found->b = b;
  found->a_parts = found->b_parts = 0;
  found->touches.clear();
  const BikeContactCache& ca = cache_current(a);
  const BikeContactCache& cb = cache_current(b);
  if (spheres_apart(v3(ca.frame_at), ca.radius, v3(cb.frame_at), cb.radius)) return;
  for (int part = 0; part < part_count; part++) {
    const CollisionShape* shape = a->shapes[part];
    if (!shape) continue;
    if (shape_clear_of_bike(v3(ca.origins[part]), shape->bounding_radius, cb)) continue;
    ShapeOn src{shape, a, part, {0, 0, 0}, nullptr};
    unsigned touched = shape_against_bike(src, b, false, false, &found->touches);
    if (!touched) continue;
    found->a_parts |= 1u << part;
    found->b_parts |= touched;
  }
}

void bike_pair_apply(const BikePairFound& found) {
  if (!found.a_parts) return;
  Bike *a = found.a, *b = found.b;
  bool joints = a->last_bike_contact_tick != bike_tick && b->last_bike_contact_tick != bike_tick;
  for (const PairTouch& t : found.touches)
    sphere_pair(t.struck.body, sphere_ball(t.struck), t.other.body, sphere_ball(t.other), joints);
  a->last_bike_contact_tick = b->last_bike_contact_tick = bike_tick;
  bike_bump_update(a, b, found.a_parts, found.b_parts);
}

void bike_collide_pair(Bike* a, Bike* b, bool partial) {
  const BikeContactCache& ca = cache_current(a);
  const BikeContactCache& cb = cache_current(b);
  // Bikes whose enclosing spheres are apart have no two shapes near enough to
  // pass the shape tests below.
  if (spheres_apart(v3(ca.frame_at), ca.radius, v3(cb.frame_at), cb.radius)) return;

  bool joints = a->last_bike_contact_tick != bike_tick && b->last_bike_contact_tick != bike_tick;
  unsigned a_parts = 0, b_parts = 0;
  for (int part = 0; part < part_count; part++) {
    const CollisionShape* shape = a->shapes[part];
    if (!shape) continue;
    if (shape_clear_of_bike(v3(ca.origins[part]), shape->bounding_radius, cb)) continue;
    ShapeOn src{shape, a, part, {0, 0, 0}, nullptr};
    unsigned touched = shape_against_bike(src, b, partial, joints);
    if (!touched) continue;
    a_parts |= 1u << part;
    b_parts |= touched;
  }
  if (!a_parts) return;
  a->last_bike_contact_tick = b->last_bike_contact_tick = bike_tick;
  bike_bump_update(a, b, a_parts, b_parts);
}

void bike_bump_update(Bike* a, Bike* b, unsigned a_parts, unsigned b_parts) {
  const unsigned wheel = 1u << part_front_wheel, fork = 1u << part_fork_lower;
  bool a_moving = frame_speed(a) >= 5, b_moving = frame_speed(b) >= 5;
  if (((a_parts & wheel) && (b_parts & wheel)) || ((a_parts & fork) && (b_parts & fork))) {
    // Head on: both riders lose some stability for a while.
    if (a_moving) a->bump_timer = std::max(a->bump_timer, 192.0f);
    if (b_moving) b->bump_timer = std::max(b->bump_timer, 192.0f);
  } else if (a_parts & (wheel | fork)) {
    if (a_moving) a->bump_timer = std::max(a->bump_timer, 256.0f);
  } else if (b_parts & (wheel | fork)) {
    if (b_moving) b->bump_timer = std::max(b->bump_timer, 256.0f);
  }
}

void bike_roost_step(Bike* bike, bool local) {
  int r = std::clamp(bike_roost_frequency, 0, 1000);
  int limit = r / 100 + (game_rng() % 100 < static_cast<unsigned>(r % 100) ? 1 : 0);
  if (limit == 0 || !bike_roost_emit) return;
  bike_roost_emit(bike, &bike->wheels[0], limit, 0.3926991f, local);
  bike_roost_emit(bike, &bike->wheels[1], limit, 6.2831855f, local);
}
