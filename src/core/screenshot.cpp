// Screenshots: the window's pixels written as "screenshot%03d.png" in the
// home directory, numbered on from the highest number already on disk.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/core.h"
#include "files/files.h"
#include "files/image.h"
#include "platform/platform.h"
#include "platform/window.h"

namespace {

int next_number = -1;  // -1 until the data files have been looked through

// The largest n of the data files named "screenshot<n>...", or 0.
int screenshot_number_highest() {
  int highest = 0;
  for (const char* const* name = data_file_names(); name && *name; name++) {
    if (strncmp(*name, "screenshot", 10) != 0) continue;
    const char* digits = *name + 10;
    if (*digits < '0' || *digits > '9') continue;
    long n = strtol(digits, nullptr, 10);
    if (n > highest && n < 1000000) highest = static_cast<int>(n);
  }
  return highest;
}

}  // namespace

int screenshot_number_next() {
  if (next_number < 0) next_number = screenshot_number_highest() + 1;
  return next_number++;
}

void screenshot_reset() {
  next_number = -1;
}

bool screenshot_take() {
  int w = window_width, h = window_height;
  std::vector<uint8_t> pixels;
  if (!game_window || w <= 0 || h <= 0 || !gl_pixels_read(w, h, &pixels)) return false;
  int n = screenshot_number_next();
  char name[64];
  snprintf(name, sizeof name, "@screenshot%03d.png", n);
  if (!write_png_rgb(name, pixels.data(), w, h)) return false;
  show_messagef("Saved \"screenshot%03d.png\"", n);
  return true;
}
