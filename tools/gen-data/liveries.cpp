// The bike textures: one livery per part-file base in its family's colours,
// a few alternative liveries, number-plate colours as descriptive text, and
// normal and specular maps for some of them.
#include <cmath>
#include <numbers>

#include "art.h"
#include "bike_atlas.h"

namespace {

constexpr float pi = std::numbers::pi_v<float>;

struct Palette {
  Colour plastic, accent, dark, frame, fork, spring, plate, number;
  int graphic;  // which shroud graphic: 0 sweep, 1 split, 2 blocks
};

const Colour white = {240, 240, 236}, black = {22, 22, 24};

// Family colours by the base's first letter, with the special edition and
// the variant liveries as their own palettes.
Palette palette_of(const Livery& l) {
  Palette p;
  switch (l.base[0]) {
    case 'c':
      p = {{200, 24, 30}, white, black, {185, 30, 36}, {200, 160, 60}, {220, 30, 30},
           white,         black, 0};
      break;
    case 'k':
      p = {{120, 200, 30}, black,        {30, 34, 30},
           {60, 140, 40},  {40, 44, 48}, {120, 200, 30},
           {120, 200, 30}, black,        1};
      break;
    case 'r':
      p = {{245, 205, 20}, {30, 60, 170}, black, {170, 170, 178}, {60, 80, 170}, {245, 205, 20},
           {245, 205, 20}, black,         2};
      break;
    case 'y':
      p = {{25, 70, 200}, white, black, {30, 60, 170}, {200, 165, 60}, {30, 90, 220},
           {25, 70, 200}, white, 0};
      break;
    default:
      p = {{250, 110, 10}, black,          {40, 40, 44},
           {240, 100, 20}, {240, 110, 20}, {240, 110, 20},
           white,          black,          1};
  }
  // The two-strokes and the small bikes carry their own stripe patterns.
  const BikeInfo* info = bike_info_of_base(l.base);
  if (info && info->engine_class[0] != '4') p.graphic = (p.graphic + 1) % 3;
  if (l.file == "yz250f_se.png") {
    p.plastic = white, p.accent = {25, 70, 200}, p.plate = black, p.number = white;
    p.fork = {30, 30, 34}, p.graphic = 2;
  }
  if (l.name == "dusk") p.plastic = {120, 30, 110}, p.accent = {250, 150, 40}, p.graphic = 0;
  if (l.name == "night")
    p.plastic = {36, 38, 44}, p.accent = {120, 200, 30}, p.plate = black, p.number = {120, 200, 30};
  if (l.name == "retro") p.plastic = white, p.accent = {200, 30, 40}, p.graphic = 1;
  if (l.name == "sky") p.plastic = {110, 180, 235}, p.accent = white, p.plate = white;
  if (l.name == "tall") p.plastic = {30, 30, 34}, p.accent = {245, 205, 20}, p.graphic = 2;
  return p;
}

Colour mix(Colour a, Colour b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}
Colour scale(Colour a, float k) {
  return {a.r * k, a.g * k, a.b * k};
}

// Height of the outer face of a slab at s: 1 at the top edge, -1 at the bottom;
// outside the outer face, none.
bool slab_outer(float s, float* h) {
  if (s < kSlabOuterS0 || s > kSlabOuterS1) return false;
  *h = 1 - 2 * (s - kSlabOuterS0) / (kSlabOuterS1 - kSlabOuterS0);
  return true;
}

// The shroud graphic at (along 0 front .. 1 back, h -1 bottom .. 1 top).
Colour shroud_colour(const Palette& p, float along, float h) {
  Colour c = p.plastic;
  switch (p.graphic) {
    case 0:  // a sweep rising to the rear, with a thin line under it
      if (std::abs(h - (-0.5f + 1.1f * along)) < 0.2f) c = p.accent;
      if (std::abs(h - (-0.85f + 1.1f * along)) < 0.06f) c = p.accent;
      break;
    case 1:  // split: the lower rear in the accent, a dark edge between
      if (h < 0.6f - 1.4f * along) c = p.accent;
      if (std::abs(h - (0.6f - 1.4f * along)) < 0.06f) c = p.dark;
      break;
    default:  // blocks stepping up towards the rear
      if (h < -0.4f + 0.8f * std::floor(along * 3) / 3) c = p.accent;
  }
  if (h < -0.8f) c = p.dark;
  return c;
}

}  // namespace

void paint_region(GenImage* image, const AtlasRect& r,
                  const std::function<Colour(float s, float t)>& colour) {
  for (int y = static_cast<int>(r.y0); y < static_cast<int>(r.y1); y++)
    for (int x = static_cast<int>(r.x0); x < static_cast<int>(r.x1); x++) {
      float s = (x + 0.5f - r.x0) / (r.x1 - r.x0), t = (y + 0.5f - r.y0) / (r.y1 - r.y0);
      paint_pixel(image, x, y, colour(s, t));
    }
}

std::vector<Livery> bike_liveries() {
  std::vector<Livery> out;
  for (const std::string& base : bike_part_bases()) out.push_back({base + ".png", base, "", ""});
  out.push_back({"yz250f_se.png", "yz250f", "", ""});
  for (auto [base, name] : {std::pair{"crf450", "dusk"},
                            {"kx450f", "night"},
                            {"yz250", "retro"},
                            {"cr125", "sky"},
                            {"crf250", "dusk"}})
    out.push_back({std::string(base) + "-" + name + ".png", base, name, ""});
  // A livery with a second dash in its name selects matching part models.
  out.push_back({"yz125-tall-works.png", "yz125", "tall", "tall"});
  return out;
}

std::string bike_livery_info(const Livery& livery) {
  Palette p = palette_of(livery);
  char text[160];
  snprintf(text, sizeof text,
           "[numberbackground:%.3f,%.3f,%.3f][numberforeground:%.3f,%.3f,%.3f]\n", p.plate.r / 255,
           p.plate.g / 255, p.plate.b / 255, p.number.r / 255, p.number.g / 255, p.number.b / 255);
  return text;
}

GenImage bike_livery_picture(const Livery& livery) {
  Palette p = palette_of(livery);
  const BikeInfo* info = bike_info_of_base(livery.base);
  std::string engine_class = info ? info->engine_class : "";
  bool two_stroke = engine_class == "250" || engine_class == "125";
  GenImage g = image_make(kLiverySize, kLiverySize, 3);
  uint32_t seed = 4000;
  for (char c : livery.file) seed = seed * 31 + static_cast<uint8_t>(c);
  auto grain = [seed](float s, float t, float k) {
    return 1 + k * value_noise(s * 40, t * 40, seed, 0);
  };
  paint_region(&g, kShroud, [&](float s, float t) {
    float h;
    return slab_outer(s, &h) ? shroud_colour(p, t, h) : p.plastic;
  });
  paint_region(&g, kTank, [&](float, float) { return p.plastic; });
  paint_region(&g, kFender, [&](float s, float) {
    // A stripe along the top of the fenders.
    return std::abs(s - 0.25f) < 0.03f ? p.accent : p.plastic;
  });
  for (AtlasRect r : {kSidePlate, kFrontPlate})
    paint_region(&g, r, [&](float s, float t) {
      float h;
      if (!slab_outer(s, &h)) return p.plate;
      // A plate in the number background with an accent border.
      bool border = std::abs(h) > 0.85f || t < 0.06f || t > 0.94f;
      return border ? p.accent : p.plate;
    });
  paint_region(&g, kSeat, [&](float s, float t) {
    // Gripper ribs across the seat, a coloured band along its sides.
    float rib = std::fmod(t * 40, 1.0f) < 0.5f ? 0.85f : 1.0f;
    bool band = std::abs(std::abs(s - 0.5f) - 0.25f) < 0.06f;
    return band ? scale(p.accent, 0.9f) : scale({40, 40, 44}, rib * grain(s, t, 0.1f));
  });
  paint_region(&g, kFrame, [&](float s, float t) { return scale(p.frame, grain(s, t, 0.06f)); });
  paint_region(&g, kSwingarm, [&](float s, float t) {
    return scale({185, 188, 194}, 1 + 0.08f * value_noise(s * 3, t * 60, seed + 1, 0));
  });
  paint_region(&g, kEngine, [&](float s, float t) {
    return scale(
        livery.base[0] == 'k' || livery.base[0] == 'y' ? Colour{150, 150, 156} : Colour{70, 72, 78},
        grain(s, t, 0.08f));
  });
  paint_region(&g, kCylinder, [&](float, float t) {
    return std::fmod(t * 9, 1.0f) < 0.5f ? Colour{190, 190, 196} : Colour{40, 40, 44};
  });
  paint_region(&g, kPipe, [&](float s, float t) {
    if (two_stroke) return scale({58, 60, 74}, grain(s, t, 0.15f));
    // Polished steel that turns gold and blue near the port.
    Colour heat = mix({205, 170, 90}, {90, 90, 150}, std::clamp(t * 3, 0.0f, 1.0f));
    return mix(heat, {200, 200, 205}, std::clamp((t - 0.2f) * 2, 0.0f, 1.0f));
  });
  paint_region(&g, kSilencer, [&](float s, float t) {
    if (t < 0.1f || t > 0.9f) return Colour{50, 50, 54};
    if (std::abs(t - 0.5f) < 0.08f) return p.accent;
    return scale({200, 202, 208}, 1 + 0.06f * value_noise(s * 2, t * 50, seed + 2, 0));
  });
  paint_region(&g, kRadiator, [&](float s, float) {
    return std::fmod(s * 24, 1.0f) < 0.4f ? Colour{15, 15, 16} : Colour{60, 60, 62};
  });
  paint_region(&g, kRubber, [&](float s, float t) {
    return scale({30, 30, 32}, grain(s, t, 0.1f));
  });
  paint_region(&g, kForkUpper, [&](float s, float) {
    return scale(p.fork, 0.85f + 0.3f * std::pow(std::abs(std::sin(s * 2 * pi)), 4.0f));
  });
  paint_region(&g, kForkLower, [&](float s, float) {
    return scale({215, 218, 224}, 0.7f + 0.35f * std::pow(std::abs(std::sin(s * 2 * pi)), 6.0f));
  });
  paint_region(&g, kChain, [&](float, float t) {
    return std::fmod(t * 30, 1.0f) < 0.3f ? Colour{150, 150, 150} : Colour{45, 42, 40};
  });
  paint_region(&g, kBar, [&](float s, float t) {
    return scale({175, 178, 184}, grain(s, t, 0.05f));
  });
  paint_region(&g, kSpring, [&](float s, float t) { return scale(p.spring, grain(s, t, 0.08f)); });
  paint_region(&g, kGuard,
               [&](float, float) { return p.graphic == 1 ? scale(black, 1.3f) : p.plastic; });
  paint_region(&g, kPad, [&](float, float) { return p.accent; });
  return g;
}

// Bumps of the bike texture by material, for its normal map: seat ribs,
// radiator fins, barrel fins, chain links; flat elsewhere.
namespace {

float bump_height(int x, int y) {
  auto in = [x, y](const AtlasRect& r, float* s, float* t) {
    if (x < r.x0 || x >= r.x1 || y < r.y0 || y >= r.y1) return false;
    *s = (x + 0.5f - r.x0) / (r.x1 - r.x0), *t = (y + 0.5f - r.y0) / (r.y1 - r.y0);
    return true;
  };
  float s, t;
  if (in(kSeat, &s, &t)) return std::sin(t * 40 * 2 * pi) * 0.5f;
  if (in(kRadiator, &s, &t)) return std::sin(s * 24 * 2 * pi);
  if (in(kCylinder, &s, &t)) return std::sin(t * 9 * 2 * pi);
  if (in(kChain, &s, &t)) return std::sin(t * 30 * 2 * pi);
  return 0;
}

// How strongly a material reflects highlights, 0..255.
uint8_t specular_level(int x, int y) {
  struct Level {
    AtlasRect r;
    uint8_t v;
  };
  static const Level levels[] = {
      {kSeat, 20},       {kRubber, 15},    {kRadiator, 30},  {kChain, 90},  {kForkLower, 255},
      {kForkUpper, 200}, {kPipe, 220},     {kSilencer, 200}, {kBar, 180},   {kEngine, 120},
      {kCylinder, 140},  {kSwingarm, 170}, {kFrame, 150},    {kSpring, 140}};
  for (const Level& l : levels)
    if (x >= l.r.x0 && x < l.r.x1 && y >= l.r.y0 && y < l.r.y1) return l.v;
  return 110;  // painted plastic
}

}  // namespace

GenImage bike_normal_map() {
  GenImage g = image_make(kLiverySize, kLiverySize, 3);
  for (int y = 0; y < kLiverySize; y++)
    for (int x = 0; x < kLiverySize; x++) {
      // Slopes of the bump field; +y of the map is up the picture.
      float dx =
          (bump_height(std::min(x + 1, kLiverySize - 1), y) - bump_height(std::max(x - 1, 0), y)) *
          0.5f;
      float dy =
          (bump_height(x, std::max(y - 1, 0)) - bump_height(x, std::min(y + 1, kLiverySize - 1))) *
          0.5f;
      Vec3 n = vec_unit({-dx, -dy, 1});
      uint8_t* px = image_at(&g, x, y);
      px[0] = channel_byte(127.5f + 127.5f * n.x);
      px[1] = channel_byte(127.5f + 127.5f * n.y);
      px[2] = channel_byte(127.5f + 127.5f * n.z);
    }
  return g;
}

GenImage bike_specular_map() {
  GenImage g = image_make(kLiverySize, kLiverySize, 1);
  for (int y = 0; y < kLiverySize; y++)
    for (int x = 0; x < kLiverySize; x++) *image_at(&g, x, y) = specular_level(x, y);
  return g;
}
