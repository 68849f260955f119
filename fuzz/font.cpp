// Fuzzes font building from an image file: whatever image the bytes make,
// every glyph box lies inside the image with a positive advance, and text
// measured or digits painted with the font stay in their bounds.
#include "files/font.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "files/image.h"
#include "fuzz_util.h"

namespace {

void check_font(const Font& f, const char* characters) {
  if (f.pixels.empty()) return;
  if (f.width <= 0 || f.height <= 0) abort();
  if (f.pixels.size() != image_chain_size(f.width, f.height, 4)) abort();
  for (const char* p = characters; *p; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    const float* r = f.rect[c];
    if (!(r[0] >= 0 && r[0] < r[2] && r[2] <= 1 && r[1] >= 0 && r[1] < r[3] && r[3] <= 1)) abort();
    if (!(f.advance[c] > 0 && std::isfinite(f.advance[c]))) abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t n) {
  static const std::string path = fuzz_temp_root() + "/data/font.png";
  fuzz_serve(path, bytes, n);

  static const char digits[] = "0123456789";
  char printable[95];
  for (int c = '!'; c <= '~'; ++c) printable[c - '!'] = static_cast<char>(c);
  printable[94] = 0;

  font_build(&text_font, path.c_str(), printable);
  check_font(text_font, printable);
  float w = text_width("Lap 1/3\tA~z\n9\r0");
  if (!std::isfinite(w) || w < 0) abort();

  // The same image as both digit fonts, painted into a small guarded label.
  font_build(&digit_font, path.c_str(), digits);
  check_font(digit_font, digits);
  condensed_digit_font = digit_font;
  const int lw = 13, lh = 7;
  std::vector<uint8_t> label(lw * lh * 4 + 8, 0x5a);
  label_paint(label.data(), lw, lh, 1, 0.5f, 0.25f, 0.75f, "1234567890");
  for (size_t i = lw * lh * 4; i < label.size(); ++i) {
    if (label[i] != 0x5a) abort();
  }
  return 0;
}
