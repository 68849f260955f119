// The game window and its GL context: the display-mode list, opening and
// closing, the frame bracket and run-time mode switches. The mode choice is
// plain code here; everything else is the backend's (SDL for the game, a
// null one that never opens a window for headless programs and tests).
#pragma once

#include <cstdint>
#include <vector>

struct GameWindow;

// ---- Display modes ----

struct DisplayMode {
  int width, height;  // pixels
  int depth;          // bits per pixel
  int refresh;        // hertz, 0 when unknown
};

// Whether the colour depth is one the game draws in (8, 15, 16, 24, 32).
bool display_depth_accepted(int depth);
// The mode list: the desktop mode first when its depth is accepted, then each
// other accepted mode not already listed with the same size and depth. Logs
// each mode found, accepted or ignored. Ends with an all-zero entry.
std::vector<DisplayMode> display_modes_filter(const DisplayMode& desktop,
                                              const std::vector<DisplayMode>& enumerated);
// The size to switch to for a fullscreen request of w × h: the listed mode of
// at least that size with the smallest width + height (the first on ties);
// the desktop size when w or h is 0 or no mode is large enough.
DisplayMode display_mode_choose(const std::vector<DisplayMode>& modes, int w, int h,
                                const DisplayMode& desktop);

// ---- Porting contract: window and GL context ----

constexpr int window_flag_depth_mask = 0xff;  // colour bits in the low byte
constexpr int window_flag_fullscreen = 0x200;

struct FrameSize {
  int width, height;  // the drawable client area, pixels
};

// The display modes, built once (the null backend has none).
const std::vector<DisplayMode>& display_modes();
// The desktop's current mode (640 × 480 when it cannot be read).
DisplayMode display_desktop_mode();
// Opens the window, its input devices and a double-buffered GL context; nullptr on failure.
GameWindow* gl_window_open(const char* title, int w, int h, int flags, int alpha_bits,
                           int depth_bits, int stencil_bits, int accum_bits);
// Closes the context, the input devices and the window.
void gl_window_close(GameWindow* win);
// The window opened last and not yet closed, or nullptr.
GameWindow* gl_window_current();
// Handles pending window-system messages, turning them into input events.
void window_messages_handle(GameWindow* win);
// Starts a frame: false (and no frame) when there is no context, the window is
// minimized or hidden, or busy; otherwise the drawable size.
bool frame_begin(GameWindow* win, FrameSize* size);
// Presents the back buffer and ends the frame; false when that failed.
bool frame_end(GameWindow* win);
// Asks for fullscreen (a display mode for w × h) or windowed (client area
// w × h, the desktop size when either is 0); done when messages are next handled.
void window_set_mode(GameWindow* win, bool fullscreen, int w, int h);
// Whether the window covers a switched display mode.
bool window_fullscreen(GameWindow* win);

// ---- GL helpers the start-up and the empty frame need ----

// The address of a GL function of the current context (extension entry
// points included), or nullptr when there is no context or no such function.
void* gl_proc_address(const char* name);

// Logs the GL vendor, renderer, version and extensions.
void gl_info_log();
// The starting GL state: clear colour, back-face culling, byte-aligned
// pixel rows, flat shading when asked.
void gl_state_init(bool flat);
// Clears the colour and depth buffers (the frame drawn while nothing else is).
void gl_frame_clear();
// Reads the back buffer's bottom-left w × h pixels as RGB bytes, rows
// bottom-up; false without a context.
bool gl_pixels_read(int w, int h, std::vector<uint8_t>* rgb);
