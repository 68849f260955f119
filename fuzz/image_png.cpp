// Fuzzes the PNG readers over the file layer: the colour reader (plain and
// with custom and max-alpha mipmap tags), the 16-bit grey reader and the RGBA
// reader. Whatever they accept must have consistent sizes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "files/files.h"
#include "files/image.h"
#include "fuzz_util.h"

namespace {

void check_chain(const Image& image, bool whole_chain) {
  if (image.width <= 0 || image.height <= 0) abort();
  if (image.channels != 3 && image.channels != 4) abort();
  if (whole_chain &&
      image.pixels.size() != image_chain_size(image.width, image.height, image.channels)) {
    abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t n) {
  static const std::string dir = [] {
    std::string d = fuzz_temp_root() + "/data/";
    const char tags[] = "[mip_custom][mip_max_alpha]";
    fuzz_serve(d + "tagged.png.info", tags, sizeof tags - 1);
    return d;
  }();
  std::string plain = dir + "plain.png", tagged = dir + "tagged.png";
  fuzz_serve(plain, bytes, n);
  fuzz_serve(tagged, bytes, n);

  Image image;
  if (read_png(plain.c_str(), &image)) check_chain(image, true);
  if (read_png(tagged.c_str(), &image)) check_chain(image, true);
  if (read_rgba(plain.c_str(), &image)) {
    check_chain(image, true);
    if (image.channels != 4) abort();
  }
  std::vector<uint16_t> samples;
  int w = 0, h = 0;
  if (read_png_gray16(plain.c_str(), &samples, &w, &h)) {
    if (w <= 0 || h <= 0 || samples.size() != static_cast<size_t>(w) * h) abort();
  }
  return 0;
}
