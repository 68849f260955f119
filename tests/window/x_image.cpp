// Reading a window's pixels back with XGetImage.
#include "x_image.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "x_windows.h"

// Finds the window by title, and by pid when one is given, on its own display connection and reads
// it only when mapped and viewable. XGetImage copies the whole client area, and each channel is
// masked and shifted right by its mask's trailing zero count, so a red mask of 0xff0000 yields
// bits 16 to 23. The connection closes on every path after it opens.
bool x_window_pixels(const char* title, long pid, std::vector<uint8_t>* rgb, int* width,
                     int* height) {
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) return false;
  Window w = 0;
  bool ok = false;
  XWindowAttributes a;
  if (x_window_titled(dpy, DefaultRootWindow(dpy), title, &w, pid) &&
      XGetWindowAttributes(dpy, w, &a) && a.map_state == IsViewable) {
    if (XImage* image = XGetImage(dpy, w, 0, 0, a.width, a.height, AllPlanes, ZPixmap)) {
      *width = a.width;
      *height = a.height;
      rgb->resize(static_cast<size_t>(a.width) * a.height * 3);
      for (int y = 0; y < a.height; y++)
        for (int x = 0; x < a.width; x++) {
          unsigned long p = XGetPixel(image, x, y);
          uint8_t* out = &(*rgb)[(static_cast<size_t>(y) * a.width + x) * 3];
          out[0] = static_cast<uint8_t>((p & image->red_mask) >> __builtin_ctzl(image->red_mask));
          out[1] =
              static_cast<uint8_t>((p & image->green_mask) >> __builtin_ctzl(image->green_mask));
          out[2] = static_cast<uint8_t>((p & image->blue_mask) >> __builtin_ctzl(image->blue_mask));
        }
      XDestroyImage(image);
      ok = true;
    }
  }
  XCloseDisplay(dpy);
  return ok;
}
