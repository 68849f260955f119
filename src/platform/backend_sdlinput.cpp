// SDL input: keys carry PC set-1 scan codes through one table from SDL
// scancodes; the pointer, the mouse and the joysticks (hot-plugged too) are
// input devices named and numbered like every other device.
#include "platform/backend_sdlinput.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/gamepad.h"
#include "platform/input.h"
#include "platform/platform.h"

namespace {

// SDL scancode -> set-1 scan code; extended keys carry 0x100.
struct ScanPair {
  // SDL scancode being mapped; it is used as an index into scan_of_sdl, so it must be below
  // SDL_NUM_SCANCODES.
  SDL_Scancode sdl;
  // Set-1 code for that key, with 0x100 added for extended keys, so values run from 0x01 to 0x16d
  // here.
  int scan;
};
// Each entry here also becomes a key name in sdl_input_open, so adding a row both maps a key and
// names it.
const ScanPair scan_table[] = {
    {SDL_SCANCODE_ESCAPE, 0x01},
    {SDL_SCANCODE_1, 0x02},
    {SDL_SCANCODE_2, 0x03},
    {SDL_SCANCODE_3, 0x04},
    {SDL_SCANCODE_4, 0x05},
    {SDL_SCANCODE_5, 0x06},
    {SDL_SCANCODE_6, 0x07},
    {SDL_SCANCODE_7, 0x08},
    {SDL_SCANCODE_8, 0x09},
    {SDL_SCANCODE_9, 0x0a},
    {SDL_SCANCODE_0, 0x0b},
    {SDL_SCANCODE_MINUS, 0x0c},
    {SDL_SCANCODE_EQUALS, 0x0d},
    {SDL_SCANCODE_BACKSPACE, 0x0e},
    {SDL_SCANCODE_TAB, 0x0f},
    {SDL_SCANCODE_Q, 0x10},
    {SDL_SCANCODE_W, 0x11},
    {SDL_SCANCODE_E, 0x12},
    {SDL_SCANCODE_R, 0x13},
    {SDL_SCANCODE_T, 0x14},
    {SDL_SCANCODE_Y, 0x15},
    {SDL_SCANCODE_U, 0x16},
    {SDL_SCANCODE_I, 0x17},
    {SDL_SCANCODE_O, 0x18},
    {SDL_SCANCODE_P, 0x19},
    {SDL_SCANCODE_LEFTBRACKET, 0x1a},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1b},
    {SDL_SCANCODE_RETURN, 0x1c},
    {SDL_SCANCODE_LCTRL, 0x1d},
    {SDL_SCANCODE_A, 0x1e},
    {SDL_SCANCODE_S, 0x1f},
    {SDL_SCANCODE_D, 0x20},
    {SDL_SCANCODE_F, 0x21},
    {SDL_SCANCODE_G, 0x22},
    {SDL_SCANCODE_H, 0x23},
    {SDL_SCANCODE_J, 0x24},
    {SDL_SCANCODE_K, 0x25},
    {SDL_SCANCODE_L, 0x26},
    {SDL_SCANCODE_SEMICOLON, 0x27},
    {SDL_SCANCODE_APOSTROPHE, 0x28},
    {SDL_SCANCODE_GRAVE, 0x29},
    {SDL_SCANCODE_LSHIFT, 0x2a},
    {SDL_SCANCODE_BACKSLASH, 0x2b},
    {SDL_SCANCODE_Z, 0x2c},
    {SDL_SCANCODE_X, 0x2d},
    {SDL_SCANCODE_C, 0x2e},
    {SDL_SCANCODE_V, 0x2f},
    {SDL_SCANCODE_B, 0x30},
    {SDL_SCANCODE_N, 0x31},
    {SDL_SCANCODE_M, 0x32},
    {SDL_SCANCODE_COMMA, 0x33},
    {SDL_SCANCODE_PERIOD, 0x34},
    {SDL_SCANCODE_SLASH, 0x35},
    {SDL_SCANCODE_RSHIFT, 0x36},
    {SDL_SCANCODE_KP_MULTIPLY, 0x37},
    {SDL_SCANCODE_LALT, 0x38},
    {SDL_SCANCODE_SPACE, 0x39},
    {SDL_SCANCODE_CAPSLOCK, 0x3a},
    {SDL_SCANCODE_F1, 0x3b},
    {SDL_SCANCODE_F2, 0x3c},
    {SDL_SCANCODE_F3, 0x3d},
    {SDL_SCANCODE_F4, 0x3e},
    {SDL_SCANCODE_F5, 0x3f},
    {SDL_SCANCODE_F6, 0x40},
    {SDL_SCANCODE_F7, 0x41},
    {SDL_SCANCODE_F8, 0x42},
    {SDL_SCANCODE_F9, 0x43},
    {SDL_SCANCODE_F10, 0x44},
    {SDL_SCANCODE_PAUSE, 0x45},
    {SDL_SCANCODE_SCROLLLOCK, 0x46},
    {SDL_SCANCODE_KP_7, 0x47},
    {SDL_SCANCODE_KP_8, 0x48},
    {SDL_SCANCODE_KP_9, 0x49},
    {SDL_SCANCODE_KP_MINUS, 0x4a},
    {SDL_SCANCODE_KP_4, 0x4b},
    {SDL_SCANCODE_KP_5, 0x4c},
    {SDL_SCANCODE_KP_6, 0x4d},
    {SDL_SCANCODE_KP_PLUS, 0x4e},
    {SDL_SCANCODE_KP_1, 0x4f},
    {SDL_SCANCODE_KP_2, 0x50},
    {SDL_SCANCODE_KP_3, 0x51},
    {SDL_SCANCODE_KP_0, 0x52},
    {SDL_SCANCODE_KP_PERIOD, 0x53},
    {SDL_SCANCODE_NONUSBACKSLASH, 0x56},
    {SDL_SCANCODE_F11, 0x57},
    {SDL_SCANCODE_F12, 0x58},
    {SDL_SCANCODE_KP_EQUALS, 0x59},
    {SDL_SCANCODE_F13, 0x64},
    {SDL_SCANCODE_F14, 0x65},
    {SDL_SCANCODE_F15, 0x66},
    {SDL_SCANCODE_F16, 0x67},
    {SDL_SCANCODE_F17, 0x68},
    {SDL_SCANCODE_F18, 0x69},
    {SDL_SCANCODE_F19, 0x6a},
    {SDL_SCANCODE_F20, 0x6b},
    {SDL_SCANCODE_F21, 0x6c},
    {SDL_SCANCODE_F22, 0x6d},
    {SDL_SCANCODE_F23, 0x6e},
    {SDL_SCANCODE_INTERNATIONAL2, 0x70},
    {SDL_SCANCODE_INTERNATIONAL1, 0x73},
    {SDL_SCANCODE_F24, 0x76},
    {SDL_SCANCODE_INTERNATIONAL4, 0x79},
    {SDL_SCANCODE_INTERNATIONAL5, 0x7b},
    {SDL_SCANCODE_INTERNATIONAL3, 0x7d},
    {SDL_SCANCODE_AUDIOPREV, 0x110},
    {SDL_SCANCODE_AUDIONEXT, 0x119},
    {SDL_SCANCODE_KP_ENTER, 0x11c},
    {SDL_SCANCODE_RCTRL, 0x11d},
    {SDL_SCANCODE_AUDIOMUTE, 0x120},
    {SDL_SCANCODE_CALCULATOR, 0x121},
    {SDL_SCANCODE_AUDIOPLAY, 0x122},
    {SDL_SCANCODE_AUDIOSTOP, 0x124},
    {SDL_SCANCODE_VOLUMEDOWN, 0x12e},
    {SDL_SCANCODE_VOLUMEUP, 0x130},
    {SDL_SCANCODE_AC_HOME, 0x132},
    {SDL_SCANCODE_KP_DIVIDE, 0x135},
    {SDL_SCANCODE_PRINTSCREEN, 0x137},
    {SDL_SCANCODE_RALT, 0x138},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x145},
    {SDL_SCANCODE_HOME, 0x147},
    {SDL_SCANCODE_UP, 0x148},
    {SDL_SCANCODE_PAGEUP, 0x149},
    {SDL_SCANCODE_LEFT, 0x14b},
    {SDL_SCANCODE_RIGHT, 0x14d},
    {SDL_SCANCODE_END, 0x14f},
    {SDL_SCANCODE_DOWN, 0x150},
    {SDL_SCANCODE_PAGEDOWN, 0x151},
    {SDL_SCANCODE_INSERT, 0x152},
    {SDL_SCANCODE_DELETE, 0x153},
    {SDL_SCANCODE_LGUI, 0x15b},
    {SDL_SCANCODE_RGUI, 0x15c},
    {SDL_SCANCODE_APPLICATION, 0x15d},
    {SDL_SCANCODE_POWER, 0x15e},
    {SDL_SCANCODE_SLEEP, 0x15f},
    {SDL_SCANCODE_AC_SEARCH, 0x165},
    {SDL_SCANCODE_AC_BOOKMARKS, 0x166},
    {SDL_SCANCODE_AC_REFRESH, 0x167},
    {SDL_SCANCODE_AC_STOP, 0x168},
    {SDL_SCANCODE_AC_FORWARD, 0x169},
    {SDL_SCANCODE_AC_BACK, 0x16a},
    {SDL_SCANCODE_COMPUTER, 0x16b},
    {SDL_SCANCODE_MAIL, 0x16c},
    {SDL_SCANCODE_MEDIASELECT, 0x16d},
};

// Before scan_map_build runs, this static array holds zeros, not -1, so sdl_input_open must build
// it before any key event is translated.
int scan_of_sdl[SDL_NUM_SCANCODES];  // filled from scan_table; -1 for unmapped

// Rebuilding is harmless: every slot is first reset to -1, then the table writes the mapped ones,
// and a later duplicate row would win.
void scan_map_build() {
  for (int& s : scan_of_sdl) s = -1;
  for (const ScanPair& p : scan_table) scan_of_sdl[p.sdl] = p.scan;
}

// ---- The "cursor" device: the pointer in the window, pixels ----

void cursor_poll(InputDevice* dev) {
  // Pointer position in window pixels, read fresh at each poll instead of being tracked from
  // motion events.
  int x, y;
  SDL_GetMouseState(&x, &y);
  // Axis 0 is x and axis 1 is y.
  input_device_axis_set(dev, 0, x);
  input_device_axis_set(dev, 1, y);
}
// Only the poll entry is set, because the cursor keeps no state of its own to open or free.
const InputDeviceOps cursor_ops = {nullptr, nullptr, cursor_poll, nullptr};

// ---- The "Mouse" device: relative motion and the wheel, three buttons ----

InputDevice* mouse_device = nullptr;

// Clearing the global makes every mouse branch in sdl_input_event skip the device once it is
// closed, instead of writing into a freed one.
void mouse_close(InputDevice*) {
  mouse_device = nullptr;
}
// The mouse is fed only from SDL events, so it has no poll entry.
const InputDeviceOps mouse_ops = {nullptr, nullptr, nullptr, mouse_close};

// ---- Joysticks ----

struct SdlStick {
  // Opened handle owned by this record; stick_close closes it.
  SDL_Joystick* joystick;
  // Instance id that SDL puts in joystick events, used by stick_device to find the device.
  SDL_JoystickID id;
  // Holds only the absolute axis count, so stick_poll reads just those axes, and ball axes start
  // at this index.
  int axis_count;  // absolute axes first, then two relative axes per trackball
};

// Only the absolute axes are polled; trackball axes are written from SDL_JOYBALLMOTION events
// instead.
void stick_poll(InputDevice* dev) {
  auto* s = static_cast<SdlStick*>(dev->data);
  // SDL_JoystickUpdate refreshes the joystick state so the reads below see current values rather
  // than those from the last event pump.
  SDL_JoystickUpdate();
  for (int i = 0; i < s->axis_count; i++) {
    int v = SDL_JoystickGetAxis(s->joystick, i);
    // SDL axes run from -32768 to 32767; clamping the low end gives a symmetric range of
    // -32767..32767.
    input_device_axis_set(dev, i, v < -32767 ? -32767 : v);
  }
}

// Frees the SdlStick given to input_device_add in stick_open, so the device owns it from then on.
void stick_close(InputDevice* dev) {
  auto* s = static_cast<SdlStick*>(dev->data);
  SDL_JoystickClose(s->joystick);
  delete s;
}
const InputDeviceOps stick_ops = {nullptr, nullptr, stick_poll, stick_close};

// Linear search; matching the ops pointer first ensures data is cast to SdlStick only on devices
// this file created.
InputDevice* stick_device(SDL_JoystickID id) {
  for (InputDevice* dev : input_devices()) {
    if (dev->ops == &stick_ops && static_cast<SdlStick*>(dev->data)->id == id) return dev;
  }
  return nullptr;
}

// Opens joystick index i unless it is open already; logs like the roll call.
void stick_open(int index) {
  // A negative id means SDL has no joystick at this device index.
  SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(index);
  // The same stick can be seen twice, once by the startup roll call and again by its
  // SDL_JOYDEVICEADDED event; the second time is dropped here.
  if (id < 0 || stick_device(id)) return;
  // Instance names are "Joystick N" with the smallest N not in use, so the
  // first stick is always "Joystick1", the name the joystick aliases use.
  char instance[32];
  // Stops at the first free number, so after Joystick 1 is unplugged the next stick plugged in
  // takes that number again.
  for (int n = 1;; n++) {
    char taken[32];
    snprintf(taken, sizeof taken, "Joystick%d", n);
    if (!input_device_find(taken)) {
      snprintf(instance, sizeof instance, "Joystick %d", n);
      break;
    }
  }
  // Game controllers are named through their mapping, which is why mappings are loaded before any
  // stick is opened.
  const char* product = SDL_IsGameController(index) ? SDL_GameControllerNameForIndex(index)
                                                    : SDL_JoystickNameForIndex(index);
  log_printf("%s (%s)\n", instance, product ? product : "");
  SDL_Joystick* joy = SDL_JoystickOpen(index);
  if (!joy) {
    log_printf("Can't create \"%s\"\n", instance);
    return;
  }
  // Each trackball becomes two relative axes after the absolute ones. Example: 6 axes and 1 ball
  // give 8 axes, with axes 6 and 7 relative.
  int abs_axes = SDL_JoystickNumAxes(joy);
  int balls = SDL_JoystickNumBalls(joy);
  int buttons = SDL_JoystickNumButtons(joy);
  int axes = abs_axes + 2 * balls;
  // Truncating keeps the absolute axes first; abs_axes is capped too so it never exceeds the
  // number of axes the device is given.
  if (axes > device_axes_max) {
    log_printf("Wow! This thing has a lot of axes!\nThe first ignored axis is called \"%s\"\n",
               "axis 100");
    axes = device_axes_max;
    if (abs_axes > axes) abs_axes = axes;
  }
  if (buttons > device_buttons_max) {
    log_printf("Wow! This thing has a lot of buttons!\nThe first ignored button is called \"%s\"\n",
               "button 500");
    buttons = device_buttons_max;
  }
  log_printf("%d axes, %d keys\n", axes, buttons);
  // A stick reporting neither axes nor buttons is closed again and never becomes a device.
  if (axes == 0 && buttons == 0) {
    log_printf("Ignoring Dunsel device\n");
    SDL_JoystickClose(joy);
    return;
  }
  // Ownership of s and of joy passes to the device here; stick_close releases both.
  auto* s = new SdlStick{joy, id, abs_axes};
  InputDevice* dev = input_device_add(instance, axes, buttons, &stick_ops, s);
  for (int i = 0; i < axes; i++) {
    // Axes from index abs_axes onward are the trackball pairs and are marked relative.
    dev->relative[i] = i >= abs_axes;
    log_printf("axis %d is %s\n", i, dev->relative[i] ? "relative" : "absolute");
  }
  if (abs_axes > 0 && axes > abs_axes)
    log_printf("'%s' has both absolute and relative axes\n", dev->name.c_str());
  input_device_axes_list(dev);
}

// The mouse has three relative axes (x, y, wheel) and three buttons (left, right, middle),
// matching the indices sdl_input_event writes.
void mouse_open() {
  log_printf("Mouse (system mouse)\n");
  log_printf("%d axes, %d keys\n", 3, 3);
  mouse_device = input_device_add("Mouse", 3, 3, &mouse_ops, nullptr);
  for (int i = 0; i < 3; i++) {
    mouse_device->relative[i] = true;
    log_printf("axis %d is %s\n", i, "relative");
  }
  input_device_axes_list(mouse_device);
}

// Returns an index into both the codes array in sdl_input_event and the mouse device's buttons;
// any other button returns -1 and is ignored.
int mouse_button_index(Uint8 button) {
  switch (button) {
    case SDL_BUTTON_LEFT:
      return 0;
    case SDL_BUTTON_RIGHT:
      return 1;
    case SDL_BUTTON_MIDDLE:
      return 2;
    default:
      return -1;
  }
}

// The characters a key press also types (SDL's text events carry only printable ones).
int key_control_character(SDL_Scancode sc) {
  // Values are ASCII: 8 backspace, 9 tab, 13 carriage return for both Enter keys, 27 escape, 127
  // delete.
  switch (sc) {
    case SDL_SCANCODE_BACKSPACE:
      return 8;
    case SDL_SCANCODE_TAB:
      return 9;
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER:
      return 13;
    case SDL_SCANCODE_ESCAPE:
      return 27;
    case SDL_SCANCODE_DELETE:
      return 127;
    default:
      return -1;
  }
}

// Queues each character of UTF-8 text that fits in 0..255.
void text_queue(const char* text, TimeValue when) {
  // Bytes are read unsigned so lead bytes compare as 0x80..0xff, not as negative values.
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  while (*p) {
    uint32_t c = *p++;
    // The lead byte gives the count of continuation bytes: 0xf0 and up needs 3, 0xe0 needs 2, 0xc0
    // needs 1.
    int more = c >= 0xf0 ? 3 : c >= 0xe0 ? 2 : c >= 0xc0 ? 1 : 0;
    if (c >= 0x80 && c < 0xc0) continue;  // a stray continuation byte
    // Keeps the payload bits of the lead byte. Example: "é" is c3 a9; 0xc3 & 0x1f = 3, then (3 <<
    // 6) | 0x29 = 0xe9 = 233, which is queued.
    c &= more == 0 ? 0x7f : (0x3f >> more);
    for (; more > 0 && (*p & 0xc0) == 0x80; more--) c = (c << 6) | (*p++ & 0x3f);
    // A sequence cut short leaves more above zero and is dropped, as is any character above 255
    // such as e2 82 ac, which decodes to 0x20ac.
    if (more == 0 && c <= 255) event_queue_push({c, true, when});
  }
}

}  // namespace

// Out-of-range scancodes return -1, the same as unmapped keys, so callers test one value.
int sdl_scancode_to_scan(SDL_Scancode sc) {
  if (sc < 0 || sc >= SDL_NUM_SCANCODES) return -1;
  return scan_of_sdl[sc];
}

TimeValue sdl_event_time(Uint32 timestamp) {
  // SDL's millisecond ticks and ours turn over at different moments, so one
  // stamp read twice can come out a millisecond apart either way. The queue
  // orders events by time, so an event stamped no earlier than the last one
  // is never put before it.
  static Uint32 last_stamp = 0;
  // -1 means no event has been stamped yet, so the first stamp is never clamped.
  static int64_t last_us = -1;
  TimeValue now = time_now();
  // Going through int32_t keeps the age correct when SDL's 32-bit tick count wraps; a stamp ahead
  // of the current ticks counts as age 0.
  int64_t age_ms = static_cast<int32_t>(SDL_GetTicks() - timestamp);
  if (age_ms < 0) age_ms = 0;
  // Example: now 5.000300 s and age 12 ms gives 5000300 - 12000 = 4988300 us.
  int64_t us = now.seconds * 1000000 + now.microseconds - age_ms * 1000;
  if (us < 0) us = 0;
  // The clamp applies only when this stamp is not older than the last one under the same wrapping
  // compare; a truly older stamp may still come out earlier.
  if (last_us >= 0 && static_cast<int32_t>(timestamp - last_stamp) >= 0 && us < last_us)
    us = last_us;
  last_stamp = timestamp;
  last_us = us;
  return {us / 1000000, us % 1000000};
}

namespace {

// Reads the gamepad mapping files, then SDL_GAMECONTROLLERCONFIG once more:
// SDL read it when the controller subsystem started, and the player's
// environment should win over any file.
void gamepad_mappings_load() {
  // A file that does not exist is skipped silently; only a file that opens but SDL cannot parse is
  // logged as an error.
  for (const std::string& path : gamepad_mapping_files()) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) continue;
    fclose(f);
    int added = SDL_GameControllerAddMappingsFromFile(path.c_str());
    if (added < 0) {
      log_printf("Gamepad mappings: can't read %s (%s)\n", path.c_str(), SDL_GetError());
    } else {
      log_printf("Gamepad mappings: %d from %s\n", added, path.c_str());
    }
  }
  const char* env = getenv("SDL_GAMECONTROLLERCONFIG");
  if (!env || !*env) return;
  int added = 0;
  // Mappings are split on newlines and a trailing CR is dropped, so CRLF text works; blank lines
  // and lines starting with '#' are skipped.
  for (const char* line = env; *line;) {
    const char* end = strchr(line, '\n');
    std::string mapping = end ? std::string(line, end) : std::string(line);
    if (!mapping.empty() && mapping.back() == '\r') mapping.pop_back();
    if (!mapping.empty() && mapping[0] != '#' && SDL_GameControllerAddMapping(mapping.c_str()) >= 0)
      added++;
    if (!end) break;
    // A trailing newline leaves line at the terminating NUL, which ends the loop.
    line = end + 1;
  }
  log_printf("Gamepad mappings: %d from SDL_GAMECONTROLLERCONFIG\n", added);
}

}  // namespace

void sdl_input_open() {
  // Mappings must be in place before stick_open asks SDL_IsGameController and reads controller
  // names.
  gamepad_mappings_load();
  scan_map_build();
  key_system_names_clear();
  // Key names come from SDL for every table entry, so only mapped keys get a system name.
  for (const ScanPair& p : scan_table) key_system_name_set(p.scan, SDL_GetScancodeName(p.sdl));
  cursor_device_add(&cursor_ops);
  if (!option_bool("dinput", true)) {
    log_printf("DirectInput disabled\n");
  } else {
    log_printf("DirectInput roll call...\n");
    // With the default of true the system mouse is not opened; only setting this option false adds
    // the Mouse device.
    if (!option_bool("dinputsticksonly", true)) mouse_open();
    for (int i = 0; i < SDL_NumJoysticks(); i++) stick_open(i);
    log_printf("End of DirectInput roll call\n");
  }
  // Registered after the devices exist so the aliases can find the cursor, mouse and first
  // joystick.
  input_aliases_register();
  // Without this SDL sends no SDL_TEXTINPUT events, and only the control characters would be
  // typed.
  SDL_StartTextInput();
}

void sdl_input_close() {
  log_printf("Closing input devices\n");
  input_devices_close();
}

bool sdl_input_event(const SDL_Event& ev) {
  switch (ev.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      TimeValue when = sdl_event_time(ev.key.timestamp);
      bool down = ev.type == SDL_KEYDOWN;
      int scan = sdl_scancode_to_scan(ev.key.keysym.scancode);
      // Keys missing from the table still type their control character but send no key event.
      if (scan >= 0) event_queue_push({key_code(scan), down, when});
      int ch = key_control_character(ev.key.keysym.scancode);
      // Control characters are queued only on press, as pressed characters. Example: Return down
      // queues key_code(0x1c) down, then character 13.
      if (down && ch >= 0) event_queue_push({static_cast<uint32_t>(ch), true, when});
      return true;
    }
    case SDL_TEXTINPUT:
      text_queue(ev.text.text, sdl_event_time(ev.text.timestamp));
      return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      TimeValue when = sdl_event_time(ev.button.timestamp);
      bool down = ev.type == SDL_MOUSEBUTTONDOWN;
      int b = mouse_button_index(ev.button.button);
      static const uint32_t codes[] = {button_mouse_left, button_mouse_right, button_mouse_middle};
      // Mouse buttons always reach the event queue; the Mouse device gets them only when it is
      // open.
      if (b >= 0) event_queue_push({codes[b], down, when});
      if (b >= 0 && mouse_device) input_device_button_set(mouse_device, b, down, when);
      return true;
    }
    case SDL_MOUSEMOTION:
      if (mouse_device) {
        // xrel and yrel are motion since the last event, matching the relative axes set in
        // mouse_open.
        input_device_axis_set(mouse_device, 0, ev.motion.xrel);
        input_device_axis_set(mouse_device, 1, ev.motion.yrel);
      }
      return true;
    case SDL_MOUSEWHEEL:
      // Only vertical wheel motion is used; horizontal x is ignored.
      if (mouse_device) input_device_axis_set(mouse_device, 2, ev.wheel.y);
      return true;
    case SDL_JOYDEVICEADDED:
      // For this event SDL's which is a device index, the value stick_open expects.
      stick_open(ev.jdevice.which);
      return true;
    case SDL_JOYDEVICEREMOVED:
      // For removal SDL's which is an instance id, so the device is found through stick_device.
      if (InputDevice* dev = stick_device(ev.jdevice.which)) input_device_remove(dev);
      return true;
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
      if (InputDevice* dev = stick_device(ev.jbutton.which))
        input_device_button_set(dev, ev.jbutton.button, ev.type == SDL_JOYBUTTONDOWN,
                                sdl_event_time(ev.jbutton.timestamp));
      return true;
    case SDL_JOYBALLMOTION:
      if (InputDevice* dev = stick_device(ev.jball.which)) {
        // Ball axes follow the absolute axes in pairs. Example: 4 absolute axes and ball 1 give
        // axes 6 and 7.
        int first = static_cast<SdlStick*>(dev->data)->axis_count + 2 * ev.jball.ball;
        input_device_axis_set(dev, first, ev.jball.xrel);
        input_device_axis_set(dev, first + 1, ev.jball.yrel);
      }
      return true;
    case SDL_JOYAXISMOTION:
    case SDL_JOYHATMOTION:
      // Returning true marks them as handled input even though nothing is queued, so the caller
      // does not treat them as unknown.
      return true;  // axes are read when polled
    default:
      // false tells the caller the event is not input, leaving it for the caller's own handling.
      return false;
  }
}
