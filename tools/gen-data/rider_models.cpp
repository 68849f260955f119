// The rider: the skinned body in riding gear, built in its bind pose (a
// T-pose, arms along x at shoulder height, legs straight down, facing -z),
// its first-person forearms and gloves, the back plate, the helmet in the head's
// own axes, and the riding-gear and helmet textures with their variants.
#include <cmath>
#include <numbers>

#include "art.h"

namespace {

constexpr float pi = std::numbers::pi_v<float>;

// Bones in the skeleton's order, with their bind-pose origins (feet).
enum Bone {
  left_forearm,
  right_forearm,
  left_upper_arm,
  right_upper_arm,
  left_shin,
  right_shin,
  left_thigh,
  right_thigh,
  torso
};
constexpr float kArmY = 0.875f, kShoulderX = 0.556f, kElbowX = 1.456f;
constexpr float kHipX = 0.269f, kHipY = -0.88f, kKneeY = -2.208f;

constexpr int kGearSize = 512;
constexpr AtlasRect kJersey = {0, 0, 256, 256, kGearSize};
constexpr AtlasRect kSleeve = {256, 0, 512, 128, kGearSize};
constexpr AtlasRect kGlove = {256, 128, 384, 192, kGearSize};
constexpr AtlasRect kCollar = {384, 128, 512, 192, kGearSize};
constexpr AtlasRect kBackPlate = {384, 192, 512, 256, kGearSize};
constexpr AtlasRect kPants = {0, 256, 256, 448, kGearSize};
constexpr AtlasRect kBoot = {256, 256, 384, 448, kGearSize};
constexpr AtlasRect kSole = {384, 256, 512, 320, kGearSize};

constexpr int kHelmetSize = 256;
constexpr AtlasRect kShell = {0, 0, 256, 128, kHelmetSize};
constexpr AtlasRect kPeak = {0, 128, 128, 192, kHelmetSize};
constexpr AtlasRect kGoggle = {128, 128, 256, 192, kHelmetSize};
constexpr AtlasRect kLens = {0, 192, 128, 256, kHelmetSize};
constexpr AtlasRect kStrap = {128, 192, 256, 256, kHelmetSize};

// Segment weights of a bind-pose point, blended over a short band at each
// joint so that bent elbows, knees, shoulders and hips stay smooth.
std::array<float, kMaxBones> rider_weights(Vec3 p) {
  std::array<float, kMaxBones> w = {};
  float ax = std::abs(p.x);
  bool right = p.x >= 0;
  if (ax > 0.45f && p.y > 0.35f) {
    float arm = smooth_step(0.45f, 0.72f, ax),
          fore = smooth_step(kElbowX - 0.1f, kElbowX + 0.1f, ax);
    w[right ? right_upper_arm : left_upper_arm] = arm * (1 - fore);
    w[right ? right_forearm : left_forearm] = arm * fore;
    w[torso] = 1 - arm;
  } else {
    float leg = smooth_step(kHipY + 0.16f, kHipY - 0.14f, p.y);
    float shin = smooth_step(kKneeY + 0.13f, kKneeY - 0.13f, p.y);
    float r = smooth_step(-0.1f, 0.1f, p.x);
    w[right_thigh] = leg * (1 - shin) * r;
    w[left_thigh] = leg * (1 - shin) * (1 - r);
    w[right_shin] = leg * shin * r;
    w[left_shin] = leg * shin * (1 - r);
    w[torso] = 1 - leg;
  }
  return w;
}

ArtMesh gear_material() {
  ArtMesh m;
  m.shininess = 8;
  m.specular = {0.12f, 0.12f, 0.12f};
  return m;
}

// Torso from the seat of the pants to the collar.
void torso_add(ArtMesh* m, Detail d) {
  struct Ring {
    float y, a, b;
  };
  const Ring rings[] = {{-1.12f, 0.46f, 0.34f}, {-0.88f, 0.56f, 0.4f}, {-0.5f, 0.5f, 0.36f},
                        {0.0f, 0.53f, 0.38f},   {0.45f, 0.6f, 0.41f},  {0.78f, 0.63f, 0.38f},
                        {0.97f, 0.46f, 0.3f},   {1.08f, 0.22f, 0.2f},  {1.2f, 0.17f, 0.17f}};
  std::vector<Section> s;
  for (const Ring& r : rings) s.push_back({{0, r.y, 0.02f}, r.a, r.b, 2.4f});
  mesh_sweep(m, s, d == detail_full ? 24 : 12, {0, 0, -1}, kJersey);
}

// The right arm: sleeve from the shoulder (or, in first person, from just
// before the elbow) to the wrist, then the glove; the left one is its mirror image.
void arm_add(ArtMesh* m, Detail d, bool forearm_only) {
  const float rings[][3] = {{0.42f, 0.21f, 0.23f},    {kShoulderX, 0.2f, 0.21f},
                            {1.0f, 0.16f, 0.17f},     {kElbowX - 0.1f, 0.15f, 0.155f},
                            {kElbowX, 0.145f, 0.15f}, {2.0f, 0.13f, 0.12f},
                            {2.28f, 0.12f, 0.11f}};
  std::vector<Section> s;
  for (const auto& r : rings)
    if (!forearm_only || r[0] >= kElbowX - 0.1f) s.push_back({{r[0], kArmY, 0.01f}, r[2], r[1], 2});
  mesh_sweep(m, s, d == detail_full ? 14 : 8, {0, 1, 0}, kSleeve);
  std::vector<Section> glove = {{{2.24f, kArmY, 0.01f}, 0.13f, 0.14f, 2},
                                {{2.38f, kArmY, 0.01f}, 0.14f, 0.15f, 2},
                                {{2.5f, kArmY - 0.01f, 0.0f}, 0.13f, 0.12f, 2.5f},
                                {{2.68f, kArmY - 0.02f, 0.0f}, 0.13f, 0.11f, 2.5f},
                                {{2.78f, kArmY - 0.03f, 0.0f}, 0.08f, 0.07f, 2}};
  mesh_sweep(m, glove, d == detail_full ? 12 : 8, {0, 1, 0}, kGlove);
}

// The right leg: baggy pants to below the knee, then the boot and its foot,
// toes forwards (-z).
void leg_add(ArtMesh* m, Detail d) {
  const float rings[][4] = {{-0.72f, 0.24f, 0.3f, 0.36f},  {kHipY, kHipX, 0.3f, 0.35f},
                            {-1.5f, kHipX, 0.26f, 0.28f},  {-2.05f, kHipX, 0.22f, 0.24f},
                            {kKneeY, kHipX, 0.23f, 0.26f}, {-2.65f, kHipX, 0.2f, 0.21f}};
  std::vector<Section> s;
  for (const auto& r : rings) s.push_back({{r[1], r[0], 0.01f}, r[2], r[3], 2});
  int around = d == detail_full ? 14 : 8;
  mesh_sweep(m, s, around, {0, 0, -1}, kPants);
  std::vector<Section> boot = {{{kHipX, -2.55f, 0.01f}, 0.22f, 0.24f, 2.5f},
                               {{kHipX, -3.2f, 0.02f}, 0.2f, 0.22f, 2.5f},
                               {{kHipX, -3.7f, 0.04f}, 0.18f, 0.21f, 2.5f}};
  mesh_sweep(m, boot, around, {0, 0, -1}, kBoot);
  std::vector<Section> foot = {{{kHipX, -3.86f, 0.3f}, 0.16f, 0.14f, 3},
                               {{kHipX, -3.83f, 0.0f}, 0.18f, 0.17f, 3},
                               {{kHipX, -3.9f, -0.35f}, 0.17f, 0.11f, 3},
                               {{kHipX, -3.93f, -0.6f}, 0.11f, 0.07f, 3}};
  mesh_sweep(m, foot, around, {0, 1, 0}, kSole);
}

}  // namespace

ArtModel rider_body_model(Detail detail, bool first_person) {
  ArtMesh m = gear_material();
  // The rider's eye sits in the chest, just behind and between the shoulders,
  // with the elbows out beside and behind it: in first person the torso and
  // upper arms would wall in the view, so only the forearms and gloves
  // reaching forward to the bars are built.
  if (!first_person) torso_add(&m, detail);
  size_t v = m.vertices.size(), t = m.triangles.size();
  arm_add(&m, detail, first_person);
  if (!first_person) leg_add(&m, detail);
  mesh_mirror_x(&m, v, t);
  mesh_weigh(&m, rider_weights);
  ArtModel model;
  model.bones = kRiderBones;
  model.skeleton = "rider";
  model.meshes.push_back(m);
  return model;
}

ArtModel rider_plate_model() {
  ArtMesh m = gear_material();
  std::vector<Section> s;
  for (int k = 0; k <= 8; k++) {
    float x = 0.34f - 0.68f * k / 8;
    s.push_back({{x, 0.32f, 0.44f - 0.35f * x * x}, 0.02f, 0.3f, 2});
  }
  mesh_sweep(&m, s, 20, {0, 1, 0}, kBackPlate, true, profile_slab());
  mesh_weigh(&m, [](Vec3) {
    std::array<float, kMaxBones> w = {};
    w[torso] = 1;
    return w;
  });
  ArtModel model;
  model.bones = kRiderBones;
  model.skeleton = "rider";
  model.meshes.push_back(m);
  return model;
}

ArtModel rider_head_model(Detail d) {
  bool full = d == detail_full;
  ArtMesh shell;
  shell.shininess = 40;
  shell.specular = {0.5f, 0.5f, 0.5f};
  // The shell: an egg round the skull, its lower front drawn out into the
  // chin bar, closed underneath where it sits on the neck.
  mesh_grid(
      &shell, full ? 24 : 12, full ? 14 : 7, true,
      [](float s, float t) {
        float lat = pi * t, lon = 2 * pi * s;
        Vec3 p = {0.42f * std::sin(lat) * std::sin(lon), 0.38f + 0.47f * std::cos(lat),
                  0.04f + 0.52f * std::sin(lat) * std::cos(lon)};
        float front = std::pow(std::max(0.0f, -std::cos(lon)), 3.0f);
        float low = smooth_step(0.45f * pi, 0.8f * pi, lat);
        p.z -= 0.22f * front * low;
        p.y += 0.06f * front * low;
        return p;
      },
      kShell);
  ArtMesh parts;
  parts.shininess = 20;
  parts.specular = {0.3f, 0.3f, 0.3f};
  // The peak over the eye port.
  mesh_sweep(&parts,
             {{{0, 0.8f, -0.18f}, 0.3f, 0.05f, 2},
              {{0, 0.8f, -0.5f}, 0.3f, 0.05f, 2},
              {{0, 0.83f, -0.72f}, 0.24f, 0.04f, 2}},
             20, {0, 1, 0}, kPeak, true, profile_arch(0.8f, 0.4f));
  // Goggles across the eye port, their strap round the shell.
  std::vector<Section> goggle, strap;
  // The goggles follow the shell's curve at eye height, just proud of it.
  for (int k = 0; k <= 8; k++) {
    float a = 0.95f - 1.9f * k / 8;
    goggle.push_back(
        {{1.1f * 0.406f * std::sin(a), 0.5f, 0.04f - 1.1f * 0.503f * std::cos(a)}, 0.05f, 0.1f, 4});
  }
  mesh_sweep(&parts, goggle, full ? 12 : 8, {0, 1, 0}, kGoggle);
  int n = full ? 24 : 12;
  for (int k = 0; k <= n; k++) {
    float a = pi * (0.3f + 1.4f * k / n);  // round the back, from one side to the other
    strap.push_back({{0.44f * std::sin(a), 0.5f, 0.04f + 0.54f * std::cos(a)}, 0.02f, 0.06f, 2});
  }
  mesh_sweep(&parts, strap, 6, {0, 1, 0}, kStrap);

  ArtModel m;
  m.meshes.push_back(shell);
  m.meshes.push_back(parts);
  if (full) {
    // The lens and the lacquered shell reflect the sky.
    ArtMesh lens;
    lens.shininess = -1;
    lens.env_strength = 0.6f;
    lens.specular = {0.9f, 0.8f, 0.5f};
    std::vector<Section> l;
    for (const Section& g : goggle)
      l.push_back({g.centre + Vec3{0, 0, -0.012f}, 0.045f, 0.075f, 4});
    mesh_sweep(&lens, l, 12, {0, 1, 0}, kLens);
    ArtMesh coat = shell;
    coat.shininess = -1;
    coat.env_strength = 0.25f;
    coat.specular = {1, 1, 1};
    m.meshes.push_back(lens);
    m.meshes.push_back(coat);
  }
  return m;
}

std::vector<std::string> rider_body_picture_names() {
  return {"rider_body.png", "rider_body-sunset.png", "rider_body-glacier.png",
          "rider_body-forest.png"};
}

std::vector<std::string> rider_head_picture_names() {
  return {"rider_head.png", "rider_head-stripe.png", "rider_head-chequer.png",
          "rider_head-gold.png"};
}

GenImage rider_body_picture(const std::string& name) {
  Colour main = {40, 60, 150}, second = {240, 240, 236}, pants = {40, 60, 150},
         boot = {235, 235, 230};
  if (name == "rider_body-sunset.png")
    main = {230, 90, 20}, second = {120, 20, 90}, pants = {30, 30, 34};
  if (name == "rider_body-glacier.png")
    main = {235, 240, 245}, second = {60, 160, 220}, pants = {60, 160, 220};
  if (name == "rider_body-forest.png")
    main = {40, 100, 50}, second = {230, 200, 40}, pants = {50, 50, 40}, boot = {40, 40, 40};
  GenImage g = image_make(kGearSize, kGearSize, 3);
  auto cloth = [](Colour c, float s, float t) {
    float k = 1 + 0.05f * value_noise(s * 90, t * 90, 55, 0);
    return Colour{c.r * k, c.g * k, c.b * k};
  };
  paint_region(&g, kJersey, [&](float s, float t) {
    // t runs from the pants' seat (0) to the collar (1); s = 0 is the chest.
    if (t < 0.13f) return cloth(pants, s, t);
    float front = std::abs(s - 0.5f);
    if (std::abs(t - 0.55f) < 0.06f && front > 0.3f) return cloth(second, s, t);  // chest band
    if (front < 0.2f && std::abs(t - 0.55f) < 0.2f && std::abs(s - 0.5f) < 0.12f)
      return cloth({235, 235, 235}, s, t);  // the number panel on the back
    if (t > 0.86f) return cloth(second, s, t);
    return cloth(main, s, t);
  });
  paint_region(&g, kSleeve, [&](float s, float t) {
    if (std::abs(t - 0.5f) < 0.07f) return cloth(second, s, t);
    return cloth(t > 0.93f ? second : main, s, t);
  });
  paint_region(&g, kGlove, [&](float s, float t) {
    return cloth(t < 0.3f ? second : Colour{30, 30, 34}, s, t);
  });
  paint_region(&g, kCollar, [&](float s, float t) { return cloth(second, s, t); });
  paint_region(&g, kBackPlate, [&](float s, float t) { return cloth({235, 235, 235}, s, t); });
  paint_region(&g, kPants, [&](float s, float t) {
    // Stitched panels and a leather knee patch on the inside of the leg.
    if (std::abs(t - 0.75f) < 0.08f && std::abs(s - 0.75f) < 0.15f) return Colour{30, 30, 30};
    if (std::abs(std::abs(s - 0.5f) - 0.25f) < 0.04f) return cloth(second, s, t);
    return cloth(pants, s, t);
  });
  paint_region(&g, kBoot, [&](float s, float t) {
    // Three buckles up the shaft.
    bool buckle = std::fmod(t * 3, 1.0f) < 0.15f && std::abs(s - 0.25f) < 0.12f;
    return buckle ? Colour{170, 172, 176} : cloth(boot, s, t);
  });
  paint_region(&g, kSole, [&](float s, float t) {
    return std::abs(s - 0.5f) < 0.2f ? Colour{25, 25, 25} : cloth(boot, s, t);
  });
  return g;
}

GenImage rider_head_picture(const std::string& name) {
  Colour shell = {235, 235, 232}, stripe = {200, 30, 36}, peak = {200, 30, 36};
  int pattern = 0;
  if (name == "rider_head-stripe.png")
    shell = {30, 30, 34}, stripe = {250, 200, 20}, peak = stripe, pattern = 1;
  if (name == "rider_head-chequer.png")
    shell = {240, 240, 240}, stripe = {20, 20, 20}, peak = stripe, pattern = 2;
  if (name == "rider_head-gold.png")
    shell = {205, 160, 50}, stripe = {40, 40, 44}, peak = shell, pattern = 1;
  GenImage g = image_make(kHelmetSize, kHelmetSize, 3);
  paint_region(&g, kShell, [&](float s, float t) {
    // s round from the back (0) through the face (0.5); t from the crown down.
    bool mark = false;
    if (pattern == 0) mark = std::abs(s - 0.5f) > 0.35f && std::abs(t - 0.5f) < 0.12f;
    if (pattern == 1) mark = std::abs(std::fmod(s + 0.5f, 0.5f) - 0.25f) < 0.04f && t < 0.7f;
    if (pattern == 2) mark = (static_cast<int>(s * 16) + static_cast<int>(t * 8)) % 2 && t > 0.45f;
    return mark ? stripe : shell;
  });
  paint_region(&g, kPeak, [&](float, float) { return peak; });
  paint_region(&g, kGoggle, [&](float s, float t) {
    // A smoked lens in a dark frame, the frame's ends in the strap's colour.
    if (t < 0.08f || t > 0.92f) return stripe;
    return std::abs(s - 0.75f) < 0.12f ? Colour{110, 75, 25} : Colour{30, 30, 34};
  });
  paint_region(&g, kLens, [](float, float) { return Colour{60, 50, 30}; });
  paint_region(&g, kStrap, [&](float s, float) {
    return std::fmod(s * 10, 1.0f) < 0.5f ? stripe : Colour{30, 30, 30};
  });
  return g;
}
