// The SDL2 backend: message boxes and the fatal-exit close; the window and
// input live in backend_sdlwindow.cpp and backend_sdlinput.cpp.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>

#include "platform/platform.h"
#include "platform/window.h"

void platform_message_box(const char* caption, const char* text) {
  // Without a display SDL cannot show a box; the text then goes to standard error.
  bool have_display = getenv("DISPLAY") || getenv("WAYLAND_DISPLAY");
  if (!have_display ||
      SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption, text, nullptr) != 0) {
    fprintf(stderr, "%s: %s", caption, text);
    fflush(stderr);
  }
}

void platform_close_all() {
  gl_window_close(gl_window_current());
}
