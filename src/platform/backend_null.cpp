// The null backend: no window, no sound, no input. Messages go to standard error.
#include <cstdio>

#include "platform/platform.h"

void platform_message_box(const char* caption, const char* text) {
  fprintf(stderr, "%s: %s", caption, text);
  fflush(stderr);
}

void platform_close_all() {}

// No sound device: the game runs silent (the read-back driver still mixes).
struct AudioDriver;
const AudioDriver* platform_audio_driver() {
  return nullptr;
}
