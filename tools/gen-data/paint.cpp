// Drawing helpers for the generator's pictures.
#include "paint.h"

#include <algorithm>
#include <cmath>

namespace {

// Returns 1 when grain is zero or negative; otherwise 1 plus grain times fractal noise sampled at
// a third of the pixel coordinates, so neighbouring pixels get similar brightness factors and
// shapes look mottled rather than speckled.
float shade(float x, float y, float grain, uint32_t seed) {
  if (grain <= 0) return 1;
  return 1 + grain * fractal_noise(x / 3, y / 3, seed, 2);
}

// 5 × 7 block letters, rows top first.
const char* glyph(char ch) {
  // Each pattern is 35 characters, 7 rows of 5, read by paint_text as g[row * 5 + col], where '#'
  // cells are painted and spaces left alone. Any character without a case, including space and
  // lower case, gives nullptr, which paint_text skips while still moving on one letter.
  switch (ch) {
    case 'A':
      return " ### #   ##   #######   ##   ##   #";
    case 'B':
      return "#### #   ##   ##### #   ##   ##### ";
    case 'C':
      return " #####    #    #    #    #     ####";
    case 'D':
      return "#### #   ##   ##   ##   ##   ##### ";
    case 'E':
      return "######    #    #### #    #    #####";
    case 'G':
      return " #####    #    #  ###   ##   # ####";
    case 'H':
      return "#   ##   ##   #######   ##   ##   #";
    case 'I':
      return "#####  #    #    #    #    #  #####";
    case 'K':
      return "#   ##  # # #  ##   # #  #  # #   #";
    case 'L':
      return "#    #    #    #    #    #    #####";
    case 'M':
      return "#   ### ### # ## # ##   ##   ##   #";
    case 'N':
      return "#   ###  ## # ##  ###   ##   ##   #";
    case 'O':
    // 'O' and '0' share one pattern.
    case '0':
      return " ### #   ##   ##   ##   ##   # ### ";
    case 'P':
      return "#### #   ##   ##### #    #    #    ";
    case 'R':
      return "#### #   ##   ##### # #  #  # #   #";
    case 'S':
      return " #####    #     ###     #    ##### ";
    case 'T':
      return "#####  #    #    #    #    #    #  ";
    case 'U':
      return "#   ##   ##   ##   ##   ##   # ### ";
    case 'W':
      return "#   ##   ##   ## # ## # ### ###   #";
    case 'X':
      return "#   ##   # # #   #   # # #   ##   #";
    case '2':
      return " ### #   #    #   #   #   #   #####";
    case '3':
      return "####     #    # ###     #    ##### ";
    case '1':
      return "  #   ##    #    #    #    #   ### ";
    case '4':
      return "   #   ##  # # #  # #####   #    # ";
    case '5':
      return "######    ####     #    ##   # ### ";
    case '6':
      return " ### #    #    #### #   ##   # ### ";
    case '7':
      return "#####    #   #   #   #    #    #   ";
    case '8':
      return " ### #   ##   # ### #   ##   # ### ";
    case '9':
      return " ### #   ##   # ####    #    # ### ";
    default:
      return nullptr;
  }
}

}  // namespace

void paint_pixel(GenImage* image, int x, int y, Colour c, float alpha) {
  // Pixels outside the image and non-positive opacities are dropped here, so the shape helpers can
  // run past the image edges without checks of their own.
  if (x < 0 || y < 0 || x >= image->width || y >= image->height || alpha <= 0) return;
  uint8_t* px = image_at(image, x, y);
  alpha = std::min(alpha, 1.0f);
  const float rgb[3] = {c.r, c.g, c.b};
  if (image->channels == 1) {
    // A single-channel image takes the mean of the three components and blends it in: colour (30,
    // 60, 90) at alpha 0.5 over a pixel of 200 gives 200 + (60 − 200) × 0.5 = 130.
    px[0] = channel_byte(px[0] + ((rgb[0] + rgb[1] + rgb[2]) / 3 - px[0]) * alpha);
    return;
  }
  // Linear blend old + (new − old) × alpha per channel; with four channels the stored alpha is
  // also pulled towards 255, so painting only ever makes a pixel more opaque.
  for (int k = 0; k < 3; k++) px[k] = channel_byte(px[k] + (rgb[k] - px[k]) * alpha);
  if (image->channels == 4) px[3] = channel_byte(px[3] + (255 - px[3]) * alpha);
}

void paint_rect(GenImage* image, float x0, float y0, float x1, float y1, Colour c, float grain,
                uint32_t seed) {
  // Covers pixels from floor of the low edge up to but not including ceil of the high edge, so
  // fractional edges round outward: x0 = 1.5, x1 = 3.2 paints columns 1, 2 and 3, while x1 ≤ x0
  // paints nothing.
  for (int y = static_cast<int>(std::floor(y0)); y < static_cast<int>(std::ceil(y1)); y++)
    for (int x = static_cast<int>(std::floor(x0)); x < static_cast<int>(std::ceil(x1)); x++) {
      float s = shade(x, y, grain, seed);
      paint_pixel(image, x, y, {c.r * s, c.g * s, c.b * s});
    }
}

void paint_ellipse(GenImage* image, float cx, float cy, float rx, float ry, Colour c, float grain,
                   uint32_t seed) {
  // The scan box reaches one pixel past each radius so the soft edge is not cut off.
  for (int y = static_cast<int>(cy - ry - 1); y <= static_cast<int>(cy + ry + 1); y++)
    for (int x = static_cast<int>(cx - rx - 1); x <= static_cast<int>(cx + rx + 1); x++) {
      // Pixel centre in units of the radii: d is 1 exactly on the ellipse.
      float dx = (x + 0.5f - cx) / rx, dy = (y + 0.5f - cy) / ry;
      float d = std::sqrt(dx * dx + dy * dy);
      // One pixel of soft edge.
      float edge = std::clamp((1 - d) * std::min(rx, ry) + 0.5f, 0.0f, 1.0f);
      float s = shade(x, y, grain, seed);
      paint_pixel(image, x, y, {c.r * s, c.g * s, c.b * s}, edge);
    }
}

void paint_triangle(GenImage* image, float ax, float ay, float bx, float by, float cx, float cy,
                    Colour c, float grain, uint32_t seed) {
  // Bounding box by truncation; pixels it reaches outside the image are discarded by paint_pixel.
  int x0 = static_cast<int>(std::min({ax, bx, cx})), x1 = static_cast<int>(std::max({ax, bx, cx}));
  int y0 = static_cast<int>(std::min({ay, by, cy})), y1 = static_cast<int>(std::max({ay, by, cy}));
  // Twice the signed area; a zero area means a degenerate triangle with no inside, and dividing
  // the weights by the signed area makes them positive inside for either winding.
  float area = (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
  if (area == 0) return;
  for (int y = y0; y <= y1; y++)
    for (int x = x0; x <= x1; x++) {
      float px = x + 0.5f, py = y + 0.5f;
      // Barycentric weights of the pixel centre; a pixel is painted only when all three are
      // non-negative, so centres exactly on an edge are included.
      float w0 = ((bx - px) * (cy - py) - (by - py) * (cx - px)) / area;
      float w1 = ((cx - px) * (ay - py) - (cy - py) * (ax - px)) / area;
      float w2 = 1 - w0 - w1;
      if (w0 < 0 || w1 < 0 || w2 < 0) continue;
      float s = shade(x, y, grain, seed);
      paint_pixel(image, x, y, {c.r * s, c.g * s, c.b * s});
    }
}

int text_width(const std::string& text, int scale) {
  // Each letter is 5 cells wide plus a 1-cell gap, with no gap after the last: "AB" at scale 2 is
  // (12 − 1) × 2 = 22 pixels.
  return text.empty() ? 0 : (6 * static_cast<int>(text.size()) - 1) * scale;
}

// Letter k starts at x + 6 × k × scale, matching text_width; each '#' cell becomes a scale × scale
// square painted through paint_rect.
void paint_text(GenImage* image, int x, int y, int scale, const std::string& text, Colour c) {
  for (size_t k = 0; k < text.size(); k++) {
    const char* g = glyph(text[k]);
    if (!g) continue;
    for (int row = 0; row < 7; row++)
      for (int col = 0; col < 5; col++)
        if (g[row * 5 + col] == '#')
          paint_rect(image, x + (6 * static_cast<int>(k) + col) * scale, y + row * scale,
                     x + (6 * static_cast<int>(k) + col + 1) * scale, y + (row + 1) * scale, c);
  }
}

GenImage noise_fill(int size, Colour dark, Colour light, uint32_t seed, int cells, float contrast) {
  GenImage image = image_make(size, size, 3);
  // Maps the picture across cells units of noise; cells is also passed as the noise period, which
  // the header describes as what makes the fill tile.
  float scale = static_cast<float>(cells) / size;
  for (int y = 0; y < size; y++)
    for (int x = 0; x < size; x++) {
      // Noise around a mid value of 0.5, stretched by contrast and clamped to 0..1 before blending
      // from dark to light per channel.
      float v = 0.5f + contrast * fractal_noise(x * scale, y * scale, seed, 4, cells);
      v = std::clamp(v, 0.0f, 1.0f);
      uint8_t* px = image_at(&image, x, y);
      px[0] = channel_byte(dark.r + (light.r - dark.r) * v);
      px[1] = channel_byte(dark.g + (light.g - dark.g) * v);
      px[2] = channel_byte(dark.b + (light.b - dark.b) * v);
    }
  return image;
}

GenImage sprite_round(int size, Colour c, bool ring) {
  GenImage image = image_make(size, size, 4);
  float half = size / 2.0f;
  for (int y = 0; y < size; y++)
    for (int x = 0; x < size; x++) {
      // Distance from the centre in units of half the size: 0 in the middle, 1 at the edge of the
      // inscribed circle, above 1 in the corners.
      float d = std::hypot(x + 0.5f - half, y + 0.5f - half) / half;
      // A ring is a tent peaking at d = 0.8 and reaching zero at 0.68 and 0.92; a filled sprite
      // uses (1 − d)², so at d = 0.5 alpha is 0.25, about 64 of 255, and the corners stay
      // transparent.
      float a = ring ? std::max(0.0f, 1 - std::abs(d - 0.8f) / 0.12f) : std::max(0.0f, 1 - d);
      if (!ring) a *= a;
      uint8_t* px = image_at(&image, x, y);
      // Every pixel carries the full colour; only alpha shapes the sprite.
      px[0] = channel_byte(c.r);
      px[1] = channel_byte(c.g);
      px[2] = channel_byte(c.b);
      px[3] = channel_byte(255 * a);
    }
  return image;
}
