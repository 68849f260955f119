// The default fonts and the title picture: one stroked type of our own,
// rasterised into the text font, the bold and condensed plate digits, and
// the lettering of a sunny motocross title scene.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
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

// A convex polygon (corners in order, either way round) with a one-pixel soft edge.
void polygon(Canvas* cv, const std::vector<Point>& p, Colour c) {
  float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f, area = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    const Point& a = p[i];
    const Point& b = p[(i + 1) % p.size()];
    x0 = std::min(x0, a.x), y0 = std::min(y0, a.y), x1 = std::max(x1, a.x), y1 = std::max(y1, a.y);
    area += a.x * b.y - b.x * a.y;
  }
  float turn = area < 0 ? -1.0f : 1.0f;
  cv->fill(static_cast<int>(x0) - 1, static_cast<int>(y0) - 1, static_cast<int>(x1) + 2,
           static_cast<int>(y1) + 2, c, [&](float x, float y) {
             float inside = 1e9f;
             for (size_t i = 0; i < p.size(); ++i) {
               const Point& a = p[i];
               const Point& b = p[(i + 1) % p.size()];
               float ex = b.x - a.x, ey = b.y - a.y, len = std::hypot(ex, ey);
               if (len <= 0) continue;
               inside = std::min(inside, turn * (ex * (y - a.y) - ey * (x - a.x)) / len);
             }
             return std::clamp(inside + 0.5f, 0.0f, 1.0f);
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

// A convex part of the bike or rider given in frame units.
void part(Canvas* cv, const BikeFrame& f, std::initializer_list<Point> corners, Colour ink) {
  std::vector<Point> p;
  for (Point q : corners) p.push_back(f.at(q.x, q.y));
  polygon(cv, p, ink);
}

// A rider on a dirt bike in the air, as one dark silhouette against the sun:
// knobbly tyres, long-travel forks, the high front fender and the upswept
// tail of a motocross bike, the rider standing on the pegs with elbows up.
void rider_draw(Canvas* cv, const BikeFrame& f, Colour ink) {
  const float k = f.scale, wheel = 31;
  const Point rear = f.at(-54, 0), front = f.at(58, 0);
  for (Point w : {rear, front}) {
    ring(cv, w, (wheel - 4.5f) * k, 8 * k, ink);  // tyre
    ring(cv, w, (wheel - 11) * k, 2 * k, ink);    // rim
    disc(cv, w, 5 * k, ink);                      // hub
    for (int i = 0; i < 30; ++i) {                // knobs round the tread
      float a = i * 2 * 3.14159265f / 30;
      disc(cv, {w.x + std::cos(a) * wheel * k, w.y + std::sin(a) * wheel * k}, 2.2f * k, ink);
    }
    for (int i = 0; i < 12; ++i) {  // spokes, fine enough to let light through
      float a = i * 3.14159265f / 6 + 0.2f;
      float r = (wheel - 11) * k;
      capsule(cv, w, {w.x + std::cos(a) * r, w.y + std::sin(a) * r}, 0.45f * k, ink);
    }
  }
  ring(cv, front, 10 * k, 2.5f * k, ink);  // the front brake disc

  // Forks from the axle up to the clamps, the shock behind the engine.
  capsule(cv, front, f.at(50, 30), 5.5f * k, ink);
  capsule(cv, f.at(50, 30), f.at(38, 68), 4 * k, ink);
  capsule(cv, rear, f.at(-6, 20), 5 * k, ink);  // swing arm to its pivot
  capsule(cv, f.at(-14, 26), f.at(-24, 54), 3.5f * k, ink);
  // Frame, engine and cylinder.
  capsule(cv, f.at(36, 62), f.at(20, 22), 4 * k, ink);
  capsule(cv, f.at(36, 62), f.at(-20, 56), 4 * k, ink);
  part(cv, f, {{-10, 16}, {20, 12}, {30, 26}, {20, 44}, {-8, 44}, {-14, 30}}, ink);
  // Exhaust: the header round the front of the engine, the silencer under the tail.
  capsule(cv, f.at(24, 36), f.at(28, 20), 3 * k, ink);
  capsule(cv, f.at(28, 20), f.at(-18, 40), 3 * k, ink);
  capsule(cv, f.at(-24, 44), f.at(-54, 56), 5.5f * k, ink);
  // Tank and radiator shrouds, seat, side plate and the upswept rear fender.
  part(cv, f, {{2, 50}, {20, 62}, {38, 62}, {42, 50}, {30, 34}, {6, 38}}, ink);
  capsule(cv, f.at(-58, 62), f.at(16, 62), 4.5f * k, ink);
  part(cv, f, {{-28, 60}, {-62, 64}, {-58, 44}, {-30, 46}}, ink);
  part(cv, f, {{-48, 62}, {-84, 72}, {-86, 68}, {-52, 56}}, ink);
  // The high front fender and the number plate in front of the bars.
  part(cv, f, {{40, 46}, {76, 50}, {78, 46}, {46, 40}}, ink);
  part(cv, f, {{38, 64}, {48, 66}, {52, 48}, {42, 46}}, ink);
  capsule(cv, f.at(38, 68), f.at(32, 76), 2.5f * k, ink);  // bar clamp and bars

  // The rider: boots on the pegs, knees in against the tank, hips back,
  // back flat, elbows up and out, eyes forward.
  const Point peg = f.at(-6, 22), toe = f.at(8, 20), heel = f.at(-14, 20);
  const Point knee = f.at(16, 60), hip = f.at(-16, 86), shoulder = f.at(14, 116);
  const Point elbow = f.at(4, 96), hand = f.at(32, 76);
  capsule(cv, heel, toe, 4.5f * k, ink);  // boot sole
  capsule(cv, peg, f.at(6, 40), 7 * k, ink);
  capsule(cv, f.at(6, 40), knee, 7.5f * k, ink);
  capsule(cv, knee, hip, 9.5f * k, ink);
  capsule(cv, hip, shoulder, 11 * k, ink);
  capsule(cv, f.at(-12, 92), f.at(8, 114), 12 * k, ink);  // the jersey over the back
  capsule(cv, shoulder, elbow, 6 * k, ink);
  capsule(cv, elbow, hand, 5 * k, ink);
  disc(cv, hand, 5.5f * k, ink);
  capsule(cv, shoulder, f.at(22, 124), 6 * k, ink);                // neck
  disc(cv, f.at(26, 134), 14 * k, ink);                            // helmet
  part(cv, f, {{28, 122}, {46, 120}, {44, 130}, {32, 132}}, ink);  // chin bar
  part(cv, f, {{22, 144}, {50, 144}, {52, 140}, {28, 138}}, ink);  // peak
}

// The word in the type, cap height `cap` pixels, centred on cx with its
// baseline at y, moved by offset; strokes are laid out for `radius` and
// drawn grow pixels thicker (for an outline), their colour may change with the height.
template <typename ColourAt>
void word_draw(Canvas* cv, const char* word, float cx, float y, float cap, float radius,
               float spacing, float grow, ColourAt colour, Point offset) {
  float scale = cap / 10, width = 0;
  for (const char* p = word; *p; ++p) width += glyph_def(*p)->width * scale + 2 * radius + spacing;
  width -= spacing;
  float x = cx - width / 2;
  for (const char* p = word; *p; ++p) {
    const GlyphDef& g = *glyph_def(*p);
    Placement at = {scale, scale, x + radius + offset.x, y + offset.y, radius};
    std::vector<Segment> segs = glyph_segments(g, at);
    float r = radius + grow;
    int x0 = std::max(0, static_cast<int>(at.x - r - 2));
    int x1 = std::min(cv->image->width, static_cast<int>(at.x + g.width * scale + r + 2));
    int y0 = std::max(0, static_cast<int>(y + offset.y - cap - r - 2));
    int y1 = std::min(cv->image->height, static_cast<int>(y + offset.y + r + 2));
    for (int py = y0; py < y1; ++py) {
      // 0 at the top of the capitals, 1 at the baseline.
      Colour c = colour(std::clamp((py - (y + offset.y - cap)) / cap, 0.0f, 1.0f));
      for (int px = x0; px < x1; ++px)
        paint_pixel(cv->image, px, py, c, stroke_cover(segs, r, px, py));
    }
    x += g.width * scale + 2 * radius + spacing;
  }
}

Colour mix(Colour a, Colour b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// The height of the track's side at x, picture pixels from the top: level
// ground with the take-off of a jump on the left and its landing on the right.
float track_top(float x) {
  const float ground = 466;
  if (x > 150 && x < 372) {
    float t = (x - 150) / 222;  // the face steepens towards the lip
    return ground - 84 * t * t;
  }
  if (x >= 372 && x < 386) return ground - 84 + (x - 372) * 6;
  if (x > 790 && x < 1024) {
    if (x < 812) return ground - 68 + (812 - x) * 3.1f;
    float t = (x - 812) / 212;  // the landing falls away gently
    return ground - 68 * (1 - t * t * (3 - 2 * t));
  }
  return ground;
}

// The title picture: a rider high over the gap of a double on a sunny dune
// track, the game's name above. The bottom corners stay dark and plain for
// the loading status and the release label drawn over them in white.
std::string title_ppm() {
  const int w = 1024, h = 512;
  GenImage image = image_make(w, h, 3);
  Canvas cv{&image};
  const Point sun = {652, 268};

  // Sky: deep blue overhead, warm haze at the horizon, the sun's glow, and a
  // few soft clouds lit from below on the sun's side.
  const Colour zenith = {22, 70, 168}, horizon = {255, 206, 140};
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      float t = std::pow(std::clamp(y / 370.0f, 0.0f, 1.0f), 1.6f);
      Colour c = mix(zenith, horizon, t);
      float d = std::hypot(x - sun.x, (y - sun.y) * 1.3f);
      c = mix(c, {255, 236, 190}, 0.75f * std::exp(-d / 150) + 0.2f * std::exp(-d / 420));
      float cloud = fractal_noise(x / 210.0f, y / 46.0f, 91, 4) - 0.18f;
      float band = smooth_step(30, 110, y) * (1 - smooth_step(250, 320, y));
      float cover = std::clamp(cloud * 2.2f, 0.0f, 1.0f) * band * 0.55f;
      Colour lit = mix({236, 232, 240}, {255, 214, 160}, std::exp(-d / 260));
      c = mix(c, lit, cover);
      uint8_t* p = image_at(&image, x, y);
      p[0] = channel_byte(c.r);
      p[1] = channel_byte(c.g);
      p[2] = channel_byte(c.b);
    }
  }
  disc(&cv, sun, 34, {255, 250, 230}, 2);

  // Far mountains in the haze, then ranges of dunes with sharp crests, their
  // faces towards the sun lit and the far sides in shade.
  for (int x = 0; x < w; ++x) {
    float top = 366 - 64 * (0.5f + 0.5f * fractal_noise(x / 260.0f, 0.3f, 31, 4));
    for (int y = std::max(0, static_cast<int>(top)); y < h; ++y)
      paint_pixel(&image, x, y, mix({168, 150, 178}, {214, 180, 170}, (y - top) / 60),
                  std::clamp(y + 1 - top, 0.0f, 1.0f));
  }
  struct Dunes {
    float base, height, period;
    Colour lit, shade;
    uint32_t seed;
  };
  const Dunes dunes[] = {{398, 50, 230, {232, 178, 120}, {184, 128, 100}, 41},
                         {430, 44, 170, {222, 156, 94}, {160, 102, 70}, 42}};
  for (const Dunes& d : dunes) {
    auto crest = [&](float x) {
      float n = fractal_noise(x / d.period, 0.7f, d.seed, 2);
      return d.base - d.height * (1 - std::min(1.0f, std::fabs(n) * 1.8f));
    };
    for (int x = 0; x < w; ++x) {
      float top = crest(static_cast<float>(x));
      // Picture y grows downwards: a crest falling to the right faces the sun.
      float slope = crest(x + 2.0f) - crest(x - 2.0f);
      Colour side = mix(d.shade, d.lit, smooth_step(-0.6f, 0.6f, slope));
      for (int y = std::max(0, static_cast<int>(top)); y < h; ++y) {
        float grain = 1 + 0.03f * fractal_noise(x / 5.0f, y / 5.0f, d.seed + 9, 2);
        float deep = std::clamp((y - top) / 90, 0.0f, 1.0f);
        Colour c = mix(side, d.shade, deep * 0.5f);
        paint_pixel(&image, x, y, {c.r * grain, c.g * grain, c.b * grain},
                    std::clamp(y + 1 - top, 0.0f, 1.0f));
      }
    }
  }
  // A line of spectators and their flags along the far side of the track.
  Rng rng{0x7e1e5eedULL};
  const Colour shirts[] = {{200, 40, 40},   {240, 200, 50}, {40, 90, 180},
                           {240, 240, 235}, {40, 140, 70},  {230, 110, 30}};
  for (float x = 4; x < w; x += rng_range(&rng, 5, 9)) {
    if (x > 330 && x < 390) continue;  // the jump's take-off hides them here
    float y = 440 + rng_range(&rng, -2, 2);
    Colour c = shirts[rng_next(&rng) % 6];
    capsule(&cv, {x, y}, {x, y - 7}, 2.2f, mix(c, {120, 90, 80}, 0.35f));
    disc(&cv, {x, y - 11}, 2.0f, {90, 62, 50});
  }
  for (float x = 60; x < w; x += 140) {
    capsule(&cv, {x, 446}, {x, 410}, 1, {70, 50, 40});
    Colour c = shirts[static_cast<int>(x) % 6];
    polygon(&cv, {{x + 1, 410}, {x + 20, 416}, {x + 1, 422}}, c);
  }
  // The near fence: posts and a tape between them.
  for (float x = 0; x < w; x += 46) capsule(&cv, {x, 456}, {x, 442}, 1.4f, {235, 235, 230});
  capsule(&cv, {0, 445}, {1024, 445}, 0.8f, {250, 250, 250});

  // The dirt: the track's side with the jump's take-off and landing, darker
  // low down and along the ruts, its sunlit edge a lighter line.
  for (int x = 0; x < w; ++x) {
    float top = track_top(static_cast<float>(x));
    for (int y = std::max(0, static_cast<int>(top)); y < h; ++y) {
      float below = y - top;
      float grain = 1 + 0.07f * fractal_noise(x / 4.0f, y / 4.0f, 51, 3);
      Colour c = mix({176, 112, 64}, {96, 60, 38}, std::clamp(below / 60, 0.0f, 1.0f));
      if (below < 3) c = mix(c, {232, 178, 118}, 0.8f);
      // Wheel ruts: long wavy grooves along the track's face.
      float rut = std::fabs(std::sin(y / 5.0f + 1.5f * fractal_noise(x / 90.0f, y / 30.0f, 52, 2)));
      if (below > 8 && rut < 0.2f) c = mix(c, {84, 52, 34}, 0.45f * (1 - rut / 0.2f));
      paint_pixel(&image, x, y, {c.r * grain, c.g * grain, c.b * grain},
                  std::clamp(y + 1 - top, 0.0f, 1.0f));
    }
  }
  // Hay bales along the foot of the take-off.
  for (float x = 36; x < 150; x += 38) {
    polygon(&cv, {{x, 466}, {x + 34, 466}, {x + 34, 448}, {x, 448}}, {214, 178, 84});
    capsule(&cv, {x + 2, 457}, {x + 32, 457}, 0.7f, {170, 136, 60});
  }

  // Roost from the rear wheel hanging in the air over the lip, thinning out
  // along the way the bike came.
  for (int i = 0; i < 90; ++i) {
    float t = rng_float(&rng);
    Point p = {380 + 150 * t + rng_range(&rng, -20, 20), 380 - 60 * t + rng_range(&rng, -22, 22)};
    disc(&cv, p, rng_range(&rng, 1.5f, 7), {198, 150, 104}, 3);
  }

  BikeFrame bike = {{580, 326}, 0.14f, 1.1f};
  rider_draw(&cv, bike, {28, 20, 24});

  // The name: an outline, a shadow below right, and a fill running from
  // sunny yellow at the top to orange at the baseline.
  const char* name = "DUNERIG";
  const Colour dark = {48, 22, 16};
  auto flat = [](Colour c) { return [c](float) { return c; }; };
  word_draw(&cv, name, w / 2, 118, 92, 10, 22, 6, flat({20, 12, 30}), {7, 7});
  word_draw(&cv, name, w / 2, 118, 92, 10, 22, 6, flat(dark), {0, 0});
  word_draw(&cv, name, w / 2, 118, 92, 10, 22, 0,
            [](float t) {
              return mix({255, 240, 150}, {240, 116, 28}, smooth_step(0.2f, 1, t));
            },
            {0, 0});

  // Darken the bottom corners so white lines drawn there read clearly.
  for (int y = 400; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      float corner = std::min(x, w - 1 - x) / 420.0f;
      float a = smooth_step(400, 505, static_cast<float>(y)) * (1 - smooth_step(0, 1, corner));
      paint_pixel(&image, x, y, {40, 22, 14}, 0.55f * a);
    }
  }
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
