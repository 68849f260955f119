// Reading back what a window shows through the X server, as a player sees it.
#pragma once

#include <cstdint>
#include <vector>

// The client area of the window titled title that process pid made: rows
// from the top, 3 bytes (r, g, b) per pixel. False when there is no such
// window or it cannot be read.
bool x_window_pixels(const char* title, long pid, std::vector<uint8_t>* rgb, int* width,
                     int* height);
