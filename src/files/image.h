// Images: PNG, PPM/PGM and the predictive "J6"/"J7" format, read with their
// whole mipmap chain; the 16-bit grey height-map reader and the PNG writers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct DataFile;

// An image with its mipmap chain: level 0 followed directly by every smaller
// level down to 1 × 1. Rows top to bottom, channels R, G, B (and A).
struct Image {
  int width = 0;
  int height = 0;
  int channels = 0;             // bytes per pixel: 1, 3 or 4
  std::vector<uint8_t> pixels;  // level 0, then the smaller levels (when built)
  std::string comment;          // PNG text chunks and the ".info" sidecar
};

// Byte size of the whole chain for a level-0 size and channel count.
size_t image_chain_size(int width, int height, int channels);
// Fills every level after level 0; max_alpha keeps a block's largest alpha.
void build_mipmaps(Image* image, bool max_alpha);

// "P3"/"P6" PPM as a 3-channel image with mipmaps. False on failure.
bool read_pnm(DataFile* f, Image* out);
// "P2"/"P5" PGM as a 1-channel image, level 0 only. False on failure.
bool read_pgm(DataFile* f, Image* out);
// "J6"/"J7" (magic already read) as channels 3 or 4, with mipmaps.
bool read_predictive(const char* magic, DataFile* f, int channels, Image* out);
// By the first word: PPM, or predictive as 3 channels.
bool read_image_stream(DataFile* f, Image* out);
// A PNG by data name: 3 or 4 channels with mipmaps and its comment.
bool read_png(const char* name, Image* out);
// A picture by data name: a PNG when the name ends in ".png", else a PPM or
// predictive stream. False when it is missing or unreadable.
bool read_picture(const char* name, Image* out);
// 4 channels: a PNG (alpha 255 added to RGB), else a "J6"/"J7" file.
bool read_rgba(const char* name, Image* out);
// 16-bit grey samples, rows top first; no mipmaps. False on failure.
bool read_png_gray16(const char* name, std::vector<uint16_t>* samples, int* width, int* height);
// Writes an 8-bit RGB PNG from bottom-up rows (a GL read-back).
bool write_png_rgb(const char* name, const uint8_t* pixels, int width, int height);
// Writes a 16-bit grey PNG from samples in native order, rows top first.
bool write_png_gray16(const char* name, const uint16_t* samples, int width, int height);
// The last reader error, such as "Can't parse PPM header"; "" when none.
const char* image_error();
