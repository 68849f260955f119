// The pictures of "rabbithill": tileable ground textures, roost particles,
// trees, spectators, banners, flaggers, decals, the sky box and lens flares.
#include <algorithm>
#include <cmath>

#include "paint.h"
#include "track_rabbithill.h"

namespace {

// Builds a content entry whose path is the name under "rabbithill/" with a ".png" suffix, so
// "grass" becomes "rabbithill/grass.png", holding the PNG-encoded bytes of the image.
ContentFile png_file(const std::string& name, const GenImage& image) {
  return {"rabbithill/" + name + ".png", png_bytes(image)};
}

// Scatters small blobs (pebbles, clover, clods) over a tileable texture,
// wrapping at the edges so the tiling stays seamless.
void scatter(GenImage* image, int count, float radius, Colour c, uint64_t seed) {
  Rng rng{seed};
  // Only the width is read, so the image is taken to be square; each blob centre is drawn from 0
  // to size on both axes.
  int size = image->width;
  for (int k = 0; k < count; k++) {
    float x = rng_range(&rng, 0, size), y = rng_range(&rng, 0, size);
    // Each blob gets a radius of 0.5 to 1.2 times the given one (for 2.2 that is 1.1 to 2.64) and
    // a brightness factor s of 0.8 to 1.15 applied to all three channels.
    float r = radius * rng_range(&rng, 0.5f, 1.2f);
    float s = rng_range(&rng, 0.8f, 1.15f);
    // Each blob is painted nine times, shifted by -size, 0 and +size on each axis. A blob centred
    // at x = 126 on a 128 texture therefore also appears at -2, and its overhang shows on the
    // opposite edge.
    for (int dy = -size; dy <= size; dy += size)
      for (int dx = -size; dx <= size; dx += size)
        paint_ellipse(image, x + dx, y + dy, r, r * 0.8f, {c.r * s, c.g * s, c.b * s});
  }
}

// Each surface starts from a noise_fill between a dark and a light colour and then adds its own
// detail. Any value not named in the cases takes the default branch, which the file list below
// calls sand.
GenImage ground_texture(RabbitSurface surface) {
  const int size = 128;
  switch (surface) {
    case surface_grass: {
      GenImage g = noise_fill(size, {52, 92, 34}, {104, 150, 62}, 101, 16, 0.6f);
      // Blades: fine streaks of light and dark.
      for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++) {
          // x is scaled by 0.5 and y by 0.125, so the noise changes four times faster across than
          // down, which gives upright blade streaks; each channel is then multiplied by 1 + 0.18v.
          float v = value_noise(x * 0.5f, y * 0.125f, 103, 64);
          uint8_t* px = image_at(&g, x, y);
          for (int c = 0; c < 3; c++) px[c] = channel_byte(px[c] * (1 + 0.18f * v));
        }
      scatter(&g, 30, 1.5f, {40, 75, 30}, 104);
      return g;
    }
    case surface_hardpack: {
      GenImage g = noise_fill(size, {128, 100, 70}, {176, 146, 108}, 111, 8, 0.35f);
      scatter(&g, 90, 0.9f, {110, 98, 88}, 112);
      scatter(&g, 40, 0.7f, {190, 180, 165}, 113);
      return g;
    }
    case surface_dirt: {
      GenImage g = noise_fill(size, {88, 62, 40}, {150, 112, 76}, 121, 16, 0.55f);
      scatter(&g, 70, 2.2f, {100, 72, 48}, 122);
      scatter(&g, 50, 1.2f, {160, 124, 88}, 123);
      return g;
    }
    case surface_mud: {
      GenImage g = noise_fill(size, {48, 36, 26}, {98, 76, 56}, 131, 8, 0.5f);
      // Wet streaks catch the light.
      for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++) {
          // smooth_step maps noise between 0.35 and 0.75 onto 0 to 1. x is scaled four times less
          // than y, so the streaks run across. At wet = 1 a channel of 80 becomes 80 × 1.35 + 12 =
          // 120.
          float wet = smooth_step(0.35f, 0.75f, value_noise(x * 0.0625f, y * 0.25f, 133, 8));
          uint8_t* px = image_at(&g, x, y);
          for (int c = 0; c < 3; c++) px[c] = channel_byte(px[c] * (1 + 0.35f * wet) + 12 * wet);
        }
      scatter(&g, 40, 2.5f, {40, 30, 22}, 134);
      return g;
    }
    default: {
      GenImage g = noise_fill(size, {176, 150, 104}, {226, 204, 156}, 141, 16, 0.4f);
      // Wind ripples.
      for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++) {
          // The sine has a period of 8 rows, and 128 / 8 gives 16 whole ripples down the tile.
          // Noise shifts the phase by up to 3 rows so the lines wobble, and brightness then varies
          // by ±6%.
          float ripple =
              std::sin((y + 3 * value_noise(x / 16.0f, y / 16.0f, 142, 8)) * (2 * 3.14159265f / 8));
          uint8_t* px = image_at(&g, x, y);
          for (int c = 0; c < 3; c++) px[c] = channel_byte(px[c] * (1 + 0.06f * ripple));
        }
      return g;
    }
  }
}

GenImage roost_sprite(Colour c, uint32_t seed) {
  GenImage s = sprite_round(32, c, false);
  // Clumpy edges rather than a perfect disc.
  for (int y = 0; y < 32; y++)
    for (int x = 0; x < 32; x++) {
      uint8_t* px = image_at(&s, x, y);
      // Alpha is scaled by 0.7 + 0.6 × noise, with noise sampled every 4 pixels, so the disc's
      // opacity breaks into clumps instead of a clean edge.
      px[3] = channel_byte(px[3] * (0.7f + 0.6f * value_noise(x / 4.0f, y / 4.0f, seed)));
    }
  return s;
}

GenImage tree_picture(int kind) {
  // Every tree shares a 64 × 128 four-channel canvas with its base at the bottom row, so all the
  // pictures line up when placed.
  GenImage t = image_make(64, 128, 4);
  Colour bark = {92, 66, 44};
  if (kind == 0) {  // pine
    paint_rect(&t, 29, 96, 35, 128, bark, 0.2f, 201);
    for (int layer = 0; layer < 6; layer++) {
      // Pine layers step down 15 rows and widen 4.5 per layer. Layer 0 spans rows 4–34 with a
      // half-width of 8; layer 5 spans 79–109 with a half-width of 30.5, still inside the 64
      // width. The trunk from row 96 shows below it.
      float top = 4 + layer * 15, bottom = top + 30, half = 8 + layer * 4.5f;
      paint_triangle(&t, 32, top, 32 - half, bottom, 32 + half, bottom, {34, 72, 40}, 0.35f,
                     202 + layer);
    }
  } else if (kind == 1) {  // broad oak
    paint_rect(&t, 28, 70, 36, 128, bark, 0.25f, 211);
    // Each entry is {centre x, centre y, radius}; the crown blobs overlap so they read as one
    // mass.
    const float blobs[][3] = {{32, 40, 24}, {18, 54, 14}, {46, 54, 14}, {32, 22, 16},
                              {22, 32, 13}, {42, 32, 13}, {32, 62, 14}};
    for (const auto& b : blobs)
      paint_ellipse(&t, b[0], b[1], b[2], b[2] * 0.9f, {58, 98, 44}, 0.4f, 212);
  } else if (kind == 2) {  // birch: pale trunk, light crown
    paint_rect(&t, 30, 50, 34, 128, {222, 218, 206}, 0.1f, 221);
    // Eight dark bark marks, each 2 rows tall and spaced 8 rows apart from row 60. Even k ends at
    // x 32 and covers half the trunk; odd k reaches 34 and covers all of it. The last, k = 7,
    // covers rows 116–118.
    for (int k = 0; k < 8; k++)
      paint_rect(&t, 30, 60 + 8 * k, 32 + (k % 2) * 2, 62 + 8 * k, {40, 40, 36});
    const float blobs[][3] = {{32, 30, 16}, {24, 46, 12}, {40, 46, 12}, {32, 14, 11}, {32, 58, 10}};
    for (const auto& b : blobs)
      paint_ellipse(&t, b[0], b[1], b[2] * 0.85f, b[2], {104, 150, 64}, 0.4f, 222);
  } else {  // bush, in the lower half
    // The bush uses no trunk, and its blobs sit between rows 68 and 130, so the upper half stays
    // transparent.
    const float blobs[][3] = {{32, 104, 22}, {16, 112, 14}, {48, 112, 14}, {32, 90, 14}};
    for (const auto& b : blobs)
      paint_ellipse(&t, b[0], b[1], b[2], b[2] * 0.8f, {62, 96, 46}, 0.4f, 231);
  }
  return t;
}

// What a figure holds up or at its side.
enum Held { held_none, held_board, held_board_edge, held_board_low, held_flag_down, held_flag_up };

struct Figure {
  Colour shirt = {}, pants = {}, skin = {};
  Held held = held_none;
  Colour item = {255, 255, 255};
  std::string label;  // text on a held board
  bool walking = false;
  // Read only by the raised-flag case, where it turns the flag into a chequer.
  bool chequered = false;
};

// A person filling a w × h picture (feet at the bottom edge).
GenImage figure_picture(const Figure& f, int w, int h) {
  GenImage p = image_make(w, h, 4);
  // Every limb is sized in u = w/16, so a 64-wide figure has u = 4 and a 32-wide one has u = 2.
  float cx = w / 2.0f, u = w / 16.0f;  // u: body unit
  // For a 128-tall figure the hip is at row 71.68 and the shoulder at row 38.4.
  float hip = h * 0.56f, shoulder = h * 0.30f;
  // Legs.
  float spread = f.walking ? 3 * u : 1.2f * u;
  // Each leg is two triangles forming a quadrilateral from the hip to the ankle. Walking moves the
  // feet out to 3u from centre instead of 1.2u.
  paint_triangle(&p, cx - 1.5f * u, hip, cx - 0.2f * u, hip, cx - spread, h - 1.0f, f.pants);
  paint_triangle(&p, cx - 0.2f * u, hip, cx - spread - 1.4f * u, h - 1.0f, cx - spread, h - 1.0f,
                 f.pants);
  paint_triangle(&p, cx + 1.5f * u, hip, cx + 0.2f * u, hip, cx + spread, h - 1.0f, f.pants);
  paint_triangle(&p, cx + 0.2f * u, hip, cx + spread + 1.4f * u, h - 1.0f, cx + spread, h - 1.0f,
                 f.pants);
  // Shoes are 1.25u tall against the bottom edge and extend 1.6u outward past the foot point.
  paint_rect(&p, cx - spread - 1.6f * u, h - 2.5f * u / 2, cx - spread + 0.8f * u, h, {40, 36, 32});
  paint_rect(&p, cx + spread - 0.8f * u, h - 2.5f * u / 2, cx + spread + 1.6f * u, h, {40, 36, 32});
  // Body and head.
  paint_rect(&p, cx - 2.6f * u, shoulder, cx + 2.6f * u, hip + u, f.shirt, 0.15f, 301);
  paint_ellipse(&p, cx, shoulder - 2.4f * u, 1.9f * u, 2.2f * u, f.skin);
  // The cap or hair sits over the top of the head in the shirt colour darkened to 60%.
  paint_ellipse(&p, cx, shoulder - 3.6f * u, 2.0f * u, 1.0f * u,
                {f.shirt.r * 0.6f, f.shirt.g * 0.6f, f.shirt.b * 0.6f});
  // Left arm hangs; the right arm holds the item up or down.
  paint_rect(&p, cx - 3.8f * u, shoulder + 0.5f * u, cx - 2.6f * u, hip, f.shirt, 0.15f, 302);
  // Boards held up, boards seen edge on and raised flags all lift the right arm 6u above the
  // shoulder, and the item hangs from that hand.
  bool up = f.held == held_board || f.held == held_board_edge || f.held == held_flag_up;
  if (up)
    paint_rect(&p, cx + 2.6f * u, shoulder - 6 * u, cx + 3.8f * u, shoulder + 0.5f * u, f.shirt);
  else
    paint_rect(&p, cx + 2.6f * u, shoulder + 0.5f * u, cx + 3.8f * u, hip, f.shirt, 0.15f, 303);
  // For a 64 × 128 figure with a raised arm, hand_x = 32 + 12.8 = 44.8 and hand_y = 38.4 − 24 =
  // 14.4.
  float hand_x = cx + 3.2f * u, hand_y = up ? shoulder - 6 * u : hip;
  switch (f.held) {
    case held_board: {
      float bw = 5.5f * u, bh = 4 * u;
      // Clamping y0 to 0 keeps the board inside the picture. A hand too close to the top pushes
      // the board down over the hand rather than shortening it.
      float x0 = hand_x - bw / 2, y0 = std::max(0.0f, hand_y - bh);
      paint_rect(&p, x0, y0, x0 + bw, y0 + bh, f.item);
      if (!f.label.empty()) {
        // The text scale is the board height divided by 9, at least 1; glyphs are centred as 7 ×
        // scale rows tall. The "30" starter board (u = 4, bh = 16) gets scale 1, x0 = 33.8 and y0
        // = max(0, −1.6) = 0.
        int scale = std::max(1, static_cast<int>(bh / 9));
        paint_text(&p, static_cast<int>(x0 + (bw - text_width(f.label, scale)) / 2),
                   static_cast<int>(y0 + (bh - 7 * scale) / 2), scale, f.label, {200, 20, 20});
      }
      break;
    }
    case held_board_edge:
      // A board turned side on shows only as a strip 0.8u wide and 4u tall above the hand.
      paint_rect(&p, hand_x - 0.4f * u, std::max(0.0f, hand_y - 4 * u), hand_x + 0.4f * u, hand_y,
                 f.item);
      break;
    case held_board_low:
      // The lowered board is a 4u square at hip height, sticking out 3.5u to the right of the
      // hand.
      paint_rect(&p, hand_x - 0.5f * u, hand_y - 2 * u, hand_x + 3.5f * u, hand_y + 2 * u, f.item);
      break;
    case held_flag_down:
      // The pole runs from u above the hand to 5u below it, and the cloth hangs beside its lower
      // 4u.
      paint_rect(&p, hand_x - 0.2f * u, hand_y - u, hand_x + 0.3f * u, hand_y + 5 * u,
                 {90, 70, 50});
      paint_rect(&p, hand_x + 0.3f * u, hand_y + 1 * u, hand_x + 1.3f * u, hand_y + 5 * u, f.item);
      break;
    case held_flag_up: {
      paint_rect(&p, hand_x - 0.2f * u, std::max(0.0f, hand_y - 2 * u), hand_x + 0.3f * u,
                 hand_y + 2 * u, {90, 70, 50});
      float x0 = hand_x + 0.3f * u, y0 = std::max(0.0f, hand_y - 2 * u);
      // The cloth is filled pixel by pixel so it can be chequered. It is 3.5u tall and 5u wide,
      // and its columns are cut off at the picture width w.
      for (int y = static_cast<int>(y0); y < static_cast<int>(y0 + 3.5f * u); y++)
        for (int x = static_cast<int>(x0); x < static_cast<int>(std::min<float>(w, x0 + 5 * u));
             x++) {
          // Cells are u pixels square (at least 1), alternating by the parity of column cell plus
          // row cell. With u = 4, a pixel 5 across and 2 down gives 1 + 0, which is odd, so it is
          // dark.
          bool dark =
              f.chequered && (((x - static_cast<int>(x0)) / static_cast<int>(std::max(1.0f, u)) +
                               (y - static_cast<int>(y0)) / static_cast<int>(std::max(1.0f, u))) %
                              2);
          paint_pixel(&p, x, y, dark ? Colour{20, 20, 20} : f.item);
        }
      break;
    }
    case held_none:
      break;
  }
  return p;
}

GenImage banner_picture(const std::string& text, Colour back, Colour ink) {
  // The banner is 256 × 64 with three channels, and ink bars 5 rows deep run along its top and
  // bottom edges.
  GenImage b = image_make(256, 64, 3);
  paint_rect(&b, 0, 0, 256, 64, back, 0.08f, 401);
  paint_rect(&b, 0, 0, 256, 5, ink);
  paint_rect(&b, 0, 59, 256, 64, ink);
  // Scale 4 is used when the text fits within 240 pixels, leaving an 8-pixel margin each side;
  // otherwise scale 3 is used with no further shrinking, and the text is centred both ways.
  int scale = text_width(text, 4) <= 240 ? 4 : 3;
  paint_text(&b, (256 - text_width(text, scale)) / 2, (64 - 7 * scale) / 2, scale, text, ink);
  return b;
}

// A sky face: deep blue overhead to haze at the horizon (bottom rows), with
// clouds that continue from one side face to the next.
GenImage sky_face(int face) {
  const int size = 128;
  GenImage s = image_make(size, size, 3);
  for (int y = 0; y < size; y++)
    for (int x = 0; x < size; x++) {
      // t runs from 0 at the top row to 1 at the bottom. Red rises from 70 to 210 and green from
      // 120 to 220 with t², so haze builds near the horizon, while blue rises linearly from 200 to
      // 235.
      float t = static_cast<float>(y) / (size - 1);
      Colour c = {70 + 140 * t * t, 120 + 100 * t * t, 200 + 35 * t};
      float cloud = 0;
      // Side faces sample noise at face × 128 + x, so the last column of one face (3.97 in noise
      // units) meets the first of the next (4.0). Clouds fill a band peaking at t = 0.55 and
      // vanishing beyond 0.35 from it.
      if (face < 4) {
        float band = std::max(0.0f, 1 - std::abs(t - 0.55f) / 0.35f);
        cloud =
            band *
            std::max(0.0f, fractal_noise((face * size + x) / 32.0f, y / 16.0f, 501, 4, 16) * 1.6f);
      } else {
        // Face 4, the overhead face, uses its own noise at an even scale, lowered by 0.1 so thin
        // wisps drop to clear sky.
        cloud = std::max(0.0f, fractal_noise(x / 32.0f, y / 32.0f, 502, 4, 4) * 1.4f - 0.1f);
      }
      // cloud is capped at 1, then each channel blends from the sky colour towards near-white by
      // that amount.
      cloud = std::min(cloud, 1.0f);
      uint8_t* px = image_at(&s, x, y);
      px[0] = channel_byte(c.r + (245 - c.r) * cloud);
      px[1] = channel_byte(c.g + (247 - c.g) * cloud);
      px[2] = channel_byte(c.b + (250 - c.b) * cloud);
    }
  return s;
}

GenImage logo_picture() {
  GenImage l = image_make(128, 64, 4);
  paint_ellipse(&l, 64, 32, 62, 30, {230, 110, 20});
  // The white oval inside the orange one leaves an orange rim 6 pixels wide at the sides and 5 at
  // the top and bottom.
  paint_ellipse(&l, 64, 32, 56, 25, {250, 250, 245});
  // A rabbit head with long ears on the left, "MX" on the right.
  Colour fur = {120, 90, 60};
  paint_ellipse(&l, 36, 40, 12, 11, fur);
  paint_ellipse(&l, 30, 20, 3.5f, 12, fur);
  paint_ellipse(&l, 42, 20, 3.5f, 12, fur);
  paint_ellipse(&l, 32, 38, 1.5f, 1.5f, {20, 20, 20});
  paint_ellipse(&l, 40, 38, 1.5f, 1.5f, {20, 20, 20});
  paint_text(&l, 58, 22, 3, "MX", {230, 110, 20});
  return l;
}

}  // namespace

std::vector<ContentFile> rabbithill_texture_files() {
  std::vector<ContentFile> files;
  // Names are indexed by the surface value passed to ground_texture, so their order must follow
  // the RabbitSurface enumeration.
  static const char* const ground[surface_count] = {"grass", "hardpack", "dirt", "mud", "sand"};
  for (int s = 0; s < surface_count; s++)
    files.push_back(png_file(ground[s], ground_texture(static_cast<RabbitSurface>(s))));
  files.push_back(png_file("roost-grass", roost_sprite({90, 120, 60}, 601)));
  files.push_back(png_file("roost-dirt", roost_sprite({150, 115, 80}, 602)));
  files.push_back(png_file("roost-mud", roost_sprite({70, 52, 38}, 603)));
  files.push_back(png_file("roost-sand", roost_sprite({220, 195, 150}, 604)));

  static const char* const trees[] = {"tree-pine", "tree-oak", "tree-birch", "bush"};
  // k is the kind number tree_picture switches on, so this order sets which picture each name
  // gets.
  for (int k = 0; k < 4; k++) files.push_back(png_file(trees[k], tree_picture(k)));

  Colour skin = {226, 184, 150};
  // Each row gives shirt, pants and skin for one spectator.
  const Colour clothes[4][3] = {{{200, 40, 40}, {50, 60, 110}, skin},
                                {{40, 90, 190}, {70, 70, 70}, {170, 120, 90}},
                                {{240, 200, 40}, {40, 50, 90}, skin},
                                {{240, 240, 240}, {90, 80, 60}, {120, 80, 60}}};
  for (int k = 0; k < 4; k++) {
    Figure f;
    f.shirt = clothes[k][0];
    f.pants = clothes[k][1];
    f.skin = clothes[k][2];
    // Spectators are 32 × 64 (u = 2), standing still and holding nothing.
    files.push_back(png_file("spectator" + std::to_string(k + 1), figure_picture(f, 32, 64)));
  }

  files.push_back(
      png_file("banner1", banner_picture("RABBIT HILL", {250, 250, 245}, {200, 30, 30})));
  files.push_back(png_file("banner2", banner_picture("DUNERIG MX", {30, 60, 160}, {255, 220, 40})));
  files.push_back(png_file("banner3", banner_picture("RACE PARK", {240, 120, 20}, {20, 20, 20})));

  // Every pose below starts from a copy of this official and changes only the held item and its
  // options.
  Figure official;
  official.shirt = {250, 250, 250};
  official.pants = {30, 30, 40};
  official.skin = skin;
  struct Pose {
    const char* name;
    Held held;
    Colour item;
    const char* label;
    bool walking, chequered;
  };
  const Pose poses[] = {
      {"starter-board", held_board, {255, 255, 255}, "30", false, false},
      {"starter-sideways", held_board_edge, {255, 255, 255}, "", false, false},
      {"starter-down", held_board_low, {255, 255, 255}, "", false, false},
      {"starter-walk", held_board_low, {255, 255, 255}, "", true, false},
      {"starter-done", held_none, {255, 255, 255}, "", false, false},
      {"lapboard-blank", held_board, {40, 140, 60}, "", false, false},
      {"lapboard-two", held_board, {255, 255, 255}, "2", false, false},
      {"lapboard-white", held_flag_up, {255, 255, 255}, "", false, false},
      {"lapboard-chequered", held_flag_up, {255, 255, 255}, "", false, true},
      {"flagger", held_flag_down, {250, 220, 30}, "", false, false},
      {"flagger-yellow", held_flag_up, {250, 220, 30}, "", false, false},
  };
  for (const Pose& pose : poses) {
    Figure f = official;
    f.held = pose.held;
    f.item = pose.item;
    f.label = pose.label;
    f.walking = pose.walking;
    f.chequered = pose.chequered;
    // rfind with position 0 is a prefix test: names starting with "flagger" get an orange shirt
    // instead of white.
    if (std::string(pose.name).rfind("flagger", 0) == 0) f.shirt = {240, 100, 20};
    // Officials are drawn at 64 × 128, twice the spectators' size, giving u = 4.
    files.push_back(png_file(pose.name, figure_picture(f, 64, 128)));
  }

  static const char* const faces[5] = {"sky-n", "sky-e", "sky-s", "sky-w", "sky-u"};
  for (int k = 0; k < 5; k++) files.push_back(png_file(faces[k], sky_face(k)));
  // sky-env is a second copy of the north face picture.
  GenImage env = sky_face(0);
  files.push_back(png_file("sky-env", env));
  files.push_back(png_file("flare-glow", sprite_round(64, {255, 250, 235}, false)));
  files.push_back(png_file("flare-ring", sprite_round(64, {255, 255, 255}, true)));
  GenImage disc = sprite_round(64, {255, 255, 255}, false);
  // Only every fourth byte from index 3 is changed, which assumes four channels. Alpha is
  // multiplied by 4, capped at 255 and halved, so 40 becomes 80 and 100 or more becomes about 127:
  // a flat half-opaque disc.
  for (size_t k = 3; k < disc.pixels.size(); k += 4)
    disc.pixels[k] = channel_byte(std::min(255.0f, disc.pixels[k] * 4.0f) * 0.5f);
  files.push_back(png_file("flare-disc", disc));

  GenImage start_line = image_make(128, 4, 3);
  // The start line is a 128 × 4 strip of near-white with slight variation.
  paint_rect(&start_line, 0, 0, 128, 4, {245, 245, 240}, 0.05f, 701);
  files.push_back(png_file("startline", start_line));
  GenImage finish = image_make(64, 8, 3);
  // The chequer uses 4-pixel cells, giving 16 across and 2 rows over the 64 × 8 strip.
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 64; x++)
      paint_pixel(&finish, x, y,
                  ((x / 4 + y / 4) % 2) ? Colour{20, 20, 20} : Colour{245, 245, 245});
  files.push_back(png_file("finishline", finish));
  files.push_back(png_file("logo", logo_picture()));
  return files;
}
