// The default venue "rabbithill": a grass-field motocross park with a hill
// to the north-east, table-tops, a double, rollers and whoops, a mud hole.
#include <cmath>

#include "venue.h"

namespace {

enum Surface : uint8_t { grass, hardpack, dirt, mud, sand };

float field(float x, float z) {
  float h = 16 * fractal_noise(x / 420, z / 420, 11, 3);
  h += 0.014f * (1024 - z);  // the field falls gently to the south
  float hx = x - 940, hz = z - 80;
  h += 38 * std::exp(-(hx * hx + hz * hz) / (2 * 120.0f * 120.0f));  // the hill
  float mx = x - 60, mz = z - 560;
  h += 14 * std::exp(-(mx * mx + mz * mz) / (2 * 90.0f * 90.0f));
  return h;
}

constexpr float mud_from = 1470, mud_to = 1600;

uint8_t lap_surface(const Venue& v, float u, float radius) {
  if (u > mud_from && u < mud_to) return mud;
  if (venue_in_bumps(v, u, "whoops")) return sand;
  if (radius < 150) return dirt;
  return hardpack;
}

uint8_t off_surface(float, float) {
  return grass;
}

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

// Surfaces in tileinfo order (grass, hard pack, dirt, mud, sand): grip falls and rolling resistance
// grows from hard pack to grass to mud; each throws its own roost.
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

Venue make() {
  Venue v;
  v.dir = "rabbithill";
  v.long_name = "Rabbit Hill MX Park";
  v.half_width = 13;  // 26 ft of track
  v.turn_widening = 2;
  v.berm_radius = 140;
  v.berm_height = 4.5f;
  v.start_length = 360;
  v.start_gate_line = 40;
  v.start_pad_half_width = 72;
  v.finish_line = 2580;
  v.base_smoothing = 30;
  v.jumps = {
      {340, "table-top", table_top(6, 30, 40, 18)},
      {740, "double", double_jump(6, 30, 24, 20)},
      {1180, "table-top", table_top(7, 32, 45, 18)},
      // A long deck with a gentle face: rolled up at any speed, no wall to clear.
      {1770, "long table-top", table_top(6, 25, 40, 14)},
      {2490, "finish table-top", table_top(5, 28, 35, 16)},
  };
  // The whoops' faces rise at most about 21° (a slope of height × π / period): a
  // bike stopped in a trough must still climb out on sand, whose grip is 0.7 to 0.8.
  v.bumps = {
      {430, "rollers", 3, 35, 3},
      {1000, "whoops", 9, 12, 1.5f},
      {2170, "rollers", 4, 30, 2.5f},
  };
  v.field = field;
  v.lap_surface = lap_surface;
  v.off_surface = off_surface;
  v.start_surface = hardpack;
  v.edge_lip = 1;
  v.cut_depth = 0.7f;
  v.surfaces = {{"grass", look_grass, {0.97f, 1.00f, 0.95f}},
                {"hardpack", look_hardpack, {1.00f, 0.99f, 0.97f}},
                {"dirt", look_dirt, {0.97f, 0.94f, 0.91f}},
                {"mud", look_mud, {0.80f, 0.78f, 0.76f}},
                {"sand", look_sand, {1.02f, 1.00f, 0.95f}}};
  v.tileinfo = tileinfo_text;
  v.texturelist = texturelist_text;
  v.lighting = lighting_text;
  v.first_gate = 100;
  v.last_gate = 2730;
  v.gate_spacing = 193;
  v.scenery = {scenery_pine, scenery_oak, scenery_birch, scenery_bush};
  v.scenery_count = 170;
  v.scenery_in_infield = true;
  v.hay_bales = true;
  v.turn_blocks = true;
  v.stands = nullptr;
  v.stand_crowd = 0;
  v.seed = 0x52414242'49544831ULL;
  v.tower_x = 480;
  v.tower_z = 360;
  v.banners = {"RABBIT HILL", "DUNERIG MX", "RACE PARK"};
  v.sky_top[0] = 70, v.sky_top[1] = 120, v.sky_top[2] = 200;
  v.sky_horizon[0] = 210, v.sky_horizon[1] = 220, v.sky_horizon[2] = 235;
  v.cloud_cover = 1;
  v.logo = logo_rabbit;
  return v;
}

}  // namespace

const Venue& rabbithill_venue() {
  static const Venue v = make();
  return v;
}
