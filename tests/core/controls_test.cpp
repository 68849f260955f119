// Control bindings: default keys, channel sums, axis ranges, handing the
// channels to a bike, and capturing a binding from a key or an axis.
#include "core/controls.h"

#include <gtest/gtest.h>

#include <cmath>

#include "bike/assembly_fixture.h"
#include "bike/bike.h"
#include "core/core.h"
#include "platform/input.h"
#include "test_util.h"

namespace {

// A joystick whose axis positions the test sets.
int stick_axes[3];
// Each poll copies stick_axes into the device. A test sets an entry and the next channel read
// picks it up.
void stick_poll(InputDevice* dev) {
  for (int i = 0; i < dev->axis_count; i++) input_device_axis_set(dev, i, stick_axes[i]);
}
// Only the poll entry is given; the others are null.
const InputDeviceOps stick_ops = {nullptr, nullptr, stick_poll, nullptr};

// Each test gets temporary data folders and one joystick named "Joystick 1" with every axis
// centred. The default bindings are freshly bound.
class ControlsTest : public TempDataDirs {
 protected:
  float channels[control_channel_count];

  void SetUp() override {
    TempDataDirs::SetUp();
    // The old log is closed so the next log line opens the file named below. The capture test
    // reads that file.
    log_close();
    setenv("KWIL_LOGFILE", (root + "/log.txt").c_str(), 1);
    settings_reset_defaults();
    input_devices_close();
    key_system_names_clear();
    input_aliases_register();
    for (int& a : stick_axes) a = 0;
    InputDevice* stick = input_device_add("Joystick 1", 3, 4, &stick_ops, nullptr);
    input_device_axes_list(stick);
    controls_reset();
    bind_all(nullptr);
  }
  // debug_level is put back because the capture test raises it.
  void TearDown() override {
    bindings_free();
    input_devices_close();
    settings_reset_defaults();
    debug_level = 0;
    TempDataDirs::TearDown();
  }
  // Looks a key up by its platform name and fails the test if no key answers to it. It then
  // returns 0.
  static uint32_t key(const char* name) {
    uint32_t code = 0;
    EXPECT_TRUE(button_code(nullptr, name, &code)) << name;
    return code;
  }
  // Works out every channel for one tick from the held keys and the polled axes, so each call sees
  // the latest events and stick_axes.
  float channel(ControlChannel c) {
    control_channels_for_tick(channels);
    return channels[c];
  }
};

TEST_F(ControlsTest, DefaultKeysAreBound) {
  struct Case {
    BindingIndex binding;
    int scan;
  };
  const Case cases[] = {
      {binding_throttle, 45}, {binding_left, 331},    {binding_dab, 285},
      {binding_pause, 69},    {binding_rewind, 43},   {binding_step, 52},
      {binding_prev, 26},     {binding_upshift, 328}, {binding_screenshot, 31},
  };
  // key_code turns a scan number into the code the bindings hold.
  for (const Case& c : cases) EXPECT_EQ(binding_codes[c.binding], key_code(c.scan)) << c.binding;
  EXPECT_EQ(menu_key_codes[menu_key_esc], key_code(1));
  EXPECT_EQ(menu_key_codes[menu_key_keypad_enter], key_code(284));
  EXPECT_EQ(menu_key_codes[menu_key_cursor_left], button_mouse_left);
}

// Channels are sums of the held keys: left gives +1 and right gives -1, so both held give 0.
// Releasing left leaves right's -1. A released key drops out of the sum at once, as throttle
// shows.
TEST_F(ControlsTest, OpposingKeysCancelAndReleasesClear) {
  control_event(key("left"), true);
  EXPECT_FLOAT_EQ(channel(channel_steer), 1);
  control_event(key("right"), true);
  EXPECT_FLOAT_EQ(channel(channel_steer), 0);
  control_event(key("left"), false);
  EXPECT_FLOAT_EQ(channel(channel_steer), -1);
  control_event(key("n"), true);  // lean forward
  EXPECT_FLOAT_EQ(channel(channel_lean), -1);
  control_event(key("down"), true);
  EXPECT_FLOAT_EQ(channel(channel_shift), -1);
  control_event(key("x"), true);
  EXPECT_FLOAT_EQ(channel(channel_throttle), 1);
  control_event(key("x"), false);
  EXPECT_FLOAT_EQ(channel(channel_throttle), 0);
}

// The range ends are fractions of full deflection, 32768. Here lo is 2048 and hi is 30720. A raw
// value maps linearly between them and is clamped to 0..1: 16384 gives (16384-2048)/(30720-2048) =
// 0.5, and 2000 stays 0. A negative range works on the negative side, so +16384 gives 0 there. The
// range -1..1 puts 0 at 0.5. The zero-width 0.5..0.5 range gives 0 for 100.
TEST(AxisRange, MapsDeflectionThroughTheRange) {
  struct Case {
    int raw;
    double start, end;
    float want;
  };
  const double lo = 1.0 / 16, hi = 15.0 / 16;
  const Case cases[] = {
      {0, lo, hi, 0},        {2000, lo, hi, 0},  {2048, lo, hi, 0},        {16384, lo, hi, 0.5f},
      {30720, lo, hi, 1},    {32767, lo, hi, 1}, {-16384, -lo, -hi, 0.5f}, {16384, -lo, -hi, 0},
      {-32768, -lo, -hi, 1}, {-32768, -1, 1, 0}, {0, -1, 1, 0.5f},         {100, 0.5, 0.5, 0},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(axis_range_map(c.raw, c.start, c.end), c.want, 1e-6)
        << c.raw << " " << c.start << ".." << c.end;
  }
}

TEST_F(ControlsTest, AnAxisBindingFeedsItsChannel) {
  BindingSetting& throttle = setting_bindings[binding_throttle];
  // The binding text is "(start,end)" followed by the axis name. 0.0625 and 0.9375 are 1/16 and
  // 15/16.
  binding_setting_parse(&throttle, "(0.0625,0.9375)Joystick1 axis 1");
  // Binding again turns the parsed setting into a live axis binding.
  bind_all(nullptr);
  // 1000 is below the 2048 start of the range, so the throttle stays at 0.
  stick_axes[1] = 1000;
  EXPECT_FLOAT_EQ(channel(channel_throttle), 0);
  stick_axes[1] = 32767;
  EXPECT_FLOAT_EQ(channel(channel_throttle), 1);
  stick_axes[1] = 16384;
  EXPECT_NEAR(channel(channel_throttle), 0.5f, 1e-6);
}

// Adds a physics world and a fixture bike with no track, so controls can be applied to a real
// Bike.
class ControlsBikeTest : public ControlsTest {
 protected:
  Bike* bike = nullptr;
  void SetUp() override {
    ControlsTest::SetUp();
    physics_world_create();
    bike_track = nullptr;
    bike = fixture_bike_make();
  }
  void TearDown() override {
    fixture_bike_free(bike);
    physics_world_destroy();
    ControlsTest::TearDown();
  }
  // One simulation tick of input: the channels are computed, then handed to the bike.
  void tick() {
    control_channels_for_tick(channels);
    apply_controls(bike, channels);
  }
};

// Reverse steering index 1 turns the held left key's +1 into a bike steer of -1. Index 0 gives +1.
TEST_F(ControlsBikeTest, SteeringFollowsTheReversedSteeringChoice) {
  control_event(key("left"), true);
  setting_reverse_steering.index = 1;  // "Yes"
  tick();
  EXPECT_FLOAT_EQ(bike->steer, -1);
  setting_reverse_steering.index = 0;
  tick();
  EXPECT_FLOAT_EQ(bike->steer, 1);
}

// With sticky sit, each press flips sitting, and holding or releasing does not. The 8 recorded
// ticks are 3 held (1), 2 released (still 1), 2 held again (0) and 1 released (0). Without it, sit
// simply follows the key.
TEST_F(ControlsBikeTest, StickySitFlipsOncePerTap) {
  setting_sticky_dab.index = 1;
  uint32_t dab = key("right ctrl");
  std::vector<float> sit;
  auto hold = [&](bool down, int ticks) {
    control_event(dab, down);
    for (int i = 0; i < ticks; i++) {
      tick();
      sit.push_back(bike->sit);
    }
  };
  hold(true, 3);  // tap: sits, and holding does not flip again
  hold(false, 2);
  hold(true, 2);  // next tap stands
  hold(false, 1);
  EXPECT_EQ(sit, (std::vector<float>{1, 1, 1, 1, 1, 0, 0, 0}));

  setting_sticky_dab.index = 0;
  hold(true, 1);
  EXPECT_FLOAT_EQ(bike->sit, 1);
  hold(false, 1);
  EXPECT_FLOAT_EQ(bike->sit, 0);
}

// With z held the clutch is fully out (0). After release it takes exactly 32 ticks to reach 1. The
// cap of 100 ticks keeps the loop finite if it never does.
TEST_F(ControlsBikeTest, LettingTheClutchOutReengagesOver32Ticks) {
  control_event(key("z"), true);
  tick();
  EXPECT_FLOAT_EQ(bike->clutch, 0);
  control_event(key("z"), false);
  int ticks = 0;
  while (bike->clutch < 1 && ticks < 100) {
    tick();
    ticks++;
  }
  EXPECT_EQ(ticks, 32);
}

// A shift happens only when the key goes down. Holding it through a second tick changes nothing,
// so the gear rises by one per press.
TEST_F(ControlsBikeTest, ShiftingTakesOneGearPerPress) {
  int gear = bike->gear;
  control_event(key("up"), true);
  tick();
  tick();  // held: no second shift
  EXPECT_EQ(bike->gear, gear + 1);
  control_event(key("up"), false);
  tick();
  control_event(key("up"), true);
  tick();
  EXPECT_EQ(bike->gear, gear + 2);
}

// An axis already pushed when the capture starts (axis 0 at -30000) is skipped and logged as not
// centred. Axis 2 moving to -20000 is then taken: its deflection is negative, so it is bound with
// the range -1/16..-15/16. Any key binding is cleared, and the display adds "(Negative)". The test
// also checks the log lines, written with debug_level at 1.
TEST_F(ControlsTest, CaptureNeverBindsAnAxisAlreadyHeldOver) {
  debug_level = 1;
  stick_axes[0] = -30000;  // held to one side when the capture starts
  start_capture(nullptr, binding_front_brake);
  EXPECT_EQ(capture_binding(), binding_front_brake);
  char buf[64];
  EXPECT_STREQ(binding_display(binding_front_brake, buf, sizeof buf), "<<PRESS A KEY>>");
  capture_tick();
  EXPECT_EQ(capture_binding(), binding_front_brake);  // the held axis is ignored
  stick_axes[2] = -20000;
  capture_tick();
  EXPECT_EQ(capture_binding(), -1);
  const BindingSetting& b = setting_bindings[binding_front_brake];
  EXPECT_EQ(b.key, nullptr);
  ASSERT_NE(b.axis, nullptr);
  EXPECT_STREQ(b.axis, "Joystick1 axis 2");
  EXPECT_DOUBLE_EQ(b.range_start, -1.0 / 16);
  EXPECT_DOUBLE_EQ(b.range_end, -15.0 / 16);
  EXPECT_STREQ(binding_display(binding_front_brake, buf, sizeof buf),
               "Joystick1 axis 2 (Negative)");
  // The bound axis now drives the brake.
  stick_axes[2] = -32768;
  EXPECT_FLOAT_EQ(channel(channel_front_brake), 1);
  // The log is closed before it is read, so the file holds every line written so far.
  log_close();
  std::string log = read_file(root + "/log.txt");
  EXPECT_NE(log.find("\tJoystick1 axis 0 Ignored (not centered)\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Done watching pots\n"), std::string::npos) << log;
}

// Esc ends the capture without changing the binding, which keeps "x". Another key replaces the
// binding's name and its code, and drives the channel at once. Once no capture is running,
// capture_key returns false.
TEST_F(ControlsTest, CaptureTakesAKeyOrIsCancelledByEsc) {
  start_capture(nullptr, binding_throttle);
  EXPECT_TRUE(capture_key(nullptr, key("esc")));
  EXPECT_EQ(capture_binding(), -1);
  EXPECT_STREQ(setting_bindings[binding_throttle].key, "x");

  start_capture(nullptr, binding_throttle);
  EXPECT_TRUE(capture_key(nullptr, key_code(30)));  // "A"
  EXPECT_EQ(capture_binding(), -1);
  EXPECT_STREQ(setting_bindings[binding_throttle].key, "A");
  EXPECT_EQ(binding_codes[binding_throttle], key_code(30));
  control_event(key_code(30), true);
  EXPECT_FLOAT_EQ(channel(channel_throttle), 1);
  EXPECT_FALSE(capture_key(nullptr, key_code(30)));  // no capture running
}

// The display asks the platform for the key's name, so the stored default name "x" shows as "C". A
// binding whose name matches no key (code 0) shows the stored text.
TEST_F(ControlsTest, KeyNamesAreShownByOneRule) {
  // Every key binding shows the platform's name for its key, the defaults
  // ("x", "right ctrl") as well as a captured key.
  char buf[64];
  start_capture(nullptr, binding_throttle);
  ASSERT_TRUE(capture_key(nullptr, key_code(17)));  // "W"
  for (int i = 0; i < settings_binding_count; i++) {
    if (!setting_bindings[i].key || !binding_codes[i]) continue;
    EXPECT_STREQ(binding_display(i, buf, sizeof buf), button_name(nullptr, binding_codes[i]))
        << setting_bindings[i].label;
  }
  EXPECT_STREQ(binding_display(binding_throttle, buf, sizeof buf), "W");
  EXPECT_STREQ(binding_display(binding_front_brake, buf, sizeof buf), "C");
  EXPECT_STREQ(binding_display(binding_dab, buf, sizeof buf), "Right Ctrl");
  // A name no key answers to is shown as written.
  setting_bindings[binding_rear_brake].key = intern_string("no such key");
  binding_codes[binding_rear_brake] = 0;
  EXPECT_STREQ(binding_display(binding_rear_brake, buf, sizeof buf), "no such key");
}

// Both a captured key and a captured axis, range included, are written to the settings file. After
// a reset and a read, they are restored and work again. The reset also proves the values come from
// the file: throttle goes back to "x" in between.
TEST_F(ControlsTest, CapturedKeysAndAxesSurviveTheSettingsFile) {
  start_capture(nullptr, binding_throttle);
  ASSERT_TRUE(capture_key(nullptr, key_code(30)));  // "A"
  start_capture(nullptr, binding_front_brake);
  stick_axes[2] = -30000;  // then the stick pulled back nearly fully
  capture_tick();
  ASSERT_EQ(capture_binding(), -1);
  ASSERT_STREQ(setting_bindings[binding_front_brake].axis, "Joystick1 axis 2");
  settings_write();

  settings_reset_defaults();
  EXPECT_STREQ(setting_bindings[binding_throttle].key, "x");
  settings_read();
  bind_all(nullptr);
  const BindingSetting& throttle = setting_bindings[binding_throttle];
  const BindingSetting& brake = setting_bindings[binding_front_brake];
  EXPECT_STREQ(throttle.key, "A");
  EXPECT_EQ(binding_codes[binding_throttle], key_code(30));
  EXPECT_EQ(brake.key, nullptr);
  EXPECT_STREQ(brake.axis, "Joystick1 axis 2");
  EXPECT_DOUBLE_EQ(brake.range_start, -1.0 / 16);
  EXPECT_DOUBLE_EQ(brake.range_end, -15.0 / 16);
  stick_axes[2] = -32768;
  EXPECT_FLOAT_EQ(channel(channel_front_brake), 1);
  stick_axes[2] = 0;
  EXPECT_FLOAT_EQ(channel(channel_front_brake), 0);
}

}  // namespace
