// The null backend's window: there is none, so opening fails and frames never begin.
#include "platform/window.h"

const std::vector<DisplayMode>& display_modes() {
  // The single all-zero mode keeps the list from being empty for callers that read its first
  // entry.
  static const std::vector<DisplayMode> none = {{0, 0, 0, 0}};
  return none;
}

DisplayMode display_desktop_mode() {
  return {640, 480, 32, 0};
}

// Opening always fails, so there is never a current window and frames never begin.
GameWindow* gl_window_open(const char*, int, int, int, int, int, int, int) {
  return nullptr;
}

void gl_window_close(GameWindow*) {}

GameWindow* gl_window_current() {
  return nullptr;
}

void window_messages_handle(GameWindow*) {}

bool frame_begin(GameWindow*, FrameSize*) {
  return false;
}

bool frame_end(GameWindow*) {
  return false;
}

void window_set_mode(GameWindow*, bool, int, int) {}

bool window_fullscreen(GameWindow*) {
  return false;
}

// No GL functions can be found; every lookup returns null.
void* gl_proc_address(const char*) {
  return nullptr;
}

void gl_info_log() {}
void gl_state_init(bool) {}
void gl_frame_clear() {}
// There are no pixels to read, so the output vector is left untouched and false is returned.
bool gl_pixels_read(int, int, std::vector<uint8_t>*) {
  return false;
}
