// Fonts: glyph boxes from marker pixels, marker removal, the pen rules of
// text_width, digits painted into label buffers, and the shipped fonts.
#include "files/font.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "files/files.h"
#include "test_util.h"

namespace {

// Writes an RGBA PNG drawn as rows of characters: 'M' the marker colour
// (magenta), '#' opaque white, '+' white at alpha 128, '.' transparent black.
void png_art_write(const std::string& path, const std::vector<std::string>& rows) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(rows[0].size());
  image.height = static_cast<png_uint_32>(rows.size());
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> px;
  for (const std::string& row : rows) {
    ASSERT_EQ(row.size(), image.width);
    for (char c : row) {
      uint8_t rgba[4] = {0, 0, 0, 0};
      if (c == 'M') memcpy(rgba, "\xff\x00\xff\xff", 4);
      if (c == '#') memcpy(rgba, "\xff\xff\xff\xff", 4);
      if (c == '+') memcpy(rgba, "\xff\xff\xff\x80", 4);
      px.insert(px.end(), rgba, rgba + 4);
    }
  }
  data_make_dirs(path.c_str());
  ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, px.data(), 0, nullptr));
}

// Two glyph rows: boxes of widths 3, 2, 2 over 3 pixel rows, then 3 and 3
// over 2 rows; a glyph ends at a marker, so the columns after a row's last
// marker hold no glyph. Column 0 has a stray opaque pixel and (5, 4) a
// marker-coloured one inside a glyph; both must be cleared.
const std::vector<std::string> kTwoRowArt = {
    "M..M.M.M",  //
    ".#..#.#.",  //
    "##..#.#.",  //
    "M..M..M.",  //
    ".##.#M..",  //
};

class FontTest : public TempDataDirs {
 protected:
  void SetUp() override {
    TempDataDirs::SetUp();
    text_font = Font{};
    digit_font = Font{};
    condensed_digit_font = Font{};
  }
  void TearDown() override {
    text_font = Font{};
    digit_font = Font{};
    condensed_digit_font = Font{};
    TempDataDirs::TearDown();
  }
  const uint8_t* font_pixel(const Font& f, int x, int y) {
    return &f.pixels[(static_cast<size_t>(y) * f.width + x) * 4];
  }
};

void expect_rect(const Font& f, char c, float u0, float v0, float u1, float v1) {
  const float* r = f.rect[static_cast<unsigned char>(c)];
  EXPECT_FLOAT_EQ(r[0], u0) << c;
  EXPECT_FLOAT_EQ(r[1], v0) << c;
  EXPECT_FLOAT_EQ(r[2], u1) << c;
  EXPECT_FLOAT_EQ(r[3], v1) << c;
}

TEST_F(FontTest, GlyphBoxesFollowTheMarkersAndContinueIntoTheNextRowThenWrapToTheTop) {
  png_art_write(data + "f.png", kTwoRowArt);
  Font f;
  ASSERT_TRUE(font_build(&f, "@f.png", "abcdeg"));
  EXPECT_EQ(f.width, 8);
  EXPECT_EQ(f.height, 5);
  expect_rect(f, 'a', 0, 0, 3 / 8.f, 3 / 5.f);
  expect_rect(f, 'b', 3 / 8.f, 0, 5 / 8.f, 3 / 5.f);
  expect_rect(f, 'c', 5 / 8.f, 0, 7 / 8.f, 3 / 5.f);
  expect_rect(f, 'd', 0, 3 / 5.f, 3 / 8.f, 1);
  expect_rect(f, 'e', 3 / 8.f, 3 / 5.f, 6 / 8.f, 1);
  // Past the last glyph row the boxes start again at the top.
  expect_rect(f, 'g', 0, 0, 3 / 8.f, 3 / 5.f);
  const std::pair<char, float> advances[] = {{'a', 1.0f}, {'b', 2 / 3.f}, {'c', 2 / 3.f},
                                             {'d', 1.5f}, {'e', 1.5f},    {'g', 1.0f}};
  for (auto [c, adv] : advances)
    EXPECT_FLOAT_EQ(f.advance[static_cast<unsigned char>(c)], adv) << c;
  // Characters not in the list: an empty box and 2/3 of a line.
  expect_rect(f, 'z', 0, 0, 0, 0);
  EXPECT_FLOAT_EQ(f.advance[static_cast<unsigned char>('z')], 2 / 3.f);
  // Without "-" the space keeps the missing advance.
  EXPECT_FLOAT_EQ(f.advance[static_cast<unsigned char>(' ')], 2 / 3.f);
}

TEST_F(FontTest, MarkersAndColumnZeroBecomeTransparentWhiteAndTheChainIsBuilt) {
  png_art_write(data + "f.png", kTwoRowArt);
  Font f;
  ASSERT_TRUE(font_build(&f, "@f.png", "abcde"));
  ASSERT_EQ(f.pixels.size(), image_chain_size(8, 5, 4));
  const uint8_t clear[4] = {255, 255, 255, 0};
  const int cleared[][2] = {{0, 0}, {3, 0}, {5, 0}, {7, 0}, {0, 1},
                            {0, 2}, {0, 3}, {3, 3}, {6, 3}, {5, 4}};
  for (auto [x, y] : cleared) {
    EXPECT_EQ(memcmp(font_pixel(f, x, y), clear, 4), 0) << x << "," << y;
  }
  const uint8_t white[4] = {255, 255, 255, 255}, none[4] = {0, 0, 0, 0};
  EXPECT_EQ(memcmp(font_pixel(f, 1, 1), white, 4), 0);
  EXPECT_EQ(memcmp(font_pixel(f, 4, 4), white, 4), 0);
  EXPECT_EQ(memcmp(font_pixel(f, 2, 1), none, 4), 0);
  // Level 1 (4 × 2) starts right after level 0 and averages 2 × 2 blocks:
  // its top-left block holds two cleared pixels, one opaque and one clear black.
  const uint8_t* level1 = &f.pixels[8 * 5 * 4];
  EXPECT_EQ(level1[3], 255 / 4);
}

TEST_F(FontTest, AnUnreadableImageLeavesAnEmptyFont) {
  write_file(data + "bad.png", "not an image");
  for (const char* name : {"@bad.png", "@missing.png"}) {
    Font f;
    f.pixels.assign(4, 1);
    EXPECT_FALSE(font_build(&f, name, "abc")) << name;
    EXPECT_TRUE(f.pixels.empty());
    for (unsigned char c : {'a', 'b', ' ', '-'}) {
      EXPECT_FLOAT_EQ(f.advance[c], 2 / 3.f);
      EXPECT_EQ(f.rect[c][2], 0.0f);
    }
  }
}

TEST_F(FontTest, TextWidthFollowsThePenRules) {
  // "-" is 1 wide, so a space is 1 and tab stops fall every 8.
  png_art_write(data + "f.png", kTwoRowArt);
  ASSERT_TRUE(font_build(&text_font, "@f.png", "-bcde"));
  ASSERT_FLOAT_EQ(text_font.advance[static_cast<unsigned char>(' ')], 1.0f);
  const std::pair<const char*, float> cases[] = {
      {"", 0},
      {"-", 1},
      {"- -", 3},
      {"bb", 4 / 3.f},
      {"z", 2 / 3.f},      // not in the font
      {"\t", 8},           // from 0 to the first stop
      {"-\t", 8},          //
      {"--------\t", 16},  // exactly on a stop: to the next one
      {"\t\t-", 17},       //
      {"ee\nb", 2 / 3.f},  // two lines: the second
      {"ee\rd", 1.5f},     // carriage return starts the line again
      {"eee\n", 0},        //
      {"\xe9", 2 / 3.f},   // codes above 127 are characters like any other
  };
  for (auto [s, width] : cases) EXPECT_FLOAT_EQ(text_width(s), width) << '"' << s << '"';
}

TEST_F(FontTest, PenWalkCallsEveryDrawnCharacterAtItsPenPosition) {
  png_art_write(data + "f.png", kTwoRowArt);
  Font f;
  ASSERT_TRUE(font_build(&f, "@f.png", "-bcde"));
  std::string seen;
  std::vector<std::pair<float, float>> at;
  float x = pen_walk(f, "b z\nd\te", [&](unsigned char c, float px, float py) {
    seen += static_cast<char>(c);
    at.push_back({px, py});
  });
  EXPECT_EQ(seen, "bzde");
  ASSERT_EQ(at.size(), 4u);
  EXPECT_FLOAT_EQ(at[0].first, 0);
  EXPECT_FLOAT_EQ(at[1].first, 2 / 3.f + 1);
  EXPECT_FLOAT_EQ(at[2].first, 0);
  EXPECT_FLOAT_EQ(at[2].second, -1);
  EXPECT_FLOAT_EQ(at[3].first, 8);
  EXPECT_FLOAT_EQ(at[3].second, -1);
  EXPECT_FLOAT_EQ(x, 9.5f);
}

// ---- label_paint ----

// Ten digits, each a box 3 wide and 4 tall: the marker row, then a 2 × 3
// block right of the box's marker column ('#' regular, '+' half alpha).
std::vector<std::string> digits_art(int glyph_width, char ink) {
  std::vector<std::string> rows(4);
  for (int d = 0; d < 10; ++d) {
    rows[0] += 'M' + std::string(glyph_width - 1, '.');
    for (int y = 1; y < 4; ++y) rows[y] += '.' + std::string(glyph_width - 1, ink);
  }
  return rows;
}

class LabelTest : public FontTest {
 protected:
  void SetUp() override {
    FontTest::SetUp();
    png_art_write(data + "numbers.png", digits_art(3, '#'));
    png_art_write(data + "numbers-condensed.png", digits_art(2, '+'));
    ASSERT_TRUE(font_build(&digit_font, "@numbers.png", "0123456789"));
    ASSERT_TRUE(font_build(&condensed_digit_font, "@numbers-condensed.png", "0123456789"));
  }
  // A w × h buffer of transparent white with guard bytes after it.
  std::vector<uint8_t> buffer(int w, int h) {
    std::vector<uint8_t> b(static_cast<size_t>(w) * h * 4 + 16, 0xee);
    for (int i = 0; i < w * h; ++i) memcpy(&b[i * 4], "\xff\xff\xff\x00", 4);
    return b;
  }
  // The columns holding any pixel with alpha, as a string of '#' and '.'.
  std::string inked_columns(const std::vector<uint8_t>& b, int w, int h) {
    std::string cols(w, '.');
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (b[(y * w + x) * 4 + 3]) cols[x] = '#';
    return cols;
  }
};

TEST_F(LabelTest, ASingleDigitIsCentredInTheBuffer) {
  const int w = 8, h = 8;
  std::vector<uint8_t> b = buffer(w, h);
  label_paint(b.data(), w, h, 1, 1, 1, 1, "7");
  // Box 3 × 4 at (8/2 − 3/2, 8/2 − 4/2) = (3, 2); its ink is the 2 × 3
  // block one pixel right of and below the box's corner.
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      bool ink = x >= 4 && x <= 5 && y >= 3 && y <= 5;
      EXPECT_EQ(b[(y * w + x) * 4 + 3], ink ? 255 : 0) << x << "," << y;
    }
  }
  for (size_t i = w * h * 4; i < b.size(); ++i) EXPECT_EQ(b[i], 0xee);
}

TEST_F(LabelTest, GlyphPixelsBlendOverTheBuffer) {
  struct Case {
    uint8_t dest[4];
    float colour[4];
    uint8_t expect[4];
  };
  const Case cases[] = {
      // Opaque ink over transparent white takes the colour.
      {{255, 255, 255, 0}, {1, 0.5f, 0, 1}, {255, 128, 0, 255}},
      // Half alpha: half the colour, and alpha f·f = 0.25.
      {{255, 255, 255, 0}, {1, 0.5f, 0, 0.5f}, {255, 191, 128, 64}},
      // Over opaque black: the alpha keeps (1 − f) of the buffer's.
      {{0, 0, 0, 255}, {1, 1, 1, 0.5f}, {128, 128, 128, 191}},
      {{0, 0, 0, 255}, {0.2f, 0.36f, 0.6f, 0.25f}, {13, 23, 38, 207}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> b(4 * 4 * 4);
    for (size_t i = 0; i < b.size(); i += 4) memcpy(&b[i], c.dest, 4);
    label_paint(b.data(), 4, 4, c.colour[0], c.colour[1], c.colour[2], c.colour[3], "5");
    // Box at (2 − 1, 2 − 2) = (1, 0): ink from (2, 1) on; (0, 0) is untouched.
    const uint8_t* inked = &b[(1 * 4 + 2) * 4];
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(inked[i], c.expect[i]) << "channel " << i << " alpha " << c.colour[3];
      EXPECT_EQ(b[i], c.dest[i]);
    }
  }
}

TEST_F(LabelTest, WideNumbersUseTheCondensedDigits) {
  // "123" is 9 pixels wide with the regular digits, 6 with the condensed.
  // The condensed ink has alpha 128, which paints as 255·f² = 64.
  struct Case {
    int w;
    const char* text;
    const char* columns;  // inked columns
    int alpha;            // the strongest painted alpha
  };
  const Case cases[] = {
      {7, "123", ".#.#.#.", 64},                // 9 > 9·7/8 = 7: condensed, from x = 0
      {8, "123", ".##.##.#", 255},              // 9 is not above 9·8/8: regular, cut at the right
      {16, "123", ".....##.##.##...", 255},     //
      {16, "1234567", "..#.#.#.#.#.#.#.", 64},  // regular 21 > 18
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> b = buffer(c.w, 6);
    label_paint(b.data(), c.w, 6, 1, 1, 1, 1, c.text);
    EXPECT_EQ(inked_columns(b, c.w, 6), c.columns) << c.w << " " << c.text;
    int strongest = 0;
    for (int i = 0; i < c.w * 6; ++i) strongest = std::max<int>(strongest, b[i * 4 + 3]);
    EXPECT_EQ(strongest, c.alpha) << c.w << " " << c.text;
    for (size_t i = c.w * 6 * 4; i < b.size(); ++i) ASSERT_EQ(b[i], 0xee);
  }
}

TEST_F(LabelTest, GlyphsOverhangingTheBufferAreClipped) {
  // A 2 × 2 label with no condensed digits to fall back on: "88" is 6 × 4,
  // so its first box sits at (1 − 3, 1 − 2) = (−2, −1). Only that box's
  // right ink column lands, at x = 0, in rows 0 and 1; the second box's ink
  // falls right of the buffer.
  condensed_digit_font = Font{};
  std::vector<uint8_t> b = buffer(2, 2);
  label_paint(b.data(), 2, 2, 1, 1, 1, 1, "88");
  EXPECT_EQ(inked_columns(b, 2, 2), "#.");
  EXPECT_EQ(b[(0 * 2 + 0) * 4 + 3], 255);
  EXPECT_EQ(b[(1 * 2 + 0) * 4 + 3], 255);
  for (size_t i = 2 * 2 * 4; i < b.size(); ++i) EXPECT_EQ(b[i], 0xee);
}

TEST_F(LabelTest, NothingIsPaintedWithoutDigitPixels) {
  digit_font = Font{};
  std::vector<uint8_t> b = buffer(8, 8), before = b;
  label_paint(b.data(), 8, 8, 1, 1, 1, 1, "12");
  EXPECT_EQ(b, before);
}

// ---- The shipped fonts ----

class ShippedFontTest : public FontTest {
 protected:
  void SetUp() override {
    FontTest::SetUp();
    for (const char* name : {"font.png", "numbers.png", "numbers-condensed.png"}) {
      std::string bytes = read_file(std::string(DUNERIG_GAME_DIR) + "/" + name);
      ASSERT_NE(bytes, "<none>") << name;
      write_file(data + name, bytes);
    }
    fonts_load();
  }
};

// Every character of a font has a box of the same height and a sensible width.
void expect_glyph_boxes(const Font& f, const std::string& characters, float min_advance,
                        float max_advance) {
  const float* first = f.rect[static_cast<unsigned char>(characters[0])];
  for (unsigned char c : characters) {
    const float* r = f.rect[c];
    EXPECT_GT(r[2], r[0]) << c;
    EXPECT_FLOAT_EQ(r[3] - r[1], first[3] - first[1]) << c;
    EXPECT_GE(f.advance[c], min_advance) << c;
    EXPECT_LE(f.advance[c], max_advance) << c;
  }
}

TEST_F(ShippedFontTest, TheTextFontHoldsEveryPrintableCharacterInOneLineHeight) {
  std::string printable;
  for (char c = '!'; c <= '~'; ++c) printable += c;
  expect_glyph_boxes(text_font, printable, 0.15f, 0.85f);
  // Headless there is no texture to make, and the pixels are gone either way.
  EXPECT_EQ(text_font.texture, 0u);
  EXPECT_TRUE(text_font.pixels.empty());
  // Digits share one width, so changing numbers keep their place.
  for (char c = '1'; c <= '9'; ++c)
    EXPECT_FLOAT_EQ(text_font.advance[static_cast<unsigned char>(c)], text_font.advance[static_cast<unsigned char>('0')]);
  // A space is as wide as "-", narrower than most letters.
  EXPECT_FLOAT_EQ(text_font.advance[static_cast<unsigned char>(' ')], text_font.advance[static_cast<unsigned char>('-')]);
  EXPECT_LT(text_font.advance[static_cast<unsigned char>(' ')], text_font.advance[static_cast<unsigned char>('n')]);
  EXPECT_GT(text_width("Lap 1/3"), 2.0f);
}

TEST_F(ShippedFontTest, TwoDigitsFitAPlateAndThreeUseTheCondensedDigits) {
  expect_glyph_boxes(digit_font, "0123456789", 0.3f, 1.0f);
  expect_glyph_boxes(condensed_digit_font, "0123456789", 0.2f, 1.0f);
  ASSERT_FALSE(digit_font.pixels.empty());
  // Number plates are 128 × 128: "88" is painted whole with the regular
  // digits; "888" is too wide for them and fits whole when condensed.
  for (const char* number : {"88", "888"}) {
    const int w = 128;
    std::vector<uint8_t> plate(w * w * 4, 0);
    label_paint(plate.data(), w, w, 1, 1, 1, 1, number);
    int left = w, right = -1;
    for (int y = 0; y < w; ++y)
      for (int x = 0; x < w; ++x)
        if (plate[(y * w + x) * 4 + 3] > 128) left = std::min(left, x), right = std::max(right, x);
    EXPECT_GT(left, 0) << number;
    EXPECT_LT(right, w - 1) << number;
    EXPECT_GT(right - left, w / 2) << number;
  }
  float regular = 3 * digit_font.advance[static_cast<unsigned char>('8')] * digit_font.height;
  EXPECT_GT(regular, 9 * 128 / 8);
}

}  // namespace
