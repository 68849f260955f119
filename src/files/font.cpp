// Fonts: glyph boxes found by marker pixels, the text font's width rule, and
// digits painted into pixel buffers for number plates.
#include "files/font.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "files/image.h"
#include "platform/platform.h"

Font text_font;
Font digit_font;
Font condensed_digit_font;

namespace {

// The RGBA pixel at (x, y) of level 0.
const uint8_t* pixel_at(const Image& image, int x, int y) {
  return &image.pixels[(static_cast<size_t>(y) * image.width + x) * 4];
}

bool is_marker(const Image& image, int x, int y, const uint8_t* marker) {
  return memcmp(pixel_at(image, x, y), marker, 4) == 0;
}

// The first column at or after x in row y holding the marker, or the width.
int marker_column(const Image& image, int x, int y, const uint8_t* marker) {
  for (; x < image.width; ++x) {
    if (is_marker(image, x, y, marker)) return x;
  }
  return image.width;
}

// The first row at or after y in column 0 holding the marker, or the height.
int marker_row(const Image& image, int y, const uint8_t* marker) {
  for (; y < image.height; ++y) {
    if (is_marker(image, 0, y, marker)) return y;
  }
  return image.height;
}

// A glyph's box in whole pixels of the font image.
struct GlyphBox {
  int x0, y0, x1, y1;
};

GlyphBox glyph_box(const Font& font, unsigned char c) {
  const float* r = font.rect[c];
  return {static_cast<int>(std::lround(r[0] * font.width)),
          static_cast<int>(std::lround(r[1] * font.height)),
          static_cast<int>(std::lround(r[2] * font.width)),
          static_cast<int>(std::lround(r[3] * font.height))};
}

// Total width (the glyph widths added up) and height (the tallest glyph) of
// a string painted with a font, in pixels.
void label_measure(const Font& font, const char* s, int* total, int* height) {
  *total = 0;
  *height = 0;
  for (; *s; ++s) {
    GlyphBox box = glyph_box(font, static_cast<unsigned char>(*s));
    *total += box.x1 - box.x0;
    *height = std::max(*height, box.y1 - box.y0);
  }
}

uint8_t unit_byte(float v) {
  return static_cast<uint8_t>(std::clamp(std::lround(255.0f * v), 0L, 255L));
}

// Blends one glyph pixel of coverage f (0 to 1) in colour rgb over a buffer pixel.
void pixel_blend(uint8_t* d, const uint8_t* s, const float* rgb, float f) {
  for (int i = 0; i < 3; ++i)
    d[i] = unit_byte(d[i] / 255.0f * (1 - f) + s[i] / 255.0f * rgb[i] * f);
  d[3] = unit_byte(f * f + d[3] / 255.0f * (1 - f));
}

}  // namespace

bool font_build(Font* font, const char* image_name, const char* characters) {
  for (int c = 0; c < 256; ++c) {
    std::fill(font->rect[c], font->rect[c] + 4, 0.0f);
    font->advance[c] = font_missing_advance;
  }
  font->pixels.clear();
  font->width = font->height = 0;

  Image image;
  if (!read_rgba(image_name, &image) || image.channels != 4 || image.width <= 0 ||
      image.height <= 0) {
    return false;
  }
  const int w = image.width, h = image.height;
  uint8_t marker[4];
  memcpy(marker, pixel_at(image, 0, 0), 4);

  int x_start = 0, row_start = 0;
  int x_end = marker_column(image, 1, 0, marker);
  int row_end = marker_row(image, 1, marker);
  for (const char* p = characters; *p; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (x_end == w) {  // this glyph row is used up: on to the next (or back to the top)
      row_start = row_end == h ? 0 : row_end;
      x_start = 0;
      x_end = marker_column(image, 1, row_start, marker);
      row_end = marker_row(image, row_start + 1, marker);
    }
    float* r = font->rect[c];
    r[0] = static_cast<float>(x_start) / w;
    r[1] = static_cast<float>(row_start) / h;
    r[2] = static_cast<float>(x_end) / w;
    r[3] = static_cast<float>(row_end) / h;
    font->advance[c] = static_cast<float>(x_end - x_start) / (row_end - row_start);
    x_start = x_end;
    x_end = marker_column(image, x_start + 1, row_start, marker);
  }
  font->advance[static_cast<unsigned char>(' ')] = font->advance[static_cast<unsigned char>('-')];

  // Column 0 carries only the row marks, so all of it becomes background.
  static const uint8_t clear[4] = {255, 255, 255, 0};
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint8_t* px = &image.pixels[(static_cast<size_t>(y) * w + x) * 4];
      if (x == 0 || memcmp(px, marker, 4) == 0) memcpy(px, clear, 4);
    }
  }
  image.pixels.resize(image_chain_size(w, h, 4));
  build_mipmaps(&image, false);
  font->pixels = std::move(image.pixels);
  font->width = w;
  font->height = h;
  return true;
}

void font_pixels_free(Font* font) {
  std::vector<uint8_t>().swap(font->pixels);
}

void fonts_load() {
  char printable[95];
  for (int c = '!'; c <= '~'; ++c) printable[c - '!'] = static_cast<char>(c);
  printable[94] = 0;
  if (text_font.texture) texture_release(text_font.texture);
  text_font.texture = 0;
  const struct {
    Font* font;
    const char* name;
    const char* characters;
  } fonts[] = {{&text_font, "@font.png", printable},
               {&digit_font, "@numbers.png", "0123456789"},
               {&condensed_digit_font, "@numbers-condensed.png", "0123456789"}};
  for (const auto& f : fonts) {
    if (!font_build(f.font, f.name, f.characters)) log_printf("Can't read font %s\n", f.name);
  }
  if (!text_font.pixels.empty()) {
    text_font.texture =
        texture_create(text_font.pixels.data(), text_font.width, text_font.height, 4, false, false);
    font_pixels_free(&text_font);
  }
}

float text_width(const char* s) {
  return pen_walk(text_font, s, [](unsigned char, float, float) {});
}

void label_paint(uint8_t* pixels, int w, int h, float r, float g, float b, float a, const char* s) {
  const Font* font = &digit_font;
  if (font->pixels.empty()) return;
  int total, height;
  label_measure(*font, s, &total, &height);
  if (total > 9 * w / 8 && !condensed_digit_font.pixels.empty()) {
    font = &condensed_digit_font;
    label_measure(*font, s, &total, &height);
  }
  const float rgb[3] = {r, g, b};
  int pen_x = w / 2 - total / 2;
  const int pen_y = h / 2 - height / 2;
  for (; *s; ++s) {
    GlyphBox box = glyph_box(*font, static_cast<unsigned char>(*s));
    for (int gy = std::max(box.y0, 0); gy < std::min(box.y1, font->height); ++gy) {
      int y = pen_y + gy - box.y0;
      if (y < 0 || y >= h) continue;
      for (int gx = std::max(box.x0, 0); gx < std::min(box.x1, font->width); ++gx) {
        int x = pen_x + gx - box.x0;
        if (x < 0 || x >= w) continue;
        const uint8_t* src = &font->pixels[(static_cast<size_t>(gy) * font->width + gx) * 4];
        pixel_blend(&pixels[(static_cast<size_t>(y) * w + x) * 4], src, rgb, src[3] / 255.0f * a);
      }
    }
    pen_x += box.x1 - box.x0;
  }
}
