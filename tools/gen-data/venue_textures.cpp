// The pictures of a venue: tileable ground textures, roost particles,
// scenery, spectators, banners, flaggers, decals, the sky box and lens flares.
#include <algorithm>
#include <cmath>

#include "paint.h"
#include "track/track.h"
#include "venue.h"

namespace {

// Each picture lands in the venue's own folder, so two venues can each ship a "sand.png" without
// clashing; png_bytes turns the image into the file's bytes.
ContentFile png_file(const Venue& v, const std::string& name, const GenImage& image) {
  return {std::string(v.dir) + "/" + name + ".png", png_bytes(image)};
}

// Scatters small blobs (pebbles, clover, clods) over a tileable texture,
// wrapping at the edges so the tiling stays seamless.
void scatter(GenImage* image, int count, float radius, Colour c, uint64_t seed) {
  // The Rng is local and started from the seed alone, so the blobs depend only on the arguments
  // and not on any earlier call, and a rebuild paints the same tile.
  Rng rng{seed};
  // Only the width is read: it is used as the range for both x and y and as the wrap offset, so
  // the image is taken to be square.
  int size = image->width;
  for (int k = 0; k < count; k++) {
    float x = rng_range(&rng, 0, size), y = rng_range(&rng, 0, size);
    float r = radius * rng_range(&rng, 0.5f, 1.2f);
    float s = rng_range(&rng, 0.8f, 1.15f);
    // Each blob is painted nine times, shifted by -size, 0 and +size on each axis; a blob at x =
    // 126 with radius 3 is also drawn at x = -2, and the part that overhangs the right edge
    // reappears at the left, so opposite edges meet when the tile repeats.
    for (int dy = -size; dy <= size; dy += size)
      for (int dx = -size; dx <= size; dx += size)
        paint_ellipse(image, x + dx, y + dy, r, r * 0.8f, {c.r * s, c.g * s, c.b * s});
  }
}

// Sand between two colours with wind ripples of the given strength.
GenImage sand_texture(Colour dark, Colour light, uint32_t seed, float ripples) {
  const int size = 128;
  GenImage g = noise_fill(size, dark, light, seed, 16, 0.4f);
  for (int y = 0; y < size; y++)
    for (int x = 0; x < size; x++) {
      // The ripples run along the rows: a sine of y with an 8-pixel period, its phase bent by up
      // to 3 pixels of value noise so the crests wander; 128 rows hold exactly 16 periods, so the
      // top and bottom rows line up.
      float ripple = std::sin((y + 3 * value_noise(x / 16.0f, y / 16.0f, seed + 1, 8)) *
                              (2 * 3.14159265f / 8));
      uint8_t* px = image_at(&g, x, y);
      // Each channel is scaled by 1 + ripples × ripple; with ripples = 0.06 a pixel swings between
      // 94% and 106% of its noise colour, and channel_byte brings the product back to a byte.
      for (int c = 0; c < 3; c++) px[c] = channel_byte(px[c] * (1 + ripples * ripple));
    }
  return g;
}

// The picture depends on the look alone, with colours and seeds fixed in each case, so surfaces
// that share a look get the same 128-pixel tile: sandridge's deepsand and ruts both come from
// look_deep_sand.
GenImage ground_texture(GroundLook look) {
  const int size = 128;
  switch (look) {
    case look_grass: {
      GenImage g = noise_fill(size, {52, 92, 34}, {104, 150, 62}, 101, 16, 0.6f);
      // Blades: fine streaks of light and dark.
      for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++) {
          // Sampling at x / 2 and y / 8 makes the noise features four times taller than they are
          // wide, which gives upright streaks like blades; each pixel moves by 18% of the noise
          // value.
          float v = value_noise(x * 0.5f, y * 0.125f, 103, 64);
          uint8_t* px = image_at(&g, x, y);
          for (int c = 0; c < 3; c++) px[c] = channel_byte(px[c] * (1 + 0.18f * v));
        }
      scatter(&g, 30, 1.5f, {40, 75, 30}, 104);
      return g;
    }
    case look_hardpack: {
      GenImage g = noise_fill(size, {128, 100, 70}, {176, 146, 108}, 111, 8, 0.35f);
      scatter(&g, 90, 0.9f, {110, 98, 88}, 112);
      scatter(&g, 40, 0.7f, {190, 180, 165}, 113);
      return g;
    }
    case look_dirt: {
      GenImage g = noise_fill(size, {88, 62, 40}, {150, 112, 76}, 121, 16, 0.55f);
      scatter(&g, 70, 2.2f, {100, 72, 48}, 122);
      scatter(&g, 50, 1.2f, {160, 124, 88}, 123);
      return g;
    }
    case look_mud: {
      GenImage g = noise_fill(size, {48, 36, 26}, {98, 76, 56}, 131, 8, 0.5f);
      // Wet streaks catch the light.
      for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++) {
          // The stretch here runs the other way, with x × 0.0625 against y × 0.25, so the streaks
          // lie along x; smooth_step ignores noise below 0.35 and is fully wet from 0.75, and a
          // fully wet pixel is scaled up 35% and lifted by 12.
          float wet = smooth_step(0.35f, 0.75f, value_noise(x * 0.0625f, y * 0.25f, 133, 8));
          uint8_t* px = image_at(&g, x, y);
          for (int c = 0; c < 3; c++) px[c] = channel_byte(px[c] * (1 + 0.35f * wet) + 12 * wet);
        }
      scatter(&g, 40, 2.5f, {40, 30, 22}, 134);
      return g;
    }
    case look_sand:
      return sand_texture({176, 150, 104}, {226, 204, 156}, 141, 0.06f);
    case look_deep_sand: {
      // Darker, churned sand: ripples broken up by tyre ruts along the track.
      GenImage g = sand_texture({150, 124, 84}, {214, 188, 138}, 151, 0.04f);
      for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++) {
          // A sine of x with a 16-pixel period (eight across the tile), wobbled by up to 6 pixels
          // of noise; smooth_step then keeps only the part of each crest above 0.6, so the ruts
          // are narrow vertical bands at most 16% darker.
          float rut = std::sin((x + 6 * value_noise(x / 32.0f, y / 32.0f, 153, 4)) *
                               (2 * 3.14159265f / 16));
          rut = smooth_step(0.6f, 1.0f, rut);
          uint8_t* px = image_at(&g, x, y);
          for (int c = 0; c < 3; c++) px[c] = channel_byte(px[c] * (1 - 0.16f * rut));
        }
      scatter(&g, 60, 1.3f, {130, 106, 72}, 154);
      return g;
    }
    case look_dune_grass: {
      GenImage g = sand_texture({186, 160, 112}, {232, 212, 164}, 161, 0.05f);
      // Tufts of pale dune grass.
      scatter(&g, 28, 3.0f, {128, 140, 78}, 162);
      scatter(&g, 40, 1.6f, {160, 166, 96}, 163);
      return g;
    }
    case look_clay: {
      GenImage g = noise_fill(size, {116, 78, 52}, {160, 112, 78}, 171, 8, 0.3f);
      // Rolled flat: faint tyre lines along the track.
      for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++) {
          // y × 0.03 changes the noise only slowly down the image, so the faint lines run
          // vertically; they shift brightness by only 7% of the noise value.
          float line = value_noise(x * 0.5f, y * 0.03f, 172, 64);
          uint8_t* px = image_at(&g, x, y);
          for (int c = 0; c < 3; c++) px[c] = channel_byte(px[c] * (1 + 0.07f * line));
        }
      scatter(&g, 60, 0.8f, {96, 66, 46}, 173);
      return g;
    }
    case look_loose_clay: {
      GenImage g = noise_fill(size, {98, 62, 40}, {150, 102, 70}, 181, 16, 0.55f);
      scatter(&g, 90, 2.0f, {88, 58, 38}, 182);
      scatter(&g, 50, 1.2f, {166, 118, 84}, 183);
      return g;
    }
    case look_seats: {
      // Rows of seats in the club's colours, with a walkway every fourth.
      GenImage g = noise_fill(size, {70, 70, 76}, {96, 96, 104}, 195, 8, 0.2f);
      for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++) {
          // Within each 8-pixel cell, columns 0 to 5 and rows 0 to 4 are seat, leaving gaps 2 and
          // 3 pixels wide, and every fourth row of cells is the walkway; pixel (40, 10) gives 40 /
          // 32 + 10 / 32 = 1, which is odd, so it is red.
          bool seat = (x % 8) < 6 && (y % 8) < 5 && (y / 8) % 4 != 3;
          if (seat)
            paint_pixel(&g, x, y,
                        ((x / 32 + y / 32) % 2) ? Colour{170, 40, 36} : Colour{40, 60, 150});
        }
      return g;
    }
    case look_stadium_floor:
    default: {
      GenImage g = noise_fill(size, {118, 118, 114}, {150, 150, 146}, 191, 8, 0.25f);
      // Slabs: a joint every 64 pixels each way.
      for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++)
          if (x % 64 == 0 || y % 64 == 0) paint_pixel(&g, x, y, {80, 80, 78}, 0.6f);
      scatter(&g, 30, 1.5f, {120, 90, 64}, 192);  // clods thrown off the track
      return g;
    }
  }
}

GenImage roost_sprite(Colour c, uint32_t seed) {
  // The loop below touches only the alpha byte, so the colour of the round sprite stays the same.
  GenImage s = sprite_round(32, c, false);
  // Clumpy edges rather than a perfect disc.
  for (int y = 0; y < 32; y++)
    for (int x = 0; x < 32; x++) {
      uint8_t* px = image_at(&s, x, y);
      // Alpha is scaled by 0.7 + 0.6 times noise sampled at a quarter of the pixel scale; where
      // the noise is 0.5 the alpha is unchanged, and channel_byte brings the result back to a
      // byte.
      px[3] = channel_byte(px[3] * (0.7f + 0.6f * value_noise(x / 4.0f, y / 4.0f, seed)));
    }
  return s;
}

GenImage scenery_picture(SceneryLook kind) {
  // Every scenery picture shares this 64 × 128 canvas with its base on row 127, where each trunk
  // or foot is drawn to meet the ground; scenery_style supplies the size and aspect it is shown
  // at.
  GenImage t = image_make(64, 128, 4);
  Colour bark = {92, 66, 44};
  if (kind == scenery_dune_grass) {  // a tussock of marram grass: blades from a sandy foot
    Rng rng{241};
    // 46 blades, each a triangle 3 pixels wide at row 127 that narrows to a tip leaning up to 16
    // pixels either way and reaching between rows 48 and 96; the fixed seed makes every tussock
    // alike.
    for (int k = 0; k < 46; k++) {
      float x = rng_range(&rng, 14, 50), lean = rng_range(&rng, -16, 16);
      float top = rng_range(&rng, 48, 96);
      float shade = rng_range(&rng, 0.75f, 1.15f);
      paint_triangle(&t, x - 1.5f, 127, x + 1.5f, 127, x + lean, top,
                     {150 * shade, 156 * shade, 92 * shade});
    }
    // The sandy foot is painted after the blades so it covers their bases.
    paint_ellipse(&t, 32, 126, 22, 3, {196, 172, 124});
  } else if (kind == scenery_dry_bush) {  // a grey-green desert shrub, low and wide
    const float blobs[][3] = {{32, 104, 20}, {16, 112, 13}, {48, 110, 14}, {30, 92, 12}};
    for (const auto& b : blobs)
      paint_ellipse(&t, b[0], b[1], b[2], b[2] * 0.75f, {116, 124, 90}, 0.5f, 251);
    for (int k = 0; k < 6; k++) paint_rect(&t, 20 + 5 * k, 112, 21 + 5 * k, 127, {96, 80, 60});
  } else if (kind == scenery_palm) {  // a fan palm: a tall bare trunk, fronds at the top
    for (int y = 30; y < 128; y++) {
      // The trunk is drawn as one-pixel rows whose centre sways 4 pixels along a sine of y / 40,
      // and its colour changes every 6 rows to give ringed bark.
      float x = 32 + 4 * std::sin(y / 40.0f);
      paint_rect(&t, x - 2.5f, y, x + 2.5f, y + 1, (y / 6) % 2 ? Colour{120, 96, 66} : bark);
    }
    const float fronds[][2] = {{4, 30}, {14, 14}, {32, 6}, {50, 14}, {60, 30}, {22, 40}, {44, 40}};
    for (const auto& f : fronds)
      paint_triangle(&t, 31, 28, 35, 30, f[0], f[1], {70, 112, 52}, 0.3f, 261);
  } else if (kind == scenery_flood_light) {  // a lighting mast with a bank of lamps
    paint_rect(&t, 30, 20, 34, 128, {150, 152, 156}, 0.1f, 271);
    paint_rect(&t, 12, 4, 52, 22, {60, 62, 66});
    for (int j = 0; j < 2; j++)
      for (int i = 0; i < 4; i++)
        paint_ellipse(&t, 17 + 10 * i, 9 + 8 * j, 3.5f, 3, {255, 250, 220});
  } else if (kind == scenery_pine) {
    // The trunk goes first so the needles cover its top; layer tops step down 15 pixels while
    // half-widths grow by 4.5, so layer 5 runs from row 79 to row 109 and spans 30.5 pixels either
    // side of the centre.
    paint_rect(&t, 29, 96, 35, 128, bark, 0.2f, 201);
    for (int layer = 0; layer < 6; layer++) {
      float top = 4 + layer * 15, bottom = top + 30, half = 8 + layer * 4.5f;
      paint_triangle(&t, 32, top, 32 - half, bottom, 32 + half, bottom, {34, 72, 40}, 0.35f,
                     202 + layer);
    }
  } else if (kind == scenery_oak) {
    paint_rect(&t, 28, 70, 36, 128, bark, 0.25f, 211);
    const float blobs[][3] = {{32, 40, 24}, {18, 54, 14}, {46, 54, 14}, {32, 22, 16},
                              {22, 32, 13}, {42, 32, 13}, {32, 62, 14}};
    for (const auto& b : blobs)
      paint_ellipse(&t, b[0], b[1], b[2], b[2] * 0.9f, {58, 98, 44}, 0.4f, 212);
  } else if (kind == scenery_birch) {  // pale trunk, light crown
    paint_rect(&t, 30, 50, 34, 128, {222, 218, 206}, 0.1f, 221);
    for (int k = 0; k < 8; k++)
      paint_rect(&t, 30, 60 + 8 * k, 32 + (k % 2) * 2, 62 + 8 * k, {40, 40, 36});
    const float blobs[][3] = {{32, 30, 16}, {24, 46, 12}, {40, 46, 12}, {32, 14, 11}, {32, 58, 10}};
    for (const auto& b : blobs)
      paint_ellipse(&t, b[0], b[1], b[2] * 0.85f, b[2], {104, 150, 64}, 0.4f, 222);
  } else {  // bush, in the lower half
    // This branch also takes any look that has no branch of its own above.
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
  bool chequered = false;
};

// A person filling a w × h picture (feet at the bottom edge).
GenImage figure_picture(const Figure& f, int w, int h) {
  GenImage p = image_make(w, h, 4);
  // u is a sixteenth of the width, so a 32 × 64 spectator and a 64 × 128 official keep the same
  // proportions; the hips sit at 56% and the shoulders at 30% of the height.
  float cx = w / 2.0f, u = w / 16.0f;  // u: body unit
  float hip = h * 0.56f, shoulder = h * 0.30f;
  // Legs.
  float spread = f.walking ? 3 * u : 1.2f * u;
  // Each leg is made of two triangles that share the inner hip corner and form a quadrilateral
  // down to the foot; the dark shoes drawn next sit over the bottom of each leg.
  paint_triangle(&p, cx - 1.5f * u, hip, cx - 0.2f * u, hip, cx - spread, h - 1.0f, f.pants);
  paint_triangle(&p, cx - 0.2f * u, hip, cx - spread - 1.4f * u, h - 1.0f, cx - spread, h - 1.0f,
                 f.pants);
  paint_triangle(&p, cx + 1.5f * u, hip, cx + 0.2f * u, hip, cx + spread, h - 1.0f, f.pants);
  paint_triangle(&p, cx + 0.2f * u, hip, cx + spread + 1.4f * u, h - 1.0f, cx + spread, h - 1.0f,
                 f.pants);
  paint_rect(&p, cx - spread - 1.6f * u, h - 2.5f * u / 2, cx - spread + 0.8f * u, h, {40, 36, 32});
  paint_rect(&p, cx + spread - 0.8f * u, h - 2.5f * u / 2, cx + spread + 1.6f * u, h, {40, 36, 32});
  // Body and head.
  paint_rect(&p, cx - 2.6f * u, shoulder, cx + 2.6f * u, hip + u, f.shirt, 0.15f, 301);
  paint_ellipse(&p, cx, shoulder - 2.4f * u, 1.9f * u, 2.2f * u, f.skin);
  // A flat ellipse above the head in the shirt colour at 60% brightness reads as a cap.
  paint_ellipse(&p, cx, shoulder - 3.6f * u, 2.0f * u, 1.0f * u,
                {f.shirt.r * 0.6f, f.shirt.g * 0.6f, f.shirt.b * 0.6f});
  // Left arm hangs; the right arm holds the item up or down.
  paint_rect(&p, cx - 3.8f * u, shoulder + 0.5f * u, cx - 2.6f * u, hip, f.shirt, 0.15f, 302);
  // The arm is raised 6 units above the shoulder for held_board, held_board_edge and held_flag_up
  // and hangs to the hip otherwise; hand_x and hand_y follow it, and every item is placed from
  // that point.
  bool up = f.held == held_board || f.held == held_board_edge || f.held == held_flag_up;
  if (up)
    paint_rect(&p, cx + 2.6f * u, shoulder - 6 * u, cx + 3.8f * u, shoulder + 0.5f * u, f.shirt);
  else
    paint_rect(&p, cx + 2.6f * u, shoulder + 0.5f * u, cx + 3.8f * u, hip, f.shirt, 0.15f, 303);
  float hand_x = cx + 3.2f * u, hand_y = up ? shoulder - 6 * u : hip;
  switch (f.held) {
    case held_board: {
      float bw = 5.5f * u, bh = 4 * u;
      // y0 is held at 0, so a raised board that would start above the top of the picture is pushed
      // down to fit inside it.
      float x0 = hand_x - bw / 2, y0 = std::max(0.0f, hand_y - bh);
      paint_rect(&p, x0, y0, x0 + bw, y0 + bh, f.item);
      if (!f.label.empty()) {
        // The glyphs are 7 units tall at scale 1, as the centring shows, and the scale is bh / 9
        // but at least 1; on a 64-pixel official u = 4 and bh = 16, so the label is drawn at scale
        // 1 and centred on the board both ways.
        int scale = std::max(1, static_cast<int>(bh / 9));
        paint_text(&p, static_cast<int>(x0 + (bw - text_width(f.label, scale)) / 2),
                   static_cast<int>(y0 + (bh - 7 * scale) / 2), scale, f.label, {200, 20, 20});
      }
      break;
    }
    case held_board_edge:
      paint_rect(&p, hand_x - 0.4f * u, std::max(0.0f, hand_y - 4 * u), hand_x + 0.4f * u, hand_y,
                 f.item);
      break;
    case held_board_low:
      paint_rect(&p, hand_x - 0.5f * u, hand_y - 2 * u, hand_x + 3.5f * u, hand_y + 2 * u, f.item);
      break;
    case held_flag_down:
      paint_rect(&p, hand_x - 0.2f * u, hand_y - u, hand_x + 0.3f * u, hand_y + 5 * u,
                 {90, 70, 50});
      paint_rect(&p, hand_x + 0.3f * u, hand_y + 1 * u, hand_x + 1.3f * u, hand_y + 5 * u, f.item);
      break;
    case held_flag_up: {
      paint_rect(&p, hand_x - 0.2f * u, std::max(0.0f, hand_y - 2 * u), hand_x + 0.3f * u,
                 hand_y + 2 * u, {90, 70, 50});
      float x0 = hand_x + 0.3f * u, y0 = std::max(0.0f, hand_y - 2 * u);
      // The flag is filled pixel by pixel, its width capped at w; on the chequered flag a pixel is
      // dark when its column and row offsets divided by u add up to an odd number, which gives
      // squares u pixels wide, and max(1, u) keeps the divisor at least 1.
      for (int y = static_cast<int>(y0); y < static_cast<int>(y0 + 3.5f * u); y++)
        for (int x = static_cast<int>(x0); x < static_cast<int>(std::min<float>(w, x0 + 5 * u));
             x++) {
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
  GenImage b = image_make(256, 64, 3);
  paint_rect(&b, 0, 0, 256, 64, back, 0.08f, 401);
  paint_rect(&b, 0, 0, 256, 5, ink);
  paint_rect(&b, 0, 59, 256, 64, ink);
  // Text is drawn at scale 4 when it fits in 240 pixels, leaving 8 on each side; otherwise at
  // scale 3. Either way it is centred both ways between the 5-pixel ink strips at the top and
  // bottom.
  int scale = text_width(text, 4) <= 240 ? 4 : 3;
  paint_text(&b, (256 - text_width(text, scale)) / 2, (64 - 7 * scale) / 2, scale, text, ink);
  return b;
}

// A sky face: deep blue overhead to haze at the horizon (bottom rows), with
// clouds that continue from one side face to the next, and the sun where the
// lighting puts it. The top face is the overhead colour throughout and its
// clouds thin out toward its edges, so it meets the side faces without a seam.
GenImage sky_face(const Venue& v, int face) {
  const int size = 128;
  const float* top = v.sky_top;
  const float* low = v.sky_horizon;
  // Each face's top-left corner and its steps across and down the picture,
  // as the game's sky box lays them out on a cube of half-side 1.
  static const float corner[5][3][3] = {
      {{-1, 1, -1}, {2, 0, 0}, {0, -2, 0}},  // north
      {{1, 1, -1}, {0, 0, 2}, {0, -2, 0}},   // east
      {{1, 1, 1}, {-2, 0, 0}, {0, -2, 0}},   // south
      {{-1, 1, 1}, {0, 0, -2}, {0, -2, 0}},  // west
      {{-1, 1, -1}, {2, 0, 0}, {0, 0, 2}},   // up, its top edge north
  };
  const float* sun = lighting.sun_vector;  // the venue's, normalised
  GenImage s = image_make(size, size, 3);
  for (int y = 0; y < size; y++)
    for (int x = 0; x < size; x++) {
      // Red and green move toward the horizon colour by t², so the overhead colour holds for most
      // of the face: at half height t = 0.5, and they are only a quarter of the way there.
      float t = face < 4 ? static_cast<float>(y) / (size - 1) : 0;
      Colour c = {top[0] + (low[0] - top[0]) * t * t, top[1] + (low[1] - top[1]) * t * t,
                  top[2] + (low[2] - top[2]) * t};
      float cloud = 0;
      if (face < 4) {
        // The band peaks at t = 0.55 and is zero 0.35 either side, so the rows above t = 0.2 and
        // below t = 0.9 are clear; the noise is sampled at face × size + x, so column 127 of north
        // sits next to column 0 of east in the noise and the clouds run on across that edge.
        float band = std::max(0.0f, 1 - std::abs(t - 0.55f) / 0.35f);
        cloud =
            band * std::max(0.0f, fractal_noise((face * size + x) / 32.0f, y / 16.0f, 501, 4, 16) *
                                      (1.6f * v.cloud_cover));
      } else {
        // On the up face, edge is the distance to the nearest border divided by 32 pixels, capped
        // at 1, so clouds fade to none at the border; subtracting 0.1 opens gaps of clear sky.
        float edge = std::min({x, y, size - 1 - x, size - 1 - y}) / (0.25f * size);
        cloud =
            std::min(1.0f, edge) *
            std::max(0.0f, fractal_noise(x / 32.0f, y / 32.0f, 502, 4, 4) * (1.4f * v.cloud_cover) -
                               0.1f);
      }
      cloud = std::min(cloud, 1.0f);
      // The sun: a white disc of about 2.5 degrees in a warm glow.
      const float(&k)[3][3] = corner[face];
      // The pixel centre is mapped onto the cube through the face's corner and its two steps: the
      // centre pixel of north gives (-1, 1, -1) + 0.5 × (2, 0, 0) + 0.5 × (0, -2, 0) = (0, 0, -1).
      // Dividing the dot product by the length then gives the cosine of the angle to the sun.
      float u = (x + 0.5f) / size, w = (y + 0.5f) / size, dir[3], len = 0;
      for (int i = 0; i < 3; i++) {
        dir[i] = k[0][i] + u * k[1][i] + w * k[2][i];
        len += dir[i] * dir[i];
      }
      float along = (dir[0] * sun[0] + dir[1] * sun[1] + dir[2] * sun[2]) / std::sqrt(len);
      float angle = std::acos(std::clamp(along, -1.0f, 1.0f));  // radians
      // Within 0.045 radians glow is 1; beyond that it is 0.7 × (1 - angle / 0.35)³, which is
      // about 0.46 just outside the disc, 0.25 at 0.1 radians, and 0 from 0.35 radians on, so the
      // disc has a sharp edge.
      float glow = angle < 0.045f ? 1 : std::pow(std::max(0.0f, 1 - angle / 0.35f), 3) * 0.7f;
      // Clouds blend toward near-white first and the glow is blended on top, so the sun and its
      // glow show through the clouds.
      float r = c.r + (245 - c.r) * cloud, g = c.g + (247 - c.g) * cloud,
            b = c.b + (250 - c.b) * cloud;
      uint8_t* px = image_at(&s, x, y);
      px[0] = channel_byte(r + (255 - r) * glow);
      px[1] = channel_byte(g + (253 - g) * glow);
      px[2] = channel_byte(b + (240 - b) * glow);
    }
  return s;
}

GenImage logo_picture(LogoLook look) {
  GenImage l = image_make(128, 64, 4);
  // The white oval inside the orange one leaves a ring 6 pixels wide at the sides and 5 at the top
  // and bottom, and every look draws over it; any look other than logo_sun and logo_bricks gets
  // the rabbit.
  paint_ellipse(&l, 64, 32, 62, 30, {230, 110, 20});
  paint_ellipse(&l, 64, 32, 56, 25, {250, 250, 245});
  if (look == logo_sun) {  // a sun setting over two dunes
    paint_ellipse(&l, 38, 34, 13, 13, {240, 150, 30});
    paint_ellipse(&l, 26, 52, 22, 12, {214, 180, 120});
    paint_ellipse(&l, 48, 54, 20, 11, {190, 156, 100});
    paint_text(&l, 62, 22, 3, "SX", {230, 110, 20});
    return l;
  }
  if (look == logo_bricks) {  // a brick wall, courses offset
    for (int row = 0; row < 4; row++)
      for (int k = 0; k < 4; k++) {
        // Bricks 8 × 6 on a 9 × 7 pitch leave one-pixel mortar gaps, and odd rows move half a
        // brick (4.5 pixels) to the right.
        float x0 = 18 + 9 * k + (row % 2) * 4.5f, y0 = 18 + 7 * row;
        paint_rect(&l, x0, y0, x0 + 8, y0 + 6, {176, 64, 40}, 0.2f, 291);
      }
    paint_text(&l, 62, 22, 3, "SX", {176, 64, 40});
    return l;
  }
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

const SceneryStyle& scenery_style(SceneryLook look) {
  // The table is read by look value, so its order must follow SceneryLook's enumerators;
  // billboards_text draws each placed item's size and aspect from these ranges, so a pine is 24 to
  // 44 in size.
  static const SceneryStyle styles[] = {
      {"tree-pine", {24, 44}, {0.45f, 0.55f}, 0}, {"tree-oak", {24, 44}, {0.7f, 0.9f}, 0},
      {"tree-birch", {24, 44}, {0.7f, 0.9f}, 0},  {"bush", {5, 9}, {0.7f, 0.9f}, 0},
      {"dune-grass", {3, 6}, {0.8f, 1.1f}, 0},    {"dry-bush", {4, 8}, {0.8f, 1.0f}, 0},
      {"palm", {28, 40}, {0.45f, 0.55f}, 0},      {"flood-light", {60, 70}, {0.4f, 0.45f}, 0},
  };
  return styles[look];
}

std::vector<ContentFile> venue_texture_files(const Venue& v) {
  std::vector<ContentFile> files;
  // The lambda binds the venue so that each call only names the picture; ::png_file reaches the
  // helper of the same name that the lambda hides.
  auto png_file = [&v](const std::string& name, const GenImage& image) {
    return ::png_file(v, name, image);
  };
  // Each surface's tile is named after the surface, which is how it matches the texture lines in
  // the venue's tileinfo and texturelist, such as "rabbithill/mud.png".
  for (const VenueSurface& s : v.surfaces)
    files.push_back(png_file(s.name, ground_texture(s.look)));
  // All four roost sprites are written for every venue, whichever ones its tileinfo names.
  files.push_back(png_file("roost-grass", roost_sprite({90, 120, 60}, 601)));
  files.push_back(png_file("roost-dirt", roost_sprite({150, 115, 80}, 602)));
  files.push_back(png_file("roost-mud", roost_sprite({70, 52, 38}, 603)));
  files.push_back(png_file("roost-sand", roost_sprite({220, 195, 150}, 604)));

  for (SceneryLook look : v.scenery)
    files.push_back(png_file(scenery_style(look).name, scenery_picture(look)));

  Colour skin = {226, 184, 150};
  const Colour clothes[4][3] = {{{200, 40, 40}, {50, 60, 110}, skin},
                                {{40, 90, 190}, {70, 70, 70}, {170, 120, 90}},
                                {{240, 200, 40}, {40, 50, 90}, skin},
                                {{240, 240, 240}, {90, 80, 60}, {120, 80, 60}}};
  // Four spectators, spectator1 to spectator4, matching the 1 + draw % 4 choice that
  // billboards_text makes for each figure.
  for (int k = 0; k < 4; k++) {
    Figure f;
    f.shirt = clothes[k][0];
    f.pants = clothes[k][1];
    f.skin = clothes[k][2];
    files.push_back(png_file("spectator" + std::to_string(k + 1), figure_picture(f, 32, 64)));
  }

  // Each banner in the next of three colour schemes.
  const Colour banner_colours[3][2] = {{{250, 250, 245}, {200, 30, 30}},
                                       {{30, 60, 160}, {255, 220, 40}},
                                       {{240, 120, 20}, {20, 20, 20}}};
  // Banner k uses colour scheme k % 3, and its name banner1, banner2 and so on matches the 1 + k %
  // banners numbering used when the banners are placed.
  for (size_t k = 0; k < v.banners.size(); k++)
    files.push_back(
        png_file("banner" + std::to_string(k + 1),
                 banner_picture(v.banners[k], banner_colours[k % 3][0], banner_colours[k % 3][1])));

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
  // The names match the pictures that flaggers_text lists for the starter, the lap board and the
  // marshals; only starter-board and lapboard-two carry a label.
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
    // rfind at position 0 tests for the prefix, so both flagger poses get an orange shirt while
    // the starter and lap board officials stay in white.
    if (std::string(pose.name).rfind("flagger", 0) == 0) f.shirt = {240, 100, 20};
    files.push_back(png_file(pose.name, figure_picture(f, 64, 128)));
  }

  static const char* const faces[5] = {"sky-n", "sky-e", "sky-s", "sky-w", "sky-u"};
  for (int k = 0; k < 5; k++) files.push_back(png_file(faces[k], sky_face(v, k)));
  // sky-env is a second copy of the north face.
  GenImage env = sky_face(v, 0);
  files.push_back(png_file("sky-env", env));
  files.push_back(png_file("flare-glow", sprite_round(64, {255, 250, 235}, false)));
  files.push_back(png_file("flare-ring", sprite_round(64, {255, 255, 255}, true)));
  GenImage disc = sprite_round(64, {255, 255, 255}, false);
  // The loop steps through the alpha byte of each four-byte pixel: alpha is multiplied by 4,
  // capped at 255 and halved, so 20 becomes 40 and anything from about 64 up becomes 127, which
  // gives a flatter, half-clear disc.
  for (size_t k = 3; k < disc.pixels.size(); k += 4)
    disc.pixels[k] = channel_byte(std::min(255.0f, disc.pixels[k] * 4.0f) * 0.5f);
  files.push_back(png_file("flare-disc", disc));

  GenImage start_line = image_make(128, 4, 3);
  // A plain white strip; decals_text stretches it across the full width of the track at the gate.
  paint_rect(&start_line, 0, 0, 128, 4, {245, 245, 240}, 0.05f, 701);
  files.push_back(png_file("startline", start_line));
  GenImage finish = image_make(64, 8, 3);
  // Squares 4 pixels wide, dark where x / 4 + y / 4 is odd, give 16 by 2 checks on the 64 × 8
  // picture.
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 64; x++)
      paint_pixel(&finish, x, y,
                  ((x / 4 + y / 4) % 2) ? Colour{20, 20, 20} : Colour{245, 245, 245});
  files.push_back(png_file("finishline", finish));
  files.push_back(png_file("logo", logo_picture(v.logo)));
  return files;
}
