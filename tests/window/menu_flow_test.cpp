// A player's evening with the game, typed through the X server: from the
// main menu to a new race with the player in gate 1, riding it with the
// keyboard, pausing, and quitting through the menu; the settings the menus
// changed are written at exit and read again at the next start.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <string>

#include "files/files.h"
#include "files/settings.h"
#include "game_process.h"
#include "race/demo.h"
#include "ui/menu.h"
#include "x_input.h"

namespace {

class MenuFlowTest : public GameProcess {
 protected:
  void TearDown() override {
    menu_open(menu_none);  // the layouts worked out here leave a screen open
    x_input_close();
    GameProcess::TearDown();
  }

  // Ticks the race being recorded has run: its demo's frames so far.
  int64_t race_ticks() {
    // A demo being recorded sits beside its name until the race ends.
    std::string demo = read_file(home + "demos/default.qvdemo.new");
    if (demo == "<none>") return 0;
    data_reset();
    DataFile* f = data_open("@demos/default.qvdemo.new", "rb");
    if (!f) return 0;
    DemoHeader header;
    long length = 0;
    bool ok = demo_header_read(f, &header, &length);
    data_close(f);
    size_t frame = header.riders.size() * demo_record_size;
    if (!ok || frame == 0 || demo.size() < static_cast<size_t>(length)) return 0;
    return static_cast<int64_t>((demo.size() - length) / frame);
  }

  // Waits (up to two minutes) until the race has run ticks ticks.
  bool race_ticks_wait(int64_t ticks) {
    for (int i = 0; i < 1200; i++) {
      if (race_ticks() >= ticks) return true;
      usleep(100000);
    }
    return false;
  }

  // Taps a key count times, a few frames apart so each lands in its own tick.
  void tap(const char* key, int count = 1) {
    for (int i = 0; i < count; i++) {
      ASSERT_TRUE(x_key_tap(key)) << key;
      usleep(80000);
    }
  }
};

// A 24-bit little-endian field of a state record.
int field24(const std::string& bytes, size_t at) {
  auto b = [&](size_t k) { return static_cast<int>(static_cast<unsigned char>(bytes[at + k])); };
  return b(0) | b(1) << 8 | b(2) << 16;
}

TEST_F(MenuFlowTest, NewRaceFromTheMenuRiddenWithTheKeyboardThenQuit) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "no X display to run the game on (run under xvfb-run)";
  ASSERT_NO_FATAL_FAILURE(windowed_start());

  // The main menu is open at start-up with "New Race" highlighted.
  tap("Return");
  tap("Down", 7);   // "Gate 1"
  tap("Right");     // "Human"
  tap("Down");      // "Gate 2"
  tap("Right", 2);  // "Robot"
  tap("Up", 2);     // "Laps"
  tap("Left", 3);   // 2 laps
  tap("Up", 3);     // "Record Demo"
  tap("Right");     // "Yes"
  tap("Up", 2);     // "Start"
  tap("Return");
  ASSERT_TRUE(log_wait("] Loading bikes...\n", 2)) << read_file(home + "lastlog.txt");

  // The gate drops 13 to 15 s into the race; then ride: throttle, a steer
  // and an upshift. The recorded demo (one frame a tick, flushed) tells how
  // far the race has run, however fast this machine draws.
  ASSERT_TRUE(race_ticks_wait(16 * 128)) << read_file(home + "lastlog.txt");
  ASSERT_TRUE(x_key("x", true));
  ASSERT_TRUE(race_ticks_wait(18 * 128));
  tap("Up");
  ASSERT_TRUE(x_key("Left", true));
  ASSERT_TRUE(race_ticks_wait(18 * 128 + 50));
  ASSERT_TRUE(x_key("Left", false));
  ASSERT_TRUE(race_ticks_wait(21 * 128));
  ASSERT_TRUE(x_key("x", false));
  tap("Pause");
  usleep(500000);

  // Menu, down to "Quit", and any key on the quit screen.
  tap("Escape");
  tap("Down", 8);
  tap("Return");
  tap("space");
  ASSERT_EQ(exit_wait(), 0) << read_file(root + "/stderr") << read_file(home + "lastlog.txt");

  std::string config = read_file(home + "config");
  for (const char* line : {"slot00=Human\n", "slot01=Robot\n", "laps=2.000000\n", "record=Yes\n"})
    EXPECT_NE(config.find(line), std::string::npos) << line << config;

  // The recorded race shows the player's bike ridden away from its gate.
  data_reset();
  DataFile* f = data_open(default_demo_name, "rb");
  ASSERT_NE(f, nullptr) << "no demo was recorded";
  DemoHeader header;
  long length = 0;
  ASSERT_TRUE(demo_header_read(f, &header, &length));
  data_close(f);
  std::string demo = read_file(home + "demos/default.qvdemo");
  int player = -1;
  for (size_t i = 0; i < header.riders.size(); i++)
    if (header.riders[i].number == "999") player = static_cast<int>(i);
  ASSERT_GE(player, 0) << "the player is among the recorded riders";
  EXPECT_EQ(header.track, "rabbithill");
  EXPECT_EQ(header.laps, 2);
  size_t frame = header.riders.size() * demo_record_size;
  size_t frames = (demo.size() - length) / frame;
  ASSERT_GT(frames, 128u * 18) << "at least the 18 s before pausing";
  size_t first = length + player * demo_record_size;
  size_t last = first + (frames - 1) * frame;
  double dx = field24(demo, last) - field24(demo, first);
  double dz = field24(demo, last + 6) - field24(demo, first + 6);
  // Positions are fractions of the field's side in 24 bits; 1/400 of the
  // side is several feet on any track.
  EXPECT_GT(std::hypot(dx, dz), (1 << 24) / 400.0) << "the player's bike moved";

  // The next start reads the settings back: written again, they still hold.
  unlink((home + "lastlog.txt").c_str());
  start({});
  ASSERT_TRUE(log_wait("] Loading bikes...\n")) << read_file(root + "/stderr");
  ASSERT_TRUE(close_press());
  ASSERT_EQ(exit_wait(), 0) << read_file(root + "/stderr");
  config = read_file(home + "config");
  for (const char* line : {"slot00=Human\n", "slot01=Robot\n", "laps=2.000000\n", "record=Yes\n"})
    EXPECT_NE(config.find(line), std::string::npos) << line << config;
}

// The centre of a menu item as the game lays the screen out in a w × h window.
void item_centre(int screen, const char* label, int w, int h, int* x, int* y) {
  menu_open(screen);
  menu_layout(w, h);
  for (const MenuItem& m : menu_screens[screen].items)
    if (strcmp(m.label, label) == 0) {
      *x = (m.x0 + m.x1) / 2;
      *y = (m.y0 + m.y1) / 2;
      return;
    }
  ADD_FAILURE() << "no item " << label;
}

TEST_F(MenuFlowTest, TheMouseClicksButtonsAndDragsSliders) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "no X display to run the game on (run under xvfb-run)";
  ASSERT_NO_FATAL_FAILURE(windowed_start());

  // The same screens, laid out here for the same window, tell where to point.
  settings_reset_defaults();
  menu_tracks_set({"Rabbit Hill"}, 0);
  menu_build();
  auto click = [&](int x, int y) {
    ASSERT_TRUE(x_pointer_move(x, y));
    usleep(300000);  // the highlight follows the pointer once a frame
    ASSERT_TRUE(x_pointer_button(true));
    usleep(100000);
    ASSERT_TRUE(x_pointer_button(false));
    usleep(500000);  // a new screen opens in the next frame, which may be slow
  };
  int x, y;
  item_centre(menu_main, "New Race", 640, 480, &x, &y);
  click(x, y);

  // Press on the "Laps" slider's left end, drag to 40 % of it, let go:
  // 0 + 1 × floor(0.4 × 50 / 1 + 0.5) = 20 laps.
  menu_open(menu_new_race);
  menu_layout(640, 480);
  const MenuItem* laps = nullptr;
  for (const MenuItem& m : menu_screens[menu_new_race].items)
    if (strcmp(m.label, "Laps") == 0) laps = &m;
  ASSERT_NE(laps, nullptr);
  int row = (laps->y0 + laps->y1) / 2, left = laps->slider_left, right = laps->slider_right;
  ASSERT_TRUE(x_pointer_move(left, row));
  usleep(400000);  // as for a click: the pointer is over the slider before it is pressed
  ASSERT_TRUE(x_pointer_button(true));
  usleep(300000);
  // The game turns movement into drags once a frame, so each step and the
  // last position get a few frames before the button comes up.
  for (int k = 1; k <= 4; k++) {
    ASSERT_TRUE(x_pointer_move(left + (right - left) * k / 10, row));
    usleep(250000);
  }
  usleep(250000);
  ASSERT_TRUE(x_pointer_button(false));
  usleep(200000);

  item_centre(menu_new_race, "Back to Main Menu", 640, 480, &x, &y);
  click(x, y);
  item_centre(menu_main, "Quit", 640, 480, &x, &y);
  click(x, y);
  ASSERT_TRUE(x_pointer_button(true));  // any key on the quit screen
  ASSERT_TRUE(x_pointer_button(false));
  ASSERT_EQ(exit_wait(), 0) << read_file(root + "/stderr");
  std::string config = read_file(home + "config");
  EXPECT_NE(config.find("laps=20.000000\n"), std::string::npos) << config;
}

TEST_F(MenuFlowTest, SeriesEventEnteredFromTheMenuCountsAsItStandsWhenTheGameQuits) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "no X display to run the game on (run under xvfb-run)";
  // One robot (20) and one one-lap event on the default track; it lists
  // between the two series the game ships.
  std::string points;
  for (int p = 0; p < 40; p++) points += std::to_string(p < 20 ? 20 - p : 0) + " ";
  write_file(home + "cup.series",
             "\"Home Cup\" 1 Novice 20 1 \"Cup Race\" rabbithill 0 1 " + points + points);
  ASSERT_NO_FATAL_FAILURE(windowed_start());

  tap("Down", 2);  // "Points Series"
  tap("Return");
  tap("Down", 3);  // past "Back to Main Menu", "Prev Page" and the first series
  tap("Return");
  tap("Down");  // "Enter Next Event"
  tap("Return");
  ASSERT_TRUE(log_wait("] Loading bikes...\n", 2)) << read_file(home + "lastlog.txt");
  usleep(500000);
  EXPECT_EQ(read_file(home + "cup.series_standings"), "<none>") << "recorded before the end";

  // Quit in the middle of the event: the robot, ahead, is first; the player,
  // not finished, last.
  tap("Escape");
  tap("Down", 8);
  tap("Return");
  tap("space");
  ASSERT_EQ(exit_wait(), 0) << read_file(root + "/stderr") << read_file(home + "lastlog.txt");
  EXPECT_EQ(read_file(home + "cup.series_standings"), "1 2 \n");
}

}  // namespace
