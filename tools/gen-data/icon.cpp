// The game's icon: a rider in the air over a sand dune against the evening
// sky, on a rounded tile. Drawn from shapes at each size (not scaled down
// from one picture), 4 × 4 samples a pixel, so the small sizes stay crisp.
#include <algorithm>
#include <cmath>
#include <string>

#include "gen_data.h"
#include "paint.h"

namespace {

struct Vec {
  float x, y;
};

float length(Vec v) {
  return std::sqrt(v.x * v.x + v.y * v.y);
}

// Distance from p to the segment a-b (a capsule of radius r is "< r").
float segment_distance(Vec p, Vec a, Vec b) {
  Vec ab = {b.x - a.x, b.y - a.y}, ap = {p.x - a.x, p.y - a.y};
  float t = std::clamp((ap.x * ab.x + ap.y * ab.y) / (ab.x * ab.x + ab.y * ab.y), 0.f, 1.f);
  return length({ap.x - ab.x * t, ap.y - ab.y * t});
}

// Inside a square of side 1 with corners rounded by radius r.
bool in_tile(Vec p, float r) {
  float dx = std::max(std::max(r - p.x, p.x - (1 - r)), 0.f);
  float dy = std::max(std::max(r - p.y, p.y - (1 - r)), 0.f);
  return dx * dx + dy * dy <= r * r;
}

Colour mix(Colour a, Colour b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// The picture at one point of the unit square (y down): its colour and
// whether anything covers it.
bool icon_sample(Vec p, Colour* c) {
  if (!in_tile(p, 0.19f)) return false;
  // Evening sky, with a low sun behind the jump.
  *c = mix(Colour{0.20f, 0.45f, 0.85f}, Colour{0.98f, 0.78f, 0.45f},
           std::clamp(p.y * 1.3f, 0.f, 1.f));
  float sun = length({p.x - 0.70f, p.y - 0.50f});
  if (sun < 0.17f)
    *c = mix(Colour{1.0f, 0.93f, 0.60f}, *c, std::clamp((sun - 0.15f) / 0.02f, 0.f, 1.f));
  // The dune: a lip on the left the rider left, the landing to the right.
  float dune = 0.80f - 0.16f * std::exp(-std::pow((p.x - 0.14f) / 0.16f, 2.f)) -
               0.05f * std::sin(p.x * 6.0f);
  if (p.y > dune) {
    float shade = std::clamp((p.y - dune) * 4.0f, 0.f, 1.f);
    *c = mix(Colour{0.93f, 0.72f, 0.42f}, Colour{0.70f, 0.47f, 0.24f}, shade);
  }
  // The bike, nose up: two wheels, frame, fork, seat and the rider over it.
  const Vec rear = {0.30f, 0.55f}, front = {0.68f, 0.42f};
  const float tyre = 0.115f, rim = 0.075f;
  for (Vec w : {rear, front}) {
    float d = length({p.x - w.x, p.y - w.y});
    if (d < tyre && d > rim) *c = Colour{0.08f, 0.08f, 0.09f};
    if (d <= rim && d > rim - 0.018f) *c = Colour{0.75f, 0.75f, 0.78f};
    if (d < 0.022f) *c = Colour{0.75f, 0.75f, 0.78f};
  }
  const Colour plastic = {0.90f, 0.16f, 0.10f}, dark = {0.12f, 0.12f, 0.14f};
  const Vec pivot = {0.42f, 0.47f}, head = {0.60f, 0.33f}, seat_back = {0.34f, 0.40f};
  if (segment_distance(p, rear, pivot) < 0.022f) *c = dark;                       // swing arm
  if (segment_distance(p, front, head) < 0.022f) *c = {0.80f, 0.80f, 0.82f};      // fork
  if (segment_distance(p, pivot, head) < 0.035f) *c = plastic;                    // frame and tank
  if (segment_distance(p, seat_back, {0.52f, 0.36f}) < 0.028f) *c = dark;         // seat
  if (segment_distance(p, {0.57f, 0.30f}, {0.72f, 0.33f}) < 0.03f) *c = plastic;  // front plate
  // The rider: boots on the pegs, knees, back, arms to the bars, helmet.
  const Colour kit = {0.15f, 0.35f, 0.80f}, white = {0.95f, 0.95f, 0.95f};
  const Vec peg = {0.45f, 0.46f}, knee = {0.53f, 0.36f}, hip = {0.42f, 0.30f};
  const Vec shoulder = {0.50f, 0.19f}, hands = {0.60f, 0.27f};
  if (segment_distance(p, peg, knee) < 0.032f) *c = kit;
  if (segment_distance(p, knee, hip) < 0.036f) *c = kit;
  if (segment_distance(p, hip, shoulder) < 0.045f) *c = white;
  if (segment_distance(p, shoulder, hands) < 0.026f) *c = white;
  float helmet = length({p.x - 0.545f, p.y - 0.12f});
  if (helmet < 0.058f) *c = plastic;
  if (helmet < 0.058f && p.x > 0.56f && p.y > 0.10f && p.y < 0.14f) *c = dark;  // goggles
  return true;
}

GenImage icon_picture(int size) {
  GenImage image = image_make(size, size, 4);
  const int n = 4;  // samples a side per pixel
  for (int y = 0; y < size; y++) {
    for (int x = 0; x < size; x++) {
      float r = 0, g = 0, b = 0, covered = 0;
      for (int sy = 0; sy < n; sy++) {
        for (int sx = 0; sx < n; sx++) {
          Vec p = {(x + (sx + 0.5f) / n) / size, (y + (sy + 0.5f) / n) / size};
          Colour c;
          if (!icon_sample(p, &c)) continue;
          r += c.r;
          g += c.g;
          b += c.b;
          covered += 1;
        }
      }
      uint8_t* px = image_at(&image, x, y);
      if (covered > 0) {
        px[0] = channel_byte(r / covered * 255);
        px[1] = channel_byte(g / covered * 255);
        px[2] = channel_byte(b / covered * 255);
      }
      px[3] = channel_byte(covered / (n * n) * 255);
    }
  }
  return image;
}

}  // namespace

bool icons_write(const std::string& folder) {
  for (int size : {48, 128, 256}) {
    std::string name = "dunerig-" + std::to_string(size) + ".png";
    if (!content_write(folder, name, png_bytes(icon_picture(size)))) return false;
  }
  return true;
}
