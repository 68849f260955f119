// Text drawn with the shipped text font in a real window: glyph pixels fall
// where text_width says and nowhere beyond, alignment and shadows move them,
// and every draw counts its texture bind. Needs a display (xvfb-run).
#include "render/text.h"

#include <GL/gl.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "files/font.h"
#include "files/texture.h"
#include "platform/window.h"
#include "render/counters.h"
#include "render/gl_extensions.h"
#include "test_util.h"

namespace {

constexpr int kWidth = 320, kHeight = 240;
constexpr float kLine = 24;  // pixels per line height

// The columns and rows a drawing changed, in window pixels (rows bottom-up).
struct Extent {
  int x0 = kWidth, x1 = -1, y0 = kHeight, y1 = -1;
  int count = 0;
};

class TextDrawTest : public TempDataDirs {
 protected:
  GameWindow* win = nullptr;

  void SetUp() override {
    TempDataDirs::SetUp();
    if (!getenv("DISPLAY") && !getenv("WAYLAND_DISPLAY"))
      GTEST_SKIP() << "no display to open a window on (run under xvfb-run)";
    win = gl_window_open("Dunerig text test", kWidth, kHeight, 24, 0, 16, 0, 0);
    if (!win) GTEST_SKIP() << "the window could not be opened: " << SDL_GetError();
    ASSERT_TRUE(render_gl_attach());
    std::string font = read_file(std::string(DUNERIG_GAME_DIR) + "/font.png");
    ASSERT_NE(font, "<none>");
    write_file(data + "font.png", font);
    fonts_load();
    ASSERT_NE(text_font.texture, 0u);
  }
  void TearDown() override {
    if (win) {
      if (text_font.texture) texture_release(text_font.texture);
      text_font = Font{};
      render_gl_detach();
      gl_window_close(win);
    }
    TempDataDirs::TearDown();
  }

  // Clears to grey, sets pixel units with the origin at the bottom left,
  // moves to (x, y) pixels and scales one line height to kLine pixels, runs
  // draw, and returns the pixels as RGB rows bottom-up.
  template <typename Draw>
  std::vector<uint8_t> pixels_drawn(float x, float y, Draw draw) {
    FrameSize size{};
    EXPECT_TRUE(frame_begin(win, &size));
    glViewport(0, 0, kWidth, kHeight);
    glClearColor(0.5f, 0.5f, 0.5f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, kWidth, 0, kHeight, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(x, y, 0);
    glScalef(kLine, kLine, 1);
    draw();
    std::vector<uint8_t> rgb;
    EXPECT_TRUE(gl_pixels_read(kWidth, kHeight, &rgb));
    frame_end(win);
    return rgb;
  }

  // Where pixels are lighter (text) or darker (shadow) than the grey.
  static Extent extent(const std::vector<uint8_t>& rgb, bool lighter) {
    Extent e;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        int v = rgb[(static_cast<size_t>(y) * kWidth + x) * 3 + 1];
        if (lighter ? v <= 140 : v >= 115) continue;
        e.x0 = std::min(e.x0, x);
        e.x1 = std::max(e.x1, x);
        e.y0 = std::min(e.y0, y);
        e.y1 = std::max(e.y1, y);
        e.count++;
      }
    }
    return e;
  }
};

TEST_F(TextDrawTest, GlyphsLieWithinTheWidthAndLineTheFontReports) {
  const char* text = "Dunerig 1:23.456";
  float width = text_width(text);
  ASSERT_GT(width, 5.0f);
  Extent e = extent(pixels_drawn(20, 100, [&] { text_draw_white(text); }), true);
  ASSERT_GT(e.count, 100);
  // Inside the quads, one pixel of filtering either way at most...
  EXPECT_GE(e.x0, 20 - 1);
  EXPECT_LE(e.x1, 20 + width * kLine + 1);
  EXPECT_GE(e.y0, 100 - 1);
  EXPECT_LE(e.y1, 100 + kLine + 1);
  // ...and filling them: the "D" starts near the left end, the "6" ends
  // near the right end, the capitals rise well above the middle of the line.
  EXPECT_LE(e.x0, 20 + 0.4f * kLine);
  EXPECT_GE(e.x1, 20 + (width - 0.4f) * kLine);
  EXPECT_GE(e.y1, 100 + 0.6f * kLine);
}

TEST_F(TextDrawTest, LineFeedsGoDownAndTheWidthIsTheLastLine) {
  const char* text = "Wide first line\nab";
  Extent e = extent(pixels_drawn(20, 150, [&] { text_draw_white(text); }), true);
  EXPECT_GE(e.y0, 150 - kLine - 1);
  EXPECT_LE(e.y0, 150 - kLine + 0.4f * kLine);  // the descender-free "ab" sits on its baseline
  EXPECT_GE(e.x1, 20 + (text_width("Wide first line") - 0.4f) * kLine);
  EXPECT_NEAR(text_width(text), text_width("ab"), 1e-6);
}

TEST_F(TextDrawTest, CentredAndRightAlignedTextMoveByTheirWidth) {
  const char* text = "HUD";
  float width = text_width(text);
  // Centred in the span 0..10 line heights (0..240 pixels from x = 20).
  Extent c =
      extent(pixels_drawn(20, 100, [&] { text_draw_centred(1, 1, 1, 1, 0, 10, text); }), true);
  ASSERT_GT(c.count, 0);
  float centre = 20 + 5 * kLine;
  EXPECT_NEAR((c.x0 + c.x1) / 2.0f, centre, 0.25f * kLine);
  EXPECT_GE(c.x0, centre - width * kLine / 2 - 1);
  EXPECT_LE(c.x1, centre + width * kLine / 2 + 1);
  // Right-aligned at 10 line heights: the text ends there (its shadow a
  // sixteenth of a line further).
  Extent r = extent(pixels_drawn(20, 100, [&] { text_draw_right(1, 1, 1, 1, 10, text); }), true);
  ASSERT_GT(r.count, 0);
  EXPECT_LE(r.x1, 20 + 10 * kLine + 1);
  EXPECT_GE(r.x1, 20 + 10 * kLine - 0.4f * kLine);
  EXPECT_GE(r.x0, 20 + (10 - width) * kLine - 1);
}

TEST_F(TextDrawTest, TheShadowFallsRightAndDownAtHalfAlpha) {
  const char* text = "I";
  Extent plain = extent(pixels_drawn(100, 100, [&] { text_draw_white(text); }), false);
  EXPECT_EQ(plain.count, 0);  // no shadow without asking
  std::vector<uint8_t> rgb = pixels_drawn(100, 100, [&] { text_draw_shadowed_white(text); });
  Extent light = extent(rgb, true), dark = extent(rgb, false);
  ASSERT_GT(light.count, 0);
  ASSERT_GT(dark.count, 0);
  // The shadow shows right of and below the white stroke, by 1/16 line.
  EXPECT_GT(dark.x1, light.x1);
  EXPECT_LT(dark.y0, light.y0);
  EXPECT_LE(dark.x1, light.x1 + kLine / 16 + 1);
  // Black at alpha 0.5 over grey 128 gives about 64, never black.
  int darkest = 255;
  for (size_t i = 1; i < rgb.size(); i += 3) darkest = std::min<int>(darkest, rgb[i]);
  EXPECT_GE(darkest, 56);
  EXPECT_LE(darkest, 100);
}

TEST_F(TextDrawTest, EveryDrawBindsTheFontOnceAndNothingIsDrawnWithoutIt) {
  frame_counters_reset();
  pixels_drawn(20, 100, [] {
    text_draw_white("a");
    text_draw_shadowed_white("b");
    text_draw_white("");  // empty: nothing at all
  });
  EXPECT_EQ(frame_counters.texture_changes.count, 3);

  TextureHandle texture = text_font.texture;
  text_font.texture = 0;
  frame_counters_reset();
  Extent e = extent(pixels_drawn(20, 100, [] { text_draw_shadowed_white("Nothing"); }), true);
  text_font.texture = texture;
  EXPECT_EQ(e.count, 0);
  EXPECT_EQ(frame_counters.texture_changes.count, 0);
}

}  // namespace
