// Input without a window system: the time-ordered event queue, devices and
// their numbers, key names and codes, axes and axis learning.
#include "platform/input.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

#include "platform/window.h"

namespace {

// Strictly later only: equal times are not later, so event_ring_push keeps events with the same
// time in arrival order.
bool time_later(const TimeValue& a, const TimeValue& b) {
  return a.seconds > b.seconds || (a.seconds == b.seconds && a.microseconds > b.microseconds);
}

// Every access to event_queue in this file goes through event_mutex, since device polls and the
// window feed it.
EventRing event_queue;
std::mutex event_mutex;

// Lives until the process ends: devices still open at exit stay reachable.
std::vector<InputDevice*>& devices = *new std::vector<InputDevice*>;
// Entries are "<device> axis <n>", added by input_device_axes_list and erased with their device.
std::vector<std::string> axis_name_list;
std::vector<AxisHandle*> open_axes;  // a removed device leaves them reading 0
// Indexed by scan code; an empty string means the window system gave no name for that key.
std::string system_names[key_scan_count];

// Names handed out by button_name live as long as the program.
const char* name_shared(const std::string& name) {
  // std::set nodes never move, so each returned c_str stays valid, and an equal name is stored
  // only once.
  static std::set<std::string> names;
  return names.insert(name).first->c_str();
}

struct SpecialName {
  const char* name;
  uint32_t code;
};
const SpecialName special_names[] = {
    {"Close", button_close},
    {"Mouse Left", button_mouse_left},
    {"Mouse Middle", button_mouse_middle},
    {"Mouse Right", button_mouse_right},
};

bool names_equal(const char* a, const char* b, bool loose) {
  return loose ? name_compare_loose(a, b) == 0 : strcmp(a, b) == 0;
}

// The key code of a special, system or built-in name, or false.
bool key_name_find(const char* name, bool loose, uint32_t* code) {
  // Lookup order is special names, then system names, then built-in names, so a system name hides
  // a built-in name spelled the same.
  for (const SpecialName& s : special_names) {
    if (names_equal(name, s.name, loose)) {
      *code = s.code;
      return true;
    }
  }
  for (int scan = 0; scan < key_scan_count; scan++) {
    if (!system_names[scan].empty() && names_equal(name, system_names[scan].c_str(), loose)) {
      *code = key_code(scan);
      return true;
    }
  }
  for (const KeyName& k : key_builtin_names()) {
    if (names_equal(name, k.name, loose)) {
      *code = key_code(k.scan);
      return true;
    }
  }
  return false;
}

// "0x" and one to three hex digits naming a scan code up to 0x1ff.
bool hex_scan_parse(const char* name, uint32_t* code) {
  // Needs "0x" or "0X" and at least one more character.
  if (name[0] != '0' || (name[1] != 'x' && name[1] != 'X') || !name[2]) return false;
  uint32_t v = 0;
  for (const char* p = name + 2; *p; p++) {
    if (!isxdigit(static_cast<unsigned char>(*p))) return false;
    v = v * 16 + static_cast<uint32_t>(isdigit(static_cast<unsigned char>(*p))
                                           ? *p - '0'
                                           : tolower(static_cast<unsigned char>(*p)) - 'a' + 10);
    // The bound is on the value, not the digit count: "0x1ff" passes, "0x200" fails, and leading
    // zeros such as "0x0001" are accepted.
    if (v >= key_scan_count) return false;
  }
  *code = key_code(static_cast<int>(v));
  return true;
}

// A device name and a number from "Dev<dot_form>" or "Dev <word_form> n".
bool device_item_parse(const char* name, const char* dot_form, const char* word_form,
                       std::string* device, int* index) {
  char dev[64];
  char fmt[48];
  // The dot form becomes "%63[^.].key[%d]", so "Joystick1.key[0]" gives device "Joystick1" and
  // index 0; the device part is cut to 63 characters to fit dev.
  snprintf(fmt, sizeof fmt, "%%63[^.].%s[%%d]", dot_form);
  if (sscanf(name, fmt, dev, index) != 2) {
    // The word form, e.g. "%63s button %d" reading "Pad button 2"; %s stops at the first space,
    // which is why device names carry none.
    snprintf(fmt, sizeof fmt, "%%63s %s %%d", word_form);
    if (sscanf(name, fmt, dev, index) != 2) return false;
  }
  *device = dev;
  return true;
}

void device_poll(InputDevice* dev) {
  // A device may have no ops or no poll entry.
  if (dev->ops && dev->ops->poll) dev->ops->poll(dev);
}

bool queue_pop(const TimeValue* limit, InputEvent* out) {
  std::lock_guard<std::mutex> lock(event_mutex);
  return event_ring_pop(&event_queue, limit, out);
}

// The queue is popped and unlocked before polling because a poll may queue button events through
// event_queue_push, which takes the same non-recursive mutex. Only devices marked polled by
// button_code are polled, then the queue is tried once more.
bool event_take(GameWindow* win, const TimeValue* limit, InputEvent* out) {
  if (win) window_messages_handle(win);
  if (queue_pop(limit, out)) return true;
  for (InputDevice* dev : devices) {
    if (dev->polled) device_poll(dev);
  }
  return queue_pop(limit, out);
}

}  // namespace

// ---- Events ----

bool event_ring_push(EventRing* ring, const InputEvent& event) {
  // A full ring drops the new event rather than an old one.
  if (ring->count == event_ring_size) return false;
  // Walk back from the end past every queued event that happened later.
  int pos = ring->count;
  // Insertion from the tail: with queued times 1, 3, 5 and a new event at 2, the 5 and 3 each move
  // one slot up and the new event lands after 1.
  while (pos > 0) {
    const InputEvent& prev = ring->events[(ring->head + pos - 1) % event_ring_size];
    if (!time_later(prev.time, event.time)) break;
    ring->events[(ring->head + pos) % event_ring_size] = prev;
    pos--;
  }
  ring->events[(ring->head + pos) % event_ring_size] = event;
  ring->count++;
  return true;
}

bool event_ring_pop(EventRing* ring, const TimeValue* limit, InputEvent* out) {
  if (ring->count == 0) return false;
  const InputEvent& first = ring->events[ring->head];
  // Since the ring is time-ordered, an oldest event later than the limit means no queued event
  // qualifies, even though the queue is not empty.
  if (limit && time_later(first.time, *limit)) return false;
  *out = first;
  ring->head = (ring->head + 1) % event_ring_size;
  ring->count--;
  return true;
}

bool event_queue_push(const InputEvent& event) {
  std::lock_guard<std::mutex> lock(event_mutex);
  return event_ring_push(&event_queue, event);
}

bool event_queue_push_now(uint32_t code, bool pressed) {
  return event_queue_push({code, pressed, time_now()});
}

void event_queue_clear() {
  std::lock_guard<std::mutex> lock(event_mutex);
  // Only the indices are reset; stale slots are overwritten by later pushes.
  event_queue.head = 0;
  event_queue.count = 0;
}

bool event_next(GameWindow* win, InputEvent* out) {
  return event_take(win, nullptr, out);
}

bool event_next_until(GameWindow* win, int64_t sec, int64_t usec, InputEvent* out) {
  TimeValue limit{sec, usec};
  return event_take(win, &limit, out);
}

// ---- Devices ----

uint32_t device_number_for(const char* name) {
  // Two wrapping sums: a 16-bit sum of the 1st, 3rd, 5th... characters and an 8-bit sum of the
  // 2nd, 4th....
  uint16_t odd = 0;  // characters 1, 3, 5, ...
  uint8_t even = 0;  // characters 2, 4, ...
  for (size_t i = 0; name[i]; i++) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    if (i % 2 == 0)
      odd = static_cast<uint16_t>(odd + c);
    else
      even = static_cast<uint8_t>(even + c);
  }
  // For "ab": odd is 97 and even is 98, so d is (97 + 25088) % 32768 = 25185 and the number is
  // 25185 * 65536.
  uint32_t d = (odd + 256u * even) % 32768u;
  // Linear probing past 0 and past numbers already used by another device; 32768 tries cover every
  // value once.
  for (int tries = 0; tries < 32768; tries++) {
    if (d != 0 && !input_device_by_number(d * device_code_unit)) break;
    d = (d + 1) % 32768u;
  }
  return d * device_code_unit;
}

InputDevice* input_device_add(const char* instance_name, int axis_count, int button_count,
                              const InputDeviceOps* ops, void* data) {
  std::string base;
  // Dropping spaces and dots keeps the name readable by both the "Dev.key[n]" and "Dev button n"
  // forms; "Joy Pad" becomes "JoyPad", then "JoyPad#2", "JoyPad#3" while earlier ones are taken.
  for (const char* p = instance_name; *p; p++) {
    if (*p != ' ' && *p != '.') base += *p;
  }
  std::string name = base;
  for (int n = 2; input_device_find(name.c_str()); n++) name = base + "#" + std::to_string(n);
  // The device is held in devices and deleted only by input_device_remove.
  auto* dev = new InputDevice;
  dev->name = name;
  dev->number = device_number_for(name.c_str());
  dev->axis_count = axis_count;
  dev->button_count = button_count;
  // Every axis starts absolute and at 0; a backend marks relative axes afterwards.
  dev->relative.assign(axis_count, false);
  dev->axes.assign(axis_count, 0);
  dev->buttons.assign(button_count, false);
  dev->ops = ops;
  dev->data = data;
  devices.push_back(dev);
  return dev;
}

void input_device_remove(InputDevice* dev) {
  for (size_t i = 0; i < devices.size(); i++) {
    if (devices[i] != dev) continue;
    log_printf("Killing %s\n", dev->name.c_str());
    if (dev->time_adjustment_us)
      log_printf("Timestamp adjustment was %d\n", static_cast<int>(dev->time_adjustment_us));
    // close runs while the device is still listed and its data still set, so the backend can free
    // what data points at.
    if (dev->ops && dev->ops->close) dev->ops->close(dev);
    // Its axis names go with it.
    std::string prefix = dev->name + " axis ";
    std::erase_if(axis_name_list,
                  [&](const std::string& n) { return n.compare(0, prefix.size(), prefix) == 0; });
    // Open handles outlive their device: they are pointed at nullptr so axis_read returns 0 and
    // axis_close skips release.
    for (AxisHandle* a : open_axes) {
      if (a->device == dev) a->device = nullptr;
    }
    // Only the first match is removed; a device that is not in the list is left alone and not
    // deleted.
    devices.erase(devices.begin() + static_cast<long>(i));
    delete dev;
    return;
  }
}

void input_devices_close() {
  while (!devices.empty()) input_device_remove(devices.back());
  axis_name_list.clear();
}

InputDevice* input_device_find(const char* name) {
  for (InputDevice* dev : devices) {
    if (dev->name == name) return dev;
  }
  return nullptr;
}

InputDevice* input_device_by_number(uint32_t number) {
  for (InputDevice* dev : devices) {
    if (dev->number == number) return dev;
  }
  return nullptr;
}

const std::vector<InputDevice*>& input_devices() {
  return devices;
}

void input_device_axes_list(InputDevice* dev) {
  for (int i = 0; i < dev->axis_count; i++) {
    char name[256];
    // At most 200 characters of the device name are used, keeping the text within the 256-byte
    // buffer.
    snprintf(name, sizeof name, "%.200s axis %d", dev->name.c_str(), i);
    log_printf("Adding axis \"%s\"\n", name);
    axis_name_list.push_back(name);
  }
}

void input_device_button_set(InputDevice* dev, int button, bool pressed, TimeValue when) {
  // Out-of-range buttons are ignored.
  if (button < 0 || button >= dev->button_count) return;
  // A report of an unchanged state queues nothing, so repeated reports make no duplicate events.
  if (dev->buttons[button] == pressed) return;
  dev->buttons[button] = pressed;
  // The state is still recorded for unbound devices, but only a polled device's buttons 0..255 are
  // queued, the range button_code accepts.
  if (!dev->polled || button > 255) return;
  TimeValue now = time_now();
  // A time stamp in the future is pulled back to now and the difference added up, e.g. an event
  // 0.25 s ahead adds 250000.
  if (time_later(when, now)) {
    dev->time_adjustment_us +=
        (when.seconds - now.seconds) * 1000000 + (when.microseconds - now.microseconds);
    when = now;
  }
  event_queue_push({dev->number + static_cast<uint32_t>(button), pressed, when});
}

void input_device_axis_set(InputDevice* dev, int axis, int value) {
  if (axis < 0 || axis >= dev->axis_count) return;
  // A relative axis adds up movement until axis_read returns it and resets it to 0.
  if (dev->relative[axis])
    dev->axes[axis] += value;
  else
    dev->axes[axis] = value;
}

InputDevice* cursor_device_add(const InputDeviceOps* ops) {
  // The cursor device has two axes and no buttons.
  return input_device_add("cursor", 2, 0, ops, nullptr);
}

void input_aliases_register() {
  // Registering only once avoids alias_add rejecting and logging a second alias for every pair.
  static bool registered = false;
  if (registered) return;
  registered = true;
  // Each pair is a name and its target; button_code and axis_open resolve names through
  // alias_lookup.
  static const char* const pairs[][2] = {
      {"cursor-left", "Mouse Left"},         {"cursor-middle", "Mouse Middle"},
      {"cursor-right", "Mouse Right"},       {"cursor-x", "cursor.axis[0]"},
      {"cursor-y", "cursor.axis[1]"},        {"mouse-x", "Mouse.axis[0]"},
      {"mouse-y", "Mouse.axis[1]"},          {"mouse-left", "Mouse.key[0]"},
      {"mouse-right", "Mouse.key[1]"},       {"mouse-middle", "Mouse.key[2]"},
      {"joystick-a-x", "Joystick1.axis[0]"}, {"joystick-a-y", "Joystick1.axis[1]"},
      {"joystick-a-1", "Joystick1.key[0]"},  {"joystick-a-2", "Joystick1.key[1]"},
      {"joystick-b-x", "Joystick2.axis[0]"}, {"joystick-b-y", "Joystick2.axis[1]"},
      {"joystick-b-1", "Joystick2.key[0]"},  {"joystick-b-2", "Joystick2.key[1]"},
  };
  for (const auto& p : pairs) alias_add(p[0], p[1]);
}

// ---- Key names ----

void key_system_name_set(int scan, const char* name) {
  // A scan code outside 0..511 is ignored, and nullptr stores "" (no name).
  if (scan >= 0 && scan < key_scan_count) system_names[scan] = name ? name : "";
}

const char* key_system_name(int scan) {
  return scan >= 0 && scan < key_scan_count ? system_names[scan].c_str() : "";
}

void key_system_names_clear() {
  for (std::string& s : system_names) s.clear();
}

const std::vector<KeyName>& key_builtin_names() {
  // Extended keys are 256 plus their set-1 code, e.g. Right Ctrl 285 = 256 + 29. "Space" and " "
  // both map to 57; button_name returns "Space", the first in table order.
  static const std::vector<KeyName> table = {
      {"Esc", 1},         {"0", 11},
      {"1", 2},           {"2", 3},
      {"3", 4},           {"4", 5},
      {"5", 6},           {"6", 7},
      {"7", 8},           {"8", 9},
      {"9", 10},          {"A", 30},
      {"B", 48},          {"C", 46},
      {"D", 32},          {"E", 18},
      {"F", 33},          {"G", 34},
      {"H", 35},          {"I", 23},
      {"J", 36},          {"K", 37},
      {"L", 38},          {"M", 50},
      {"N", 49},          {"O", 24},
      {"P", 25},          {"Q", 16},
      {"R", 19},          {"S", 31},
      {"T", 20},          {"U", 22},
      {"V", 47},          {"W", 17},
      {"X", 45},          {"Y", 21},
      {"Z", 44},          {"-", 12},
      {"=", 13},          {"[", 26},
      {"]", 27},          {";", 39},
      {"'", 40},          {"`", 41},
      {"\\", 43},         {",", 51},
      {".", 52},          {"/", 53},
      {"Backspace", 14},  {"Tab", 15},
      {"Enter", 28},      {"Left Ctrl", 29},
      {"Left Shift", 42}, {"Right Shift", 54},
      {"Space", 57},      {" ", 57},
      {"Caps Lock", 58},  {"Right Ctrl", 285},
      {"Insert", 338},    {"Delete", 339},
      {"Home", 327},      {"End", 335},
      {"Page Up", 329},   {"Page Down", 337},
      {"Up", 328},        {"Down", 336},
      {"Left", 331},      {"Right", 333},
      {"F1", 59},         {"F2", 60},
      {"F3", 61},         {"F4", 62},
      {"F5", 63},         {"F6", 64},
      {"F7", 65},         {"F8", 66},
      {"F9", 67},         {"F10", 68},
      {"F11", 87},        {"F12", 88},
      {"Pause", 69},      {"Num Lock", 325},
      {"Keypad /", 309},  {"Keypad *", 55},
      {"Keypad -", 74},   {"Keypad 7", 71},
      {"Keypad 8", 72},   {"Keypad 9", 73},
      {"Keypad +", 78},   {"Keypad 4", 75},
      {"Keypad 5", 76},   {"Keypad 6", 77},
      {"Keypad 1", 79},   {"Keypad 2", 80},
      {"Keypad 3", 81},   {"Keypad Enter", 284},
      {"Keypad 0", 82},   {"Keypad .", 83},
  };
  return table;
}

bool button_code(GameWindow*, const char* name, uint32_t* code) {
  if (!name) return false;
  // An alias is resolved once; its target is not looked up again.
  name = alias_lookup(name);
  // Exact matching runs over all three name tables before loose matching, so an exact built-in
  // name beats a loose special or system name.
  if (key_name_find(name, false, code) || key_name_find(name, true, code)) return true;
  if (hex_scan_parse(name, code)) return true;
  std::string dev_name;
  int button;
  if (!device_item_parse(name, "key", "button", &dev_name, &button)) return false;
  InputDevice* dev = input_device_find(dev_name.c_str());
  // Button numbers above 255 are refused so the code stays inside the device number's low bits.
  if (!dev || button < 0 || button > 255 || button >= dev->button_count) return false;
  // Binding a button marks the device polled: from then on event_take polls it and
  // input_device_button_set queues its changes; earlier changes were never queued.
  dev->polled = true;
  *code = dev->number + static_cast<uint32_t>(button);
  return true;
}

const char* button_name(GameWindow*, uint32_t code) {
  // Special names are checked before the range test below.
  for (const SpecialName& s : special_names) {
    if (s.code == code) return s.name;
  }
  // Codes outside the key range are read as device codes: the high bits pick the device and the
  // low 16 bits the button, so Pad's number plus 3 reads "Pad button 3".
  if (code < key_code_base || code >= key_code(key_scan_count)) {
    InputDevice* dev = input_device_by_number(code & ~(device_code_unit - 1));
    if (!dev) return nullptr;
    char name[1100];
    snprintf(name, sizeof name, "%.1000s button %d", dev->name.c_str(),
             static_cast<int>(code & (device_code_unit - 1)));
    // Stored through name_shared so the returned pointer outlives the local buffer.
    return name_shared(name);
  }
  int scan = static_cast<int>(code - key_code_base);
  // A system name is preferred over a built-in name for the same scan code.
  if (!system_names[scan].empty()) return name_shared(system_names[scan]);
  for (const KeyName& k : key_builtin_names()) {
    if (k.scan == scan) return k.name;
  }
  char hex[16];
  // Unnamed keys get a hex name such as "0x59", which hex_scan_parse turns back into the same
  // code.
  snprintf(hex, sizeof hex, "0x%x", scan);
  return name_shared(hex);
}

// ---- Axes ----

AxisHandle* axis_open(GameWindow*, const char* name) {
  if (!name) return nullptr;
  const char* target = alias_lookup(name);
  std::string dev_name;
  int axis;
  // Both forms use "axis", so "Pad.axis[1]" and "Pad axis 1" open the same axis; the second is the
  // form input_device_axes_list writes.
  if (!device_item_parse(target, "axis", "axis", &dev_name, &axis)) return nullptr;
  InputDevice* dev = input_device_find(dev_name.c_str());
  if (!dev || axis < 0 || axis >= dev->axis_count) return nullptr;
  // acquire runs only for the first open axis of a device; when it fails, nullptr is returned and
  // use_count stays unchanged.
  if (dev->use_count == 0 && dev->ops && dev->ops->acquire && !dev->ops->acquire(dev))
    return nullptr;
  dev->use_count++;
  // The handle keeps the name as given, before alias lookup, and belongs to the caller until
  // axis_close.
  auto* handle = new AxisHandle{dev, axis, name};
  open_axes.push_back(handle);
  return handle;
}

int axis_read(AxisHandle* axis) {
  InputDevice* dev = axis->device;
  if (!dev) return 0;
  // Every read polls the device first so the value is current.
  device_poll(dev);
  int value = dev->axes[axis->axis];
  if (dev->relative[axis->axis]) dev->axes[axis->axis] = 0;
  return value;
}

void axis_close(AxisHandle* axis) {
  if (!axis) return;
  InputDevice* dev = axis->device;
  // release runs when the last open axis of a device closes; handles whose device was removed skip
  // it.
  if (dev && --dev->use_count == 0 && dev->ops && dev->ops->release) dev->ops->release(dev);
  // Taken out of open_axes before delete so a later input_device_remove never touches the freed
  // handle.
  std::erase(open_axes, axis);
  delete axis;
}

const std::vector<std::string>& axis_names(GameWindow*) {
  return axis_name_list;
}

std::vector<AxisHandle*> axes_watch_open(GameWindow* win) {
  if (debug_level >= 1) log_printf("Watching pots\n");
  std::vector<AxisHandle*> open;
  // Copied: opening may not change the list, but a device removed later would.
  std::vector<std::string> names = axis_name_list;
  for (const std::string& name : names) {
    AxisHandle* axis = axis_open(win, name.c_str());
    // A value beyond 16384, about half of 32767, means the axis is already deflected; a failed
    // open is logged as "Failed" instead.
    if (axis && std::abs(axis_read(axis)) > 16384) {
      if (debug_level >= 1) log_printf("\t%s Ignored (not centered)\n", name.c_str());
      axis_close(axis);
      continue;
    }
    if (debug_level >= 1) log_printf("\t%s %s\n", name.c_str(), axis ? "Ok" : "Failed");
    if (axis) open.push_back(axis);
  }
  return open;
}
