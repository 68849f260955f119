// Pressing a window's close box from outside, as a window manager does.
#pragma once

#include <SDL.h>

// Sends the window WM_DELETE_WINDOW; false when it is not an X11 window.
bool close_box_press(SDL_Window* window);
// The same for the first top-level X11 window titled title on the display;
// false when there is none yet.
bool close_box_press_titled(const char* title);
