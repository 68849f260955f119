// The front and rear wheels: knobbly tyre, rim, spokes, hub, brake disc and
// (rear) sprocket, in the wheel body's axes with the axle along x; and the
// wheel texture with its rim-colour variants.
#include <cmath>
#include <numbers>

#include "art.h"

namespace {

constexpr float pi = std::numbers::pi_v<float>;
constexpr int kWheelSize = 256;
constexpr AtlasRect kTyre = {0, 0, 128, 128, kWheelSize};
constexpr AtlasRect kKnob = {128, 0, 192, 64, kWheelSize};
constexpr AtlasRect kRim = {192, 0, 256, 64, kWheelSize};
constexpr AtlasRect kSpoke = {128, 64, 192, 128, kWheelSize};
constexpr AtlasRect kHub = {192, 64, 256, 128, kWheelSize};
constexpr AtlasRect kDisc = {0, 128, 128, 256, kWheelSize};
constexpr AtlasRect kSprocket = {128, 128, 256, 256, kWheelSize};

constexpr float kKnobHeight = 0.06f;  // feet

// A point on the circle of radius r round the axle at angle a, x across.
Vec3 round_axle(float x, float r, float a) {
  return {x, r * std::cos(a), r * std::sin(a)};
}

}  // namespace

ArtModel wheel_model(bool front, Detail d) {
  const BikeInfo* b = bike_info_at(0);
  // The outer radius reaches the ring of contact spheres' outside.
  float outer = front ? b->front_ring_radius + b->front_ring_ball_radius
                      : b->rear_ring_radius + b->rear_ring_ball_radius;
  float carcass = outer - kKnobHeight;
  float rim = outer - 0.3f;
  float half_width = front ? 0.14f : 0.19f;
  bool full = d == detail_full;

  ArtMesh tyre;
  tyre.shininess = 4;
  tyre.specular = {0.05f, 0.05f, 0.05f};
  // The carcass: a rounded section swept round the axle; the seam of the
  // section lies against the rim, out of sight.
  float rc = (carcass + rim) / 2, hh = (carcass - rim) / 2;
  mesh_grid(
      &tyre, full ? 12 : 6, full ? 48 : 20, true,
      [&](float s, float t) {
        float th = 2 * pi * s, a = 2 * pi * t;
        float sn = std::sin(th), cs = std::cos(th);
        float x = half_width * std::copysign(std::pow(std::abs(sn), 0.7f), sn);
        float r = rc - hh * std::copysign(std::pow(std::abs(cs), 0.7f), cs);
        return round_axle(x, r, a);
      },
      kTyre);
  if (full) {
    // Knobs: alternating rows of three and of two with shoulder knobs.
    int rows = front ? 40 : 36;
    for (int k = 0; k < rows; k++) {
      float a = 2 * pi * k / rows;
      std::vector<float> xs = k % 2 ? std::vector<float>{-0.4f, 0.4f, -0.95f, 0.95f}
                                    : std::vector<float>{-0.7f, 0.0f, 0.7f};
      for (float f : xs) {
        bool shoulder = std::abs(f) > 0.9f;
        float r = shoulder ? carcass - 0.06f : carcass;
        Vec3 radial = {0, std::cos(a), std::sin(a)}, tangent = {0, -std::sin(a), std::cos(a)};
        Vec3 across = {1, 0, 0};
        Vec3 c =
            Vec3{f * half_width * (shoulder ? 0.92f : 1), 0, 0} + radial * (r + kKnobHeight / 2);
        mesh_oriented_box(&tyre, c, across * (shoulder ? 0.03f : 0.04f), radial * (kKnobHeight / 2),
                          tangent * 0.035f, kKnob);
      }
    }
  }

  ArtMesh metal;
  metal.shininess = 40;
  metal.specular = {0.6f, 0.6f, 0.6f};
  // The rim: a boxy ring section round the axle.
  {
    std::vector<Section> s;
    int n = full ? 48 : 20;
    for (int k = 0; k <= n; k++)
      s.push_back({round_axle(0, rim - 0.03f, 2 * pi * k / n), 0.11f, 0.035f, 4});
    mesh_sweep(&metal, s, full ? 8 : 4, {0, 1, 0}, kRim, false);
  }
  // The hub with its two spoke flanges.
  mesh_lathe(
      &metal, {-0.22f, 0, 0}, {0.22f, 0, 0}, {0, 1, 0}, full ? 16 : 8, full ? 8 : 4,
      [](float t) { return std::abs(t - 0.5f) > 0.38f ? 0.16f : 0.09f; }, kHub);
  if (full) {
    // Spokes from alternate flanges to the rim, crossing tangentially.
    int spokes = 32;
    for (int k = 0; k < spokes; k++) {
      float a = 2 * pi * k / spokes, side = k % 2 ? 1.0f : -1.0f, lead = (k / 2) % 2 ? 0.5f : -0.5f;
      Vec3 from = round_axle(side * 0.19f, 0.14f, a + lead);
      Vec3 to = round_axle(side * 0.05f, rim - 0.07f, a);
      std::vector<Section> s = {{from, 0.012f, 0.012f, 2}, {to, 0.012f, 0.012f, 2}};
      mesh_sweep(&metal, s, 4, {1, 0, 0}, kSpoke, false);
    }
  }
  // The brake disc (left at the front, right at the back) and the rear sprocket.
  float disc_x = front ? -0.24f : 0.24f, disc_r = front ? 0.45f : 0.4f;
  mesh_lathe(
      &metal, {disc_x - 0.012f, 0, 0}, {disc_x + 0.012f, 0, 0}, {0, 1, 0}, full ? 32 : 12, 1,
      [disc_r](float) { return disc_r; }, kDisc);
  if (!front)
    mesh_lathe(
        &metal, {-0.33f, 0, 0}, {-0.29f, 0, 0}, {0, 1, 0}, full ? 32 : 12, 1,
        [](float) { return 0.33f; }, kSprocket);

  ArtModel m;
  m.meshes.push_back(tyre);
  m.meshes.push_back(metal);
  return m;
}

std::vector<std::string> wheel_picture_names() {
  return {"wheels.png", "wheels-gold.png", "wheels-blue.png", "wheels-red.png"};
}

GenImage wheel_picture(const std::string& name) {
  Colour rim = {34, 34, 38}, hub = {190, 192, 198};
  if (name == "wheels-gold.png") rim = {205, 160, 50}, hub = {40, 70, 170};
  if (name == "wheels-blue.png") rim = {30, 70, 190};
  if (name == "wheels-red.png") rim = {190, 30, 36}, hub = {30, 30, 34};
  GenImage g = image_make(kWheelSize, kWheelSize, 3);
  paint_region(&g, kTyre, [](float s, float t) {
    float k = 1 + 0.1f * value_noise(s * 60, t * 8, 77, 0);
    return Colour{36 * k, 34 * k, 33 * k};
  });
  paint_region(&g, kKnob, [](float s, float t) {
    float k = 1 + 0.15f * value_noise(s * 16, t * 16, 78, 0);
    return Colour{44 * k, 42 * k, 40 * k};
  });
  paint_region(&g, kRim, [rim](float s, float) {
    // Machined edges catch the light.
    float edge = std::abs(std::sin(s * 2 * pi)) > 0.92f ? 1.5f : 1;
    return Colour{rim.r * edge + 20, rim.g * edge + 20, rim.b * edge + 20};
  });
  paint_region(&g, kSpoke, [](float, float) { return Colour{170, 172, 176}; });
  paint_region(&g, kHub, [hub](float, float t) {
    float k = 0.85f + 0.15f * std::sin(t * pi);
    return Colour{hub.r * k, hub.g * k, hub.b * k};
  });
  // The disc and sprocket faces: the caps map a circle of radius 0.45 round
  // the rectangle's middle; the disc is a steel ring with holes on an alloy
  // carrier, the sprocket an alloy plate with lightening holes and teeth.
  paint_region(&g, kDisc, [](float s, float t) {
    float x = (s - 0.5f) / 0.45f, y = (t - 0.5f) / 0.45f, r = std::hypot(x, y);
    float a = std::atan2(y, x);
    if (r > 0.6f) {
      bool hole = std::abs(r - 0.8f) < 0.05f && std::fmod(a / (2 * pi) * 24 + 8, 1.0f) < 0.35f;
      return hole ? Colour{25, 25, 25} : Colour{165, 168, 172};
    }
    return r < 0.25f ? Colour{60, 60, 64} : Colour{120, 122, 128};
  });
  paint_region(&g, kSprocket, [](float s, float t) {
    float x = (s - 0.5f) / 0.45f, y = (t - 0.5f) / 0.45f, r = std::hypot(x, y);
    float a = std::atan2(y, x);
    if (r > 0.9f)
      return std::fmod(a / (2 * pi) * 50 + 8, 1.0f) < 0.5f ? Colour{150, 150, 154}
                                                           : Colour{30, 30, 30};
    bool hole = std::abs(r - 0.6f) < 0.12f && std::fmod(a / (2 * pi) * 6 + 8, 1.0f) < 0.5f;
    return hole ? Colour{25, 25, 25} : Colour{140, 142, 148};
  });
  return g;
}
