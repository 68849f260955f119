// Close-box presses through Xlib, kept apart from the tests because the X11
// headers define names (None, Status) that clash with the test framework's.
#include "close_box.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstring>

#include "x_windows.h"

namespace {

void delete_request_send(Display* dpy, Window w) {
  XEvent x{};
  x.xclient.type = ClientMessage;
  x.xclient.window = w;
  x.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
  x.xclient.format = 32;
  x.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
  x.xclient.data.l[1] = CurrentTime;
  XSendEvent(dpy, w, False, NoEventMask, &x);
  XFlush(dpy);
}

}  // namespace

bool close_box_press(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  delete_request_send(info.info.x11.display, info.info.x11.window);
  return true;
}

bool close_box_press_titled(const char* title) {
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) return false;
  Window w = 0;
  bool found = x_window_titled(dpy, DefaultRootWindow(dpy), title, &w);
  if (found) delete_request_send(dpy, w);
  XCloseDisplay(dpy);
  return found;
}
