// "sandridge": a sand track winding between dunes in long sweepers, with a
// big double, sand whoops that a fast rider skims, rollers over the dune
// crests and deep sand that roosts and ruts.
#include <algorithm>
#include <cmath>

#include "venue.h"

namespace {

enum Surface : uint8_t { dune_sand, deep_sand, ruts, packed_sand, dune_grass };

// Dune ridges running from north-east to south-west, their crests wandering,
// a gentle windward slope and a steeper lee; higher dunes ring the field.
float field(float x, float z) {
  float across = (x * 0.6f - z * 0.8f) / 230 + 0.9f * fractal_noise(x / 380, z / 380, 41, 3);
  float phase = across - std::floor(across);  // 0..1 across one dune
  float dune = phase < 0.7f ? smooth_step(0, 0.7f, phase) : 1 - smooth_step(0.7f, 1, phase);
  float h = 13 * dune + 5 * fractal_noise(x / 150, z / 150, 43, 3);
  float cx = x - 512, cz = z - 512;
  float out = std::sqrt(cx * cx + cz * cz);
  h += 34 * smooth_step(400, 560, out) * (0.7f + 0.3f * fractal_noise(x / 90, z / 90, 47, 2));
  return h;
}

uint8_t lap_surface(const Venue& v, float u, float radius) {
  if (venue_in_bumps(v, u, "whoops")) return deep_sand;
  if (radius < 170) return ruts;
  return deep_sand;
}

// Dune grass grows in patches on the sand away from the track.
uint8_t off_surface(float x, float z) {
  return fractal_noise(x / 70, z / 70, 49, 3) > 0.18f ? dune_grass : dune_sand;
}

// Sun from the west, low and warm, through a dusty haze.
const char* const lighting_text =
    "sun_vector [ -0.7071 0.5000 -0.5000 ]\n"
    "sun_color [ 1.00 0.90 0.74 ]\n"
    "ambient [ 0.52 0.48 0.44 ]\n"
    "global_ambient [ 0.30 0.28 0.26 ]\n"
    "sky_n @sandridge/sky-n.png\n"
    "sky_e @sandridge/sky-e.png\n"
    "sky_s @sandridge/sky-s.png\n"
    "sky_w @sandridge/sky-w.png\n"
    "sky_u @sandridge/sky-u.png\n"
    "sky_env @sandridge/sky-env.png\n"
    "flare_element [ 0 1 ] [ 1.00 0.92 0.70 ] 0.40 @sandridge/flare-glow.png\n"
    "flare_element [ 0 0.55 ] [ 0.90 0.70 0.40 ] 0.06 @sandridge/flare-ring.png\n"
    "flare_element [ 0 0.2 ] [ 1.00 0.80 0.50 ] 0.03 @sandridge/flare-disc.png\n"
    "flare_element [ 0 -0.4 ] [ 0.80 0.60 0.30 ] 0.05 @sandridge/flare-disc.png\n"
    "flare_element [ 0 -0.8 ] [ 1.00 0.70 0.40 ] 0.08 @sandridge/flare-ring.png\n"
    "flare_vector [ -0.7071 0.5000 -0.5000 ]\n"
    "fog [ 0.90 0.84 0.72 ] 0.0006\n";

// Surfaces in tileinfo order. Loose sand grips less and drags more the
// softer it is, and every sand throws a heavy roost that digs: the lines
// riders take rut as the race goes on.
const char* const tileinfo_text =
    "texture @sandridge/dunesand.png\n"
    "friction 0.72 4\n"
    "friction 0.60 40\n"
    "roll_resist 18 58 1\n"
    "roll_resist 24 68 60\n"
    "roost texture=@sandridge/roost-sand.png count=14 dig=1.6 size=0.25 grow=5 r=226 g=204 "
    "b=160 fade_a=-256\n"
    "addtile\n"
    "texture @sandridge/deepsand.png\n"
    "friction 0.82 4\n"
    "friction 0.70 40\n"
    "roll_resist 14 46 1\n"
    "roll_resist 18 56 60\n"
    "roost texture=@sandridge/roost-sand.png count=16 dig=1.8 size=0.28 grow=5 r=210 g=184 "
    "b=136 fade_a=-256\n"
    "roost texture=@roost.png count=4 dig=0 size=0.6 grow=8 drag=1.5 vscale=0.6 r=230 g=210 "
    "b=170 a=110 fade_a=-150\n"
    "addtile\n"
    "texture @sandridge/ruts.png\n"
    "friction 0.86 4\n"
    "friction 0.72 40\n"
    "roll_resist 15 48 1\n"
    "roll_resist 19 58 60\n"
    "roost texture=@sandridge/roost-sand.png count=18 dig=2.2 size=0.3 grow=5 r=200 g=172 "
    "b=124 fade_a=-256\n"
    "addtile\n"
    "texture @sandridge/packedsand.png\n"
    "friction 1.00 4\n"
    "friction 0.85 40\n"
    "roll_resist 7 22 1\n"
    "roll_resist 9 26 60\n"
    "roost texture=@sandridge/roost-sand.png count=8 dig=0.6 size=0.22 grow=4 r=214 g=190 "
    "b=146 fade_a=-300\n"
    "addtile\n"
    "texture @sandridge/dunegrass.png\n"
    "friction 0.76 4\n"
    "friction 0.62 40\n"
    "roll_resist 16 52 1\n"
    "roll_resist 22 62 60\n"
    "roost texture=@sandridge/roost-grass.png count=3 dig=0.5 slip_threshold=8 size=0.2 "
    "grow=2 drag=0.8 r=170 g=170 b=110 a=220 fade_a=-400\n"
    "addtile\n";

const char* const texturelist_text =
    "0.66 21 63 sandridge/dunesand.png\n"
    "0.76 16 51 sandridge/deepsand.png\n"
    "0.79 17 53 sandridge/ruts.png\n"
    "0.92 8 24 sandridge/packedsand.png\n"
    "0.69 19 57 sandridge/dunegrass.png\n";

Venue make() {
  Venue v;
  v.dir = "sandridge";
  v.long_name = "Sand Ridge Dunes";
  v.half_width = 14;  // sand tracks run wide: riders spread over the ruts
  v.turn_widening = 3;
  v.berm_radius = 170;
  v.berm_height = 3.5f;  // sand berms are ruts banked up, not walls
  v.start_length = 360;
  v.start_gate_line = 40;
  v.start_pad_half_width = 72;
  const std::vector<LayoutPoint> line = layout_centre_line(v.dir);
  const float length = static_cast<float>(polyline_length(line, true));
  v.finish_line = length - 240;
  v.base_smoothing = 25;
  // The big double: a steep face and a 34 ft gap that only the fast clear;
  // its landing climbs at 28° so a bike rolled into the gap still climbs out
  // through the sand.
  v.jumps = {
      {360, "big double", double_jump(8, 28, 34, 20, 28)},
      {1150, "table-top", table_top(5, 26, 36, 16)},
      {1900, "step-down", table_top(4, 24, 30, 14)},
      {v.finish_line - 90, "finish table-top", table_top(5, 26, 30, 16)},
  };
  // Sand whoops 20 ft apart: a rider at speed skims their tops, a slow one
  // drops into every trough. Faces rise at most about 21°.
  v.bumps = {
      {620, "rollers", 3, 40, 3},
      {1440, "whoops", 12, 20, 2.4f},
      {2100, "rollers", 4, 34, 2.5f},
  };
  v.field = field;
  v.lap_surface = lap_surface;
  v.off_surface = off_surface;
  v.start_surface = packed_sand;
  v.edge_lip = 1.5f;  // sand thrown off the line piles up along the edges
  v.cut_depth = 1.0f;
  v.surfaces = {{"dunesand", look_sand, {1.03f, 1.00f, 0.94f}},
                {"deepsand", look_deep_sand, {1.00f, 0.97f, 0.92f}},
                {"ruts", look_deep_sand, {0.93f, 0.89f, 0.84f}},
                {"packedsand", look_hardpack, {1.02f, 0.99f, 0.93f}},
                {"dunegrass", look_dune_grass, {0.98f, 1.00f, 0.92f}}};
  v.tileinfo = tileinfo_text;
  v.texturelist = texturelist_text;
  v.lighting = lighting_text;
  v.first_gate = 100;
  v.gate_spacing = 190;
  v.scenery = {scenery_dune_grass, scenery_dry_bush, scenery_palm, scenery_dune_grass};
  v.scenery_count = 260;
  v.scenery_in_infield = true;
  v.hay_bales = true;
  v.turn_blocks = true;
  v.stands = nullptr;
  v.stand_crowd = 0;
  v.seed = 0x53414e44'52494447ULL;
  v.tower_x = 520;
  v.tower_z = 640;
  v.banners = {"SAND RIDGE", "DUNERIG SX", "DESERT RACE"};
  v.sky_top[0] = 80, v.sky_top[1] = 130, v.sky_top[2] = 200;
  v.sky_horizon[0] = 236, v.sky_horizon[1] = 222, v.sky_horizon[2] = 196;
  v.cloud_cover = 0.35f;
  v.logo = logo_sun;
  v.last_gate = (v.finish_line + length) / 2;  // between the finish and the merge
  return v;
}

}  // namespace

const Venue& sandridge_venue() {
  static const Venue v = make();
  return v;
}
