// Helpers of the data generator: the fixed-seed random generator, value
// noise, gzip compression and the PNG, PPM and PGM encoders.
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "gen_data.h"

// The xorshift64* step. A state of 0 stays 0 forever and then every result is 0, so a seed must be
// nonzero to give varied numbers.
uint64_t rng_next(Rng* r) {
  // xorshift64*: a fixed sequence for a fixed seed on every machine.
  r->state ^= r->state >> 12;
  r->state ^= r->state << 25;
  r->state ^= r->state >> 27;
  return r->state * 0x2545F4914F6CDD1DULL;
}

float rng_float(Rng* r) {
  // Keeps the top 24 bits and divides by 2^24. Every such integer is exact in a float, so the
  // largest, 16777215, gives 0.99999994 and the result never reaches 1.
  return static_cast<float>(rng_next(r) >> 40) / 16777216.0f;
}

float rng_range(Rng* r, float lo, float hi) {
  return lo + (hi - lo) * rng_float(r);
}

namespace {

// Negative coordinates wrap to large unsigned values, so every cell, on either side of 0, gets its
// own 32-bit hash.
uint32_t lattice_hash(int32_t x, int32_t z, uint32_t seed) {
  uint32_t h = seed * 0x9E3779B1u ^ static_cast<uint32_t>(x) * 0x85EBCA77u ^
               static_cast<uint32_t>(z) * 0xC2B2AE3Du;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  h *= 0x297A2D39u;
  h ^= h >> 15;
  return h;
}

float lattice_value(int32_t x, int32_t z, uint32_t seed, int period) {
  if (period > 0) {
    // Wraps into 0..period-1 even for negatives. With period 4, x = -1 gives (-1 + 4) % 4 = 3, so
    // cell -1 equals cell 3 and the noise tiles.
    x = ((x % period) + period) % period;
    z = ((z % period) + period) % period;
  }
  // The top 24 bits, 0..16777215, divided by 8388607.5 span 0..2, so the value spans -1..1
  // including both ends.
  return static_cast<float>(lattice_hash(x, z, seed) >> 8) / 8388607.5f - 1.0f;
}

// 3t² - 2t³ has zero slope at t = 0 and t = 1, so the noise has no creases along lattice lines.
float fade(float t) {
  return t * t * (3 - 2 * t);
}

}  // namespace

float value_noise(float x, float z, uint32_t seed, int period) {
  float fx = std::floor(x), fz = std::floor(z);
  int32_t ix = static_cast<int32_t>(fx), iz = static_cast<int32_t>(fz);
  float tx = fade(x - fx), tz = fade(z - fz);
  float a = lattice_value(ix, iz, seed, period), b = lattice_value(ix + 1, iz, seed, period);
  float c = lattice_value(ix, iz + 1, seed, period),
        d = lattice_value(ix + 1, iz + 1, seed, period);
  // Bilinear interpolation of the four corners. At tx = tz = 0 it gives a, and at tx = 1, tz = 0
  // it gives b.
  return a + (b - a) * tx + (c - a) * tz + (a - b - c + d) * tx * tz;
}

float fractal_noise(float x, float z, uint32_t seed, int octaves, int period) {
  float sum = 0, amplitude = 1, total = 0;
  for (int o = 0; o < octaves; o++) {
    // Offsetting the seed by 101 per octave keeps the octaves from being scaled copies. Doubling
    // period with the frequency keeps every octave tiling on the same picture; period 0 stays 0.
    sum += amplitude * value_noise(x, z, seed + o * 101u, period);
    total += amplitude;
    amplitude *= 0.5f;
    x *= 2;
    z *= 2;
    period *= 2;
  }
  // Dividing by the summed amplitudes, 1 + 0.5 + ..., keeps the sum in -1..1.
  return sum / total;
}

float smooth_step(float a, float b, float v) {
  float t = std::clamp((v - a) / (b - a), 0.0f, 1.0f);
  return t * t * (3 - 2 * t);
}

std::string gzip_bytes(const std::string& bytes) {
  z_stream z = {};
  // Window bits 15 + 16 ask for a gzip wrapper; its header carries no time or name.
  if (deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  // The bound plus 32 spare bytes lets one Z_FINISH call finish the stream. An initialisation
  // failure or an unfinished stream gives an empty string.
  std::string out(deflateBound(&z, bytes.size()) + 32, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  int status = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return status == Z_STREAM_END ? out : std::string();
}

namespace {

// Writes the highest byte first, as PNG stores its integers.
void put_be32(std::string* s, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) s->push_back(static_cast<char>(v >> shift));
}

// The length counts only the data, while the CRC covers the four type letters and the data.
void png_chunk(std::string* png, const char* type, const std::string& data) {
  put_be32(png, static_cast<uint32_t>(data.size()));
  std::string body = std::string(type, 4) + data;
  png->append(body);
  put_be32(png, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()),
                                            static_cast<uInt>(body.size()))));
}

}  // namespace

std::string png_bytes(const GenImage& image) {
  // Indexed by channel count: 1 grey (0), 2 grey and alpha (4), 3 RGB (2), 4 RGBA (6).
  static const int colour_types[5] = {0, 0, 4, 2, 6};  // by channel count
  int c = image.channels;
  std::string raw;
  // Each row gets one leading filter byte, hence width × channels + 1 bytes per row.
  raw.reserve(static_cast<size_t>(image.height) * (image.width * c + 1));
  for (int y = 0; y < image.height; y++) {
    raw.push_back(0);  // no filter
    raw.append(
        reinterpret_cast<const char*>(&image.pixels[static_cast<size_t>(y) * image.width * c]),
        static_cast<size_t>(image.width) * c);
  }
  // compress2 writes a zlib stream, the form IDAT data takes.
  uLongf size = compressBound(raw.size());
  std::string packed(size, '\0');
  compress2(reinterpret_cast<Bytef*>(packed.data()), &size,
            reinterpret_cast<const Bytef*>(raw.data()), raw.size(), 9);
  packed.resize(size);

  std::string png("\x89PNG\r\n\x1a\n", 8);
  std::string header;
  put_be32(&header, image.width);
  put_be32(&header, image.height);
  // Bit depth 8, the colour type, then compression, filter and interlace method 0.
  header += std::string{8, static_cast<char>(colour_types[c]), 0, 0, 0};
  png_chunk(&png, "IHDR", header);
  png_chunk(&png, "IDAT", packed);
  png_chunk(&png, "IEND", "");
  return png;
}

std::string pnm_bytes(const GenImage& image) {
  char header[64];
  // P5 for one channel, otherwise P6, with 255 as the largest sample.
  snprintf(header, sizeof header, "%s\n%d %d\n255\n", image.channels == 1 ? "P5" : "P6",
           image.width, image.height);
  return header + std::string(image.pixels.begin(), image.pixels.end());
}

GenImage image_make(int width, int height, int channels) {
  GenImage image;
  image.width = width;
  image.height = height;
  image.channels = channels;
  // Zero-filled, so a 4-channel picture starts fully transparent.
  image.pixels.assign(static_cast<size_t>(width) * height * channels, 0);
  return image;
}

uint8_t* image_at(GenImage* image, int x, int y) {
  return &image->pixels[(static_cast<size_t>(y) * image->width + x) * image->channels];
}

uint8_t channel_byte(float v) {
  // Rounds half up, so 127.4 gives 127 and 127.6 gives 128.
  return v <= 0 ? 0 : v >= 255 ? 255 : static_cast<uint8_t>(v + 0.5f);
}
