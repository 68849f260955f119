// The SDL window: display modes, an OpenGL compatibility context, window
// messages turned into input events, the frame bracket and mode switches.
#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/backend_sdlinput.h"
#include "platform/input.h"
#include "platform/platform.h"
#include "platform/window.h"

// Holds the window state shared by the frame bracket, the mode switch and message handling, and
// the request that window_set_mode leaves for window_messages_handle.
struct GameWindow {
  std::string title;
  int width = 0, height = 0;  // client area, pixels: requested, then current
  int depth = 0;              // colour bits requested
  bool fullscreen = false;
  bool busy = false;  // a mode switch is under way; frames are skipped
  bool in_frame = false;  // between frame_begin and frame_end (one thread draws)
  // Set when gl_window_close starts tearing the window down.
  bool closing = false;
  bool minimized = false;  // minimized or hidden: nothing to draw into
  SDL_Window* window = nullptr;
  SDL_GLContext gl = nullptr;
  std::mutex window_mutex;  // held from frame_begin to frame_end
  // Written by window_set_mode and consumed by mode_switch at the next window_messages_handle.
  bool mode_pending = false;
  bool mode_fullscreen = false;
  int mode_w = 0, mode_h = 0;
};

namespace {

// The window that gl_ready and gl_proc_address consult; set after the SDL window exists and
// cleared when that window is closed.
GameWindow* current_window = nullptr;

bool video_ready() {
  // Once video is up the hints below are not set again, so repeated calls cost only this check.
  if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
  // Without a desktop to show it on, a window is refused rather than made
  // off screen, unless a video driver is asked for by name.
  if (!getenv("DISPLAY") && !getenv("WAYLAND_DISPLAY") && !getenv("SDL_VIDEODRIVER")) {
    SDL_SetError("no display");
    return false;
  }
  // The close box only asks; the game decides when the window goes.
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  // Joysticks keep reporting while another window has the focus.
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  // The hints are set before the subsystem starts so they apply to it; true only when startup
  // succeeded.
  return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
}

// Depth is the bit count in SDL's pixel format, so a 32-bit format reports 32.
DisplayMode mode_from_sdl(const SDL_DisplayMode& m) {
  return {m.w, m.h, static_cast<int>(SDL_BITSPERPIXEL(m.format)), m.refresh_rate};
}

// Switches the window into the fullscreen mode chosen for w × h.
void fullscreen_enter(GameWindow* win, int w, int h) {
  // display_mode_choose picks among the filtered modes; when it lands on the desktop size, desktop
  // fullscreen is used and no real mode change happens.
  DisplayMode desktop = display_desktop_mode();
  DisplayMode chosen = display_mode_choose(display_modes(), w, h, desktop);
  if (chosen.width == desktop.width && chosen.height == desktop.height) {
    SDL_SetWindowFullscreen(win->window, SDL_WINDOW_FULLSCREEN_DESKTOP);
  } else {
    SDL_DisplayMode mode{};
    SDL_DisplayMode want{SDL_PIXELFORMAT_UNKNOWN, chosen.width, chosen.height, 0, nullptr};
    // Display 0 only; if SDL finds no close mode, the window goes fullscreen with the display mode
    // it already has.
    if (SDL_GetClosestDisplayMode(0, &want, &mode)) SDL_SetWindowDisplayMode(win->window, &mode);
    SDL_SetWindowFullscreen(win->window, SDL_WINDOW_FULLSCREEN);
  }
  win->fullscreen = true;
}

void mode_switch(GameWindow* win) {
  // Cleared first, so a request made while this one runs is kept for the next pass.
  win->mode_pending = false;
  {
    // Taking the lock waits for any frame still open, since frame_begin holds it until frame_end;
    // after busy is set, frame_begin gives no frame until the switch is over.
    std::lock_guard<std::mutex> lock(win->window_mutex);
    win->busy = true;
  }
  if (win->mode_fullscreen) {
    fullscreen_enter(win, win->mode_w, win->mode_h);
  } else {
    SDL_SetWindowFullscreen(win->window, 0);
    win->fullscreen = false;
    DisplayMode desktop = display_desktop_mode();
    int w = win->mode_w, h = win->mode_h;
    // A zero width or height means the desktop size, as in gl_window_open.
    if (w == 0 || h == 0) {
      w = desktop.width;
      h = desktop.height;
    }
    SDL_SetWindowSize(win->window, w, h);
    SDL_SetWindowPosition(win->window, 0, 0);
    SDL_ShowWindow(win->window);
  }
  std::lock_guard<std::mutex> lock(win->window_mutex);
  win->busy = false;
}

// Only size and visibility are tracked here; the close box just queues button_close and the window
// stays until the game closes it.
void window_event(GameWindow* win, const SDL_WindowEvent& ev) {
  switch (ev.event) {
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      win->width = ev.data1;
      win->height = ev.data2;
      log_printf("WM_SIZE message %dx%d\n", ev.data1, ev.data2);
      break;
    case SDL_WINDOWEVENT_MINIMIZED:
    case SDL_WINDOWEVENT_HIDDEN:
      win->minimized = true;
      break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
    case SDL_WINDOWEVENT_SHOWN:
      win->minimized = false;
      break;
    case SDL_WINDOWEVENT_CLOSE:
      event_queue_push({button_close, true, sdl_event_time(ev.timestamp)});
      break;
    default:
      break;
  }
}

// GL 1.x entry points, fetched through SDL so the game needs no GL link.
using GlClearColor = void (*)(float, float, float, float);
using GlUint = void (*)(unsigned);
using GlPixelStorei = void (*)(unsigned, int);
using GlGetString = const unsigned char* (*)(unsigned);
using GlReadPixels = void (*)(int, int, int, int, unsigned, unsigned, void*);

template <typename F>
F gl_proc(const char* name) {
  // Returns null for names the driver lacks; every caller checks before calling.
  return reinterpret_cast<F>(SDL_GL_GetProcAddress(name));
}

// Standard OpenGL enum values used by the calls below, written out since no GL header is included.
constexpr unsigned gl_color_buffer_bit = 0x4000;
constexpr unsigned gl_depth_buffer_bit = 0x0100;
constexpr unsigned gl_cull_face = 0x0B44;
constexpr unsigned gl_pack_alignment = 0x0D05;
constexpr unsigned gl_unpack_alignment = 0x0CF5;
constexpr unsigned gl_flat = 0x1D00;
constexpr unsigned gl_vendor = 0x1F00;
constexpr unsigned gl_renderer = 0x1F01;
constexpr unsigned gl_version = 0x1F02;
constexpr unsigned gl_extensions = 0x1F03;
constexpr unsigned gl_rgb = 0x1907;
constexpr unsigned gl_unsigned_byte = 0x1401;

bool gl_ready() {
  return current_window && current_window->gl;
}

}  // namespace

// Built once: a first call made before video could start caches the filtered result of an empty
// list for good.
const std::vector<DisplayMode>& display_modes() {
  static std::vector<DisplayMode> modes;
  static bool built = false;
  if (built) return modes;
  built = true;
  std::vector<DisplayMode> found;
  if (video_ready()) {
    for (int i = 0; i < SDL_GetNumDisplayModes(0); i++) {
      SDL_DisplayMode m;
      if (SDL_GetDisplayMode(0, i, &m) == 0) found.push_back(mode_from_sdl(m));
    }
  }
  modes = display_modes_filter(display_desktop_mode(), found);
  return modes;
}

DisplayMode display_desktop_mode() {
  SDL_DisplayMode m;
  if (video_ready() && SDL_GetDesktopDisplayMode(0, &m) == 0) return mode_from_sdl(m);
  // Fallback when video cannot start or the desktop mode cannot be read: 640 x 480 with depth and
  // refresh 0.
  return {640, 480, 0, 0};
}

GameWindow* gl_window_open(const char* title, int w, int h, int flags, int alpha_bits,
                           int depth_bits, int stencil_bits, int accum_bits) {
  // Builds the mode cache before the window exists, so later mode choices do not query SDL
  // mid-game.
  display_modes();
  // Window messages are always handled on the game's thread: SDL wants its
  // events pumped where the window was made.
  option_bool("threaded", false);
  log_printf("Options:\n");
  log_printf("%10s [%s]\n", "threaded:", "off");
  // Joysticks need their subsystem before sdl_input_open runs the roll call; a failure here
  // reports the same error as a failed window.
  if (!video_ready() || SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) != 0) {
    log_printf("SDL: %s\n", SDL_GetError());
    platform_error("Can't create window!");
    return nullptr;
  }

  auto* win = new GameWindow;
  win->title = title;
  win->depth = flags & window_flag_depth_mask;
  bool fullscreen = flags & window_flag_fullscreen;
  if (w == 0 || h == 0) {
    DisplayMode desktop = display_desktop_mode();
    w = desktop.width;
    h = desktop.height;
  }
  win->width = w;
  win->height = h;

  // The pixel format is asked for before the window exists: SDL picks the
  // visual when it creates the window.
  log_printf("Choosing pixel format\n");
  // 32-bit depth asks for 24 colour bits; more than 16 bits gives 8 per channel, 1 to 16 gives 5
  // (16 means 5/5/5), and 0 leaves the size to the driver.
  int colour = win->depth == 32 ? 24 : win->depth;
  int channel = colour > 16 ? 8 : colour > 0 ? 5 : 0;
  SDL_GL_ResetAttributes();
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, channel);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, channel);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, channel);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, alpha_bits);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, depth_bits);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, stencil_bits);
  // The accumulation bits are split evenly, for example 32 gives 8 per channel.
  SDL_GL_SetAttribute(SDL_GL_ACCUM_RED_SIZE, accum_bits / 4);
  SDL_GL_SetAttribute(SDL_GL_ACCUM_GREEN_SIZE, accum_bits / 4);
  SDL_GL_SetAttribute(SDL_GL_ACCUM_BLUE_SIZE, accum_bits / 4);
  SDL_GL_SetAttribute(SDL_GL_ACCUM_ALPHA_SIZE, accum_bits / 4);

  log_printf("Creating window\n");
  win->window = SDL_CreateWindow(title, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, w, h,
                                 SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
  if (!win->window) {
    log_printf("SDL: %s\n", SDL_GetError());
    platform_error("Can't create window!");
    delete win;
    return nullptr;
  }
  current_window = win;
  SDL_DisableScreenSaver();
  if (fullscreen) fullscreen_enter(win, w, h);
  SDL_ShowWindow(win->window);
  SDL_RaiseWindow(win->window);

  // Runs after the window exists and is shown, so text input and the input devices are set up for
  // it.
  sdl_input_open();  // also registers the cursor, mouse and joystick aliases

  log_printf("Setting pixel format %d\n", static_cast<int>(SDL_GetWindowPixelFormat(win->window)));
  log_printf("Creating OpenGL context\n");
  win->gl = SDL_GL_CreateContext(win->window);
  if (!win->gl || SDL_GL_MakeCurrent(win->window, win->gl) != 0) {
    log_printf("SDL: %s\n", SDL_GetError());
    log_printf("Couldn't create OpenGL context\n");
    // gl_window_close also closes the input just opened and deletes win, so nothing here must
    // touch win afterwards.
    gl_window_close(win);
    return nullptr;
  }
  int actual_w, actual_h;
  // The size is read back because fullscreen or the window manager may have changed it from the
  // request.
  SDL_GetWindowSize(win->window, &actual_w, &actual_h);
  win->width = actual_w;
  win->height = actual_h;
  return win;
}

void gl_window_close(GameWindow* win) {
  if (!win) return;
  win->closing = true;
  if (win->gl) {
    log_printf("Deleting OpenGL context\n");
    // The context is released before it is deleted, and both happen before the window it was made
    // for is destroyed.
    SDL_GL_MakeCurrent(win->window, nullptr);
    SDL_GL_DeleteContext(win->gl);
    win->gl = nullptr;
  }
  sdl_input_close();
  SDL_StopTextInput();
  if (win->window) {
    log_printf("Destroying window\n");
    SDL_DestroyWindow(win->window);  // also gives the desktop its mode back
  }
  if (current_window == win) current_window = nullptr;
  delete win;
  // Subsystems are shut down last, after every joystick device has been closed by sdl_input_close.
  SDL_QuitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
  log_printf("Window shutdown complete\n");
}

GameWindow* gl_window_current() {
  return current_window;
}

void window_messages_handle(GameWindow* win) {
  if (!win || !win->window) return;
  // A pending switch is applied before pumping, so the size events it causes are handled in this
  // same pass.
  if (win->mode_pending) mode_switch(win);
  SDL_Event ev;
  while (SDL_PollEvent(&ev)) {
    if (ev.type == SDL_WINDOWEVENT) {
      // Window events for any other window id are dropped.
      if (ev.window.windowID == SDL_GetWindowID(win->window)) window_event(win, ev.window);
    } else if (ev.type == SDL_QUIT) {
      // Asked from outside (a signal, the session ending): the same as the close box.
      event_queue_push({button_close, true, sdl_event_time(ev.quit.timestamp)});
    } else {
      sdl_input_event(ev);
    }
  }
}

bool frame_begin(GameWindow* win, FrameSize* size) {
  if (!win || !win->gl) return false;
  Uint32 flags = SDL_GetWindowFlags(win->window);
  // Both the tracked flag and SDL's own flags are checked, so a window hidden before its events
  // were pumped still gets no frame.
  if (win->minimized || (flags & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN))) return false;
  // A frame asked for inside a frame (a loading screen drawn while one is
  // open) gets none rather than waiting on itself.
  if (win->in_frame) return false;
  // On success this lock stays held until frame_end, which must follow every true return.
  win->window_mutex.lock();
  if (win->busy) {
    win->window_mutex.unlock();
    return false;
  }
  // The drawable size is used because it can differ from the window size on high-DPI displays.
  SDL_GL_GetDrawableSize(win->window, &size->width, &size->height);
  win->in_frame = true;
  return true;
}

bool frame_end(GameWindow* win) {
  // Must follow a frame_begin that returned true; the unlock below releases the lock taken there.
  SDL_GL_SwapWindow(win->window);  // SDL 2 reports no failure here
  win->in_frame = false;
  win->window_mutex.unlock();
  return true;
}

void window_set_mode(GameWindow* win, bool fullscreen, int w, int h) {
  if (!win) return;
  // Only records the request; window_messages_handle applies it on the window's thread.
  win->mode_pending = true;
  win->mode_fullscreen = fullscreen;
  win->mode_w = w;
  win->mode_h = h;
}

bool window_fullscreen(GameWindow* win) {
  return win && win->fullscreen;
}

void* gl_proc_address(const char* name) {
  // Without a current window, and so without a context, no address is looked up.
  if (!gl_window_current()) return nullptr;
  return SDL_GL_GetProcAddress(name);
}

void gl_info_log() {
  if (!gl_ready()) return;
  auto get = gl_proc<GlGetString>("glGetString");
  // Missing strings come back empty, so the log lines are always written.
  auto text = [&](unsigned what) {
    const unsigned char* s = get ? get(what) : nullptr;
    return s ? reinterpret_cast<const char*>(s) : "";
  };
  log_printf("GL_VENDOR: %s\n", text(gl_vendor));
  log_printf("GL_RENDERER: %s\n", text(gl_renderer));
  log_printf("GL_VERSION: %s\n", text(gl_version));
  log_printf("GL_EXTENSIONS: %s\n", text(gl_extensions));
}

void gl_state_init(bool flat) {
  if (!gl_ready()) return;
  auto clear = gl_proc<GlUint>("glClear");
  auto clear_colour = gl_proc<GlClearColor>("glClearColor");
  auto enable = gl_proc<GlUint>("glEnable");
  auto store = gl_proc<GlPixelStorei>("glPixelStorei");
  auto shade = gl_proc<GlUint>("glShadeModel");
  // If any entry point is missing, no state at all is set.
  if (!clear || !clear_colour || !enable || !store || !shade) return;
  // This clear uses whatever clear colour was in effect before; the colour set next applies to
  // later clears.
  clear(gl_color_buffer_bit);
  clear_colour(0.196078f, 0.6f, 0.8f, 0);
  enable(gl_cull_face);
  // An alignment of 1 keeps pixel rows tightly packed, which is what the w × h × 3 buffer in
  // gl_pixels_read relies on.
  store(gl_pack_alignment, 1);
  store(gl_unpack_alignment, 1);
  if (flat) shade(gl_flat);
}

void gl_frame_clear() {
  if (!gl_ready()) return;
  // Looked up on the first call made while a context is current, then reused by every later call.
  static GlUint clear = gl_proc<GlUint>("glClear");
  if (clear) clear(gl_color_buffer_bit | gl_depth_buffer_bit);
}

bool gl_pixels_read(int w, int h, std::vector<uint8_t>* rgb) {
  if (!gl_ready() || w <= 0 || h <= 0) return false;
  auto read = gl_proc<GlReadPixels>("glReadPixels");
  auto store = gl_proc<GlPixelStorei>("glPixelStorei");
  if (!read || !store) return false;
  // Size is computed in size_t before multiplying; example: 640 × 480 gives 921600 bytes, with
  // rows stored bottom row first as glReadPixels returns them.
  rgb->assign(static_cast<size_t>(w) * h * 3, 0);
  store(gl_pack_alignment, 1);
  read(0, 0, w, h, gl_rgb, gl_unsigned_byte, rgb->data());
  return true;
}
