// Netpbm (PPM/PGM) and "J6"/"J7" predictive image readers, the mipmap chain
// and the reader error text. PNG lives in png.cpp.
#include "files/image.h"

#include <algorithm>
#include <cstring>

#include "files/files.h"
#include "files/image_local.h"

namespace {

const char* last_error = "";

// Reads one header number after any "#" comment lines; false when it is
// missing or negative.
bool read_header_number(DataFile* f, int* value) {
  skip_image_comments(f);
  return data_scanf(f, "%d", value) == 1 && *value >= 0;
}

// Rescales a sample to 0..255 for a maximum that is not 255. The value may
// be -1 (unreadable) or above the maximum; both are clamped.
uint8_t rescale_sample(int value, int maximum) {
  long v = value;
  if (maximum != 255) v = v * 255 / maximum;
  return static_cast<uint8_t>(std::clamp(v, 0L, 255L));
}

// Which of the two Netpbm families a reader handles.
struct PnmKind {
  const char* binary_magic;  // "P6" or "P5"
  const char* ascii_magic;   // "P3" or "P2"
  int channels;
  const char* header_error;
  const char* dimensions_error;
  const char* data_error;
};

constexpr PnmKind ppm_kind = {"P6",
                              "P3",
                              3,
                              "Can't parse PPM header",
                              "Can't get PPM dimensions",
                              "PPM pixel data ends early"};
constexpr PnmKind pgm_kind = {"P5",
                              "P2",
                              1,
                              "Can't parse PGM header",
                              "Can't get PGM dimensions",
                              "PGM pixel data ends early"};

// Largest legal Netpbm maximum value; above 255 binary samples take two bytes.
constexpr int pnm_max_value = 65535;

// Reads the samples of a Netpbm image whose magic has been read. Level 0 only.
bool read_pnm_body(const PnmKind& kind, const char* magic, DataFile* f, Image* out) {
  bool binary = strcmp(magic, kind.binary_magic) == 0;
  if (!binary && strcmp(magic, kind.ascii_magic) != 0) return image_fail(kind.header_error);
  int width, height, maximum;
  if (!read_header_number(f, &width) || !read_header_number(f, &height) ||
      !read_header_number(f, &maximum)) {
    return image_fail(kind.dimensions_error);
  }
  if (maximum == 0 || maximum > pnm_max_value || !image_size_plausible(width, height)) {
    return image_fail(kind.dimensions_error);
  }
  size_t count = static_cast<size_t>(width) * height * kind.channels;
  std::vector<uint8_t> samples;
  if (binary) {
    data_getc(f);  // the separator after the maximum
    int bytes = maximum > 255 ? 2 : 1;
    // Read in pieces so a header that promises more than the file holds
    // costs no more memory than the bytes actually present.
    std::vector<uint8_t> chunk(64 * 1024);
    while (samples.size() < count) {
      size_t want = std::min(chunk.size() / bytes, count - samples.size());
      if (data_read(f, chunk.data(), want * bytes) != want * bytes) {
        return image_fail(kind.data_error);
      }
      for (size_t i = 0; i < want; ++i) {
        int v = bytes == 2 ? chunk[2 * i] << 8 | chunk[2 * i + 1] : chunk[i];
        samples.push_back(rescale_sample(v, maximum));
      }
    }
  } else {
    while (samples.size() < count) {
      skip_image_comments(f);
      int v;
      int got = data_scanf(f, "%d", &v);
      if (got == 1) {
        samples.push_back(rescale_sample(v, maximum));
        continue;
      }
      // At the end of the input, or stuck on a character that neither a
      // comment, white space nor a number can take, the values have run out:
      // the image is cut short, as a binary one whose bytes end early. Filling
      // the rest would let a header of a few bytes promise millions of pixels.
      int c = data_getc(f);
      if (c >= 0) data_ungetc(f, c);
      bool stuck = !strchr(" \t\n\v\f\r#+-", c) || c == 0;
      if (got < 0 || c < 0 || stuck) return image_fail(kind.data_error);
      // A lone sign was taken; the value it began is unreadable.
      samples.push_back(rescale_sample(-1, maximum));
    }
  }
  out->width = width;
  out->height = height;
  out->channels = kind.channels;
  out->pixels = std::move(samples);
  out->comment.clear();
  return true;
}

bool read_ppm_body(const char* magic, DataFile* f, Image* out) {
  if (!read_pnm_body(ppm_kind, magic, f, out)) return false;
  out->pixels.resize(image_chain_size(out->width, out->height, out->channels));
  build_mipmaps(out, false);
  return true;
}

// Reads the first white-space-delimited word (at most 15 characters).
bool read_magic(DataFile* f, char magic[16]) {
  magic[0] = 0;
  return data_scanf(f, "%15s", magic) == 1;
}

// Halves one level into the next. Sizes are of the source level.
void halve_level(const uint8_t* src, int w, int h, int channels, bool max_alpha, uint8_t* dst) {
  int nw = std::max(1, w / 2), nh = std::max(1, h / 2);
  if (w == 1 || h == 1) {
    // A single row or column: average pairs along the long side; the two
    // pixels of a pair are neighbours in memory either way.
    int n = w == 1 ? nh : nw;
    for (int i = 0; i < n; ++i) {
      const uint8_t* a = src + static_cast<size_t>(2 * i) * channels;
      for (int c = 0; c < channels; ++c) dst[i * channels + c] = (a[c] + a[c + channels]) / 2;
    }
    return;
  }
  size_t row = static_cast<size_t>(w) * channels;
  for (int y = 0; y < nh; ++y) {
    for (int x = 0; x < nw; ++x) {
      const uint8_t* p[4];
      p[0] = src + 2 * y * row + 2 * x * channels;
      p[1] = p[0] + channels;
      p[2] = p[0] + row;
      p[3] = p[2] + channels;
      uint8_t* d = dst + (static_cast<size_t>(y) * nw + x) * channels;
      if (channels == 4) {
        int t = p[0][3] + p[1][3] + p[2][3] + p[3][3];
        int top = std::max({p[0][3], p[1][3], p[2][3], p[3][3]});
        for (int c = 0; c < 3; ++c) {
          int sum = 0, weighted = 0;
          for (auto* q : p) {
            sum += q[c];
            weighted += q[c] * q[3];
          }
          // All transparent or all opaque: the weights add nothing.
          d[c] = t != 0 && t != 1020 ? weighted / t : sum / 4;
        }
        d[3] = max_alpha ? top : t / 4;
      } else {
        for (int c = 0; c < channels; ++c) d[c] = (p[0][c] + p[1][c] + p[2][c] + p[3][c]) / 4;
      }
    }
  }
}

}  // namespace

bool image_fail(const char* error) {
  last_error = error;
  return false;
}

const char* image_error() {
  return last_error;
}

bool image_size_plausible(int width, int height) {
  return width > 0 && height > 0 && static_cast<int64_t>(width) * height <= image_max_pixels;
}

void skip_image_comments(DataFile* f) {
  char hash[2];
  while (data_scanf(f, " %1[#]%*[^\n]", hash) == 1) {
  }
}

size_t image_chain_size(int width, int height, int channels) {
  if (width <= 0 || height <= 0 || channels <= 0) return 0;
  size_t total = 0;
  for (;;) {
    total += static_cast<size_t>(width) * height * channels;
    if (width == 1 && height == 1) return total;
    width = std::max(1, width / 2);
    height = std::max(1, height / 2);
  }
}

void build_mipmaps(Image* image, bool max_alpha) {
  int w = image->width, h = image->height, channels = image->channels;
  if (image->pixels.size() < image_chain_size(w, h, channels)) return;
  uint8_t* level = image->pixels.data();
  while (w > 1 || h > 1) {
    uint8_t* next = level + static_cast<size_t>(w) * h * channels;
    halve_level(level, w, h, channels, max_alpha, next);
    level = next;
    w = std::max(1, w / 2);
    h = std::max(1, h / 2);
  }
}

bool read_pnm(DataFile* f, Image* out) {
  char magic[16];
  if (!read_magic(f, magic)) return image_fail(ppm_kind.header_error);
  return read_ppm_body(magic, f, out);
}

bool read_pgm(DataFile* f, Image* out) {
  char magic[16];
  if (!read_magic(f, magic)) return image_fail(pgm_kind.header_error);
  return read_pnm_body(pgm_kind, magic, f, out);
}

bool read_predictive(const char* magic, DataFile* f, int channels, Image* out) {
  int stored;
  if (strcmp(magic, "J6") == 0) {
    stored = 3;
  } else if (strcmp(magic, "J7") == 0) {
    stored = 4;
  } else {
    return image_fail("Can't parse predictive header");
  }
  if (channels != 3 && channels != 4) return image_fail("Unsupported channel count");
  int width, height;
  if (!read_header_number(f, &width) || !read_header_number(f, &height) ||
      !image_size_plausible(width, height)) {
    return image_fail("Can't get predictive dimensions");
  }
  data_getc(f);  // the separator after the height

  size_t row_bytes = static_cast<size_t>(width) * stored;
  std::vector<uint8_t> above(row_bytes), current(row_bytes);
  std::vector<uint8_t> pixels;
  for (int y = 0; y < height; ++y) {
    if (data_read(f, current.data(), row_bytes) != row_bytes) {
      return image_fail("Predictive pixel data ends early");
    }
    for (size_t i = 0; i < row_bytes; ++i) {
      bool left_column = i < static_cast<size_t>(stored);
      int prediction;
      if (y == 0) {
        prediction = left_column ? 0 : current[i - stored];
      } else if (left_column) {
        prediction = above[i];
      } else {
        prediction = std::clamp(current[i - stored] + above[i] - above[i - stored], 0, 255);
      }
      current[i] = static_cast<uint8_t>(current[i] + prediction);
    }
    for (int x = 0; x < width; ++x) {
      const uint8_t* p = &current[static_cast<size_t>(x) * stored];
      pixels.insert(pixels.end(), p, p + 3);
      if (channels == 4) pixels.push_back(stored == 4 ? p[3] : 0);
    }
    std::swap(above, current);
  }
  out->width = width;
  out->height = height;
  out->channels = channels;
  out->comment.clear();
  out->pixels = std::move(pixels);
  out->pixels.resize(image_chain_size(width, height, channels));
  build_mipmaps(out, false);
  return true;
}

bool read_image_stream(DataFile* f, Image* out) {
  char magic[16];
  if (!read_magic(f, magic)) return image_fail(ppm_kind.header_error);
  if (magic[0] == 'J') return read_predictive(magic, f, 3, out);
  return read_ppm_body(magic, f, out);
}

bool read_picture(const char* name, Image* out) {
  size_t n = strlen(name);
  if (n >= 4 && strcmp(name + n - 4, ".png") == 0) return read_png(name, out);
  DataFile* f = data_open(name, "rb");
  if (!f) return false;
  bool ok = read_image_stream(f, out);
  data_close(f);
  return ok;
}
