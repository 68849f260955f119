// The display-mode list and the fullscreen mode chosen for a size.
#include <gtest/gtest.h>

#include <string>

#include "platform/window.h"
#include "test_util.h"

namespace {

// Each test in this fixture sends the log to a file under its own temporary root, so that it can
// read back the lines that the mode functions wrote.
class DisplayModesTest : public TempDataDirs {
 protected:
  void SetUp() override {
    TempDataDirs::SetUp();
    // The log is closed before KWIL_LOGFILE is set, so that output from an earlier test does not
    // carry on into another file.
    log_close();
    setenv("KWIL_LOGFILE", (root + "/log.txt").c_str(), 1);
  }
};

TEST_F(DisplayModesTest, TheListKeepsAcceptedDepthsOnceEachDesktopFirst) {
  DisplayMode desktop{1024, 768, 32, 60};
  // Two of these repeat a size and depth already in the list with another refresh: 1024x768x32@75
  // repeats the desktop and 640x480x32@75 repeats the first entry, so both are dropped. Depths 4
  // and 12 are refused. That leaves the desktop, 640x480x32, 800x600x16 and a zero terminator, and
  // the desktop keeps its own refresh of 60.
  std::vector<DisplayMode> found = {
      {640, 480, 32, 60}, {1024, 768, 32, 75}, {640, 480, 4, 60},
      {640, 480, 32, 75}, {800, 600, 16, 60},  {800, 600, 12, 60},
  };
  std::vector<DisplayMode> list = display_modes_filter(desktop, found);
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0].width, 1024);
  EXPECT_EQ(list[0].refresh, 60);
  EXPECT_EQ(list[1].width, 640);
  EXPECT_EQ(list[2].depth, 16);
  EXPECT_EQ(list[3].width + list[3].height + list[3].depth, 0);
  // The log is closed before it is read, so that all of its lines are in the file.
  log_close();
  std::string log = read_file(root + "/log.txt");
  // Repeats dropped for their refresh leave no line, while refused depths are logged with
  // "(ignored)".
  const char* expected =
      "Registry mode is 1024x768x32@60hz\n"
      "Found mode 640x480x32@60hz\n"
      "Found mode 640x480x4@60hz (ignored)\n"
      "Found mode 800x600x16@60hz\n"
      "Found mode 800x600x12@60hz (ignored)\n";
  std::string lines;
  // This keeps only what follows "] " on each line, newline included. For example, with "] " at 10
  // and the newline at 20, characters 12 through 20 are taken.
  for (size_t pos = 0; (pos = log.find("] ", pos)) != std::string::npos;) {
    size_t end = log.find('\n', pos);
    lines += log.substr(pos + 2, end - pos - 1);
    pos = end;
  }
  EXPECT_EQ(lines, expected);
}

TEST_F(DisplayModesTest, ADesktopOfAnUnusableDepthIsLeftOut) {
  // The desktop's depth of 30 is refused, so even the desktop itself is left out.
  std::vector<DisplayMode> list =
      display_modes_filter({1280, 1024, 30, 60}, {{1280, 1024, 30, 60}});
  EXPECT_EQ(list.size(), 1u);  // only the terminator
  log_close();
  EXPECT_NE(read_file(root + "/log.txt").find("Registry mode is 1280x1024x30@60hz (ignored)\n"),
            std::string::npos);
}

TEST(DisplayModeChoice, TheSmallestModeThatFitsIsChosen) {
  DisplayMode desktop{1280, 1024, 32, 60};
  // The list ends in an all-zero terminator. 1024x768 and 768x1024 have the same width plus
  // height.
  std::vector<DisplayMode> modes = {
      {1280, 1024, 32, 60}, {640, 480, 32, 60}, {1024, 768, 32, 60},
      {768, 1024, 32, 60},  {0, 0, 0, 0},
  };
  struct Case {
    int w, h;
    int want_w, want_h;
  };
  const Case cases[] = {
      {800, 600, 1024, 768},  // 640x480 is too small, so the next size up
      {700, 700, 1024, 768},  // the first of two modes of the same width + height
      {640, 480, 640, 480},    {641, 480, 1024, 768},
      {1100, 900, 1280, 1024}, {4000, 3000, 1280, 1024},  // nothing fits: the desktop
      {0, 600, 1280, 1024},    {800, 0, 1280, 1024},
  };
  // For example, 641x480 is one pixel too wide for 640x480, so 1024x768 is chosen. A zero width or
  // height gets the desktop.
  for (const Case& c : cases) {
    DisplayMode m = display_mode_choose(modes, c.w, c.h, desktop);
    EXPECT_EQ(m.width, c.want_w) << c.w << "x" << c.h;
    EXPECT_EQ(m.height, c.want_h) << c.w << "x" << c.h;
  }
}

TEST(DisplayModeChoice, DepthsOutsideTheGamesAreRefused) {
  // Only 8, 15, 16, 24 and 32 are accepted, which is why 4, 12 and 30 were dropped in the tests
  // above.
  for (int d : {8, 15, 16, 24, 32}) EXPECT_TRUE(display_depth_accepted(d)) << d;
  for (int d : {0, 1, 4, 12, 30, 48}) EXPECT_FALSE(display_depth_accepted(d)) << d;
}

}  // namespace
