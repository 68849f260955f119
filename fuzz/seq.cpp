// Fuzzes the texture layer's file path with a recording backend: the first
// word picks "ANIM1" (".seq" animations with inline and PNG frames), the
// predictive, PPM or PNG readers; whatever loads is stepped through time and
// loaded again as a CPU image. Every upload must be a whole, sane chain.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "files/files.h"
#include "files/image.h"
#include "files/texture.h"
#include "fuzz_util.h"

namespace {

TextureHandle next_texture = 1;

void chain_check(const uint8_t* chain, int w, int h, int channels) {
  if (!chain || w <= 0 || h <= 0 || channels < 1 || channels > 4) abort();
  // Touch the first and last byte so the sanitizer sees a short chain.
  size_t n = image_chain_size(w, h, channels);
  volatile uint8_t sum = chain[0] + chain[n - 1];
  (void)sum;
}

const TextureBackend checking_backend = {
    [](const uint8_t* chain, int w, int h, int channels, bool, bool) {
      chain_check(chain, w, h, channels);
      return next_texture++;
    },
    [](TextureHandle, const uint8_t* chain, int w, int h, int channels) {
      chain_check(chain, w, h, channels);
    },
    [](TextureHandle) {},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t n) {
  static const std::string path = [] {
    fuzz_temp_root();
    // A small PNG that ".seq" frames may name.
    const uint8_t rgba[2 * 2 * 3] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    write_png_rgb("@frame.png", rgba, 2, 2);
    texture_backend_set(&checking_backend);
    gl_context_set(true);
    return std::string("@in.seq");
  }();
  fuzz_serve(path, bytes, n);
  texture_cache_clear();
  texture_detail = 1;
  if (texture_load("@in.seq")) {
    for (int64_t tick : {0, 1, 7, 64, 1000, -3}) anim_update(tick);
  }
  if (const Image* image = image_load("@in.seq")) {
    if (image->channels != 4 ||
        image->pixels.size() != image_chain_size(image->width, image->height, 4)) {
      abort();
    }
  }
  return 0;
}
