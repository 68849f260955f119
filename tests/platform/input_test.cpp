// Key names and codes, devices and their numbers, the time-ordered event
// ring, axes and axis learning, without a window.
#include "platform/input.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "test_util.h"

namespace {

// Devices, system key names and the event queue are global, so each test starts and ends with all
// of them cleared.
class InputTest : public TempDataDirs {
 protected:
  void SetUp() override {
    TempDataDirs::SetUp();
    log_close();
    setenv("KWIL_LOGFILE", (root + "/log.txt").c_str(), 1);
    input_devices_close();
    key_system_names_clear();
    event_queue_clear();
    // The aliases are registered after the clearing. Tests rely on these names, such as
    // "cursor-left", "joystick-a-2" and "mouse-x".
    input_aliases_register();
  }
  void TearDown() override {
    input_devices_close();
    key_system_names_clear();
    event_queue_clear();
    // A test such as WatchingPotsLeavesOutDeflectedAxes raises debug_level, so it is set back to 0
    // here to keep it from reaching later tests.
    debug_level = 0;
    TempDataDirs::TearDown();
  }
  // An unknown name fails the current test and gives 0.
  static uint32_t code_of(const char* name) {
    uint32_t code = 0;
    EXPECT_TRUE(button_code(nullptr, name, &code)) << name;
    return code;
  }
  static bool code_found(const char* name) {
    uint32_t code;
    return button_code(nullptr, name, &code);
  }
};

// Names ignore case, and a space and an underscore match each other. Hexadecimal names give the
// scan code directly, and " " is Space.
TEST_F(InputTest, NamesGiveTheirCodes) {
  struct Case {
    const char* name;
    uint32_t code;
  };
  const Case cases[] = {
      {"right ctrl", key_code(285)},
      {"Right_Ctrl", key_code(285)},
      {"RIGHT CTRL", key_code(285)},
      {"Right Ctrl", key_code(285)},
      {"0x1d", key_code(29)},
      {"0x1FF", key_code(511)},
      {"Space", key_code(57)},
      {" ", key_code(57)},
      {"Pause", key_code(69)},
      {"Num Lock", key_code(325)},
      {"keypad enter", key_code(284)},
      {"Keypad /", key_code(309)},
      {"page_up", key_code(329)},
      {"esc", key_code(1)},
      {"x", key_code(45)},
      {".", key_code(52)},
      {"\\", key_code(43)},
      {"F11", key_code(87)},
      {"Close", button_close},
      {"mouse left", button_mouse_left},
      {"cursor-left", button_mouse_left},
      {"cursor-middle", button_mouse_middle},
      {"cursor-right", button_mouse_right},
  };
  for (const Case& c : cases) EXPECT_EQ(code_of(c.name), c.code) << c.name;
}

TEST_F(InputTest, UnknownNamesAndOutOfRangeScanCodesFail) {
  // 0x200 lies past the highest scan code 0x1FF, which is accepted above. "Joystick1.key[0]" fails
  // because no device has been added in this test.
  for (const char* name : {"0x200", "0x", "0xg", "0x1000", "Right Ctrlx", "", "Joystick1.key[0]",
                           "nonsense button 2"}) {
    EXPECT_FALSE(code_found(name)) << name;
  }
  uint32_t code;
  EXPECT_FALSE(button_code(nullptr, nullptr, &code));
}

// Each name must give its scan code, and the name given back for that code must read back to the
// same code. The count pins the table at 98 keys.
TEST_F(InputTest, EveryBuiltInKeyRoundTripsThroughItsName) {
  for (const KeyName& k : key_builtin_names()) {
    uint32_t code = code_of(k.name);
    EXPECT_EQ(code, key_code(k.scan)) << k.name;
    const char* name = button_name(nullptr, code);
    ASSERT_NE(name, nullptr) << k.name;
    EXPECT_EQ(code_of(name), code) << k.name << " -> " << name;
  }
  EXPECT_EQ(key_builtin_names().size(), 98u);
}

TEST_F(InputTest, KeyNamesPreferTheSystemsOwnNames) {
  EXPECT_STREQ(button_name(nullptr, key_code(57)), "Space");
  // Once the system names a key, that name is shown in place of the built-in one.
  key_system_name_set(57, "Spacebar");
  key_system_name_set(28, "Return");
  EXPECT_STREQ(button_name(nullptr, key_code(57)), "Spacebar");
  EXPECT_EQ(code_of("spacebar"), key_code(57));
  // The built-in name still works beside the system's.
  EXPECT_EQ(code_of("Enter"), key_code(28));
  EXPECT_STREQ(button_name(nullptr, key_code(28)), "Return");
  // A scan code nobody names is shown in hexadecimal and reads back.
  EXPECT_STREQ(button_name(nullptr, key_code(0x1a0)), "0x1a0");
  EXPECT_EQ(code_of("0x1a0"), key_code(0x1a0));
  EXPECT_STREQ(button_name(nullptr, button_close), "Close");
  // A plain character code such as 'a' has no name.
  EXPECT_EQ(button_name(nullptr, 'a'), nullptr);
}

TEST_F(InputTest, DeviceButtonsAreNamedBothWays) {
  // The arguments are 2 axes and 8 buttons. The name loses its space, and the button codes run
  // from the device number upward.
  InputDevice* stick = input_device_add("Joystick 1", 2, 8, nullptr, nullptr);
  EXPECT_EQ(stick->name, "Joystick1");
  uint32_t dot = code_of("Joystick1.key[3]");
  EXPECT_EQ(dot, code_of("Joystick1 button 3"));
  EXPECT_EQ(dot, stick->number + 3);
  // Binding one of its buttons by name marks the device as polled.
  EXPECT_TRUE(stick->polled);
  EXPECT_STREQ(button_name(nullptr, dot), "Joystick1 button 3");
  // "joystick-a-2" counts from 1, so it is button 1.
  EXPECT_EQ(code_of("joystick-a-2"), stick->number + 1);
  EXPECT_FALSE(code_found("Joystick1.key[8]"));    // it has 8 buttons
  EXPECT_FALSE(code_found("Joystick1.key[300]"));  // beyond any button code
  EXPECT_FALSE(code_found("Joystick1.key[-1]"));
  EXPECT_FALSE(code_found("Joystick2.key[0]"));
}

TEST_F(InputTest, DeviceNumbersFollowTheNameAndStayDistinct) {
  // "ab": odd positions 'a', even 'b' -> (97 + 256 * 98) mod 32768.
  EXPECT_EQ(device_number_for("ab"), ((97u + 256u * 98u) % 32768u) * 65536u);
  // The sums wrap at 16 and 8 bits.
  std::string long_name(600, 'z');
  // 300 'z's fall on each side. 300 * 122 = 36600 fits in 16 bits, but wraps to 248 in 8 bits, so
  // the sum is (36600 + 63488) mod 32768 = 1784.
  uint16_t odd = static_cast<uint16_t>(300 * 'z');
  uint8_t even = static_cast<uint8_t>(300 * 'z');
  EXPECT_EQ(device_number_for(long_name.c_str()), ((odd + 256u * even) % 32768u) * 65536u);
  // An empty name would be 0, which no device may have.
  EXPECT_EQ(device_number_for(""), 65536u);

  InputDevice* a = input_device_add("Pad", 1, 1, nullptr, nullptr);
  InputDevice* b = input_device_add("Pad", 1, 1, nullptr, nullptr);
  // Dots and spaces are dropped from device names, so this name is also "Pad" and gets the next
  // free suffix.
  InputDevice* c = input_device_add("P.a d", 1, 1, nullptr, nullptr);
  EXPECT_EQ(a->name, "Pad");
  EXPECT_EQ(b->name, "Pad#2");
  EXPECT_EQ(c->name, "Pad#3");
  EXPECT_NE(a->number, b->number);
  EXPECT_NE(b->number, c->number);
  // A second device whose name sums the same way takes the next number.
  InputDevice* twin = input_device_add("Qac", 1, 1, nullptr, nullptr);  // 'Q'+'c' == 'P'+'d'
  EXPECT_EQ(twin->number, a->number + 65536u);
}

TEST(EventRing, EventsAreReadInTimeOrder) {
  EventRing ring;
  // The time here is t seconds, so popping gives 3, 4, 5 whatever the order they were pushed in.
  for (int t : {5, 3, 4})
    ASSERT_TRUE(event_ring_push(&ring, {static_cast<uint32_t>(t), true, {t, 0}}));
  InputEvent ev;
  for (uint32_t want : {3u, 4u, 5u}) {
    ASSERT_TRUE(event_ring_pop(&ring, nullptr, &ev));
    EXPECT_EQ(ev.code, want);
  }
  EXPECT_FALSE(event_ring_pop(&ring, nullptr, &ev));
}

TEST(EventRing, EqualTimesKeepTheirQueuedOrderAndTheRingWraps) {
  EventRing ring;
  InputEvent ev;
  // Move the ring's start so later events wrap past its end.
  for (int i = 0; i < 200; i++) event_ring_push(&ring, {0, true, {0, 0}});
  for (int i = 0; i < 200; i++) event_ring_pop(&ring, nullptr, &ev);
  for (uint32_t i = 0; i < 100; i++) ASSERT_TRUE(event_ring_push(&ring, {i, true, {1, 500}}));
  // This event is one microsecond earlier than the hundred before it, so it pops first. After it,
  // the equal times come out in the order they were pushed.
  ASSERT_TRUE(event_ring_push(&ring, {999, false, {1, 499}}));
  ASSERT_TRUE(event_ring_pop(&ring, nullptr, &ev));
  EXPECT_EQ(ev.code, 999u);
  for (uint32_t i = 0; i < 100; i++) {
    ASSERT_TRUE(event_ring_pop(&ring, nullptr, &ev));
    EXPECT_EQ(ev.code, i);
  }
}

TEST(EventRing, AFullRingDropsNewEvents) {
  EventRing ring;
  for (int i = 0; i < event_ring_size; i++)
    ASSERT_TRUE(event_ring_push(&ring, {static_cast<uint32_t>(i), true, {10, 0}}));
  // A full ring refuses the push even though this event's time of 1 s is earlier than every queued
  // one at 10 s.
  EXPECT_FALSE(event_ring_push(&ring, {1000, true, {1, 0}}));  // even an earlier one
  InputEvent ev;
  ASSERT_TRUE(event_ring_pop(&ring, nullptr, &ev));
  EXPECT_EQ(ev.code, 0u);
  EXPECT_EQ(ring.count, event_ring_size - 1);
}

TEST_F(InputTest, EventsAreTakenOnlyOnceDue) {
  event_queue_push({1, true, {2, 500000}});
  event_queue_push({2, false, {2, 500001}});
  InputEvent ev;
  // Only events at or before the given time are taken. The one at 2.500000 s is taken only once
  // that time is reached.
  EXPECT_FALSE(event_next_until(nullptr, 2, 499999, &ev));
  ASSERT_TRUE(event_next_until(nullptr, 2, 500000, &ev));
  EXPECT_EQ(ev.code, 1u);
  EXPECT_TRUE(ev.pressed);
  EXPECT_FALSE(event_next_until(nullptr, 2, 500000, &ev));
  // event_next has no time limit, so the later event is taken as well.
  ASSERT_TRUE(event_next(nullptr, &ev));
  EXPECT_EQ(ev.code, 2u);
  EXPECT_FALSE(ev.pressed);
  EXPECT_FALSE(event_next(nullptr, &ev));
}

// A test device: movement or positions and button changes come from a script.
struct Script {
  // move holds the value each axis gets at the next poll, and presses counts the button changes
  // still to make.
  int move[4];
  int presses;
};
Script script;
void script_poll(InputDevice* dev) {
  for (int i = 0; i < dev->axis_count; i++) {
    input_device_axis_set(dev, i, script.move[i]);
    // Relative axes are cleared after each poll, so a movement is reported once. Absolute axes
    // keep their position.
    if (dev->relative[i]) script.move[i] = 0;
  }
  if (script.presses > 0) {
    script.presses--;
    // Each poll with presses left flips button 0, so one press and then one more give a press and
    // then a release.
    input_device_button_set(dev, 0, !dev->buttons[0], time_now());
  }
}
// These count the calls the device sees, so tests can check how many times it was acquired and
// released.
int acquired, released;
bool script_acquire(InputDevice*) {
  acquired++;
  return true;
}
void script_release(InputDevice*) {
  released++;
}
// The operations are acquire, release and poll, with no fourth one.
const InputDeviceOps script_ops = {script_acquire, script_release, script_poll, nullptr};

TEST_F(InputTest, ARelativeAxisReportsItsMovementOnce) {
  script = {};
  InputDevice* mouse = input_device_add("Mouse", 2, 3, &script_ops, nullptr);
  mouse->relative[0] = mouse->relative[1] = true;
  AxisHandle* x = axis_open(nullptr, "mouse-x");
  ASSERT_NE(x, nullptr);
  script.move[0] = 40;
  // The first read polls the device and gets the 40. The poll then clears it, so the next read
  // gives 0.
  EXPECT_EQ(axis_read(x), 40);
  EXPECT_EQ(axis_read(x), 0);
  // Movement between reads adds up.
  input_device_axis_set(mouse, 0, 5);
  input_device_axis_set(mouse, 0, -12);
  // Movements set between reads add up: 5 + -12 = -7.
  EXPECT_EQ(axis_read(x), -7);
  axis_close(x);
}

TEST_F(InputTest, AnAbsoluteAxisReportsItsPositionAndTheDeviceIsHeldWhileOpen) {
  script = {};
  acquired = released = 0;
  input_device_add("Joystick 2", 3, 2, &script_ops, nullptr);
  script.move[1] = -20000;
  AxisHandle* y = axis_open(nullptr, "joystick-b-y");
  AxisHandle* y2 = axis_open(nullptr, "Joystick2 axis 1");
  ASSERT_NE(y, nullptr);
  ASSERT_NE(y2, nullptr);
  EXPECT_EQ(axis_read(y), -20000);
  EXPECT_EQ(axis_read(y), -20000);
  // Both handles name axis 1 of the same device, which is acquired only once.
  EXPECT_EQ(acquired, 1);
  axis_close(y);
  // The device is released only when the last handle on it closes.
  EXPECT_EQ(released, 0);
  axis_close(y2);
  EXPECT_EQ(released, 1);
  // The device has 3 axes, numbered 0 to 2.
  EXPECT_EQ(axis_open(nullptr, "Joystick2.axis[3]"), nullptr);
  EXPECT_EQ(axis_open(nullptr, "Joystick2.axis[-1]"), nullptr);
  EXPECT_EQ(axis_open(nullptr, "Joystick3.axis[0]"), nullptr);
}

TEST_F(InputTest, AnUnpluggedDevicesAxisReadsZero) {
  script = {};
  InputDevice* stick = input_device_add("Stick", 1, 0, &script_ops, nullptr);
  script.move[0] = 1234;
  AxisHandle* a = axis_open(nullptr, "Stick axis 0");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(axis_read(a), 1234);
  input_device_remove(stick);
  // After the device is removed, the handle still reads, giving 0, and can still be closed.
  EXPECT_EQ(axis_read(a), 0);
  axis_close(a);
}

TEST_F(InputTest, ABoundDeviceButtonIsPolledWhenTheQueueIsEmpty) {
  script = {};
  InputDevice* stick = input_device_add("Joystick 1", 0, 4, &script_ops, nullptr);
  InputEvent ev;
  script.presses = 1;
  // No button of the device is bound yet, so event_next does not poll it, and the press stays
  // waiting.
  EXPECT_FALSE(event_next(nullptr, &ev));  // not bound: never polled
  EXPECT_EQ(script.presses, 1);
  uint32_t code = 0;
  // Binding button 0 by name is what makes the device polled from here on.
  ASSERT_TRUE(button_code(nullptr, "Joystick1.key[0]", &code));
  ASSERT_TRUE(event_next(nullptr, &ev));
  EXPECT_EQ(ev.code, stick->number);
  EXPECT_TRUE(ev.pressed);
  script.presses = 1;
  ASSERT_TRUE(event_next(nullptr, &ev));
  EXPECT_FALSE(ev.pressed);
  EXPECT_FALSE(event_next(nullptr, &ev));
}

TEST_F(InputTest, FutureTimeStampsArePulledBackToNowAndReported) {
  InputDevice* stick = input_device_add("Joystick 1", 0, 1, nullptr, nullptr);
  stick->polled = true;
  TimeValue now = time_now();
  // This stamps the event 5 s into the future. The event comes out near now, and the pull-back of
  // at least 4 s is recorded on the device.
  input_device_button_set(stick, 0, true, {now.seconds + 5, now.microseconds});
  InputEvent ev;
  ASSERT_TRUE(event_next(nullptr, &ev));
  EXPECT_LE(ev.time.seconds, now.seconds + 1);
  EXPECT_GE(stick->time_adjustment_us, 4000000);
  input_device_remove(stick);
  std::string log = read_file(root + "/log.txt");
  // Removing the device logs its name and the adjustment made to its timestamps.
  EXPECT_NE(log.find("Killing Joystick1\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Timestamp adjustment was "), std::string::npos) << log;
}

TEST_F(InputTest, WatchingPotsLeavesOutDeflectedAxes) {
  // With debug_level at 1, the log holds the lines checked at the end of this test.
  debug_level = 1;
  script = {};
  InputDevice* stick = input_device_add("Joystick 1", 3, 0, &script_ops, nullptr);
  input_device_axes_list(stick);
  script.move[0] = 0;
  script.move[1] = -30000;  // held to one side
  // An axis at exactly half of full deflection still counts as centred, while -30000 does not.
  script.move[2] = 16384;   // exactly half is still centred
  std::vector<AxisHandle*> open = axes_watch_open(nullptr);
  // Axis 1 is held to one side, so only axes 0 and 2 are opened, and in that order.
  ASSERT_EQ(open.size(), 2u);
  EXPECT_EQ(open[0]->name, "Joystick1 axis 0");
  EXPECT_EQ(open[1]->name, "Joystick1 axis 2");
  for (AxisHandle* a : open) axis_close(a);
  std::string log = read_file(root + "/log.txt");
  for (const char* line :
       {"Adding axis \"Joystick1 axis 1\"\n", "Watching pots\n", "\tJoystick1 axis 0 Ok\n",
        "\tJoystick1 axis 1 Ignored (not centered)\n"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line << log;
  }
}

}  // namespace
