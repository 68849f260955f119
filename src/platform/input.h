// Input: time-stamped button events in one time-ordered ring, key and button
// names with their codes, input devices with their axes, and axis learning.
// No window-system headers here: the backends feed it, the game reads it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

struct GameWindow;

// ---- Button codes ----

constexpr uint32_t key_code_base = 4096;  // + PC set-1 scan code (+256 when extended)
constexpr int key_scan_count = 512;
constexpr uint32_t button_mouse_left = 8192;
constexpr uint32_t button_mouse_middle = 8193;
constexpr uint32_t button_mouse_right = 8194;
constexpr uint32_t button_close = 57005;      // the window's close request
constexpr uint32_t device_code_unit = 65536;  // device button code = device number + button

// The code of the key with scan code s.
constexpr uint32_t key_code(int scan) {
  return key_code_base + static_cast<uint32_t>(scan);
}

// ---- Events ----

struct InputEvent {
  uint32_t code;
  bool pressed;
  TimeValue time;  // the clock of time_now()
};

constexpr int event_ring_size = 256;

// Events kept in time order; a full ring drops new events.
struct EventRing {
  InputEvent events[event_ring_size];
  int head = 0;  // index of the oldest event
  int count = 0;
};

// Places the event after every queued event that is not later; false when full.
bool event_ring_push(EventRing* ring, const InputEvent& event);
// Takes the oldest event when its time is not later than limit (nullptr: any).
bool event_ring_pop(EventRing* ring, const TimeValue* limit, InputEvent* out);

// The process-wide queue the window feeds (guarded by the event mutex).
bool event_queue_push(const InputEvent& event);
// Queues code with the present time.
bool event_queue_push_now(uint32_t code, bool pressed);
// Drops every queued event.
void event_queue_clear();

// The next queued event, or false. Window messages are handled first; when
// nothing is queued the devices with bound buttons are polled and the queue
// looked at once more.
bool event_next(GameWindow* win, InputEvent* out);
// The same, but only an event whose time is not later than (sec, usec).
bool event_next_until(GameWindow* win, int64_t sec, int64_t usec, InputEvent* out);

// ---- Input devices ----

struct InputDevice;

// What a kind of device does; any entry may be nullptr.
struct InputDeviceOps {
  bool (*acquire)(InputDevice* dev);  // first use of an axis
  void (*release)(InputDevice* dev);  // last axis closed
  void (*poll)(InputDevice* dev);     // refreshes axes[]; may queue button events
  void (*close)(InputDevice* dev);    // frees what data points at
};

struct InputDevice {
  std::string name;     // unique; spaces and dots removed
  uint32_t number = 0;  // a multiple of device_code_unit, never 0
  int axis_count = 0;
  int button_count = 0;
  std::vector<bool> relative;  // per axis: reports movement rather than position
  std::vector<int> axes;       // absolute: -32767..32767 (or pixels); relative: movement
  std::vector<bool> buttons;   // last known states
  int use_count = 0;
  bool polled = false;             // a button of it is bound; its button changes are queued
  int64_t time_adjustment_us = 0;  // time stamps in the future pulled back to now
  const InputDeviceOps* ops = nullptr;
  void* data = nullptr;
};

constexpr int device_axes_max = 100;
constexpr int device_buttons_max = 500;

// The device number from a name, avoiding 0 and the numbers in use.
uint32_t device_number_for(const char* name);
// Adds a device: the name loses its spaces and dots and gets "#2", "#3", ...
// when taken; the number follows from the final name. Returns the stored device.
InputDevice* input_device_add(const char* instance_name, int axis_count, int button_count,
                              const InputDeviceOps* ops, void* data);
// Closes and forgets one device ("Killing %s").
void input_device_remove(InputDevice* dev);
// Closes and forgets every device and the axis-name list.
void input_devices_close();
// The device of that name or number, or nullptr.
InputDevice* input_device_find(const char* name);
InputDevice* input_device_by_number(uint32_t number);
// Every device, in the order added.
const std::vector<InputDevice*>& input_devices();
// Adds "%.200s axis %d" names for each axis of dev to the axis-name list.
void input_device_axes_list(InputDevice* dev);
// Records a button's new state and, when the device is polled, queues it.
// A time later than now is replaced by now and the difference remembered.
void input_device_button_set(InputDevice* dev, int button, bool pressed, TimeValue when);
// Adds movement to a relative axis, or stores an absolute axis's position.
void input_device_axis_set(InputDevice* dev, int axis, int value);

// The always-present "cursor" device: the pointer in client-area pixels.
InputDevice* cursor_device_add(const InputDeviceOps* ops);
// Registers the platform's name aliases (cursor, mouse and joystick names).
void input_aliases_register();

// ---- Key names ----

// The window system's name for scan code 0..511 ("" for none); set by the backend.
void key_system_name_set(int scan, const char* name);
const char* key_system_name(int scan);
// Forgets every system key name.
void key_system_names_clear();

struct KeyName {
  const char* name;
  int scan;  // PC set-1, +256 when extended
};
// The built-in names, in table order.
const std::vector<KeyName>& key_builtin_names();

// The code for a button name (aliases, special names, key names exactly then
// loosely, "0x1ff" scan codes, "Dev.key[n]" and "Dev button n"); false when none.
bool button_code(GameWindow* win, const char* name, uint32_t* code);
// The shared name for a code, or nullptr.
const char* button_name(GameWindow* win, uint32_t code);

// ---- Axes ----

struct AxisHandle {
  InputDevice* device;
  int axis;
  std::string name;  // the name it was opened by
};

// Opens "Dev.axis[n]" or "Dev axis n" (after aliases); nullptr when no such axis.
AxisHandle* axis_open(GameWindow* win, const char* name);
// Polls the device and returns the axis: a position, or the movement since
// the previous read for a relative axis (which then starts again from 0).
int axis_read(AxisHandle* axis);
// Releases the device when its last axis closes.
void axis_close(AxisHandle* axis);
// Every axis name of every device found.
const std::vector<std::string>& axis_names(GameWindow* win);

// Axis learning: opens every listed axis, closing again those already
// deflected beyond half ("Ignored (not centered)"); logs at debug level 1.
std::vector<AxisHandle*> axes_watch_open(GameWindow* win);
