// Track objects shared by every track, at the data root: the collision shapes
// and textures of hay bales, tuff blocks, the tower and the start gate, and
// the default roost particle.
#include <cmath>
#include <cstdio>

#include "fence.h"
#include "paint.h"

namespace {

struct Sphere {
  float x, y, z, radius;
};

// A .shp file: the count, then one sphere per line (centre, radius,
// friction, stiffness, damping); feet, model frame with y up.
std::string shape_text(const std::vector<Sphere>& spheres, float friction, float stiffness,
                       float damping) {
  std::string text = std::to_string(spheres.size()) + "\n";
  for (const Sphere& s : spheres) {
    char line[160];
    snprintf(line, sizeof line, "%.3f %.3f %.3f %.3f %.2f %.0f %.0f\n", s.x, s.y, s.z, s.radius,
             friction, stiffness, damping);
    text += line;
  }
  return text;
}

// A row of equal spheres along x, centred on the origin.
std::vector<Sphere> sphere_row(int count, float length, float y, float radius) {
  std::vector<Sphere> row;
  for (int k = 0; k < count; k++)
    row.push_back({count > 1 ? -length / 2 + length * k / (count - 1) : 0, y, 0, radius});
  return row;
}

// The start gate's bar as it lies once dropped: hinged at the statue's origin
// and lying flat towards -z (away from the riders behind it). Raised, the
// game turns it 75 degrees about the hinge, so that it stands in front of the
// wheel.
std::vector<Sphere> startgate_spheres() {
  std::vector<Sphere> s;
  for (float x : {-1.1f, 0.0f, 1.1f})
    for (float d : {0.5f, 1.25f, 2.0f, 2.75f}) s.push_back({x, 0.25f, -d, 0.3f});
  return s;
}

std::vector<Sphere> tower_spheres() {
  std::vector<Sphere> s;
  for (float x : {-4.0f, 4.0f})
    for (float z : {-4.0f, 4.0f})
      for (int k = 0; k < 6; k++) s.push_back({x, 1.0f + 2 * k, z, 1.0f});
  s.push_back({0, 17, 0, 6});  // the commentary box
  return s;
}

// The fence panel: rows of overlapping balls along its length from the
// ground to the top of its net.
std::vector<Sphere> fence_spheres() {
  std::vector<Sphere> s;
  const int count = static_cast<int>(fence_length) + 1;
  for (float y = 0; y < fence_height; y += 2)
    for (Sphere& ball : sphere_row(count, fence_length, y, 1.1f)) s.push_back(ball);
  return s;
}

GenImage straw_picture() {
  GenImage g = noise_fill(64, {176, 148, 70}, {236, 212, 120}, 801, 8, 0.4f);
  for (int y = 0; y < 64; y++)
    for (int x = 0; x < 64; x++) {
      float strand = value_noise(x * 0.15f, y * 1.2f, 802, 0);
      uint8_t* px = image_at(&g, x, y);
      for (int c = 0; c < 3; c++) px[c] = channel_byte(px[c] * (1 + 0.2f * strand));
    }
  // Two binding twines.
  paint_rect(&g, 0, 20, 64, 22, {120, 90, 50});
  paint_rect(&g, 0, 42, 64, 44, {120, 90, 50});
  return g;
}

GenImage plank_picture() {
  GenImage g = noise_fill(64, {110, 80, 52}, {160, 122, 84}, 811, 4, 0.35f);
  for (int y = 0; y < 64; y++)
    for (int x = 0; x < 64; x++) {
      uint8_t* px = image_at(&g, x, y);
      float grain = value_noise(x * 0.6f, y * 0.08f, 812, 0);
      float seam = (y % 16 == 0) ? 0.6f : 1;
      for (int c = 0; c < 3; c++) px[c] = channel_byte(px[c] * (1 + 0.15f * grain) * seam);
    }
  return g;
}

// The fence's picture: the top half a dark catch net (its holes clear, for
// the alpha test), the bottom half white boards with a red band, weathered.
GenImage fence_picture() {
  GenImage boards = noise_fill(64, {206, 204, 196}, {240, 238, 232}, 841, 4, 0.25f);
  GenImage g = image_make(64, 64, 4);
  for (int y = 0; y < 64; y++)
    for (int x = 0; x < 64; x++) {
      uint8_t* px = image_at(&g, x, y);
      if (y < 32) {
        bool cord = x % 4 == 0 || y % 4 == 0;
        px[0] = px[1] = px[2] = 40;
        px[3] = cord ? 255 : 0;
        continue;
      }
      const uint8_t* b = image_at(&boards, x, y);
      float seam = (y % 8 == 7) ? 0.7f : 1;
      bool band = y < 38;
      px[0] = channel_byte(b[0] * seam * (band ? 0.85f : 1));
      px[1] = channel_byte(b[1] * seam * (band ? 0.2f : 1));
      px[2] = channel_byte(b[2] * seam * (band ? 0.18f : 1));
      px[3] = 255;
    }
  return g;
}

GenImage metal_picture() {
  GenImage g = noise_fill(64, {120, 124, 130}, {170, 175, 182}, 821, 4, 0.2f);
  // Warning stripes along the top of the gate.
  for (int y = 0; y < 12; y++)
    for (int x = 0; x < 64; x++)
      if (((x + y) / 6) % 2) paint_pixel(&g, x, y, {230, 190, 30});
  return g;
}

}  // namespace

bool shared_objects_write(const std::string& folder) {
  std::vector<ContentFile> files = {
      {"haybale.shp", shape_text(sphere_row(3, 2.1f, 0.65f, 0.7f), 0.8f, 6000, 900)},
      {"tuffblock.shp", shape_text(sphere_row(3, 2.4f, 1.1f, 1.0f), 0.5f, 15000, 1500)},
      {"tower.shp", shape_text(tower_spheres(), 0.6f, 30000, 3000)},
      {"fence.shp", shape_text(fence_spheres(), 0.6f, 30000, 3000)},
      // One gate per start slot: a bar across its 3.4 ft width.
      {"startgate.shp", shape_text(startgate_spheres(), 0.4f, 20000, 2000)},
      {"haybale.png", png_bytes(straw_picture())},
      {"tuffblock.png", png_bytes(noise_fill(64, {200, 80, 10}, {250, 130, 40}, 831, 4, 0.2f))},
      {"tower.png", png_bytes(plank_picture())},
      {"fence.png", png_bytes(fence_picture())},
      {"startgate.ppm", pnm_bytes(metal_picture())},
      {"roost.png", png_bytes(sprite_round(32, {255, 255, 255}, false))},
  };
  for (const ContentFile& f : files)
    if (!content_write(folder, f.name, f.bytes)) return false;
  return true;
}
