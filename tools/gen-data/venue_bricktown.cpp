// "bricktown": a tight stadium course on hard-packed clay laid over the
// floor of a bowl of stands: a rhythm lane of small doubles and a triple, a
// long whoop lane, tight bermed hairpins, a finish-line jump, and tuff
// blocks beside the start pad.
#include <algorithm>
#include <cmath>

#include "venue.h"

namespace {

enum Surface : uint8_t { floor_slab, clay, loose_clay, slick_clay, start_pad, seats };

// The floor, feet from the field's corner.
constexpr float floor_x0 = 170, floor_x1 = 850, floor_z0 = 310, floor_z1 = 830;
constexpr float wall = 7;       // the wall round the floor, feet
constexpr float tier_rise = 3;  // each row of seats, feet up
constexpr float tier_run = 6;   // and feet back
constexpr float stand_top = 64;

// How far (x, z) lies outside the floor, feet (0 on it).
float outside_floor(float x, float z) {
  float dx = std::max({floor_x0 - x, 0.0f, x - floor_x1});
  float dz = std::max({floor_z0 - z, 0.0f, z - floor_z1});
  return std::hypot(dx, dz);
}

// A level floor; round it a wall, then rows of seats climbing to the rim.
float field(float x, float z) {
  float d = outside_floor(x, z);
  if (d <= 0) return 0;
  float rows = std::floor(std::max(0.0f, d - 4) / tier_run);
  return std::min(stand_top, wall * smooth_step(0, 2.5f, d) + tier_rise * rows);
}

uint8_t lap_surface(const Venue& v, float u, float radius) {
  if (venue_in_bumps(v, u, "whoops")) return slick_clay;
  if (radius < 90) return loose_clay;
  return clay;
}

uint8_t off_surface(float x, float z) {
  return outside_floor(x, z) > 3 ? seats : floor_slab;
}

// Spectators fill the rows of seats, thicker low down.
bool stands(float x, float z) {
  float d = outside_floor(x, z);
  return d > 6 && d < 100 && fractal_noise(x / 25, z / 25, 61, 2) > -0.3f;
}

// An evening race: the sun low in the south-west, warm light, a clear sky.
const char* const lighting_text =
    "sun_vector [ -0.5000 0.6000 0.6245 ]\n"
    "sun_color [ 1.00 0.88 0.72 ]\n"
    "ambient [ 0.50 0.50 0.58 ]\n"
    "global_ambient [ 0.28 0.28 0.34 ]\n"
    "sky_n @bricktown/sky-n.png\n"
    "sky_e @bricktown/sky-e.png\n"
    "sky_s @bricktown/sky-s.png\n"
    "sky_w @bricktown/sky-w.png\n"
    "sky_u @bricktown/sky-u.png\n"
    "sky_env @bricktown/sky-env.png\n"
    "flare_element [ 0 1 ] [ 1.00 0.85 0.60 ] 0.35 @bricktown/flare-glow.png\n"
    "flare_element [ 0 0.55 ] [ 0.60 0.70 1.00 ] 0.06 @bricktown/flare-ring.png\n"
    "flare_element [ 0 0.2 ] [ 1.00 0.70 0.40 ] 0.03 @bricktown/flare-disc.png\n"
    "flare_element [ 0 -0.5 ] [ 0.60 0.90 0.70 ] 0.05 @bricktown/flare-disc.png\n"
    "flare_vector [ -0.5000 0.6000 0.6245 ]\n"
    "fog [ 0.78 0.74 0.80 ] 0.0003\n";

// Surfaces in tileinfo order: the concrete floor, rolled clay, the loose
// clay pushed up in the hairpins, the slick clay of the whoops, the
// concrete start pad and the seats.
const char* const tileinfo_text =
    "texture @bricktown/floor.png\n"
    "friction 0.90 4\n"
    "friction 0.75 40\n"
    "roll_resist 3 9 1\n"
    "roll_resist 4 11 60\n"
    "roost texture=@roost.png count=2 dig=0 size=0.4 grow=6 drag=1.5 vscale=0.5 r=180 g=170 "
    "b=160 a=90 fade_a=-150\n"
    "addtile\n"
    "texture @bricktown/clay.png\n"
    "friction 1.15 4\n"
    "friction 0.95 40\n"
    "roll_resist 4 12 1\n"
    "roll_resist 5 14 60\n"
    "roost texture=@bricktown/roost-dirt.png count=6 dig=0.4 size=0.2 grow=3 r=150 g=100 "
    "b=70 fade_a=-300\n"
    "addtile\n"
    "texture @bricktown/looseclay.png\n"
    "friction 1.05 4\n"
    "friction 0.82 40\n"
    "roll_resist 7 22 1\n"
    "roll_resist 8 25 60\n"
    "roost texture=@bricktown/roost-dirt.png count=12 dig=1.1 size=0.3 grow=4 r=136 g=90 "
    "b=60 fade_a=-256\n"
    "roost texture=@roost.png count=3 dig=0 size=0.6 grow=8 drag=1.5 vscale=0.6 r=190 g=150 "
    "b=120 a=110 fade_a=-150\n"
    "addtile\n"
    "texture @bricktown/slickclay.png\n"
    "friction 1.00 4\n"
    "friction 0.85 40\n"
    "roll_resist 5 15 1\n"
    "roll_resist 6 18 60\n"
    "roost texture=@bricktown/roost-dirt.png count=5 dig=0.5 size=0.2 grow=3 r=140 g=96 "
    "b=66 fade_a=-300\n"
    "addtile\n"
    "texture @bricktown/startpad.png\n"
    "friction 1.20 4\n"
    "friction 1.00 40\n"
    "roll_resist 3 8 1\n"
    "roll_resist 4 10 60\n"
    "roost texture=@roost.png count=2 dig=0 size=0.4 grow=6 drag=1.5 vscale=0.5 r=200 g=190 "
    "b=180 a=90 fade_a=-150\n"
    "addtile\n"
    "texture @bricktown/seats.png\n"
    "friction 0.80 4\n"
    "friction 0.70 40\n"
    "roll_resist 4 12 1\n"
    "roll_resist 5 14 60\n"
    "roost texture=@roost.png count=1 dig=0 size=0.3 grow=4 r=160 g=160 b=160 a=80 "
    "fade_a=-200\n"
    "addtile\n";

const char* const texturelist_text =
    "0.85 3 10 bricktown/floor.png\n"
    "1.05 4 13 bricktown/clay.png\n"
    "0.95 7 23 bricktown/looseclay.png\n"
    "0.92 5 16 bricktown/slickclay.png\n"
    "1.10 3 9 bricktown/startpad.png\n"
    "0.75 4 13 bricktown/seats.png\n";

Venue make() {
  Venue v;
  v.dir = "bricktown";
  v.long_name = "Brick Town Stadium";
  v.half_width = 12;  // a narrow stadium track
  v.turn_widening = 4;
  v.berm_radius = 130;
  v.berm_height = 4;  // the hairpins banked high
  v.start_length = 260;
  v.start_gate_line = 40;
  v.start_pad_half_width = 72;
  v.base_smoothing = 10;
  const std::vector<LayoutPoint> line = layout_centre_line(v.dir);
  const float length = static_cast<float>(polyline_length(line, true));
  auto at = [&line](float x, float z) { return layout_arc_near(line, x, z); };
  // The finish line just after the finish-line jump, on the last lane west.
  v.finish_line = at(535, 615);
  v.jumps = {
      // A table-top up the east side, out of the first turn.
      {at(790, 610), "table-top", table_top(5, 28, 26, 18)},
      // The rhythm lane, west along the north: a double, a triple, a double.
      {at(660, 365), "rhythm double", rhythm_jumps(2, 3.5f, 24, 6, 22)},
      {at(565, 365), "rhythm triple", rhythm_jumps(3, 3.5f, 24, 5, 22)},
      {at(450, 365), "rhythm double", rhythm_jumps(2, 3.5f, 24, 6, 22)},
      // The finish-line jump: a table-top on the last lane west.
      {at(615, 615), "finish table-top", table_top(5, 28, 24, 18)},
  };
  // The whoop lane east through the middle, whoops 11 ft apart: faces rise
  // at most about 22°.
  v.bumps = {
      {at(350, 495), "whoops", 18, 11, 1.4f},
  };
  v.field = field;
  v.lap_surface = lap_surface;
  v.off_surface = off_surface;
  v.start_surface = start_pad;
  v.edge_lip = 1.2f;  // a low ridge of clay keeps riders on the lap
  v.cut_depth = 0.3f;
  v.surfaces = {{"floor", look_stadium_floor, {1.00f, 1.00f, 1.00f}},
                {"clay", look_clay, {1.00f, 0.98f, 0.96f}},
                {"looseclay", look_loose_clay, {0.97f, 0.94f, 0.91f}},
                {"slickclay", look_clay, {0.90f, 0.88f, 0.86f}},
                {"startpad", look_stadium_floor, {1.06f, 1.06f, 1.06f}},
                {"seats", look_seats, {1.00f, 1.00f, 1.00f}}};
  v.tileinfo = tileinfo_text;
  v.texturelist = texturelist_text;
  v.lighting = lighting_text;
  v.first_gate = 80;
  v.last_gate = (v.finish_line + length) / 2;
  v.gate_spacing = 170;
  v.scenery = {scenery_flood_light};
  v.scenery_count = 28;
  v.scenery_in_infield = false;
  v.hay_bales = false;
  // Robots ridden into a row of blocks beside the lap stayed pinned there for
  // minutes, so the stadium floor is open: the clay lip lines the lap.
  v.turn_blocks = false;
  v.stands = stands;
  v.stand_crowd = 1400;
  v.seed = 0x42524943'4b544f57ULL;
  v.tower_x = 510;
  v.tower_z = 250;
  v.banners = {"BRICK TOWN", "SUPERCROSS", "DUNERIG SX"};
  v.sky_top[0] = 40, v.sky_top[1] = 70, v.sky_top[2] = 150;
  v.sky_horizon[0] = 250, v.sky_horizon[1] = 170, v.sky_horizon[2] = 120;
  v.cloud_cover = 0.5f;
  v.logo = logo_bricks;
  return v;
}

}  // namespace

const Venue& bricktown_venue() {
  static const Venue v = make();
  return v;
}
