// Fuzzes the key, button and axis names that bindings read from the settings
// file: each line is looked up as a button and as an axis. Every code found
// must have a name that leads back to the same code.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_util.h"
#include "platform/input.h"

namespace {

int stick_axes[3] = {0, -32767, 32767};
void stick_poll(InputDevice* dev) {
  for (int i = 0; i < dev->axis_count; i++) input_device_axis_set(dev, i, stick_axes[i]);
}
const InputDeviceOps stick_ops = {nullptr, nullptr, stick_poll, nullptr};

bool devices_ready() {
  fuzz_temp_root();
  input_aliases_register();
  key_system_name_set(57, "Space");
  key_system_name_set(28, "Return");
  InputDevice* stick = input_device_add("Joystick 1", 3, 12, &stick_ops, nullptr);
  input_device_axes_list(stick);
  InputDevice* mouse = input_device_add("Mouse", 2, 3, nullptr, nullptr);
  mouse->relative[0] = mouse->relative[1] = true;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = devices_ready();
  (void)ready;
  std::string text(reinterpret_cast<const char*>(data), size);
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;

    uint32_t code = 0;
    if (button_code(nullptr, line.c_str(), &code)) {
      const char* name = button_name(nullptr, code);
      uint32_t again = 0;
      if (!name || !button_code(nullptr, name, &again) || again != code) abort();
    }
    if (AxisHandle* axis = axis_open(nullptr, line.c_str())) {
      int v = axis_read(axis);
      if (v < -32767 || v > 32767) abort();
      axis_close(axis);
    }
  }
  event_queue_clear();
  return 0;
}
