// Helpers shared by the image readers (image.cpp and png.cpp).
#pragma once

#include <cstdint>

struct DataFile;

// Largest image accepted, in level-0 pixels; larger headers are rejected
// before anything is allocated.
constexpr int64_t image_max_pixels = int64_t{64} << 20;

// Keeps error as the text image_error() returns, and returns false.
bool image_fail(const char* error);
// True when both sizes are positive and the pixel count is within the limit.
bool image_size_plausible(int width, int height);
// Skips any number of comment lines beginning with '#' (and white space before them).
void skip_image_comments(DataFile* f);
