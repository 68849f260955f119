// PNG through libpng over the file layer: the 8-bit colour reader with its
// comment, ".info" sidecar and custom mipmap chains, the 16-bit grey height-map
// reader, and the screenshot and height-map writers.
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "files/files.h"
#include "files/image.h"
#include "files/image_local.h"
#include "files/write_beside.h"
#include "platform/platform.h"

namespace {

constexpr size_t png_signature_size = 8;
// Largest buffer libpng may allocate for one ancillary chunk (a compressed
// text chunk, say), in bytes.
constexpr png_alloc_size_t png_chunk_limit = 8 << 20;

// libpng's error path: no printing, straight back to the guarded call.
[[noreturn]] void png_error_quietly(png_structp png, png_const_charp) {
  png_longjmp(png, 1);
}

void png_warning_quietly(png_structp, png_const_charp) {}

// libpng sizes some buffers from lengths declared in the file (an ancillary
// chunk's, say) and, for ancillary chunks, treats an oversized length as a
// warning only. Refusing single allocations above this bound keeps a hostile
// header from reserving memory the file cannot back; libpng then skips the
// chunk or fails the read. In bytes; far above any real row or text chunk.
constexpr png_alloc_size_t png_allocation_limit = 64 << 20;

png_voidp png_allocate_bounded(png_structp, png_alloc_size_t size) {
  return size <= png_allocation_limit ? malloc(size) : nullptr;
}

void png_free_bounded(png_structp, png_voidp p) {
  free(p);
}

void png_read_data(png_structp png, png_bytep bytes, size_t n) {
  auto* f = static_cast<DataFile*>(png_get_io_ptr(png));
  if (data_read(f, bytes, n) != n) png_error(png, "file ends early");
}

void png_write_data(png_structp png, png_bytep bytes, size_t n) {
  auto* f = static_cast<DataFile*>(png_get_io_ptr(png));
  if (data_write(f, bytes, n) != n) png_error(png, "write failed");
}

void png_flush_data(png_structp png) {
  if (!data_flush(static_cast<DataFile*>(png_get_io_ptr(png)))) png_error(png, "write failed");
}

// Everything a guarded call works on. It lives in the caller's frame, so a
// libpng error that jumps back skips no destructor.
struct PngJob {
  png_structp png = nullptr;
  png_infop info = nullptr;
  png_infop end_info = nullptr;
  Image image;                    // the colour reader's result, level 0 first
  std::vector<uint8_t> bytes;     // the grey reader's rows, or the writer's rows
  std::vector<png_bytep> rows;    // row pointers for interlaced reads and writes
  bool sixteen_bit = false;       // the grey reader got 16-bit samples
  int width = 0, height = 0;      // the writer's size
  int color_type = 0, depth = 0;  // the writer's format
};

// Runs body with libpng's error return set up: a library error lands here and
// the call fails. body must hold no locals with destructors.
bool png_guarded(PngJob* job, bool (*body)(PngJob*)) {
  if (setjmp(png_jmpbuf(job->png))) return false;
  return body(job);
}

// Reads rows of row_bytes each into *out (grown as rows arrive, so a header
// that promises more rows than the file holds costs only what was read).
void png_read_rows(PngJob* job, std::vector<uint8_t>* out, size_t row_bytes, int height,
                   int passes) {
  png_structp png = job->png;
  if (passes == 1) {
    for (int y = 0; y < height; ++y) {
      out->resize((static_cast<size_t>(y) + 1) * row_bytes);
      png_read_row(png, out->data() + static_cast<size_t>(y) * row_bytes, nullptr);
    }
    return;
  }
  // Interlaced rows are revisited by every pass; they need the whole buffer.
  out->resize(static_cast<size_t>(height) * row_bytes);
  job->rows.resize(height);
  for (int y = 0; y < height; ++y) job->rows[y] = out->data() + static_cast<size_t>(y) * row_bytes;
  png_read_image(png, job->rows.data());
}

// Appends the values of a text chunk list to the comment.
void append_texts(png_structp png, png_infop info, std::string* comment) {
  png_textp texts = nullptr;
  int count = png_get_text(png, info, &texts, nullptr);
  for (int i = 0; i < count; ++i) {
    if (texts[i].text) comment->append(texts[i].text);
  }
}

// Reads the header past the signature and checks the size.
bool png_read_header(PngJob* job, png_uint_32* width, png_uint_32* height, int* depth,
                     int* color_type) {
  png_set_sig_bytes(job->png, png_signature_size);
  png_set_chunk_malloc_max(job->png, png_chunk_limit);
  png_read_info(job->png, job->info);
  int interlace;
  png_get_IHDR(job->png, job->info, width, height, depth, color_type, &interlace, nullptr, nullptr);
  return *width <= INT32_MAX && *height <= INT32_MAX &&
         image_size_plausible(static_cast<int>(*width), static_cast<int>(*height));
}

bool png_read_colour(PngJob* job) {
  png_structp png = job->png;
  png_uint_32 width, height;
  int depth, color_type;
  if (!png_read_header(job, &width, &height, &depth, &color_type)) return false;
  bool transparency = png_get_valid(png, job->info, PNG_INFO_tRNS) != 0;
  int channels = (color_type & PNG_COLOR_MASK_ALPHA) || transparency ? 4 : 3;
  if (color_type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (color_type == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (transparency) png_set_tRNS_to_alpha(png);
  if (depth == 16) png_set_strip_16(png);
  if (!(color_type & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(png);
  int passes = png_set_interlace_handling(png);
  png_read_update_info(png, job->info);
  size_t row_bytes = static_cast<size_t>(width) * channels;
  if (png_get_rowbytes(png, job->info) != row_bytes) return false;
  png_read_rows(job, &job->image.pixels, row_bytes, height, passes);
  png_read_end(png, job->end_info);
  job->image.width = width;
  job->image.height = height;
  job->image.channels = channels;
  append_texts(png, job->info, &job->image.comment);
  append_texts(png, job->end_info, &job->image.comment);
  return true;
}

bool png_read_gray16(PngJob* job) {
  png_structp png = job->png;
  png_uint_32 width, height;
  int depth, color_type;
  if (!png_read_header(job, &width, &height, &depth, &color_type)) return false;
  bool transparency = png_get_valid(png, job->info, PNG_INFO_tRNS) != 0;
  if (color_type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (color_type == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (depth == 16) png_set_swap(png);  // little-endian samples
  if ((color_type & PNG_COLOR_MASK_ALPHA) || transparency) png_set_strip_alpha(png);
  if (color_type & PNG_COLOR_MASK_COLOR) {
    png_set_rgb_to_gray(png, PNG_ERROR_ACTION_NONE, PNG_RGB_TO_GRAY_DEFAULT,
                        PNG_RGB_TO_GRAY_DEFAULT);
  }
  int passes = png_set_interlace_handling(png);
  png_read_update_info(png, job->info);
  job->sixteen_bit = png_get_bit_depth(png, job->info) == 16;
  size_t row_bytes = static_cast<size_t>(width) * (job->sixteen_bit ? 2 : 1);
  if (png_get_channels(png, job->info) != 1 || png_get_rowbytes(png, job->info) != row_bytes) {
    return false;
  }
  png_read_rows(job, &job->bytes, row_bytes, height, passes);
  png_read_end(png, job->end_info);
  job->width = width;
  job->height = height;
  return true;
}

bool png_write(PngJob* job) {
  png_set_IHDR(job->png, job->info, job->width, job->height, job->depth, job->color_type,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(job->png, job->info);
  png_write_image(job->png, job->rows.data());
  png_write_end(job->png, nullptr);
  return true;
}

// Opens name, checks the PNG signature and runs body as a reader.
bool png_read_file(const char* name, PngJob* job, bool (*body)(PngJob*)) {
  DataFile* f = data_open(name, "rb");
  if (!f) return image_fail("Can't open PNG");
  png_byte signature[png_signature_size];
  if (data_read(f, signature, sizeof signature) != sizeof signature ||
      png_sig_cmp(signature, 0, sizeof signature) != 0) {
    data_close(f);
    return image_fail("Not a PNG file");
  }
  job->png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, png_error_quietly,
                                      png_warning_quietly, nullptr, png_allocate_bounded,
                                      png_free_bounded);
  bool ok = false;
  if (job->png) {
    job->info = png_create_info_struct(job->png);
    job->end_info = png_create_info_struct(job->png);
    if (job->info && job->end_info) {
      png_set_read_fn(job->png, f, png_read_data);
      ok = png_guarded(job, body);
    }
    png_destroy_read_struct(&job->png, &job->info, &job->end_info);
  }
  data_close(f);
  return ok || image_fail("Can't read PNG");
}

// Sets a writer's size and format; false for an empty image.
bool png_job_begin(PngJob* job, int width, int height, int depth, int color_type) {
  if (width <= 0 || height <= 0) return image_fail("Can't write PNG");
  job->width = width;
  job->height = height;
  job->depth = depth;
  job->color_type = color_type;
  return true;
}

// Runs the writer for a prepared job into name, written beside it and renamed
// over it only when whole.
bool png_write_file(const char* name, PngJob* job) {
  DataFile* f = data_create_beside(name);
  if (!f) return image_fail("Can't create PNG");
  job->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, png_error_quietly,
                                     png_warning_quietly);
  bool ok = false;
  if (job->png) {
    job->info = png_create_info_struct(job->png);
    if (job->info) {
      png_set_write_fn(job->png, f, png_write_data, png_flush_data);
      ok = png_guarded(job, png_write);
    }
    png_destroy_write_struct(&job->png, &job->info);
  }
  if (!ok) {
    data_abandon_beside(f, name);
    return image_fail("Can't write PNG");
  }
  return data_finish_beside(f, name) || image_fail("Can't write PNG");
}

// Appends the whole sidecar file name + ".info", when there is one.
void append_sidecar(const char* name, std::string* comment) {
  std::string sidecar = std::string(name) + ".info";
  DataFile* f = data_open(sidecar.c_str(), "rb");
  if (!f) return;
  char buf[4096];
  size_t got;
  while ((got = data_read(f, buf, sizeof buf)) > 0) comment->append(buf, got);
  data_close(f);
}

// Takes the mipmap chain from the image itself: level 0 on top (two thirds
// of the height), the smaller levels packed below it. False when the
// height or the packing does not fit; the image is then left as it was.
bool take_custom_mipmaps(Image* image) {
  int full_width = image->width, full_height = image->height, channels = image->channels;
  if (2 * static_cast<int64_t>(full_height) % 3 != 0) return false;
  int height = static_cast<int>(2 * static_cast<int64_t>(full_height) / 3);
  std::vector<uint8_t> chain(image_chain_size(full_width, height, channels));
  uint8_t* dst = chain.data();
  int c = 0, r = 0, w = full_width, h = height;
  for (;;) {
    if (c + w > full_width || r + h > full_height) return false;
    for (int y = 0; y < h; ++y) {
      size_t src = (static_cast<size_t>(r + y) * full_width + c) * channels;
      size_t n = static_cast<size_t>(w) * channels;
      memcpy(dst, image->pixels.data() + src, n);
      dst += n;
    }
    if (w == 1 && h == 1) break;
    if (r + h < full_height) {
      r += h;
    } else {
      c += w;
    }
    w = std::max(1, w / 2);
    h = std::max(1, h / 2);
  }
  image->height = height;
  image->pixels = std::move(chain);
  return true;
}

}  // namespace

bool read_png(const char* name, Image* out) {
  PngJob job;
  if (!png_read_file(name, &job, png_read_colour)) return false;
  Image& image = job.image;
  append_sidecar(name, &image.comment);
  bool custom = image.comment.find("[mip_custom]") != std::string::npos;
  if (custom && !take_custom_mipmaps(&image)) {
    show_messagef("Warning: Invalid height for custom MIP map in '%.950s'", name);
    custom = false;
  }
  if (!custom) {
    image.pixels.resize(image_chain_size(image.width, image.height, image.channels));
    build_mipmaps(&image, image.comment.find("[mip_max_alpha]") != std::string::npos);
  }
  *out = std::move(image);
  return true;
}

bool read_rgba(const char* name, Image* out) {
  DataFile* f = data_open(name, "rb");
  if (!f) return image_fail("Can't open image");
  png_byte signature[png_signature_size];
  bool png = data_read(f, signature, sizeof signature) == sizeof signature &&
             png_sig_cmp(signature, 0, sizeof signature) == 0;
  data_close(f);
  if (png) {
    if (!read_png(name, out)) return false;
    if (out->channels == 3) {
      std::vector<uint8_t> rgba(out->pixels.size() / 3 * 4);
      for (size_t i = 0, j = 0; i < out->pixels.size(); i += 3, j += 4) {
        memcpy(&rgba[j], &out->pixels[i], 3);
        rgba[j + 3] = 255;
      }
      out->pixels = std::move(rgba);
      out->channels = 4;
    }
    return true;
  }
  f = data_open(name, "rb");
  if (!f) return image_fail("Can't open image");
  char magic[16] = "";
  bool ok = data_scanf(f, "%15s", magic) == 1 && read_predictive(magic, f, 4, out);
  data_close(f);
  return ok;
}

bool read_png_gray16(const char* name, std::vector<uint16_t>* samples, int* width, int* height) {
  PngJob job;
  if (!png_read_file(name, &job, png_read_gray16)) return false;
  size_t count = static_cast<size_t>(job.width) * job.height;
  samples->resize(count);
  const uint8_t* b = job.bytes.data();
  for (size_t i = 0; i < count; ++i) {
    (*samples)[i] = job.sixteen_bit ? static_cast<uint16_t>(b[2 * i] | b[2 * i + 1] << 8)
                                    : static_cast<uint16_t>(b[i] * 257);
  }
  *width = job.width;
  *height = job.height;
  return true;
}

bool write_png_rgb(const char* name, const uint8_t* pixels, int width, int height) {
  PngJob job;
  if (!png_job_begin(&job, width, height, 8, PNG_COLOR_TYPE_RGB)) return false;
  size_t row_bytes = static_cast<size_t>(width) * 3;
  // The rows arrive bottom-up; PNG stores the top row first.
  for (int y = height - 1; y >= 0; --y) {
    job.rows.push_back(const_cast<png_bytep>(pixels + static_cast<size_t>(y) * row_bytes));
  }
  return png_write_file(name, &job);
}

bool write_png_gray16(const char* name, const uint16_t* samples, int width, int height) {
  PngJob job;
  if (!png_job_begin(&job, width, height, 16, PNG_COLOR_TYPE_GRAY)) return false;
  size_t count = static_cast<size_t>(width) * height;
  job.bytes.resize(count * 2);
  for (size_t i = 0; i < count; ++i) {  // PNG samples are big-endian
    job.bytes[2 * i] = samples[i] >> 8;
    job.bytes[2 * i + 1] = samples[i] & 0xff;
  }
  for (int y = 0; y < height; ++y) {
    job.rows.push_back(job.bytes.data() + static_cast<size_t>(y) * width * 2);
  }
  return png_write_file(name, &job);
}
