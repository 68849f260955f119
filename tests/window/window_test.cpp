// The game's window on SDL: the frame bracket, the close box, keys, typed
// characters and mouse buttons as events, the system's key names, joysticks
// plugged in while running, and input reaching a ridden bike. Needs a
// display (test.sh runs these under xvfb-run); skipped without one.
#include "platform/window.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "bike/bike.h"
#include "close_box.h"
#include "core/controls.h"
#include "core/core.h"
#include "core/race_fixture.h"
#include "platform/backend_sdlinput.h"
#include "platform/input.h"
#include "test_util.h"

namespace {

// Opens a small window for each test, or skips when there is no display.
template <typename Base>
class WithWindow : public Base {
 protected:
  GameWindow* win = nullptr;
  std::string log_path;

  void SetUp() override {
    Base::SetUp();
    log_close();
    log_path = this->root + "/log.txt";
    setenv("KWIL_LOGFILE", log_path.c_str(), 1);
    event_queue_clear();
    if (!getenv("DISPLAY") && !getenv("WAYLAND_DISPLAY"))
      GTEST_SKIP() << "no display to open a window on (run under xvfb-run)";
    win = gl_window_open("Dunerig test", 320, 240, 24, 0, 16, 0, 0);
    if (!win) GTEST_SKIP() << "the window could not be opened: " << SDL_GetError();
  }
  void TearDown() override {
    if (win) gl_window_close(win);
    event_queue_clear();
    Base::TearDown();
  }
  // Handles window messages until an event is queued (at most about 2 s).
  bool event_wait(InputEvent* ev) {
    for (int i = 0; i < 200; i++) {
      if (event_next(win, ev)) return true;
      SDL_Delay(10);
    }
    return false;
  }
  std::vector<InputEvent> events_pending() {
    std::vector<InputEvent> all;
    InputEvent ev;
    while (event_next(win, &ev)) all.push_back(ev);
    return all;
  }
  void push_key(SDL_Scancode sc, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = sc;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
};

using WindowTest = WithWindow<TempDataDirs>;

TEST_F(WindowTest, FramesAreBracketedAndSkippedWhileMinimized) {
  FrameSize size{};
  ASSERT_TRUE(frame_begin(win, &size));
  EXPECT_EQ(size.width, 320);
  EXPECT_EQ(size.height, 240);
  // A frame asked for inside the open one gets none instead of waiting on it.
  FrameSize inner{};
  EXPECT_FALSE(frame_begin(win, &inner));
  gl_frame_clear();
  EXPECT_TRUE(frame_end(win));

  SDL_Window* sdl = SDL_GL_GetCurrentWindow();
  ASSERT_NE(sdl, nullptr);
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = SDL_GetWindowID(sdl);
  e.window.event = SDL_WINDOWEVENT_MINIMIZED;
  SDL_PushEvent(&e);
  window_messages_handle(win);
  EXPECT_FALSE(frame_begin(win, &size));
  e.window.event = SDL_WINDOWEVENT_RESTORED;
  SDL_PushEvent(&e);
  window_messages_handle(win);
  ASSERT_TRUE(frame_begin(win, &size));
  frame_end(win);
  EXPECT_TRUE(events_pending().empty());
}

TEST_F(WindowTest, TheCloseBoxQueuesCloseAndNothingElse) {
  // Pressed as a window manager does: WM_DELETE_WINDOW.
  if (!close_box_press(SDL_GL_GetCurrentWindow())) GTEST_SKIP() << "not an X11 window";

  InputEvent ev;
  ASSERT_TRUE(event_wait(&ev));
  EXPECT_EQ(ev.code, button_close);
  EXPECT_TRUE(ev.pressed);
  SDL_Delay(50);
  EXPECT_TRUE(events_pending().empty());
  // The window stays open until the game closes it.
  FrameSize size;
  ASSERT_TRUE(frame_begin(win, &size));
  frame_end(win);
}

TEST_F(WindowTest, KeysCarryTheirScanCodesAndTypedCharactersFollow) {
  push_key(SDL_SCANCODE_RCTRL, true);
  push_key(SDL_SCANCODE_RCTRL, false);
  push_key(SDL_SCANCODE_TAB, true);
  push_key(SDL_SCANCODE_A, true);
  SDL_Event t{};
  t.type = SDL_TEXTINPUT;
  strcpy(t.text.text, "a\xc3\xa9\xe2\x82\xac");  // "aé€": the euro sign is beyond 255
  SDL_PushEvent(&t);
  SDL_Event m{};
  m.type = SDL_MOUSEBUTTONDOWN;
  m.button.button = SDL_BUTTON_MIDDLE;
  SDL_PushEvent(&m);
  m.type = SDL_MOUSEBUTTONUP;
  m.button.button = SDL_BUTTON_RIGHT;
  SDL_PushEvent(&m);

  struct Want {
    uint32_t code;
    bool pressed;
  };
  const Want want[] = {
      {key_code(285), true},
      {key_code(285), false},
      {key_code(15), true},
      {9, true},  // the Tab key also types a tab
      {key_code(30), true},
      {'a', true},
      {0xe9, true},
      {button_mouse_middle, true},
      {button_mouse_right, false},
  };
  std::vector<InputEvent> got = events_pending();
  ASSERT_EQ(got.size(), std::size(want));
  for (size_t i = 0; i < got.size(); i++) {
    EXPECT_EQ(got[i].code, want[i].code) << i;
    EXPECT_EQ(got[i].pressed, want[i].pressed) << i;
  }
}

TEST_F(WindowTest, EventTimesNeverRunBackwardsWhileTheClocksTurnOver) {
  // SDL's ticks and the game's clock turn over at different moments; events
  // read across such a moment must keep the order SDL gave them.
  auto us = [](TimeValue t) { return t.seconds * 1000000 + t.microseconds; };
  Uint32 stamp = SDL_GetTicks();
  int64_t last = us(sdl_event_time(stamp));
  Uint32 start = SDL_GetTicks();
  while (SDL_GetTicks() - start < 30) {
    int64_t t = us(sdl_event_time(stamp));
    ASSERT_GE(t, last);
    last = t;
  }
}

TEST_F(WindowTest, TheSystemsKeyNamesRoundTrip) {
  EXPECT_STREQ(button_name(win, key_code(57)), SDL_GetScancodeName(SDL_SCANCODE_SPACE));
  struct Case {
    const char* name;
    uint32_t code;
  };
  const Case cases[] = {
      {"right ctrl", key_code(285)},   {"Right_Ctrl", key_code(285)}, {"RIGHT CTRL", key_code(285)},
      {"0x1d", key_code(29)},          {"Escape", key_code(1)},       {"esc", key_code(1)},
      {"Return", key_code(28)},        {"Enter", key_code(28)},       {"pause", key_code(69)},
      {"Keypad Enter", key_code(284)}, {"Left Alt", key_code(56)},    {"page up", key_code(329)},
  };
  for (const Case& c : cases) {
    uint32_t code = 0;
    EXPECT_TRUE(button_code(win, c.name, &code)) << c.name;
    EXPECT_EQ(code, c.code) << c.name;
  }
  uint32_t code;
  EXPECT_FALSE(button_code(win, "0x200", &code));
  // Every key SDL reports comes back to its own code through its name.
  int named = 0;
  for (int sc = 0; sc < SDL_NUM_SCANCODES; sc++) {
    const char* sdl_name = SDL_GetScancodeName(static_cast<SDL_Scancode>(sc));
    if (!sdl_name[0]) continue;
    push_key(static_cast<SDL_Scancode>(sc), true);
    std::vector<InputEvent> evs = events_pending();
    if (evs.empty()) continue;  // a key the game has no code for
    const char* name = button_name(win, evs[0].code);
    ASSERT_NE(name, nullptr) << sdl_name;
    ASSERT_TRUE(button_code(win, name, &code)) << name;
    EXPECT_EQ(code, evs[0].code) << sdl_name << " -> " << name;
    named++;
  }
  EXPECT_GE(named, 104);  // at least a full PC keyboard
}

TEST_F(WindowTest, AJoystickPluggedInWhileRunningIsNamedAndUsable) {
  int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 2, 4, 0);
  ASSERT_GE(index, 0) << SDL_GetError();
  SDL_Joystick* joy = SDL_JoystickOpen(index);
  ASSERT_NE(joy, nullptr);
  window_messages_handle(win);  // sees the device arrive
  InputDevice* dev = input_device_find("Joystick1");
  ASSERT_NE(dev, nullptr);
  EXPECT_EQ(dev->axis_count, 2);
  EXPECT_EQ(dev->button_count, 4);
  // Its number comes from the sums of the name's odd and even characters.
  uint16_t odd = 0;
  uint8_t even = 0;
  for (size_t i = 0; i < strlen("Joystick1"); i++) {
    if (i % 2 == 0)
      odd = static_cast<uint16_t>(odd + "Joystick1"[i]);
    else
      even = static_cast<uint8_t>(even + "Joystick1"[i]);
  }
  EXPECT_EQ(dev->number, (odd + 256u * even) % 32768u * 65536u);

  AxisHandle* x = axis_open(win, "joystick-a-x");
  ASSERT_NE(x, nullptr);
  SDL_JoystickSetVirtualAxis(joy, 0, 20000);
  EXPECT_EQ(axis_read(x), 20000);
  SDL_JoystickSetVirtualAxis(joy, 0, -32768);
  EXPECT_EQ(axis_read(x), -32767);

  uint32_t code = 0;
  ASSERT_TRUE(button_code(win, "Joystick1.key[3]", &code));
  EXPECT_STREQ(button_name(win, code), "Joystick1 button 3");
  SDL_JoystickSetVirtualButton(joy, 3, SDL_PRESSED);
  InputEvent ev;
  ASSERT_TRUE(event_wait(&ev));
  EXPECT_EQ(ev.code, code);
  EXPECT_TRUE(ev.pressed);
  EXPECT_EQ(std::count(axis_names(win).begin(), axis_names(win).end(), "Joystick1 axis 1"), 1);

  SDL_JoystickClose(joy);
  SDL_JoystickDetachVirtual(index);
  window_messages_handle(win);
  EXPECT_EQ(input_device_find("Joystick1"), nullptr);
  EXPECT_EQ(axis_read(x), 0);  // the handle outlives the device harmlessly
  axis_close(x);
  log_close();
  std::string log = read_file(log_path);
  for (const char* line : {"Joystick 1 (", "2 axes, 4 keys\n", "axis 0 is absolute\n",
                           "Adding axis \"Joystick1 axis 0\"\n", "Killing Joystick1\n"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line << log;
  }
}

TEST_F(WindowTest, ModesAreListedAndSwitchedAtRunTime) {
  const std::vector<DisplayMode>& modes = display_modes();
  ASSERT_GE(modes.size(), 2u);
  DisplayMode desktop = display_desktop_mode();
  EXPECT_EQ(modes[0].width, desktop.width);
  EXPECT_EQ(modes.back().width, 0);

  window_set_mode(win, true, 0, 0);
  window_messages_handle(win);
  EXPECT_TRUE(window_fullscreen(win));
  EXPECT_TRUE(SDL_GetWindowFlags(SDL_GL_GetCurrentWindow()) & SDL_WINDOW_FULLSCREEN);
  window_set_mode(win, false, 400, 300);
  window_messages_handle(win);
  EXPECT_FALSE(window_fullscreen(win));
  EXPECT_FALSE(SDL_GetWindowFlags(SDL_GL_GetCurrentWindow()) & SDL_WINDOW_FULLSCREEN);
}

// A race with the player alone at the gate, its keys bound, and the window open.
class WindowRaceTest : public WithWindow<RaceFixture> {
 protected:
  Bike* bike = nullptr;
  void SetUp() override {
    WithWindow<RaceFixture>::SetUp();
    if (IsSkipped()) return;
    game_window = win;
    bind_all(win);
  }
  void TearDown() override {
    bindings_free();
    game_window = nullptr;
    WithWindow<RaceFixture>::TearDown();
  }
  void race() {
    int lineup[max_riders] = {};
    lineup[0] = lineup_human;
    tick_count = 0;
    bike = load_race(lineup, false, false, 0, 1, 0);
    ASSERT_NE(bike, nullptr);
    ASSERT_EQ(controller[viewed_slot], human);
    controls_reset();
  }
};

TEST_F(WindowRaceTest, AKeyTappedWithinOneFrameRidesTheBike) {
  race();
  MainLoop loop;
  main_loop_begin(&loop);
  // Throttle pressed and released again before the frame ends.
  push_key(SDL_SCANCODE_X, true);
  SDL_Delay(30);
  push_key(SDL_SCANCODE_X, false);
  SDL_Delay(30);
  main_loop_pass(&loop);
  int ticks = loop.ticks_last_pass;
  ASSERT_GE(ticks, 4);
  float tapped = bike->engine_speed;
  EXPECT_FLOAT_EQ(bike->throttle, 0);

  // The same number of ticks without the tap.
  race();
  for (int i = 0; i < ticks; i++) game_tick();
  EXPECT_GT(tapped, bike->engine_speed + 1.0f);
}

}  // namespace

namespace {

TEST_F(WindowRaceTest, AnUpshiftTapOfFiveMillisecondsShifts) {
  // Automatic shifting off: only the key changes gear.
  const int saved = setting_auto_shift.index;
  for (int i = 0; i < setting_auto_shift.count; i++)
    if (strcmp(setting_auto_shift.choices[i], "No") == 0) setting_auto_shift.index = i;
  race();
  ASSERT_FALSE(bike->aids & aid_auto_shift);
  bike->gear = 1;
  MainLoop loop;
  main_loop_begin(&loop);
  push_key(SDL_SCANCODE_UP, true);
  SDL_Delay(5);
  push_key(SDL_SCANCODE_UP, false);
  SDL_Delay(30);
  main_loop_pass(&loop);
  ASSERT_GE(loop.ticks_last_pass, 1);
  EXPECT_EQ(bike->gear, 2);
  setting_auto_shift.index = saved;
}

TEST_F(WindowRaceTest, TheScreenshotKeyWritesTheNextNumberedImage) {
  race();
  write_file(home + "screenshot004.png", "an older one");
  data_reset();
  screenshot_reset();
  MainLoop loop;
  main_loop_begin(&loop);
  push_key(SDL_SCANCODE_S, true);
  main_loop_pass(&loop);
  std::string png = read_file(home + "screenshot005.png");
  ASSERT_NE(png, "<none>");
  EXPECT_EQ(png.compare(0, 8, "\x89PNG\r\n\x1a\n"), 0);
  EXPECT_STREQ(message_recent(0), "Saved \"screenshot005.png\"");
  screenshot_reset();
}

}  // namespace

namespace {

TEST_F(WindowTest, TheMouseReportsMovementOnceWhenListed) {
  // Devices besides joysticks are listed only with the option turned off.
  gl_window_close(win);
  setenv("KWIL_OPTIONS", "[dinputsticksonly:off]", 1);
  options_reset();
  win = gl_window_open("Dunerig test", 320, 240, 24, 0, 16, 0, 0);
  unsetenv("KWIL_OPTIONS");
  options_reset();
  ASSERT_NE(win, nullptr);
  ASSERT_NE(input_device_find("Mouse"), nullptr);

  AxisHandle* x = axis_open(win, "mouse-x");
  AxisHandle* y = axis_open(win, "Mouse axis 1");
  ASSERT_NE(x, nullptr);
  ASSERT_NE(y, nullptr);
  for (int dx : {7, 5}) {
    SDL_Event m{};
    m.type = SDL_MOUSEMOTION;
    m.motion.xrel = dx;
    m.motion.yrel = -3;
    SDL_PushEvent(&m);
  }
  window_messages_handle(win);
  EXPECT_EQ(axis_read(x), 12);
  EXPECT_EQ(axis_read(x), 0);
  EXPECT_EQ(axis_read(y), -6);
  EXPECT_EQ(axis_read(y), 0);
  axis_close(x);
  axis_close(y);

  // Its buttons are named device buttons once bound.
  uint32_t code = 0;
  ASSERT_TRUE(button_code(win, "mouse-right", &code));
  SDL_Event b{};
  b.type = SDL_MOUSEBUTTONDOWN;
  b.button.button = SDL_BUTTON_RIGHT;
  SDL_PushEvent(&b);
  std::vector<InputEvent> got = events_pending();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].code, button_mouse_right);
  EXPECT_EQ(got[1].code, code);
  EXPECT_STREQ(button_name(win, code), "Mouse button 1");
}

}  // namespace

namespace {

TEST_F(WindowRaceTest, AWindowedGameFollowsTheWindowsSize) {
  race();
  window_windowed = true;
  xres = 320;
  yres = 240;
  window_set_mode(win, false, 400, 300);
  MainLoop loop;
  main_loop_begin(&loop);
  for (int i = 0; i < 50 && xres != 400; i++) {
    window_messages_handle(win);
    main_loop_pass(&loop);
  }
  EXPECT_EQ(xres, 400);
  EXPECT_EQ(yres, 300);
  EXPECT_EQ(window_width, 400);
  window_windowed = false;
}

}  // namespace
