// The display-mode list and the choice of a fullscreen mode for a size.
#include "platform/platform.h"
#include "platform/window.h"

// Only these bit depths get into the mode list; a mode of any other depth is logged with "
// (ignored)" and dropped.
bool display_depth_accepted(int depth) {
  return depth == 8 || depth == 15 || depth == 16 || depth == 24 || depth == 32;
}

std::vector<DisplayMode> display_modes_filter(const DisplayMode& desktop,
                                              const std::vector<DisplayMode>& enumerated) {
  std::vector<DisplayMode> list;
  // The desktop mode is checked first so that, when accepted, it heads the list, which also lets
  // it win ties in display_mode_choose.
  bool desktop_ok = display_depth_accepted(desktop.depth);
  log_printf("Registry mode is %dx%dx%d@%dhz%s\n", desktop.width, desktop.height, desktop.depth,
             desktop.refresh, desktop_ok ? "" : " (ignored)");
  if (desktop_ok) list.push_back(desktop);
  // Duplicates are judged on width, height and depth only, so the first refresh rate seen for a
  // size and depth is kept and later ones are skipped without a log line.
  for (const DisplayMode& m : enumerated) {
    bool listed = false;
    for (const DisplayMode& l : list) {
      listed = listed || (l.width == m.width && l.height == m.height && l.depth == m.depth);
    }
    if (listed) continue;
    bool ok = display_depth_accepted(m.depth);
    log_printf("Found mode %dx%dx%d@%dhz%s\n", m.width, m.height, m.depth, m.refresh,
               ok ? "" : " (ignored)");
    if (ok) list.push_back(m);
  }
  // A zero entry closes the list, and display_mode_choose stops scanning at it.
  list.push_back({0, 0, 0, 0});
  return list;
}

DisplayMode display_mode_choose(const std::vector<DisplayMode>& modes, int w, int h,
                                const DisplayMode& desktop) {
  // A zero width or height asks for the desktop mode unchanged.
  if (w == 0 || h == 0) return desktop;
  const DisplayMode* best = nullptr;
  for (const DisplayMode& m : modes) {
    if (m.width == 0 && m.height == 0) break;
    if (m.width < w || m.height < h) continue;
    // Picks the mode at least w by h with the smallest width plus height; for 640x480, 800x600
    // (sum 1400) beats 1024x768 (1792), and the strict comparison keeps the earlier mode on a tie.
    if (!best || m.width + m.height < best->width + best->height) best = &m;
  }
  // When no listed mode is large enough, the desktop mode is used.
  return best ? *best : desktop;
}
