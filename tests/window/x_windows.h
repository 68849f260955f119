// Finding a top-level X11 window by its title, for the test helpers that
// talk to the X server directly (never included by the tests themselves).
#pragma once

#include <X11/Xlib.h>

// Searches w and its descendants for a window named title; with pid > 0 only
// a window that process made (_NET_WM_PID) is taken.
bool x_window_titled(Display* dpy, Window w, const char* title, Window* found, long pid = 0);
