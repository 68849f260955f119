// The SDL2 backend: the game's window, input and audio (filled in as they land).
#include <SDL.h>

#include <cstdio>
#include <cstdlib>

#include "platform/platform.h"

void platform_message_box(const char* caption, const char* text) {
  // Without a display SDL cannot show a box; the text then goes to standard error.
  bool have_display = getenv("DISPLAY") || getenv("WAYLAND_DISPLAY");
  if (!have_display ||
      SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption, text, nullptr) != 0) {
    fprintf(stderr, "%s: %s", caption, text);
    fflush(stderr);
  }
}

void platform_close_all() {}
