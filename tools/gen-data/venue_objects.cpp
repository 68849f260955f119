// The objects of a venue: start slots and timing gates, hay bales, tuff
// blocks and the towers, scenery, spectators and banners, the flaggers and
// the painted decals.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "venue.h"

namespace {

constexpr float pi = 3.14159265f;
constexpr int start_slots = 40;
constexpr float slot_spacing = 3.4f;  // feet between neighbouring gates

std::string strf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string strf(const char* fmt, ...) {
  char buf[512];
  va_list args;
  va_start(args, fmt);
  vsnprintf(buf, sizeof buf, fmt, args);
  va_end(args);
  return buf;
}

// A point beside a path: lateral feet off the centre line toward +lateral.
void path_offset(const TrackPath& path, float u, float lateral, float* x, float* z) {
  PathPoint p = path_at(path, u);
  *x = p.x - p.tz * lateral;
  *z = p.z + p.tx * lateral;
}

// Heading (radians) of a rider moving along direction (tx, tz); a bike at
// heading 0 faces -z.
float heading_of(float tx, float tz) {
  return std::atan2(-tx, -tz);
}

// Statue angle that stands a model upright with its x axis along (tx, tz).
float upright_angle(float tx, float tz) {
  return std::atan2(-tz, tx) - 4 * pi;
}

bool inside_field(const VenueBuild& r, float x, float z, float margin) {
  return x > margin && z > margin && x < r.terrain.extent - margin && z < r.terrain.extent - margin;
}

// True when (x, z) is clear of every track surface by at least margin feet.
bool off_track(const VenueBuild& r, float x, float z, float margin) {
  TrackPlace p = track_place(r, x, z);
  return p.path < 0 || p.distance > p.point.half_width + margin;
}

struct Gate {
  float u;
  PathPoint p;
};

std::vector<Gate> lap_gates(const VenueBuild& r) {
  const Venue& v = *r.venue;
  std::vector<Gate> gates;
  int count = static_cast<int>(std::lround((r.finish_u - v.first_gate) / v.gate_spacing));
  for (int k = 0; k <= count; k++) {
    float u = v.first_gate + (r.finish_u - v.first_gate) * k / count;
    gates.push_back({u, path_at(r.lap, u)});
  }
  gates.push_back({v.last_gate, path_at(r.lap, v.last_gate)});
  return gates;
}

// Index of the last gate at or before lap arc length u.
int gate_before(const std::vector<Gate>& gates, float u) {
  int g = static_cast<int>(gates.size()) - 1;
  for (int k = 0; k < static_cast<int>(gates.size()); k++)
    if (gates[k].u <= u) g = k;
  return g;
}

std::string timing_gates_text(const VenueBuild& r) {
  std::string text = "startinggate:\n";
  // The slots stand 3 feet behind the gate line, all facing down the straight.
  PathPoint s = path_at(r.start, r.gate_line - 3);
  for (int k = 0; k < start_slots; k++) {
    float x, z;
    path_offset(r.start, r.gate_line - 3, (k - (start_slots - 1) / 2.0f) * slot_spacing, &x, &z);
    text += strf("[ %.3f %.3f %.3f ] %.5f\n", x, 0.0, z, heading_of(s.tx, s.tz));
  }
  std::vector<Gate> gates = lap_gates(r);
  text += "checkpoints:\n";
  for (const Gate& g : gates) {
    float y = terrain_height(&r.terrain, g.p.x, g.p.z);
    text += strf("%.2f [ %.2f %.2f %.2f ] [ %.4f %.4f %.4f ]\n", g.p.half_width + 12, g.p.x, y,
                 g.p.z, g.p.tx, 0.0, g.p.tz);
  }
  // The finish line is the one before the last gate: the first lap runs from
  // the start to it, every later lap from it round to it again.
  int finish = static_cast<int>(gates.size()) - 2;
  text += "firstlap:\n";
  for (int k = 0; k < finish; k++) text += strf("%d ", k);
  text += "\nnormallap:\n";
  for (int k = 0; k < static_cast<int>(gates.size()); k++)
    text += strf("%d ", (finish + k) % static_cast<int>(gates.size()));
  text += "\n";
  return text;
}

std::string statue_line(float x, float z, float angle, const char* kind) {
  return strf("[ %.2f %.2f %.2f ] %.4f @%s.jm @%s.png @%s.shp\n", x, 0.0, z, angle, kind, kind,
              kind);
}

std::string statues_text(const VenueBuild& r) {
  const Venue& v = *r.venue;
  std::string text;
  // Hay bales behind the berms, where a rider who overshoots a turn lands.
  float last = -100;
  for (const PathPoint& p : r.lap.points) {
    if (!v.hay_bales) break;
    if (p.berm < 2 || p.u - last < 4.5f) continue;
    float side = p.curvature > 0 ? -1 : 1;  // the outside of the turn
    float top = p.berm + 1;
    float lateral = side * (p.half_width + 3 + 1.5f * top + 5);
    float x, z;
    path_offset(r.lap, p.u, lateral, &x, &z);
    if (!off_track(r, x, z, 4)) continue;
    text += statue_line(x, z, upright_angle(p.tx, p.tz), "haybale");
    last = p.u;
  }
  // Two bales each side of every jump face.
  for (const LapFeature& f : r.features) {
    if (f.height < 4 || !v.hay_bales) continue;
    for (float side : {-1.0f, 1.0f})
      for (float du : {0.0f, 4.0f}) {
        PathPoint p = path_at(r.lap, f.start + du);
        float x, z;
        path_offset(r.lap, f.start + du, side * (p.half_width + 4 + f.height), &x, &z);
        if (off_track(r, x, z, 2)) text += statue_line(x, z, upright_angle(p.tx, p.tz), "haybale");
      }
  }
  // Tuff blocks mark the inside of the tight turns and the edges of the start area.
  last = -100;
  for (const PathPoint& p : r.lap.points) {
    if (!v.turn_blocks) break;
    if (std::abs(p.curvature) < 1 / 70.0f || p.u - last < 12) continue;
    float side = p.curvature > 0 ? 1 : -1;
    float x, z;
    path_offset(r.lap, p.u, side * (p.half_width + 3), &x, &z);
    if (!off_track(r, x, z, 1.5f)) continue;
    text += statue_line(x, z, upright_angle(p.tx, p.tz), "tuffblock");
    last = p.u;
  }
  // Only beside the full-width pad: where it narrows towards the merge, riders
  // from the outer gates cut across the edge on their way to the first turn.
  for (float u = 10; u < 70; u += 16)
    for (float side : {-1.0f, 1.0f}) {
      PathPoint p = path_at(r.start, u);
      float x, z;
      path_offset(r.start, u, side * (p.half_width + 3), &x, &z);
      if (off_track(r, x, z, 1.5f))
        text += statue_line(x, z, upright_angle(p.tx, p.tz), "tuffblock");
    }
  // The announcer's tower beside the start, on whichever side the lap leaves
  // clear, and a second one over the infield.
  float x, z;
  path_offset(r.start, 110, r.start.points.front().half_width + 40, &x, &z);
  if (!off_track(r, x, z, 12))
    path_offset(r.start, 110, -(r.start.points.front().half_width + 40), &x, &z);
  text += statue_line(x, z, upright_angle(1, 0), "tower");
  if (off_track(r, v.tower_x, v.tower_z, 12))
    text += statue_line(v.tower_x, v.tower_z, upright_angle(1, 0), "tower");
  text += venue_boundary_statues(r);
  return text;
}

std::string billboard_line(float x, float z, float lift, float size, float aspect,
                           const std::string& name) {
  return strf("[ %.2f %.2f %.2f ] %.2f %.3f %s\n", x, lift, z, size, aspect, name.c_str());
}

std::string billboards_text(const VenueBuild& r) {
  const Venue& v = *r.venue;
  const int banners = static_cast<int>(v.banners.size());
  std::string text;
  Rng rng{v.seed};
  // Scenery: thick along the field's edge, in clumps in the open infield.
  static const char* const tints[] = {"", "#d8f0c8#", "#c8e0b8#", "#f0ffd8#", "#e0e8c0#"};
  const int kinds = static_cast<int>(v.scenery.size());
  int placed = 0;
  for (int attempt = 0; attempt < 4000 && placed < v.scenery_count && kinds > 0; attempt++) {
    float x = rng_range(&rng, 8, r.terrain.extent - 8);
    float z = rng_range(&rng, 8, r.terrain.extent - 8);
    float edge = std::min({x, z, r.terrain.extent - x, r.terrain.extent - z});
    float clumps =
        v.scenery_in_infield ? 0.08f + 0.5f * std::max(0.0f, value_noise(x / 90, z / 90, 5)) : 0;
    float keep = edge < 90 ? 0.9f : clumps;
    if (rng_float(&rng) > keep || !off_track(r, x, z, 30)) continue;
    const SceneryStyle& style = scenery_style(v.scenery[rng_next(&rng) % kinds]);
    float size = rng_range(&rng, style.size[0], style.size[1]);
    float aspect = rng_range(&rng, style.aspect[0], style.aspect[1]);
    const char* tint = tints[rng_next(&rng) % 5];
    text += billboard_line(x, z, style.lift, size, aspect,
                           std::string(tint) + "@" + v.dir + "/" + style.name + ".png");
    placed++;
  }
  // Spectators: a crowd behind the start, and groups beside the jumps.
  static const char* const shirts[] = {"", "#ffe0e0#", "#e0e8ff#", "#fff0c0#", "#e0ffe0#"};
  auto crowd = [&](const TrackPath& path, float u0, float u1, float lateral, int count) {
    for (int k = 0; k < count; k++) {
      float u = u0 + (u1 - u0) * rng_float(&rng);
      float x, z;
      path_offset(path, u, lateral + rng_range(&rng, -3, 3), &x, &z);
      if (!inside_field(r, x, z, 4) || !off_track(r, x, z, 6)) continue;
      // One draw per statement: argument order would differ between compilers.
      int who = 1 + static_cast<int>(rng_next(&rng) % 4);
      float size = rng_range(&rng, 5.4f, 6.2f);
      const char* shirt = shirts[rng_next(&rng) % 5];
      text +=
          billboard_line(x, z, 0, size, 0.45f, strf("%s@%s/spectator%d.png", shirt, v.dir, who));
    }
  };
  // The stands, where the venue has them.
  for (int k = 0, placed = 0; v.stands && k < 40 * v.stand_crowd && placed < v.stand_crowd; k++) {
    float x = rng_range(&rng, 8, r.terrain.extent - 8);
    float z = rng_range(&rng, 8, r.terrain.extent - 8);
    if (!v.stands(x, z)) continue;
    int who = 1 + static_cast<int>(rng_next(&rng) % 4);
    float size = rng_range(&rng, 5.4f, 6.2f);
    const char* shirt = shirts[rng_next(&rng) % 5];
    text += billboard_line(x, z, 0, size, 0.45f, strf("%s@%s/spectator%d.png", shirt, v.dir, who));
    placed++;
  }
  float pad = r.start.points.front().half_width;
  crowd(r.start, 20, 200, pad + 14, 30);
  crowd(r.start, 60, 160, -(pad + 14), 10);
  for (const LapFeature& f : r.features) {
    if (f.height < 4) continue;
    PathPoint p = path_at(r.lap, f.start);
    float side = static_cast<int>(f.start) % 2 ? 1 : -1;
    crowd(r.lap, f.start - 10, f.end + 10, side * (p.half_width + 22), 9);
  }
  // Banners along the start straight and beside the first turn.
  for (int k = 0; k < 6; k++) {
    float x, z;
    path_offset(r.start, 70 + 40 * k, -(path_at(r.start, 70 + 40 * k).half_width + 7), &x, &z);
    if (off_track(r, x, z, 2))
      text += billboard_line(x, z, 0.3f, 3, 4, strf("@%s/banner%d.png", v.dir, 1 + k % banners));
  }
  for (int k = 0; k < 3; k++) {
    float u = 170 + 45 * k, x, z;
    PathPoint p = path_at(r.lap, u);
    path_offset(r.lap, u, -(p.half_width + 3 + 1.5f * (p.berm + 1) + 12), &x, &z);
    if (off_track(r, x, z, 4))
      text += billboard_line(x, z, 0.3f, 3, 4, strf("@%s/banner%d.png", v.dir, 1 + k % banners));
  }
  return text;
}

std::string flaggers_text(const VenueBuild& r) {
  const char* d = r.venue->dir;
  std::string text;
  // The starter walks from in front of the gates off to the side of the straight.
  float sx, sz, ex, ez;
  path_offset(r.start, r.gate_line + 12, 0, &sx, &sz);
  path_offset(r.start, r.gate_line + 12, -(r.start.points.front().half_width + 8), &ex, &ez);
  text += strf("[ %.2f %.2f %.2f ] [ %.2f %.2f %.2f ] %.2f %.2f %.2f\n", sx, 0.0, sz, ex, 0.0, ez,
               6.0, 0.5, 3.0);
  text += strf(
      "@%s/starter-board.png @%s/starter-sideways.png @%s/starter-down.png "
      "@%s/starter-walk.png @%s/starter-done.png\n",
      d, d, d, d, d);
  // The lap board stands beside the finish line.
  PathPoint f = path_at(r.lap, r.finish_u);
  float lx, lz;
  path_offset(r.lap, r.finish_u + 4, -(f.half_width + 8), &lx, &lz);
  text += strf("[ %.2f %.2f %.2f ] %.2f %.2f\n", lx, 0.0, lz, 6.0, 0.6);
  text += strf(
      "@%s/lapboard-blank.png @%s/lapboard-two.png @%s/lapboard-white.png "
      "@%s/lapboard-chequered.png\n",
      d, d, d, d);
  // A marshal at every big jump watches the gates either side of it.
  std::vector<Gate> gates = lap_gates(r);
  int count = static_cast<int>(gates.size());
  for (const LapFeature& j : r.features) {
    if (j.height < 4) continue;
    PathPoint p = path_at(r.lap, j.start);
    float x, z;
    path_offset(r.lap, j.start + 6, -(p.half_width + 12), &x, &z);
    if (!off_track(r, x, z, 4)) path_offset(r.lap, j.start + 6, p.half_width + 12, &x, &z);
    int before = gate_before(gates, j.start);
    text +=
        strf("[ %.2f %.2f %.2f ] %.2f %.2f %d %d %d %d @%s/flagger.png @%s/flagger-yellow.png\n", x,
             0.0, z, 5.8, 0.55, before, (before + 1) % count, -1, -1, d, d);
  }
  return text;
}

// Angle of a decal whose width runs across a path with tangent (tx, tz).
float across_angle(float tx, float tz) {
  return std::atan2(-tz, tx);
}

std::string decals_text(const VenueBuild& r) {
  const char* d = r.venue->dir;
  std::string text;
  PathPoint g = path_at(r.start, r.gate_line + 1);
  text += strf("[ %.2f %.2f ] %.4f %.2f %.4f @%s/startline.png\n", g.x, g.z,
               across_angle(g.tx, g.tz), 2 * g.half_width, 2 / (2 * g.half_width), d);
  PathPoint f = path_at(r.lap, r.finish_u);
  float width = 2 * f.half_width + 2;
  text += strf("[ %.2f %.2f ] %.4f %.2f %.4f @%s/finishline.png\n", f.x, f.z,
               across_angle(f.tx, f.tz), width, 4 / width, d);
  // Logos on the flat tops of the table-tops and on the grass by the start.
  for (const LapFeature& j : r.features) {
    if (std::string(j.name).find("table-top") == std::string::npos) continue;
    PathPoint p = path_at(r.lap, (j.start + j.end) / 2);
    text += strf("[ %.2f %.2f ] %.4f %.2f %.4f @%s/logo.png\n", p.x, p.z, across_angle(p.tx, p.tz),
                 16.0, 0.5, d);
  }
  float x, z;
  path_offset(r.start, 260, path_at(r.start, 260).half_width + 30, &x, &z);
  text += strf("[ %.2f %.2f ] %.4f %.2f %.4f @%s/logo.png\n", x, z, 0.0, 30.0, 0.5, d);
  return text;
}

}  // namespace

std::vector<ContentFile> venue_object_files(const VenueBuild& r) {
  const std::string dir = std::string(r.venue->dir) + "/";
  return {{dir + "timing_gates", timing_gates_text(r)},
          {dir + "statues", statues_text(r)},
          {dir + "billboards", billboards_text(r)},
          {dir + "flaggers", flaggers_text(r)},
          {dir + "decals", decals_text(r)}};
}
