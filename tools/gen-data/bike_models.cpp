// The bike part models of every part-file base: frame with tank, seat,
// shrouds, engine and exhaust; upper fork with clamps, bar and front fender;
// lower fork legs; swing arm with chain; side and front number plates. Laid
// out on the catalogue geometry in bike axes (feet, y up, facing -z) and
// moved into the axes of the body each part is drawn at.
#include <cmath>
#include <cstring>
#include <numbers>

#include "art.h"
#include "bike_atlas.h"

namespace {

constexpr float pi = std::numbers::pi_v<float>;

// Shape choices of a base: its engine class and a few family traits.
struct BikeStyle {
  bool two_stroke;
  float engine;        // engine size, 1 for the 450s
  float shroud_flare;  // how far the radiator shrouds stand out at the front, feet
  float plate_round;   // 0 pointed front plate, 1 rounded
  float fender_rise;   // upward sweep of the rear fender tip, feet
};

BikeStyle style_of(const std::string& base) {
  const BikeInfo* info = bike_info_of_base(base);
  const char* c = info ? info->engine_class : "450f";
  BikeStyle s = {};
  s.two_stroke = strcmp(c, "250") == 0 || strcmp(c, "125") == 0;
  s.engine = strcmp(c, "450f") == 0 ? 1 : strcmp(c, "125") == 0 ? 0.82f : 0.92f;
  // Family traits by the base's first letter, so that sister bikes share them.
  switch (base[0]) {
    case 'c':
      s.shroud_flare = 0.2f, s.plate_round = 0.3f, s.fender_rise = 0.35f;
      break;
    case 'k':
      s.shroud_flare = 0.26f, s.plate_round = 0.0f, s.fender_rise = 0.45f;
      break;
    case 'r':
      s.shroud_flare = 0.18f, s.plate_round = 0.8f, s.fender_rise = 0.3f;
      break;
    case 'y':
      s.shroud_flare = 0.22f, s.plate_round = 0.5f, s.fender_rise = 0.4f;
      break;
    default:
      s.shroud_flare = 0.24f, s.plate_round = 0.1f, s.fender_rise = 0.5f;
  }
  return s;
}

Vec3 v3(const float p[3]) {
  return {p[0], p[1], p[2]};
}

// Vertex counts around a ring: round parts get more at full detail.
int ring(Detail d, int full) {
  return d == detail_full ? full : std::max(6, full / 2);
}

// Materials: painted plastic, machined metal, rubber and the glossy coat
// drawn over the plastics with the sky's reflection.
ArtMesh material(float shininess, float specular) {
  ArtMesh m;
  m.shininess = shininess;
  m.specular = {specular, specular, specular};
  return m;
}

// A part's model from its meshes in drawing order, moved from bike axes into
// the axes of its body at `origin`. At full detail a glossy mesh (painted
// plastic, chrome) is drawn a second time reflecting the sky with the given
// strength, after every lit mesh.
ArtModel part_assemble(std::initializer_list<const ArtMesh*> meshes, const float origin[3],
                       Detail d, const ArtMesh* glossy = nullptr, float strength = 0) {
  ArtModel m;
  for (const ArtMesh* mesh : meshes) m.meshes.push_back(*mesh);
  if (glossy && d == detail_full) {
    ArtMesh coat = *glossy;
    coat.shininess = -1;
    coat.env_strength = strength;
    coat.specular = {1, 1, 1};
    m.meshes.push_back(coat);
  }
  model_translate(&m, Vec3{origin[0], origin[1], origin[2]} * -1);
  return m;
}

// A round tube along a path of points, radius r.
void tube(ArtMesh* m, const std::vector<Vec3>& path, float r, int around, const AtlasRect& uv,
          Vec3 up = {0, 1, 0}) {
  std::vector<Section> s;
  for (Vec3 p : path) s.push_back({p, r, r});
  mesh_sweep(m, s, around, up, uv);
}

// Points of a smooth curve through control points (Catmull-Rom), `per`
// points per span.
std::vector<Vec3> curve(const std::vector<Vec3>& c, int per) {
  std::vector<Vec3> out;
  int n = static_cast<int>(c.size());
  for (int i = 0; i + 1 < n; i++) {
    Vec3 p0 = c[std::max(i - 1, 0)], p1 = c[i], p2 = c[i + 1], p3 = c[std::min(i + 2, n - 1)];
    for (int k = 0; k < per; k++) {
      float t = static_cast<float>(k) / per, t2 = t * t, t3 = t2 * t;
      out.push_back((p1 * 2 + (p2 - p0) * t + (p0 * 2 - p1 * 5 + p2 * 4 - p3) * t2 +
                     (p1 * 3 - p0 - p2 * 3 + p3) * t3) *
                    0.5f);
    }
  }
  out.push_back(c.back());
  return out;
}

// Sections along a smooth curve with half extents and exponent interpolated
// from per-control-point values.
std::vector<Section> sections_along(const std::vector<Vec3>& c, const std::vector<float>& a,
                                    const std::vector<float>& b, float p, int per) {
  std::vector<Vec3> pts = curve(c, per);
  std::vector<Section> s;
  for (size_t k = 0; k < pts.size(); k++) {
    float f = static_cast<float>(k) / per;
    size_t i = std::min(static_cast<size_t>(f), c.size() - 2);
    float t = f - i;
    s.push_back({pts[k], a[i] + (a[i + 1] - a[i]) * t, b[i] + (b[i + 1] - b[i]) * t, p});
  }
  return s;
}

// The steering geometry: the steering axis and the fork legs' line.
struct Steering {
  Vec3 head;  // the steering-head anchor
  Vec3 down;  // unit vector down the steering axis
  Vec3 axle;  // front axle
  // A point on a fork leg's line, t feet up from the axle, on side x.
  Vec3 leg(float t, float x) const { return Vec3{x, axle.y, axle.z} + down * -t; }
  // A point on the steering axis, t feet down from the anchor.
  Vec3 at(float t) const { return head + down * t; }
};

Steering steering_of(const BikeInfo& b) {
  Vec3 head = v3(b.fork_upper_pos);
  return {head, vec_unit(v3(b.fork_lower_pos) - head), v3(b.front_wheel_pos)};
}

// The frame: tubes, tank, seat, shrouds and radiators, engine, rear fender,
// exhaust and foot pegs.
ArtModel frame_model(const BikeInfo& b, const BikeStyle& st, Detail d) {
  Steering sg = steering_of(b);
  ArtMesh metal = material(40, 0.5f), plastic = material(24, 0.35f), seat = material(6, 0.08f);
  ArtMesh engine = material(30, 0.45f), black = material(10, 0.15f), pipe = material(60, 0.6f);
  int per = d == detail_full ? 4 : 2;

  // Twin spars from the steering head down to the swing-arm pivot.
  Vec3 pivot = v3(b.swingarm_pivot);
  size_t v0 = metal.vertices.size(), t0 = metal.triangles.size();
  mesh_sweep(&metal,
             sections_along({sg.at(-0.05f) + Vec3{0.12f, 0, 0.12f},
                             {0.3f, 2.75f, 2.9f},
                             {0.33f, 2.4f, 3.7f},
                             {0.3f, 1.95f, 4.05f},
                             {0.3f, pivot.y, pivot.z}},
                            {0.05f, 0.06f, 0.06f, 0.06f, 0.06f},
                            {0.12f, 0.15f, 0.14f, 0.13f, 0.12f}, 4, per),
             ring(d, 12), {0, 0, -1}, kFrame);
  // Subframe rails under the seat.
  tube(&metal, curve({{0.3f, 2.6f, 3.85f}, {0.26f, 2.9f, 4.8f}, {0.2f, 3.08f, 5.7f}}, per), 0.045f,
       ring(d, 8), kFrame);
  tube(&metal, {{0.3f, 1.95f, 4.1f}, {0.22f, 2.95f, 5.3f}}, 0.04f, ring(d, 8), kFrame);
  mesh_mirror_x(&metal, v0, t0);
  // Head tube, down tube and the cradle under the engine.
  tube(&metal, {sg.at(-0.12f), sg.at(0.48f)}, 0.11f, ring(d, 14), kFrame, {0, 0, -1});
  v0 = metal.vertices.size(), t0 = metal.triangles.size();
  tube(&metal,
       curve({sg.at(0.35f) + Vec3{0.0f, 0, 0.1f},
              {0.04f, 1.9f, 2.5f},
              {0.15f, 1.15f, 2.7f},
              {0.19f, 0.8f, 3.1f},
              {0.2f, 0.82f, 3.8f},
              {0.24f, 1.15f, 4.15f}},
             per),
       0.065f, ring(d, 10), kFrame);
  mesh_mirror_x(&metal, v0, t0);
  // Foot pegs, serrated steel, folded down under the rider's boots.
  Vec3 peg = v3(b.frame_pos) + Vec3{b.peg[1][0], b.peg[1][1], b.peg[1][2]};
  v0 = black.vertices.size(), t0 = black.triangles.size();
  mesh_box(&black, {0.32f, peg.y - 0.05f, peg.z - 0.11f}, {0.78f, peg.y + 0.03f, peg.z + 0.1f},
           kChain);
  mesh_mirror_x(&black, v0, t0);
  // The shock spring between the spars, behind the engine.
  mesh_lathe(
      &metal, {0, 1.45f, 4.45f}, {0, 2.75f, 4.2f}, {1, 0, 0}, ring(d, 10), d ? 6 : 24,
      [d](float t) {
        return d == detail_full ? 0.1f + 0.025f * std::abs(std::sin(t * 9 * pi)) : 0.11f;
      },
      kSpring);

  // Engine: crank cases, cylinder and head, side covers, intake.
  float e = st.engine;
  Vec3 cases = {0, 1.42f, 3.45f};
  std::vector<Section> cs;
  for (float x : {-0.36f, -0.31f, 0.31f, 0.36f}) {
    float k = std::abs(x) > 0.33f ? 0.85f : 1;
    cs.push_back({cases + Vec3{x * e, 0, 0}, 0.62f * e * k, 0.42f * e * k, 4});
  }
  mesh_sweep(&engine, cs, ring(d, 20), {0, 1, 0}, kEngine);
  mesh_lathe(
      &engine, {0.3f * e, 1.35f, 3.5f}, {0.45f * e, 1.35f, 3.5f}, {0, 1, 0}, ring(d, 16), 3,
      [](float t) { return 0.36f - 0.08f * t * t; }, kEngine);
  mesh_lathe(
      &engine, {-0.3f * e, 1.45f, 3.2f}, {-0.43f * e, 1.45f, 3.2f}, {0, 1, 0}, ring(d, 16), 3,
      [](float t) { return 0.3f - 0.08f * t * t; }, kEngine);
  Vec3 cyl_base = {0, 1.75f, 3.15f}, cyl_top = {0, 2.45f, 2.98f};
  if (st.two_stroke) {
    // A finned barrel and head; the fins catch the light.
    mesh_lathe(
        &engine, cyl_base, cyl_top, {0, 0, -1}, ring(d, 16), d ? 6 : 28,
        [d, e](float t) {
          float fins = d == detail_full ? 0.035f * (std::fmod(t * 9, 1.0f) < 0.5f) : 0.02f;
          return (0.2f + fins) * e;
        },
        kCylinder);
  } else {
    std::vector<Section> c = {{cyl_base, 0.24f * e, 0.22f * e, 3},
                              {vec_lerp(cyl_base, cyl_top, 0.7f), 0.25f * e, 0.24f * e, 3},
                              {cyl_top, 0.3f * e, 0.28f * e, 4},
                              {cyl_top + Vec3{0, 0.12f, -0.02f}, 0.26f * e, 0.24f * e, 4}};
    mesh_sweep(&engine, c, ring(d, 16), {0, 0, -1}, kCylinder);
  }
  tube(&black, {{0, 2.25f, 3.35f}, {0, 2.4f, 3.75f}, {0, 2.55f, 4.2f}}, 0.1f, ring(d, 10), kRubber);

  // Fuel tank between the shrouds, under the front of the seat.
  mesh_sweep(
      &plastic,
      sections_along({{0, 2.78f, 2.45f}, {0, 2.86f, 2.9f}, {0, 2.92f, 3.4f}, {0, 2.9f, 3.7f}},
                     {0.26f, 0.36f, 0.4f, 0.3f}, {0.16f, 0.24f, 0.26f, 0.14f}, 2.5f, per),
      ring(d, 16), {0, 1, 0}, kTank);
  // Radiators behind the shrouds' front edges.
  v0 = black.vertices.size(), t0 = black.triangles.size();
  mesh_oriented_box(&black, {0.4f, 2.45f, 2.62f}, {0.05f, 0, 0.04f}, {0, 0.42f, -0.06f},
                    {-0.08f, 0, 0.1f}, kRadiator);
  mesh_mirror_x(&black, v0, t0);
  // Radiator shrouds: slabs flaring out at the front, carrying the graphics.
  v0 = plastic.vertices.size(), t0 = plastic.triangles.size();
  {
    std::vector<Section> s;
    int n = d == detail_full ? 8 : 4;
    for (int k = 0; k <= n; k++) {
      float t = static_cast<float>(k) / n;  // front to back
      float z = 2.3f + 1.15f * t;
      float top = 3.02f + 0.12f * t - 0.1f * (1 - t) * (1 - t);
      float bottom = 2.05f + 0.7f * t * t;
      float x = 0.36f + st.shroud_flare * (1 - t) * (1 - t) + 0.06f * std::sin(pi * t);
      s.push_back({{x, (top + bottom) / 2, z}, 0.025f, (top - bottom) / 2, 2});
    }
    mesh_sweep(&plastic, s, 20, {0, 1, 0}, kShroud, true, profile_slab());
  }
  mesh_mirror_x(&plastic, v0, t0);
  // Rear fender continuing the seat's line past the rear wheel.
  {
    float rise = st.fender_rise;
    mesh_sweep(&plastic,
               sections_along({{0, 3.22f, 4.9f},
                               {0, 3.3f, 5.8f},
                               {0, 3.32f + rise * 0.3f, 6.5f},
                               {0, 3.35f + rise * 0.6f, 7.05f}},
                              {0.32f, 0.33f, 0.3f, 0.2f}, {0.28f, 0.28f, 0.25f, 0.16f}, 2, per),
               20, {0, 1, 0}, kFender, true, profile_arch(0.7f, 0.12f));
  }
  // The seat, long and flat, from the tank to the fender.
  mesh_sweep(&seat,
             sections_along({{0, 3.05f, 2.7f},
                             {0, 3.13f, 3.3f},
                             {0, 3.22f, 4.2f},
                             {0, 3.28f, 5.1f},
                             {0, 3.33f, 5.75f}},
                            {0.16f, 0.22f, 0.27f, 0.25f, 0.18f}, {0.1f, 0.12f, 0.14f, 0.12f, 0.08f},
                            3, per),
             ring(d, 16), {0, 1, 0}, kSeat);

  // Exhaust, on the right: a header into a silencer (four-stroke) or an
  // expansion chamber, stinger and a slimmer silencer (two-stroke).
  Vec3 port = st.two_stroke ? Vec3{0, 1.95f, 2.8f} : Vec3{0, 2.35f, 2.8f};
  std::vector<Vec3> header;
  float r_pipe;
  if (st.two_stroke) {
    header = {port,
              {0.05f, 1.85f, 2.3f},
              {0.28f, 1.35f, 2.3f},
              {0.4f, 1.3f, 2.9f},
              {0.4f, 1.75f, 3.6f},
              {0.38f, 2.35f, 4.2f},
              {0.36f, 2.6f, 4.75f}};
    r_pipe = 0;
  } else {
    header = {port,
              {0.12f, 2.25f, 2.4f},
              {0.35f, 1.9f, 2.55f},
              {0.42f, 1.75f, 3.2f},
              {0.42f, 2.2f, 4.0f},
              {0.42f, 2.55f, 4.7f}};
    r_pipe = 0.075f;
  }
  {
    std::vector<Vec3> path = curve(header, per + 1);
    std::vector<Section> s;
    for (size_t k = 0; k < path.size(); k++) {
      float t = static_cast<float>(k) / (path.size() - 1);
      // The chamber swells from the port to its belly and tapers to the stinger.
      float r = st.two_stroke
                    ? (0.09f + 0.17f * std::sin(std::min(1.0f, t * 1.25f) * pi) * st.engine) * 1.0f
                    : r_pipe;
      if (st.two_stroke && t > 0.8f) r = 0.06f;
      s.push_back({path[k], r, r});
    }
    mesh_sweep(&pipe, s, ring(d, 14), {0, 1, 0}, kPipe);
  }
  {
    float r = st.two_stroke ? 0.14f : 0.15f + 0.05f * st.engine;
    float len = st.two_stroke ? 1.25f : 1.35f + 0.2f * st.engine;
    Vec3 front = header.back(), dir = vec_unit(Vec3{0.01f, 0.28f, 1});
    std::vector<Section> s = {{front, r * 0.55f, r * 0.55f, 2},
                              {front + dir * 0.12f, r, r, 2.4f},
                              {front + dir * (len - 0.12f), r, r, 2.4f},
                              {front + dir * len, r * 0.6f, r * 0.6f, 2}};
    mesh_sweep(&pipe, s, ring(d, 16), {0, 1, 0}, kSilencer);
  }

  return part_assemble({&engine, &metal, &black, &pipe, &seat, &plastic}, b.frame_pos, d, &plastic,
                       0.18f);
}

// The upper fork: triple clamps, the fat outer tubes, bar with risers, grips
// and levers, and the front fender under the bottom clamp.
ArtModel fork_upper_model(const BikeInfo& b, Detail d) {
  Steering sg = steering_of(b);
  ArtMesh metal = material(50, 0.6f), tubes = material(60, 0.7f), black = material(8, 0.1f);
  ArtMesh plastic = material(24, 0.35f);
  float half = b.fork_tube_spacing / 2;
  Vec3 fwd = vec_unit(vec_cross({1, 0, 0}, sg.down));  // perpendicular to the axis, forwards
  if (fwd.z > 0) fwd = fwd * -1;
  // Clamps: across both tubes, at the top and bottom of the head.
  for (float t : {-0.14f, 0.42f}) {
    Vec3 c =
        vec_lerp(sg.at(t), sg.leg(0, 0) + sg.down * (-vec_dot(sg.axle - sg.at(t), sg.down)), 0.5f);
    mesh_oriented_box(&metal, c, {half + 0.12f, 0, 0}, sg.down * 0.06f, fwd * 0.16f, kBar);
  }
  // Outer tubes from the bottom clamp down over the inner legs.
  float top = vec_dot(sg.axle - sg.at(-0.2f), sg.down);  // leg length at the top clamp
  for (float x : {-half, half})
    mesh_lathe(
        &tubes, sg.leg(1.2f, x), sg.leg(top, x), {0, 0, -1}, ring(d, 14), 3,
        [](float t) { return t < 0.1f ? 0.085f + 0.2f * t : 0.105f; }, kForkUpper);
  // Bar risers and the bar sweeping up and back to the grips.
  Vec3 clamp_top = sg.at(-0.2f);
  Vec3 grip = v3(b.fork_upper_pos) + Vec3{b.grip[1][0], b.grip[1][1], b.grip[1][2]};
  Vec3 bar_mid = clamp_top + Vec3{0, 0.42f, 0.28f};
  for (float x : {-0.16f, 0.16f})
    tube(&metal, {clamp_top + Vec3{x, 0, 0.02f}, bar_mid + Vec3{x, -0.02f, 0}}, 0.055f, ring(d, 10),
         kBar);
  std::vector<Vec3> bar;
  for (float side : {-1.0f, 1.0f}) {
    std::vector<Vec3> half_bar = {bar_mid, bar_mid + Vec3{0.3f, 0.04f, 0.02f},
                                  vec_lerp(bar_mid, grip, 0.6f) + Vec3{-0.08f, 0.05f, 0.0f},
                                  grip - Vec3{0.2f, 0.0f, 0.02f}, grip + Vec3{0.2f, 0.01f, 0.01f}};
    for (Vec3& p : half_bar) p.x *= side;
    if (side < 0) {
      for (auto it = half_bar.rbegin(); it != half_bar.rend(); ++it) bar.push_back(*it);
      bar.pop_back();
    } else {
      bar.insert(bar.end(), half_bar.begin(), half_bar.end());
    }
  }
  tube(&metal, curve(bar, d == detail_full ? 3 : 1), 0.042f, ring(d, 10), kBar);
  // Crossbar pad in the livery's colour.
  tube(&plastic, {bar_mid + Vec3{-0.32f, 0.06f, 0}, bar_mid + Vec3{0.32f, 0.06f, 0}}, 0.07f,
       ring(d, 10), kPad);
  // Grips and levers.
  for (float side : {-1.0f, 1.0f}) {
    Vec3 g = {grip.x * side, grip.y, grip.z};
    Vec3 in = {side * 0.86f, g.y, g.z - 0.01f}, out = {side * 1.3f, g.y + 0.01f, g.z + 0.01f};
    mesh_lathe(
        &black, in, out, {0, 1, 0}, ring(d, 10), d ? 2 : 8,
        [d](float t) {
          return 0.058f + (d == detail_full ? 0.006f * (std::fmod(t * 8, 1.0f) < 0.5f) : 0);
        },
        kRubber);
    Vec3 root = {side * 0.82f, g.y + 0.02f, g.z - 0.06f};
    mesh_oriented_box(&metal, root + Vec3{side * 0.2f, -0.02f, -0.12f}, {side * 0.2f, 0, 0.04f},
                      {0, 0.02f, 0}, {-0.02f, 0, 0.05f}, kBar);
  }
  // Front fender: an arched shell over the tyre, fixed to the bottom clamp.
  Vec3 under = sg.at(0.55f);
  mesh_sweep(&plastic,
             sections_along({under + Vec3{0, -0.12f, 0.5f}, under + Vec3{0, -0.2f, 0.1f},
                             under + Vec3{0, -0.23f, -0.55f}, under + Vec3{0, -0.12f, -1.25f},
                             under + Vec3{0, 0.02f, -1.7f}},
                            {0.22f, 0.28f, 0.3f, 0.28f, 0.2f}, {0.26f, 0.28f, 0.28f, 0.26f, 0.16f},
                            2, d == detail_full ? 4 : 2),
             20, {0, 1, 0}, kFender, true, profile_arch(0.7f, 0.12f));

  return part_assemble({&metal, &tubes, &black, &plastic}, b.fork_upper_pos, d, &plastic, 0.18f);
}

// The lower fork: chromed inner legs, axle lugs, guards and the brake caliper.
ArtModel fork_lower_model(const BikeInfo& b, Detail d) {
  Steering sg = steering_of(b);
  ArtMesh chrome = material(80, 0.9f), metal = material(40, 0.5f), plastic = material(20, 0.3f);
  float half = b.fork_tube_spacing / 2;
  for (float x : {-half, half}) {
    mesh_lathe(
        &chrome, sg.leg(0.15f, x), sg.leg(1.45f, x), {0, 0, -1}, ring(d, 12), 1,
        [](float) { return 0.08f; }, kForkLower);
    // Axle lug: a machined foot around the axle.
    mesh_ellipsoid(&metal, sg.leg(0.05f, x), {0.09f, 0.16f, 0.12f}, ring(d, 12), ring(d, 8), kBar);
    // Guard over the front of the leg.
    Vec3 f = vec_unit(vec_cross({1, 0, 0}, sg.down));
    if (f.z > 0) f = f * -1;
    mesh_sweep(&plastic,
               {{sg.leg(0.25f, x) + f * 0.07f, 0.1f, 0.05f, 2},
                {sg.leg(0.6f, x) + f * 0.09f, 0.11f, 0.05f, 2},
                {sg.leg(1.05f, x) + f * 0.08f, 0.1f, 0.05f, 2}},
               20, f, kGuard, true, profile_arch(0.8f, 0.5f));
  }
  // Axle and the caliper behind the left lug.
  tube(&metal, {sg.leg(0, -half - 0.06f), sg.leg(0, half + 0.06f)}, 0.04f, ring(d, 8), kBar);
  mesh_oriented_box(&metal, sg.leg(0.32f, -half + 0.12f) + Vec3{0, 0, 0.12f}, {0.05f, 0, 0},
                    sg.down * 0.16f, {0, 0.05f, 0.06f}, kEngine);
  return part_assemble({&metal, &plastic, &chrome}, b.fork_lower_pos, d, &chrome, 0.35f);
}

// The swing arm: two box-section arms from the pivot to beyond the axle, a
// brace, the pivot tube, chain adjusters and the chain on the left.
ArtModel swingarm_model(const BikeInfo& b, Detail d) {
  ArtMesh metal = material(40, 0.55f), black = material(8, 0.1f), chain = material(30, 0.4f);
  Vec3 pivot = v3(b.swingarm_pivot), axle = v3(b.rear_wheel_pos);
  float half = b.frame_size[0] / 2;
  Vec3 along = vec_unit(axle - pivot);
  size_t v0 = metal.vertices.size(), t0 = metal.triangles.size();
  mesh_sweep(
      &metal,
      {{Vec3{half - 0.08f, pivot.y, pivot.z}, 0.06f, 0.16f, 4},
       {vec_lerp(Vec3{half, pivot.y, pivot.z}, Vec3{half, axle.y, axle.z}, 0.35f), 0.06f, 0.15f, 4},
       {Vec3{half, axle.y, axle.z}, 0.055f, 0.1f, 4},
       {Vec3{half, axle.y, axle.z} + along * 0.3f, 0.05f, 0.08f, 4}},
      ring(d, 16), {0, 1, 0}, kSwingarm);
  mesh_box(&metal, {half - 0.06f, axle.y - 0.07f, axle.z + 0.02f},
           {half + 0.07f, axle.y + 0.07f, axle.z + 0.36f}, kBar);
  mesh_mirror_x(&metal, v0, t0);
  tube(&metal, {{-half - 0.06f, pivot.y, pivot.z}, {half + 0.06f, pivot.y, pivot.z}}, 0.09f,
       ring(d, 12), kSwingarm);
  Vec3 brace = vec_lerp(pivot, axle, 0.32f) + Vec3{0, 0.12f, 0};
  tube(&metal, {brace + Vec3{-half, 0, 0}, brace + Vec3{half, 0, 0}}, 0.06f, ring(d, 10),
       kSwingarm);
  // Chain: top and bottom runs from the countershaft sprocket in front of the
  // pivot to the rear sprocket (radius 0.33 ft).
  float cx = -0.31f;
  Vec3 front = {cx, pivot.y - 0.3f, pivot.z - 0.3f};
  for (float side : {1.0f, -1.0f}) {
    Vec3 a = front + Vec3{0, side * 0.12f, 0},
         c = Vec3{cx, axle.y, axle.z} + Vec3{0, side * 0.33f, 0};
    mesh_sweep(&chain, {{a, 0.025f, 0.035f, 4}, {c, 0.025f, 0.035f, 4}}, ring(d, 8), {0, 1, 0},
               kChain);
  }
  // Chain slider on top of the left arm near the pivot.
  mesh_oriented_box(&black, vec_lerp(pivot, axle, 0.18f) + Vec3{-half, 0.18f, 0}, {0.07f, 0, 0},
                    vec_cross(along, {1, 0, 0}) * -0.03f, along * 0.35f, kRubber);
  return part_assemble({&metal, &black, &chain}, b.swingarm_pos, d);
}

// The side number plates under the seat, both sides, in the frame's axes.
ArtModel side_plates_model(const BikeInfo& b, Detail d, bool tall) {
  ArtMesh plastic = material(20, 0.3f);
  std::vector<Section> s;
  int n = d == detail_full ? 6 : 3;
  float lift = tall ? 0.08f : 0;
  for (int k = 0; k <= n; k++) {
    float t = static_cast<float>(k) / n;
    float z = 4.4f + 1.3f * t;
    float top = 3.06f + 0.1f * t + lift;
    float bottom = 2.62f + 0.38f * t * t - 0.1f * (1 - t) + lift * 0.5f;
    s.push_back({{0.4f - 0.05f * t, (top + bottom) / 2, z}, 0.025f, (top - bottom) / 2, 2});
  }
  mesh_sweep(&plastic, s, 20, {0, 1, 0}, kSidePlate, true, profile_slab());
  mesh_mirror_x(&plastic, 0, 0);
  return part_assemble({&plastic}, b.frame_pos, d);
}

// The front number plate in front of the bar, following the fork's rake, in
// the upper fork's axes.
ArtModel front_plate_model(const BikeInfo& b, const BikeStyle& st, Detail d) {
  Steering sg = steering_of(b);
  ArtMesh plastic = material(20, 0.3f);
  Vec3 up = sg.down * -1;
  Vec3 centre = sg.at(-0.05f) + Vec3{0, 0, -0.3f};
  std::vector<Section> s;
  int n = d == detail_full ? 8 : 4;
  for (int k = 0; k <= n; k++) {
    float t = static_cast<float>(k) / n, x = -0.4f + 0.8f * t;
    // Curved round the bar; higher in the middle, pointed or rounded below.
    float h = 0.36f - 0.08f * x * x / 0.16f;
    float drop = (1 - st.plate_round) * 0.14f * (1 - std::abs(x) / 0.4f);
    s.push_back({centre + Vec3{x, -drop / 2, 0.25f * x * x}, 0.025f, h + drop / 2, 2});
  }
  mesh_sweep(&plastic, s, 20, up, kFrontPlate, true, profile_slab());
  return part_assemble({&plastic}, b.fork_upper_pos, d);
}

}  // namespace

const char* bike_part_suffix(BikeArtPart part) {
  static const char* const suffixes[art_count] = {"_frame",    "_fork_upper",  "_fork_lower",
                                                  "_swingarm", "_side_plates", "_front_plate"};
  return suffixes[part];
}

std::vector<std::string> bike_part_bases() {
  std::vector<std::string> bases;
  for (int i = 0; i < bike_info_count(); i++) {
    std::string base = bike_info_at(i)->part_base;
    if (std::find(bases.begin(), bases.end(), base) == bases.end()) bases.push_back(base);
  }
  return bases;
}

const BikeInfo* bike_info_of_base(const std::string& base) {
  for (int i = 0; i < bike_info_count(); i++)
    if (base == bike_info_at(i)->part_base) return bike_info_at(i);
  return nullptr;
}

ArtModel bike_part_model(const std::string& base, BikeArtPart part, Detail detail,
                         const std::string& variant) {
  const BikeInfo& b = *bike_info_of_base(base);
  BikeStyle st = style_of(base);
  // The "tall" variant: a raised seat and side plates, and a rounder front plate.
  bool tall = variant == "tall";
  switch (part) {
    case art_frame: {
      ArtModel m = frame_model(b, st, detail);
      if (tall)
        for (ArtMesh& mesh : m.meshes)
          for (ArtVertex& v : mesh.vertices)
            if (v.position.y + b.frame_pos[1] > 3.0f) v.position.y += 0.08f;
      return m;
    }
    case art_fork_upper:
      return fork_upper_model(b, detail);
    case art_fork_lower:
      return fork_lower_model(b, detail);
    case art_swingarm:
      return swingarm_model(b, detail);
    case art_side_plates:
      return side_plates_model(b, detail, tall);
    case art_front_plate:
      if (tall) st.plate_round = 1;
      return front_plate_model(b, st, detail);
    default:
      return {};
  }
}
