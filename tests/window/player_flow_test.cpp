// What a new player meets, typed through the X server: "Quit" shows the quit
// screen and the next key quits; a race just recorded is listed by "Playback
// Race" and plays from there.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "files/settings.h"
#include "game_process.h"
#include "ui/menu.h"
#include "x_input.h"

namespace {

class PlayerFlowTest : public GameProcess {
 protected:
  void TearDown() override {
    menu_open(menu_none);
    x_input_close();
    GameProcess::TearDown();
  }

  // Taps a key count times, a few frames apart so each lands in its own tick.
  void tap(const char* key, int count = 1) {
    for (int i = 0; i < count; i++) {
      ASSERT_TRUE(x_key_tap(key)) << key;
      usleep(80000);
    }
  }

  // Moves the highlight from a screen's first item down to the labelled one,
  // counting on the screen as this build lays it out.
  void down_to(int screen, const char* label) {
    settings_reset_defaults();
    menu_build();
    int index = -1;
    const std::vector<MenuItem>& items = menu_screens[screen].items;
    for (size_t i = 0; i < items.size() && index < 0; i++)
      if (items[i].label && strcmp(items[i].label, label) == 0) index = static_cast<int>(i);
    ASSERT_GE(index, 0) << "no item " << label;
    if (index > 0) tap("Down", index);
  }

  bool running() {
    int status;
    return pid > 0 && waitpid(pid, &status, WNOHANG) == 0;
  }
};

TEST_F(PlayerFlowTest, EnterOnQuitShowsTheQuitScreenAndTheNextKeyQuits) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "no X display to run the game on (run under xvfb-run)";
  ASSERT_NO_FATAL_FAILURE(windowed_start());
  // The main menu is open at start-up: closed and opened again with Esc.
  tap("Escape", 2);
  ASSERT_NO_FATAL_FAILURE(down_to(menu_main, "Quit"));
  tap("Return");
  usleep(1500000);
  ASSERT_TRUE(running()) << "one Enter opened the quit screen and did nothing more";
  tap("x");
  EXPECT_EQ(exit_wait(), 0) << read_file(root + "/stderr");
}

TEST_F(PlayerFlowTest, ARaceJustRecordedIsListedByPlaybackRaceAndPlays) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "no X display to run the game on (run under xvfb-run)";
  ASSERT_NO_FATAL_FAILURE(windowed_start({}, "slot00=Human\nslot01=Robot\nrecord=Yes\n"));
  EXPECT_EQ(read_file(home + "demos/default.qvdemo"), "<none>") << "nothing recorded yet";

  // New Race, Start: the race is recorded from its first tick.
  tap("Return");
  ASSERT_NO_FATAL_FAILURE(down_to(menu_new_race, "Start"));
  tap("Return");
  ASSERT_TRUE(log_wait("] Loading bikes...\n", 2)) << read_file(home + "lastlog.txt");
  usleep(2000000);
  EXPECT_NE(read_file(home + "demos/default.qvdemo.new"), "<none>") << "recorded beside its name";
  EXPECT_EQ(read_file(home + "demos/default.qvdemo"), "<none>") << "no demo before it finishes";

  // A new race ends that recording: the demo takes its name.
  tap("Escape");
  ASSERT_NO_FATAL_FAILURE(down_to(menu_main, "New Race"));
  tap("Return");
  ASSERT_NO_FATAL_FAILURE(down_to(menu_new_race, "Start"));
  tap("Return");
  ASSERT_TRUE(log_wait("] Loading bikes...\n", 3)) << read_file(home + "lastlog.txt");
  usleep(500000);
  ASSERT_NE(read_file(home + "demos/default.qvdemo"), "<none>");

  // Playback Race lists it now; the first entry plays it.
  tap("Escape");
  ASSERT_NO_FATAL_FAILURE(down_to(menu_main, "Playback Race"));
  tap("Return");
  tap("Down", 3);  // past "Back to Main Menu", "Playback Mode" and "Prev Page"
  tap("Return");
  ASSERT_TRUE(log_wait("] Loading bikes...\n", 4)) << read_file(home + "lastlog.txt");
  usleep(500000);
  std::string log = read_file(home + "lastlog.txt");
  EXPECT_EQ(log.find("Can't open demo"), std::string::npos) << log;
  ASSERT_TRUE(close_press());
  EXPECT_EQ(exit_wait(), 0) << read_file(root + "/stderr");
}

}  // namespace
