// The X test extension's fake input, kept apart from the tests because the
// X11 headers define names (None, Status) that clash with the test framework's.
#include "x_input.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <cstring>

#include "x_windows.h"

namespace {

// Keeps one display connection and one target window for all the input calls: x_input_target must
// succeed first, since the key and pointer calls return false without both, and x_input_close
// clears them. Windows are found by walking the window tree depth first from the root, checking
// each window's title and, when asked, its _NET_WM_PID.
Display* dpy = nullptr;
Window target = 0;

}  // namespace

bool x_input_target(const char* title, long pid) {
  // The connection is reused across calls until x_input_close; a failed open is retried on the
  // next call.
  if (!dpy) dpy = XOpenDisplay(nullptr);
  if (!dpy) return false;
  int event, error, major, minor;
  if (!XTestQueryExtension(dpy, &event, &error, &major, &minor)) return false;
  Window w = 0;
  if (!x_window_titled(dpy, DefaultRootWindow(dpy), title, &w, pid)) return false;
  target = w;
  XWindowAttributes a;
  if (!XGetWindowAttributes(dpy, target, &a) || a.map_state != IsViewable) return false;
  // Focus goes to the target so faked keys reach it; XSync makes sure the server has applied the
  // request before returning.
  XSetInputFocus(dpy, target, RevertToParent, CurrentTime);
  XSync(dpy, False);
  return true;
}

bool x_key(const char* keysym, bool down) {
  if (!dpy || !target) return false;
  KeySym sym = XStringToKeysym(keysym);
  if (sym == NoSymbol) return false;
  // A keysym with no key in the current keyboard mapping gives code 0.
  KeyCode code = XKeysymToKeycode(dpy, sym);
  if (!code) return false;
  XTestFakeKeyEvent(dpy, code, down ? True : False, CurrentTime);
  XSync(dpy, False);
  return true;
}

bool x_key_tap(const char* keysym) {
  // The release is sent only when the press succeeded.
  return x_key(keysym, true) && x_key(keysym, false);
}

bool x_pointer_move(int x, int y) {
  if (!dpy || !target) return false;
  int rx, ry;
  Window child;
  // XTestFakeMotionEvent takes root-window positions, so client-area pixels are translated first.
  if (!XTranslateCoordinates(dpy, target, DefaultRootWindow(dpy), x, y, &rx, &ry, &child))
    return false;
  XTestFakeMotionEvent(dpy, DefaultScreen(dpy), rx, ry, CurrentTime);
  XSync(dpy, False);
  return true;
}

bool x_pointer_button(bool down) {
  if (!dpy || !target) return false;
  // Button 1 is the left mouse button.
  XTestFakeButtonEvent(dpy, 1, down ? True : False, CurrentTime);
  XSync(dpy, False);
  return true;
}

void x_input_close() {
  if (dpy) XCloseDisplay(dpy);
  dpy = nullptr;
  target = 0;
}

namespace {

// The process a window says it belongs to, or 0.
long window_pid(Display* display, Window w) {
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  // With only_if_exists set, an atom no client has made gives 0 and no property is read.
  Atom pid_atom = XInternAtom(display, "_NET_WM_PID", True);
  long pid = 0;
  if (pid_atom != 0 &&
      XGetWindowProperty(display, w, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &count,
                         &after, &data) == Success &&
      data && count == 1 && format == 32)
    pid = *reinterpret_cast<long*>(data);
  if (data) XFree(data);
  return pid;
}

}  // namespace

bool x_window_titled(Display* display, Window w, const char* title, Window* found, long pid) {
  char* name = nullptr;
  if (XFetchName(display, w, &name) && name) {
    bool match = strcmp(name, title) == 0 && (pid <= 0 || window_pid(display, w) == pid);
    XFree(name);
    if (match) {
      *found = w;
      return true;
    }
  }
  Window root, parent, *children = nullptr;
  unsigned n = 0;
  if (!XQueryTree(display, w, &root, &parent, &children, &n)) return false;
  bool hit = false;
  // The loop stops at the first hit, so the first match in depth-first order wins.
  for (unsigned i = 0; i < n && !hit; i++)
    hit = x_window_titled(display, children[i], title, found, pid);
  if (children) XFree(children);
  return hit;
}
