// Fuzzes the stream image readers: PPM, PGM and the predictive "J6"/"J7"
// format. Whatever they accept must come with a whole mipmap chain.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "files/files.h"
#include "files/image.h"
#include "fuzz_util.h"

namespace {

// Runs a stream reader over the input file.
void read_with(bool (*reader)(DataFile*, Image*), const char* name, bool mipmaps) {
  DataFile* f = data_open(name, "rb");
  if (!f) abort();
  Image image;
  bool ok = reader(f, &image);
  data_close(f);
  if (!ok) return;
  size_t level0 = static_cast<size_t>(image.width) * image.height * image.channels;
  size_t expected = mipmaps ? image_chain_size(image.width, image.height, image.channels) : level0;
  if (level0 == 0 || image.pixels.size() != expected) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t n) {
  std::string name = fuzz_temp_root() + "/data/input.img";
  fuzz_serve(name, bytes, n);
  read_with(read_image_stream, name.c_str(), true);
  read_with(read_pnm, name.c_str(), true);
  read_with(read_pgm, name.c_str(), false);
  Image image;
  if (read_rgba(name.c_str(), &image) &&
      (image.channels != 4 ||
       image.pixels.size() != image_chain_size(image.width, image.height, 4))) {
    abort();
  }
  return 0;
}
