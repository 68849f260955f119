// The default fonts and the title picture: one stroked type of our own,
// rasterised into the text font, the bold and condensed plate digits, and
// the lettering of a sunny motocross title scene.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "gen_data.h"
#include "paint.h"

namespace {

// ---- The type ----

// Glyphs are strokes in units where the cap height is 10, the x-height 7, the
// baseline 0 and descenders reach −3; x runs from 0 to the glyph's width.
// A path is a list of commands: "M x y" starts a stroke, "L x y" draws a line,
// "A cx cy rx ry a0 a1" an elliptic arc from angle a0 to a1 (degrees,
// counter-clockwise, joined to the stroke so far), "|" ends the stroke.
struct GlyphDef {
  char c;
  float width;
  const char* path;
};

const GlyphDef kGlyphs[] = {
    {'!', 0, "M0 10 L0 3 | M0 0.15 L0 0"},
    {'"', 2, "M0 10 L0 7 | M2 10 L2 7"},
    {'#', 6.3f, "M1.6 0 L2.6 10 | M4.1 0 L5.1 10 | M0.3 3.3 L6 3.3 | M0.8 6.7 L6.3 6.7"},
    {'$', 6, "A3 7.3 2.8 2.2 25 270 A3 2.6 3 2.5 90 -155 | M3 11 L3 -1"},
    {'%', 7, "A1.6 8 1.6 2 0 360 | A5.4 2 1.6 2 0 360 | M6.6 10 L0.4 0"},
    {'&', 6.6f, "M6.6 0 L1.4 6.8 A2.8 8.3 1.4 1.7 210 -30 L1.2 3.6 A3 2.2 2 2.2 150 300 L6.4 4.5"},
    {'\'', 0, "M0 10 L0 7"},
    {'(', 1.6f, "A4.5 4 4.5 8 132 228"},
    {')', 1.6f, "A-2.9 4 4.5 8 48 -48"},
    {'*', 5, "M2.5 10 L2.5 5 | M0 8.8 L5 6.2 | M0 6.2 L5 8.8"},
    {'+', 6, "M3 1.5 L3 7.5 | M0 4.5 L6 4.5"},
    {',', 0.7f, "M0.7 0.4 L0 -2"},
    {'-', 3.2f, "M0 4.2 L3.2 4.2"},
    {'.', 0, "M0 0.15 L0 0"},
    {'/', 5, "M0 -1 L5 10.5"},
    {'0', 5.6f, "A2.8 5 2.8 5 0 360"},
    {'1', 5.6f, "M0.9 7.9 L3.2 10 L3.2 0"},
    {'2', 5.6f, "A2.8 7.2 2.8 2.8 160 -40 L0 0 L5.6 0"},
    {'3', 5.6f, "A2.7 7.6 2.5 2.4 150 -90 A2.8 2.6 2.8 2.6 90 -150"},
    {'4', 5.8f, "M4.2 0 L4.2 10 L0 3 L5.8 3"},
    {'5', 5.6f, "M5.2 10 L0.7 10 L0.4 5.4 A2.8 3.2 2.8 3.1 130 -150"},
    {'6', 5.6f, "A2.8 3.1 2.8 3.1 0 360 | A5.6 3.2 5.6 6.8 95 180"},
    {'7', 5.6f, "M0 10 L5.6 10 L2 0"},
    {'8', 5.6f, "A2.8 7.6 2.4 2.4 -90 270 | A2.8 2.6 2.8 2.6 90 450"},
    {'9', 5.6f, "A2.8 6.9 2.8 3.1 0 360 | A0 6.8 5.6 6.8 -85 0"},
    {':', 0, "M0 6.6 L0 6.4 | M0 0.15 L0 0"},
    {';', 0.7f, "M0.7 6.6 L0.7 6.4 | M0.7 0.4 L0 -2"},
    {'<', 5.5f, "M5.5 8 L0 4.5 L5.5 1"},
    {'=', 6, "M0 6 L6 6 | M0 3 L6 3"},
    {'>', 5.5f, "M0 8 L5.5 4.5 L0 1"},
    {'?', 5, "A2.5 7.5 2.5 2.5 160 -60 L2.5 3.8 L2.5 2.8 | M2.5 0.15 L2.5 0"},
    {'@', 9,
     "A4.3 4.4 1.8 2.2 0 360 | M6.1 6.6 L6.1 3 A7.3 3 1.2 1.4 180 360 A4.5 4.5 4.5 5.5 0 300"},
    {'A', 7, "M0 0 L3.5 10 L7 0 | M1.3 3.5 L5.7 3.5"},
    {'B', 6.2f,
     "M0 0 L0 10 L3.5 10 A3.5 7.6 2.4 2.4 90 -90 L0 5.2 | M3.5 5.2 A3.6 2.6 2.6 2.6 90 -90 L0 0"},
    {'C', 6.5f, "A3.5 5 3.5 5 40 320"},
    {'D', 6.5f, "M0 0 L0 10 L2.5 10 A2.5 5 4 5 90 -90 L0 0"},
    {'E', 5.5f, "M5.5 10 L0 10 L0 0 L5.5 0 | M0 5.2 L4.5 5.2"},
    {'F', 5.5f, "M5.5 10 L0 10 L0 0 | M0 5.2 L4.5 5.2"},
    {'G', 7.2f, "A3.6 5 3.6 5 40 355 L7.2 4.6 L4.3 4.6"},
    {'H', 6, "M0 0 L0 10 | M6 0 L6 10 | M0 5.2 L6 5.2"},
    {'I', 0, "M0 0 L0 10"},
    {'J', 5, "M5 10 L5 3 A2.5 3 2.5 3 0 -170"},
    {'K', 6, "M0 0 L0 10 | M6 10 L0 3.8 | M2.2 6.1 L6 0"},
    {'L', 5, "M0 10 L0 0 L5 0"},
    {'M', 8, "M0 0 L0 10 L4 3 L8 10 L8 0"},
    {'N', 6.5f, "M0 0 L0 10 L6.5 0 L6.5 10"},
    {'O', 7.4f, "A3.7 5 3.7 5 0 360"},
    {'P', 6, "M0 0 L0 10 L3.4 10 A3.4 7.2 2.6 2.8 90 -90 L0 4.4"},
    {'Q', 7.4f, "A3.7 5 3.7 5 0 360 | M4.6 2.4 L7.4 -0.8"},
    {'R', 6.2f, "M0 0 L0 10 L3.4 10 A3.4 7.2 2.6 2.8 90 -90 L0 4.4 | M3.2 4.4 L6.2 0"},
    {'S', 6, "A3 7.5 2.8 2.5 25 270 A3 2.5 3 2.5 90 -155"},
    {'T', 6.5f, "M0 10 L6.5 10 | M3.25 10 L3.25 0"},
    {'U', 6.2f, "M0 10 L0 3.1 A3.1 3.1 3.1 3.1 180 360 L6.2 10"},
    {'V', 7, "M0 10 L3.5 0 L7 10"},
    {'W', 9.5f, "M0 10 L2.3 0 L4.75 8 L7.2 0 L9.5 10"},
    {'X', 6.5f, "M0 10 L6.5 0 | M0 0 L6.5 10"},
    {'Y', 6.6f, "M0 10 L3.3 5 L6.6 10 | M3.3 5 L3.3 0"},
    {'Z', 6, "M0 10 L6 10 L0 0 L6 0"},
    {'[', 2.5f, "M2.5 11 L0 11 L0 -2 L2.5 -2"},
    {'\\', 5, "M0 10.5 L5 -1"},
    {']', 2.5f, "M0 11 L2.5 11 L2.5 -2 L0 -2"},
    {'^', 5, "M0 6.5 L2.5 10 L5 6.5"},
    {'_', 6, "M0 -2 L6 -2"},
    {'`', 1.5f, "M0 10.5 L1.5 8.5"},
    {'a', 5.2f, "A2.6 3.5 2.6 3.5 0 360 | M5.2 7 L5.2 0"},
    {'b', 5.4f, "M0 10 L0 0 | A2.7 3.5 2.7 3.5 0 360"},
    {'c', 5, "A2.7 3.5 2.7 3.5 45 315"},
    {'d', 5.4f, "A2.7 3.5 2.7 3.5 0 360 | M5.4 10 L5.4 0"},
    {'e', 5.4f, "M0 3.5 L5.4 3.5 A2.7 3.5 2.7 3.5 0 310"},
    {'f', 4.5f, "M1.5 0 L1.5 7.8 A3.5 7.8 2 2.2 180 60 | M0 7 L3.8 7"},
    {'g', 5.4f, "A2.7 3.5 2.7 3.5 0 360 | M5.4 7 L5.4 -0.5 A2.7 -0.5 2.7 2.5 0 -160"},
    {'h', 5.2f, "M0 10 L0 0 | M0 4.4 A2.6 4.4 2.6 2.6 180 0 L5.2 0"},
    {'i', 0, "M0 0 L0 7 | M0 9.5 L0 9.3"},
    {'j', 2.5f, "M2.5 7 L2.5 -1 A1.3 -1 1.2 2 0 -180 | M2.5 9.5 L2.5 9.3"},
    {'k', 5, "M0 10 L0 0 | M5 7 L0 2.6 | M1.9 4.3 L5 0"},
    {'l', 0, "M0 10 L0 0"},
    {'m', 8, "M0 0 L0 7 | M0 5 A2 5 2 2 180 0 L4 0 | M4 5 A6 5 2 2 180 0 L8 0"},
    {'n', 5.2f, "M0 0 L0 7 | M0 4.4 A2.6 4.4 2.6 2.6 180 0 L5.2 0"},
    {'o', 5.6f, "A2.8 3.5 2.8 3.5 0 360"},
    {'p', 5.4f, "M0 7 L0 -3 | A2.7 3.5 2.7 3.5 0 360"},
    {'q', 5.4f, "M5.4 7 L5.4 -3 | A2.7 3.5 2.7 3.5 0 360"},
    {'r', 4.2f, "M0 0 L0 7 | M0 4.2 A3.3 4.2 3.3 2.8 180 75"},
    {'s', 4.8f, "A2.4 5.25 2.2 1.75 20 270 A2.4 1.75 2.4 1.75 90 -155"},
    {'t', 4, "M1.5 9.5 L1.5 1.5 A3 1.5 1.5 1.5 180 270 L3.8 0.1 | M0 7 L3.8 7"},
    {'u', 5.2f, "M0 7 L0 2.6 A2.6 2.6 2.6 2.6 180 360 | M5.2 7 L5.2 0"},
    {'v', 5.6f, "M0 7 L2.8 0 L5.6 7"},
    {'w', 8, "M0 7 L2 0 L4 6 L6 0 L8 7"},
    {'x', 5.4f, "M0 7 L5.4 0 | M0 0 L5.4 7"},
    {'y', 5.6f, "M0 7 L2.9 0 | M5.6 7 L1.6 -3"},
    {'z', 5, "M0 7 L5 7 L0 0 L5 0"},
    {'{', 3, "M3 11 A3 9.5 1.4 1.5 90 180 L1.6 6 L0 4.5 L1.6 3 L1.6 -0.5 A3 -0.5 1.4 1.5 180 270"},
    {'|', 0, "M0 11 L0 -2"},
    {'}', 3, "M0 11 A0 9.5 1.4 1.5 90 0 L1.4 6 L3 4.5 L1.4 3 L1.4 -0.5 A0 -0.5 1.4 1.5 0 -90"},
    {'~', 6, "A1.5 4.4 1.5 1.2 180 0 A4.5 4.4 1.5 1.2 180 360"},
};

const GlyphDef* glyph_def(char c) {
  for (const GlyphDef& g : kGlyphs) {
    if (g.c == c) return &g;
  }
  return nullptr;
}

struct Point {
  float x, y;
};
using Stroke = std::vector<Point>;

// The strokes of a path, in glyph units.
std::vector<Stroke> glyph_strokes(const char* path) {
  std::vector<Stroke> strokes(1);
  std::istringstream in(path);
  std::string op;
  const float pi = 3.14159265f;
  while (in >> op) {
    if (op == "|") {
      strokes.emplace_back();
    } else if (op[0] == 'M' || op[0] == 'L') {
      Point p;
      if (op.size() > 1) {
        p.x = std::stof(op.substr(1));
      } else {
        in >> p.x;
      }
      in >> p.y;
      if (op[0] == 'M' && !strokes.back().empty()) strokes.emplace_back();
      strokes.back().push_back(p);
    } else if (op[0] == 'A') {
      float cx = op.size() > 1 ? std::stof(op.substr(1)) : 0, cy, rx, ry, a0, a1;
      if (op.size() == 1) in >> cx;
      in >> cy >> rx >> ry >> a0 >> a1;
      int steps = std::max(2, static_cast<int>(std::fabs(a1 - a0) / 6));
      for (int i = 0; i <= steps; ++i) {
        float a = (a0 + (a1 - a0) * i / steps) * pi / 180;
        strokes.back().push_back({cx + rx * std::cos(a), cy + ry * std::sin(a)});
      }
    }
  }
  return strokes;
}

// A glyph placed in a picture: pixels per unit across and up, the pixel
// position of its origin (left end of the baseline), and the stroke radius.
struct Placement {
  float scale_x, scale_y;
  float x, y;
  float radius;
};

struct Segment {
  Point a, b;
};

std::vector<Segment> glyph_segments(const GlyphDef& g, const Placement& at) {
  std::vector<Segment> segs;
  for (const Stroke& s : glyph_strokes(g.path)) {
    for (size_t i = 0; i < s.size(); ++i) {
      Point p = {at.x + s[i].x * at.scale_x, at.y - s[i].y * at.scale_y};
      Point q = p;
      if (i + 1 < s.size()) q = {at.x + s[i + 1].x * at.scale_x, at.y - s[i + 1].y * at.scale_y};
      if (s.size() == 1 || i + 1 < s.size()) segs.push_back({p, q});
    }
  }
  return segs;
}

float segment_distance(const Segment& s, float x, float y) {
  float dx = s.b.x - s.a.x, dy = s.b.y - s.a.y;
  float len2 = dx * dx + dy * dy;
  float t = len2 > 0 ? std::clamp(((x - s.a.x) * dx + (y - s.a.y) * dy) / len2, 0.0f, 1.0f) : 0;
  float ex = s.a.x + t * dx - x, ey = s.a.y + t * dy - y;
  return std::sqrt(ex * ex + ey * ey);
}

// How much of pixel (x, y) the strokes cover, 0 to 1: a one-pixel soft edge
// around every stroke of the given radius.
float stroke_cover(const std::vector<Segment>& segs, float radius, int x, int y) {
  float d = 1e9f;
  for (const Segment& s : segs) d = std::min(d, segment_distance(s, x + 0.5f, y + 0.5f));
  return std::clamp(radius + 0.5f - d, 0.0f, 1.0f);
}

// Draws a glyph in white into an RGBA picture, inside the clip box only;
// alpha is the stroke cover, the colour white everywhere.
void glyph_draw(GenImage* image, const GlyphDef& g, const Placement& at, int x0, int y0, int x1,
                int y1) {
  std::vector<Segment> segs = glyph_segments(g, at);
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      uint8_t a = channel_byte(255 * stroke_cover(segs, at.radius, x, y));
      uint8_t* p = image_at(image, x, y);
      p[3] = std::max(p[3], a);
    }
  }
}

// ---- Font images ----

// The look of one font image: glyph rows of row_height pixels, a baseline
// that many pixels below a row's marker row, and the type's size and weight.
struct FontStyle {
  int row_height;
  float baseline;
  float scale_x, scale_y;  // pixels per unit
  float radius;            // stroke half-width, pixels
  float side;              // clear pixels either side of the ink
  bool tabular_digits;     // every digit in a box of the widest digit
  int width;               // image width; 0 for one row exactly as wide as its glyphs
};

const uint8_t kMarker[4] = {255, 0, 255, 255};

int glyph_box_width(const GlyphDef& g, const FontStyle& style) {
  return static_cast<int>(
      std::ceil(1 + 2 * style.side + 2 * style.radius + g.width * style.scale_x));
}

// A font image holding the characters in order: transparent white, glyphs
// in white with soft alpha edges, each glyph's box opened by a marker pixel
// in its row's top pixel row and each row's last box closed by one; every
// row's top-left pixel marks the row in column 0.
std::string font_png(const char* characters, const FontStyle& style) {
  std::vector<const GlyphDef*> glyphs;
  for (const char* c = characters; *c; ++c) glyphs.push_back(glyph_def(*c));
  int digit_box = 0;
  for (const GlyphDef* g : glyphs) {
    if (g->c >= '0' && g->c <= '9') digit_box = std::max(digit_box, glyph_box_width(*g, style));
  }
  auto box_width = [&](const GlyphDef* g) {
    bool digit = g->c >= '0' && g->c <= '9';
    return style.tabular_digits && digit ? digit_box : glyph_box_width(*g, style);
  };

  // Rows filled greedily; a row needs one column after its last box for the closing mark.
  std::vector<std::vector<const GlyphDef*>> rows(1);
  int used = 0, width = style.width;
  for (const GlyphDef* g : glyphs) {
    int w = box_width(g);
    if (width > 0 && used + w + 1 > width) {
      rows.emplace_back();
      used = 0;
    }
    rows.back().push_back(g);
    used += w;
  }
  if (width == 0) width = used + 1;

  GenImage image = image_make(width, style.row_height * static_cast<int>(rows.size()), 4);
  for (size_t i = 0; i < image.pixels.size(); i += 4)
    memcpy(&image.pixels[i], "\xff\xff\xff\x00", 4);
  for (size_t r = 0; r < rows.size(); ++r) {
    int top = static_cast<int>(r) * style.row_height, x = 0;
    for (const GlyphDef* g : rows[r]) {
      int w = box_width(g);
      memcpy(image_at(&image, x, top), kMarker, 4);
      float ink = 2 * style.radius + g->width * style.scale_x;
      Placement at = {style.scale_x, style.scale_y, x + 1 + (w - 1 - ink) / 2 + style.radius,
                      top + style.baseline, style.radius};
      glyph_draw(&image, *g, at, x + 1, top + 1, x + w, top + style.row_height);
      x += w;
    }
    memcpy(image_at(&image, x, top), kMarker, 4);
  }
  return png_bytes(image);
}

// The text font: 14-pixel capitals in 24-pixel lines, proportional letters
// with tabular digits so that changing numbers keep their place.
const FontStyle kTextStyle = {24, 18, 1.4f, 1.4f, 1.05f, 1, true, 512};
// Number-plate digits: large and bold for a 128-pixel plate, two to a plate.
const FontStyle kDigitStyle = {80, 72, 6, 6, 5.5f, 2, true, 0};
// Narrower digits, so that three fit on a plate.
const FontStyle kCondensedStyle = {80, 72, 3.72f, 6, 4.75f, 2, true, 0};

// ---- Title picture ----

struct Canvas {
  GenImage* image;
  // Blends colour c over every pixel with the cover the function gives it.
  template <typename Cover>
  void fill(int x0, int y0, int x1, int y1, Colour c, Cover cover) {
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, image->width);
    y1 = std::min(y1, image->height);
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) {
        float a = cover(x + 0.5f, y + 0.5f);
        if (a > 0) paint_pixel(image, x, y, c, std::min(a, 1.0f));
      }
    }
  }
};

// Cover of a thick line from a to b with round ends (radius r).
float capsule_cover(Point a, Point b, float r, float x, float y) {
  return std::clamp(r + 0.5f - segment_distance({a, b}, x, y), 0.0f, 1.0f);
}

void capsule(Canvas* cv, Point a, Point b, float r, Colour c) {
  cv->fill(
      static_cast<int>(std::min(a.x, b.x) - r - 2), static_cast<int>(std::min(a.y, b.y) - r - 2),
      static_cast<int>(std::max(a.x, b.x) + r + 2), static_cast<int>(std::max(a.y, b.y) + r + 2), c,
      [&](float x, float y) { return capsule_cover(a, b, r, x, y); });
}

void disc(Canvas* cv, Point o, float r, Colour c, float soft = 1) {
  cv->fill(static_cast<int>(o.x - r - soft - 1), static_cast<int>(o.y - r - soft - 1),
           static_cast<int>(o.x + r + soft + 1), static_cast<int>(o.y + r + soft + 1), c,
           [&](float x, float y) {
             float d = std::hypot(x - o.x, y - o.y);
             return std::clamp((r - d) / soft + 0.5f, 0.0f, 1.0f);
           });
}

void ring(Canvas* cv, Point o, float r, float thickness, Colour c) {
  cv->fill(static_cast<int>(o.x - r - thickness), static_cast<int>(o.y - r - thickness),
           static_cast<int>(o.x + r + thickness + 1), static_cast<int>(o.y + r + thickness + 1), c,
           [&](float x, float y) {
             float d = std::fabs(std::hypot(x - o.x, y - o.y) - r);
             return std::clamp(thickness / 2 + 0.5f - d, 0.0f, 1.0f);
           });
}

// A point of the bike's frame: (u, v) in pixels along and above the bike's
// axis, turned by the pitch and placed at the origin (picture y down).
struct BikeFrame {
  Point origin;
  float pitch;  // radians, nose up positive
  float scale;  // picture pixels per frame unit
  Point at(float u, float v) const {
    float c = std::cos(pitch) * scale, s = std::sin(pitch) * scale;
    return {origin.x + u * c - v * s, origin.y - (u * s + v * c)};
  }
};

// A rider on a dirt bike in the air, as one dark silhouette.
void rider_draw(Canvas* cv, const BikeFrame& f, Colour ink) {
  const float k = f.scale, wheel = 31 * k;
  Point rear = f.at(-52, 0), front = f.at(56, 0);
  for (Point w : {rear, front}) {
    ring(cv, w, wheel - 5 * k, 9 * k, ink);  // knobbly tyre
    disc(cv, w, 5 * k, ink);                 // hub
    for (int k = 0; k < 8; ++k) {
      float a = k * 3.14159265f / 4 + 0.3f;
      capsule(cv, w, {w.x + std::cos(a) * (wheel - 8 * k), w.y + std::sin(a) * (wheel - 8 * k)},
              0.8f * k, ink);
    }
  }
  capsule(cv, rear, f.at(-8, 22), 4 * k, ink);            // swing arm
  capsule(cv, front, f.at(36, 54), 4.5f * k, ink);        // fork
  capsule(cv, f.at(36, 54), f.at(-8, 22), 6 * k, ink);    // frame down to the pivot
  capsule(cv, f.at(-8, 22), f.at(-30, 44), 5 * k, ink);   // rear frame
  capsule(cv, f.at(-58, 50), f.at(20, 52), 6 * k, ink);   // seat and tank
  capsule(cv, f.at(-70, 46), f.at(-30, 50), 3 * k, ink);  // rear fender
  capsule(cv, f.at(50, 44), f.at(74, 40), 3 * k, ink);    // front fender
  capsule(cv, f.at(0, 30), f.at(18, 42), 10 * k, ink);    // engine and tank sides
  capsule(cv, f.at(30, 62), f.at(42, 64), 3 * k, ink);    // handlebar
  // The rider, standing on the pegs and leaning forward over the bars.
  Point peg = f.at(-6, 26), knee = f.at(12, 50), hip = f.at(-18, 70), shoulder = f.at(10, 100);
  capsule(cv, peg, knee, 6 * k, ink);
  capsule(cv, knee, hip, 8 * k, ink);
  capsule(cv, hip, shoulder, 12 * k, ink);
  capsule(cv, shoulder, f.at(30, 82), 5 * k, ink);  // upper arm
  capsule(cv, f.at(30, 82), f.at(38, 64), 4.5f * k, ink);
  disc(cv, f.at(22, 116), 13 * k, ink);                   // helmet
  capsule(cv, f.at(28, 122), f.at(44, 120), 3 * k, ink);  // peak
  capsule(cv, f.at(-8, 26), f.at(-20, 24), 4 * k, ink);   // boot
}

// The word in the type, cap height `cap` pixels, centred on cx with its
// baseline at y, moved by offset (for the shadow drawn first).
void word_draw(Canvas* cv, const char* word, float cx, float y, float cap, float radius,
               float spacing, Colour c, Point offset) {
  float scale = cap / 10, width = 0;
  for (const char* p = word; *p; ++p) width += glyph_def(*p)->width * scale + 2 * radius + spacing;
  width -= spacing;
  float x = cx - width / 2;
  for (const char* p = word; *p; ++p) {
    const GlyphDef& g = *glyph_def(*p);
    Placement at = {scale, scale, x + radius + offset.x, y + offset.y, radius};
    std::vector<Segment> segs = glyph_segments(g, at);
    cv->fill(static_cast<int>(at.x - radius - 2), static_cast<int>(y + offset.y - cap - radius - 2),
             static_cast<int>(at.x + g.width * scale + radius + 2),
             static_cast<int>(y + offset.y + radius + 2), c, [&](float px, float py) {
               return stroke_cover(segs, radius, static_cast<int>(px), static_cast<int>(py));
             });
    x += g.width * scale + 2 * radius + spacing;
  }
}

Colour mix(Colour a, Colour b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

std::string title_ppm() {
  const int w = 1024, h = 512;
  GenImage image = image_make(w, h, 3);
  Canvas cv{&image};
  const Point sun = {880, 250};
  const Colour zenith = {38, 92, 178}, horizon = {250, 214, 160};
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      float t = std::pow(std::clamp(y / 360.0f, 0.0f, 1.0f), 1.4f);
      Colour c = mix(zenith, horizon, t);
      float glow = std::exp(-std::hypot(x - sun.x, y - sun.y) / 170);
      c = mix(c, {255, 240, 200}, 0.6f * glow);
      uint8_t* p = image_at(&image, x, y);
      p[0] = channel_byte(c.r);
      p[1] = channel_byte(c.g);
      p[2] = channel_byte(c.b);
    }
  }
  disc(&cv, sun, 38, {255, 248, 222}, 2);

  // Three ranges of hills, hazier the further away, then the dirt.
  struct Range {
    float base, height;
    Colour colour;
    uint32_t seed;
    float period;
  };
  const Range ranges[] = {{340, 90, {184, 168, 176}, 11, 300},
                          {385, 60, {206, 162, 114}, 12, 210},
                          {430, 36, {172, 118, 74}, 13, 160}};
  for (const Range& r : ranges) {
    for (int x = 0; x < w; ++x) {
      float top = r.base - r.height * (0.5f + 0.5f * fractal_noise(x / r.period, 0.5f, r.seed, 3));
      for (int y = std::max(0, static_cast<int>(top)); y < h; ++y) {
        float edge = std::clamp(y + 1 - top, 0.0f, 1.0f);
        float grain = 1 + 0.025f * fractal_noise(x / 6.0f, y / 6.0f, r.seed + 7, 2);
        paint_pixel(&image, x, y, {r.colour.r * grain, r.colour.g * grain, r.colour.b * grain},
                    edge);
      }
    }
  }
  // The take-off of a table-top jump on the left and its landing on the right.
  paint_triangle(&image, 40, 470, 330, 470, 300, 388, {150, 100, 60}, 0.08f, 21);
  paint_rect(&image, 0, 470, w, h, {140, 92, 55}, 0.1f, 22);
  paint_triangle(&image, 690, 410, 980, 470, 660, 470, {150, 100, 60}, 0.08f, 23);
  // Roost thrown from the rear wheel as the bike left the lip.
  Rng rng{0x7e1e5eedULL};
  for (int i = 0; i < 70; ++i) {
    Point p = {rng_range(&rng, 250, 420), rng_range(&rng, 300, 400)};
    disc(&cv, p, rng_range(&rng, 2, 9), {190, 150, 110}, 4);
  }

  BikeFrame bike = {{560, 318}, 0.22f, 1.35f};
  rider_draw(&cv, bike, {34, 26, 28});

  // The name, with a soft dark shadow below right.
  const char* name = "DUNERIG";
  word_draw(&cv, name, w / 2 + 5, 124, 92, 10, 22, {60, 30, 20}, {5, 5});
  word_draw(&cv, name, w / 2, 124, 92, 10, 22, {255, 252, 240}, {0, 0});
  return pnm_bytes(image);
}

}  // namespace

bool fonts_write(const std::string& folder) {
  std::string printable;
  for (char c = '!'; c <= '~'; ++c) printable += c;
  return content_write(folder, "font.png", font_png(printable.c_str(), kTextStyle)) &&
         content_write(folder, "numbers.png", font_png("0123456789", kDigitStyle)) &&
         content_write(folder, "numbers-condensed.png", font_png("0123456789", kCondensedStyle)) &&
         content_write(folder, "title.ppm", title_ppm());
}
