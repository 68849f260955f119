// Control bindings: the twenty bound keys and axes, the nine riding channels
// summed from them every tick, handing the channels to a bike, and capturing
// a new binding from a key press or a moved axis.
#pragma once

#include <cstdint>

#include "files/settings.h"
#include "ui/menu.h"

struct Bike;
struct GameWindow;

enum ControlChannel {
  channel_steer,
  channel_throttle,
  channel_front_brake,
  channel_rear_brake,
  channel_shift,
  channel_clutch,
  channel_sit,
  channel_back_up,
  channel_lean,
  control_channel_count,
};

// One riding control: its binding feeds a channel, scaled.
struct ControlRow {
  BindingIndex binding;
  ControlChannel channel;
  float scale;
  float value;  // 0..1: the key held, or the axis mapped through its range
};

constexpr int control_row_count = 12;
extern ControlRow control_rows[control_row_count];


// The code each binding's key reports (0 when it has none or no such key).
extern uint32_t binding_codes[settings_binding_count];

// Looks up every binding's key code, or opens its axis; binds the cursor
// axes and the menu keys. Axes opened before are closed first.
void bind_all(GameWindow* win);
// Closes every axis the bindings and the cursor hold.
void bindings_free();
// The cursor position from the "cursor-x" and "cursor-y" axes (0 when unbound).
void cursor_read(int* x, int* y);

// A key went down or up: every riding control bound to it takes 1 or 0.
void control_event(uint32_t code, bool down);
// Refreshes the axis-driven controls and sums the rows into the channels.
void control_channels_for_tick(float channels[control_channel_count]);
// Hands the channels to the bike (steering, brakes, throttle, sit, back-up,
// lean, clutch, shift) for one tick.
void apply_controls(Bike* bike, const float channels[control_channel_count]);
// Releases every control and forgets the sticky sit toggle (a new race).
void controls_reset();

// An axis reading (-32768..32767) through a range of full-deflection
// fractions: start maps to 0, end to 1, clamped.
float axis_range_map(int raw, double range_start, double range_end);

// ---- Capturing a new binding ----

// Starts waiting for a key or an axis for the binding; the axes already
// deflected beyond half are left out.
void start_capture(GameWindow* win, BindingIndex binding);
// The binding being captured, or -1.
int capture_binding();
// A key press while capturing: "esc" cancels, a named key is bound. Returns
// true when the press was taken by the capture.
bool capture_key(GameWindow* win, uint32_t code);
// Once per tick while capturing: binds the axis moved furthest past half.
void capture_tick();
// Ends a capture without binding anything.
void capture_cancel();
// The text a binding's menu item shows.
const char* binding_display(int binding, char* buf, int size);
