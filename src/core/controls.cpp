// Control bindings: key codes and axes for the twenty bindings, the riding
// channels, their application to a bike each tick, and binding capture.
#include "core/controls.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bike/bike.h"
#include "core/core.h"
#include "files/files.h"
#include "platform/input.h"
#include "platform/platform.h"

// Maps bound keys and axes to riding channels and feeds them to a bike each tick. bind_all turns
// each binding setting into a key code in binding_codes or an axis handle in binding_axes.
// control_event sets row values from key events, and control_channels_for_tick reads the axes,
// sums the rows into channels and clears finished taps. apply_controls then hands those channels
// to the bike. The capture functions replace one binding from a key press or a moved axis, and
// capture_tick hands the chosen axis handle over to binding_axes.
ControlRow control_rows[control_row_count] = {
    {binding_left, channel_steer, +1, 0},
    {binding_right, channel_steer, -1, 0},
    {binding_throttle, channel_throttle, +1, 0},
    {binding_front_brake, channel_front_brake, +1, 0},
    {binding_rear_brake, channel_rear_brake, +1, 0},
    {binding_upshift, channel_shift, +1, 0},
    {binding_downshift, channel_shift, -1, 0},
    {binding_clutch, channel_clutch, +1, 0},
    {binding_dab, channel_sit, +1, 0},
    {binding_back_up, channel_back_up, +1, 0},
    {binding_lean_forward, channel_lean, -1, 0},
    {binding_lean_backward, channel_lean, +1, 0},
};

// 0 means no key, and control_event ignores code 0, so an unbound row never matches a key event.
uint32_t binding_codes[settings_binding_count];

namespace {

// Null for a binding that uses a key. A non-null handle makes control_channels_for_tick overwrite
// the row value every tick.
AxisHandle* binding_axes[settings_binding_count];
AxisHandle* cursor_axes[2];

const char* const menu_key_names[menu_key_count] = {
    "up",  "down",  "left",        "right",        "enter",   "keypad enter",
    "esc", "pause", "cursor-left", "cursor-right", "page up", "page down",
};

// The sit channel's value at the previous tick, and the sticky toggle.
float sit_previous = 0;
bool sit_toggle = false;

// Per control row: pressed since the channels were last summed, and a
// release that waits until they have been, so a tap shorter than a tick
// still reaches the tick it happened in.
bool pressed_since_tick[control_row_count];
bool release_waiting[control_row_count];

// Binding capture.
int capturing = -1;
// Opened by start_capture. When capture ends, every handle here is closed except one kept axis,
// which moves to binding_axes.
std::vector<AxisHandle*> capture_axes;

void capture_axes_close(AxisHandle* keep) {
  for (AxisHandle* a : capture_axes) {
    if (a != keep) axis_close(a);
  }
  capture_axes.clear();
}

void capture_end(AxisHandle* keep) {
  capture_axes_close(keep);
  capturing = -1;
  if (debug_level >= 1) log_printf("Done watching pots\n");
}

}  // namespace

// Example: raw 16384 with range 1/16..15/16 gives (0.5-0.0625)/0.875 = 0.5. A negative range maps
// raw -16384 to 0.5 the same way. An empty range returns 0 and so avoids dividing by zero.
float axis_range_map(int raw, double range_start, double range_end) {
  if (range_end == range_start) return 0;
  double v = (raw / 32768.0 - range_start) / (range_end - range_start);
  return static_cast<float>(std::clamp(v, 0.0, 1.0));
}

void bindings_free() {
  for (AxisHandle*& a : binding_axes) {
    axis_close(a);
    a = nullptr;
  }
  for (AxisHandle*& a : cursor_axes) {
    axis_close(a);
    a = nullptr;
  }
  capture_axes_close(nullptr);
  capturing = -1;
}

void bind_all(GameWindow* win) {
  // Closes earlier handles first, so calling this again does not leave the old axes open.
  bindings_free();
  cursor_axes[0] = axis_open(win, "cursor-x");
  cursor_axes[1] = axis_open(win, "cursor-y");
  for (int i = 0; i < settings_binding_count; i++) {
    const BindingSetting& b = setting_bindings[i];
    binding_codes[i] = 0;
    // A key takes precedence over an axis. A key name the platform does not know leaves code 0.
    if (b.key) {
      if (!button_code(win, b.key, &binding_codes[i])) binding_codes[i] = 0;
    } else if (b.axis) {
      binding_axes[i] = axis_open(win, b.axis);
    }
  }
  for (int i = 0; i < menu_key_count; i++) {
    if (!button_code(win, menu_key_names[i], &menu_key_codes[i])) menu_key_codes[i] = 0;
  }
}

void cursor_read(int* x, int* y) {
  *x = cursor_axes[0] ? axis_read(cursor_axes[0]) : 0;
  *y = cursor_axes[1] ? axis_read(cursor_axes[1]) : 0;
}

// One key can drive several rows, so the loop does not stop at the first match. A press cancels a
// pending release. A release is deferred only when the press came after the last tick.
void control_event(uint32_t code, bool down) {
  if (code == 0) return;
  for (int i = 0; i < control_row_count; i++) {
    ControlRow& row = control_rows[i];
    if (binding_codes[row.binding] != code) continue;
    if (down) {
      row.value = 1.0f;
      pressed_since_tick[i] = true;
      release_waiting[i] = false;
    } else if (pressed_since_tick[i]) {
      release_waiting[i] = true;
    } else {
      row.value = 0.0f;
    }
  }
}

void control_channels_for_tick(float channels[control_channel_count]) {
  for (ControlRow& row : control_rows) {
    AxisHandle* axis = binding_axes[row.binding];
    const BindingSetting& b = setting_bindings[row.binding];
    if (axis) row.value = axis_range_map(axis_read(axis), b.range_start, b.range_end);
  }
  // Rows sharing a channel cancel out. For example, left (+1) and right (-1) held together give a
  // steer of 0.
  std::fill(channels, channels + control_channel_count, 0.0f);
  for (const ControlRow& row : control_rows) channels[row.channel] += row.scale * row.value;
  // Clears the flags only after summing, so a press and release within one tick still counted as 1
  // for that tick.
  for (int i = 0; i < control_row_count; i++) {
    if (release_waiting[i]) control_rows[i].value = 0.0f;
    pressed_since_tick[i] = release_waiting[i] = false;
  }
}

void apply_controls(Bike* bike, const float channels[control_channel_count]) {
  float steer = channels[channel_steer];
  if (setting_reverse_steering.index == 1) steer = -steer;
  set_steer(bike, steer);
  set_front_brake(bike, channels[channel_front_brake]);
  set_rear_brake(bike, channels[channel_rear_brake]);
  set_throttle(bike, channels[channel_throttle]);
  float sit = channels[channel_sit];
  if (setting_sticky_dab.index == 1) {
    // Only a rising crossing of 0.5 flips the toggle. Holding the key keeps it, and a second press
    // turns it off.
    if (sit_previous < 0.5f && sit >= 0.5f) sit_toggle = !sit_toggle;
    set_sit(bike, sit_toggle ? 1.0f : 0.0f);
  } else {
    set_sit(bike, sit);
  }
  // Updated in both modes, so switching to sticky later does not see an old edge.
  sit_previous = sit;
  set_back_up(bike, channels[channel_back_up]);
  set_lean(bike, channels[channel_lean]);
  // The lever is fully out at 7/8 of its pull; the bike lets the clutch
  // re-engage no faster than over a quarter of a second.
  set_clutch(bike, channels[channel_clutch]);
  float shift_channel = channels[channel_shift];
  // Example: upshift and downshift held together sum to 0, so no shift happens.
  shift(bike, shift_channel > 0.5f ? 1 : shift_channel < -0.5f ? -1 : 0);
}

void controls_reset() {
  for (ControlRow& row : control_rows) row.value = 0;
  std::fill(std::begin(pressed_since_tick), std::end(pressed_since_tick), false);
  std::fill(std::begin(release_waiting), std::end(release_waiting), false);
  sit_previous = 0;
  sit_toggle = false;
}

// ---- Capture ----

void start_capture(GameWindow* win, BindingIndex binding) {
  capture_axes_close(nullptr);
  capturing = binding;
  capture_axes = axes_watch_open(win);
}

int capture_binding() {
  return capturing;
}

bool capture_key(GameWindow* win, uint32_t code) {
  // Returns false when not capturing, so the caller handles the key normally.
  if (capturing < 0) return false;
  if (code == menu_key_codes[menu_key_esc]) {
    capture_end(nullptr);
    return true;
  }
  const char* name = button_name(win, code);
  // A key with no name is swallowed and capture goes on.
  if (!name) return true;
  BindingSetting& b = setting_bindings[capturing];
  b.key = intern_string(name);
  b.axis = nullptr;
  b.range_start = 0;
  // Resets the range to 0..1, which the key path never reads but an axis binding would.
  b.range_end = 1;
  binding_codes[capturing] = code;
  axis_close(binding_axes[capturing]);
  binding_axes[capturing] = nullptr;
  capture_end(nullptr);
  return true;
}

void capture_tick() {
  if (capturing < 0) return;
  AxisHandle* best = nullptr;
  double best_deflection = 0;
  int best_raw = 0;
  for (AxisHandle* a : capture_axes) {
    int raw = axis_read(a);
    double deflection = std::abs(raw / 32768.0);
    if (deflection > best_deflection) {
      best = a;
      best_deflection = deflection;
      best_raw = raw;
    }
  }
  // Needs more than half deflection. For example, raw 20000 gives about 0.61 and binds the axis.
  if (!best || best_deflection <= 0.5) return;
  BindingSetting& b = setting_bindings[capturing];
  b.key = nullptr;
  b.axis = intern_string(best->name.c_str());
  // The 1/16..15/16 range ignores small deflections and reaches full value before the end of
  // travel, on the side that was moved.
  b.range_start = best_raw > 0 ? 1.0 / 16 : -1.0 / 16;
  b.range_end = best_raw > 0 ? 15.0 / 16 : -15.0 / 16;
  binding_codes[capturing] = 0;
  axis_close(binding_axes[capturing]);
  binding_axes[capturing] = best;
  // Passing best keeps that handle open, because binding_axes now owns it.
  capture_end(best);
}

void capture_cancel() {
  if (capturing >= 0) capture_end(nullptr);
}

const char* binding_display(int binding, char* buf, int size) {
  const BindingSetting& b = setting_bindings[binding];
  // The platform's name for the bound key, so every key is shown by one rule
  // whether it came from the defaults ("x"), the settings file or a capture
  // ("W"); a name no key answers to is shown as written.
  uint32_t code = binding_codes[binding];
  const char* key_name = code && b.key ? button_name(game_window, code) : nullptr;
  // The prompt takes precedence over the current binding for the row being captured. An axis shows
  // its direction from the sign of range_start.
  if (capturing == binding)
    snprintf(buf, size, "<<PRESS A KEY>>");
  else if (b.key)
    snprintf(buf, size, "%s", key_name ? key_name : b.key);
  else if (b.axis)
    snprintf(buf, size, "%s %s", b.axis, b.range_start < 0 ? "(Negative)" : "(Positive)");
  else
    snprintf(buf, size, "None");
  return buf;
}
