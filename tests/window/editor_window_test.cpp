// The track editor as a player uses it, typed and clicked through the X
// server: Tab into the editor, hold the left button to raise a hill, S
// saves, Tab leaves. The saved ground differs from the shipped one under the
// brush and nowhere else, and the race clock did not move while editing.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "files/files.h"
#include "game_process.h"
#include "track/track.h"
#include "x_input.h"

namespace {

// The brush the editor starts with: Radius and Focus (the part of the
// radius raised at full strength).
constexpr float start_radius = 64, start_focus = 0.5f;

class EditorWindowTest : public GameProcess {
 protected:
  void TearDown() override {
    x_input_close();
    GameProcess::TearDown();
  }

  void tap(const char* key) {
    ASSERT_TRUE(x_key_tap(key)) << key;
    usleep(150000);
  }

  // The number after the first occurrence of text in the log, or -1.
  long long log_number_after(const std::string& text) {
    std::string log = read_file(home + "lastlog.txt");
    size_t at = log.find(text);
    if (at == std::string::npos) return -1;
    return std::atoll(log.c_str() + at + text.size());
  }

  // Loads the ground of the shipped track as found with the home folder at
  // xdg (an empty one reads only the game data).
  bool ground_load(const std::string& xdg, Terrain* t) {
    setenv("XDG_DATA_HOME", xdg.c_str(), 1);
    setenv("QV_HOME", DUNERIG_GAME_DIR, 1);
    data_reset();
    return terrain_load(t, "@rabbithill", 1) == 1;
  }
};

TEST_F(EditorWindowTest, AHillRaisedWithTheMouseIsSavedUnderTheBrushOnlyAndTheRaceWaits) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "no X display to run the game on (run under xvfb-run)";
  ASSERT_NO_FATAL_FAILURE(windowed_start({"--editor"}));
  tap("Escape");    // the main menu open at start-up
  usleep(1000000);  // the race runs a while

  tap("Tab");
  ASSERT_TRUE(log_wait("Editor view at tick")) << read_file(home + "lastlog.txt");
  long long entered = log_number_after("Editor view at tick ");
  ASSERT_GT(entered, 0) << "the race ran before the editor was entered";

  ASSERT_TRUE(x_pointer_move(320, 260));
  usleep(300000);
  ASSERT_TRUE(x_pointer_button(true));
  usleep(1000000);
  ASSERT_TRUE(x_pointer_button(false));
  ASSERT_TRUE(log_wait("Editor: Raise at ")) << read_file(home + "lastlog.txt");
  usleep(300000);

  tap("s");
  std::string saved = home + "rabbithill/terrain.png";
  struct stat st;
  for (int i = 0; i < 200 && stat(saved.c_str(), &st) != 0; i++) usleep(100000);
  ASSERT_EQ(stat(saved.c_str(), &st), 0) << read_file(home + "lastlog.txt");
  usleep(1000000);  // the rest of the files after the ground

  tap("Tab");
  ASSERT_TRUE(log_wait("Left the editor view at tick")) << read_file(home + "lastlog.txt");
  EXPECT_EQ(log_number_after("Left the editor view at tick "), entered)
      << "no game tick ran while editing";
  ASSERT_TRUE(close_press());
  EXPECT_EQ(exit_wait(), 0) << read_file(root + "/stderr");

  std::string log = read_file(home + "lastlog.txt");
  size_t stroke = log.find("Editor: Raise at ");
  float cx = 0, cy = 0, cz = 0;
  ASSERT_EQ(sscanf(log.c_str() + stroke, "Editor: Raise at %f %f %f", &cx, &cy, &cz), 3);
  EXPECT_EQ(log.find("Editor: ", stroke + 1), std::string::npos) << "one stroke only";

  Terrain before, after;
  std::string empty = root + "/empty";
  data_make_dirs((empty + "/").c_str());
  ASSERT_TRUE(ground_load(empty, &before));
  ASSERT_TRUE(ground_load(root + "/xdg", &after));
  ASSERT_EQ(before.grid_size, after.grid_size);
  // Both files hold 16-bit steps of their own height ranges.
  float tolerance = (before.max_height - before.min_height) / 65535 +
                    (after.max_height - after.min_height) / 65535 + 1e-4f;
  int changed = 0, inner = 0;
  float highest = 0;
  int n = before.grid_size;
  for (int j = 0; j < n; j++)
    for (int i = 0; i < n; i++) {
      size_t k = i + static_cast<size_t>(j) * n;
      float rise = after.heights[k] - before.heights[k];
      float d = std::hypot(i * before.spacing - cx, j * before.spacing - cz);
      if (std::fabs(rise) > tolerance) {
        changed++;
        EXPECT_LT(d, start_radius) << "changed outside the brush at " << i << " " << j;
        EXPECT_GT(rise, 0) << "the brush raised, never lowered, at " << i << " " << j;
        highest = std::max(highest, rise);
      }
      if (d < start_radius * start_focus) {
        inner++;
        EXPECT_GT(rise, tolerance) << "the brush's full-strength core rose at " << i << " " << j;
      }
    }
  EXPECT_GT(inner, 100);
  EXPECT_GE(changed, inner);
  EXPECT_GT(highest, 0.5f) << "a second of Raise lifts the ground by more than half a foot";
  terrain_free(&before);
  terrain_free(&after);
}

}  // namespace
