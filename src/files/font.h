// Bitmap fonts found by marker pixels in their images, the pen rules every
// text operation shares, and painting digits into pixel buffers. No GL here:
// the text font's texture is made through files/texture.h.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "files/texture.h"

// A font: one image whose glyphs stand side by side in rows. Sizes are in
// units of one line height (the height of a glyph row).
struct Font {
  TextureHandle texture = 0;    // the glyph texture; 0 for fonts kept only as pixels
  std::vector<uint8_t> pixels;  // RGBA with its mip chain; empty when not kept
  int width = 0, height = 0;    // level 0 of pixels, in pixels
  float rect[256][4] = {};      // u0, v0, u1, v1 of each character's box (0 to 1)
  float advance[256] = {};      // box width / box height; 2/3 for characters not held
};

// The text font ("@font.png", "!" to "~"; a texture, no pixels) and the two
// digit fonts ("@numbers.png", "@numbers-condensed.png"; pixels only).
extern Font text_font;
extern Font digit_font;
extern Font condensed_digit_font;

// Advance of a character the font does not hold, in line heights.
constexpr float font_missing_advance = 2.0f / 3.0f;

// Builds a font from an image holding the characters in order, glyph boxes
// found by the marker colour of the top-left pixel. The font stays empty
// (every advance 2/3, no pixels) and the result is false when the image
// cannot be read.
bool font_build(Font* font, const char* image_name, const char* characters);
// Frees a font's pixels (its texture, if any, stays).
void font_pixels_free(Font* font);
// Builds the three fonts; the text font becomes a texture (none without a
// GL context) and drops its pixels, the digit fonts keep theirs.
void fonts_load();

// Walks the pen over s with the text rules of a font, from x = 0 on line
// y = 0: a tab moves to the next multiple of 8 spaces strictly beyond x, a
// carriage return to x = 0, a line feed to x = 0 one line down (y − 1), a
// space advances by the space's advance; every other character calls
// glyph(c, x, y) and advances by its own. Returns the final x.
template <typename GlyphFn>
float pen_walk(const Font& font, const char* s, GlyphFn&& glyph) {
  const float space = font.advance[static_cast<unsigned char>(' ')];
  float x = 0, y = 0;
  for (; *s; ++s) {
    unsigned char c = static_cast<unsigned char>(*s);
    if (c == '\t') {
      float tab = 8 * space;
      if (tab > 0) x = tab * std::floor(x / tab) + tab;
    } else if (c == '\r') {
      x = 0;
    } else if (c == '\n') {
      x = 0;
      y -= 1;
    } else if (c == ' ') {
      x += space;
    } else {
      glyph(c, x, y);
      x += font.advance[c];
    }
  }
  return x;
}

// Width of the last line of s with the text font, in line heights.
float text_width(const char* s);

// Paints a string of digits centred into a w × h RGBA buffer (rows from the
// buffer's first) in the colour r, g, b with alpha a (0 to 1), with the digit
// font, or the condensed one when the regular digits are wider than 9/8 of w.
// Does nothing while the digit font has no pixels.
void label_paint(uint8_t* pixels, int w, int h, float r, float g, float b, float a, const char* s);
