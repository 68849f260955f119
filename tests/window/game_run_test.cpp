// The whole game under a display: it opens its window, runs the start-up
// robot race on rabbithill, and ends with status 0 when the window's close
// box is pressed, writing its log and settings on the way out.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "game_process.h"

namespace {

using GameRunTest = GameProcess;

TEST_F(GameRunTest, RunsTheStartRaceUntilTheWindowIsClosed) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "no X display to run the game on (run under xvfb-run)";
  write_file(home + "config", "laps=7\n");
  start({"--width", "1024"});
  // The race is loaded and the loop is running once the bikes are in.
  ASSERT_TRUE(log_wait("] Loading bikes...\n"))
      << read_file(home + "lastlog.txt") << read_file(root + "/stderr");
  ASSERT_TRUE(close_press()) << "no window titled Dunerig";
  EXPECT_EQ(exit_wait(), 0) << read_file(root + "/stderr");

  std::string log = read_file(home + "lastlog.txt");
  const char* lines[] = {
      "] Registry mode is ",
      "] Options:\n",
      "]  threaded: [off]\n",
      "] Choosing pixel format\n",
      "] Creating window\n",
      "] Creating OpenGL context\n",
      "] GL_VENDOR: ",
      "] GL_RENDERER: ",
      "] GL_VERSION: ",
      "] Loading bikes...\n",
      "] Deallocating bikes\n",
      "] Deleting OpenGL context\n",
      "] Closing input devices\n",
      "] Destroying window\n",
      "] Window shutdown complete\n",
  };
  size_t at = 0;
  for (const char* line : lines) {
    size_t found = log.find(line, at);
    EXPECT_NE(found, std::string::npos) << "missing or out of order: " << line << log;
    if (found != std::string::npos) at = found;
  }
  std::string config = read_file(home + "config");
  EXPECT_NE(config.find("laps=7.000000\n"), std::string::npos) << config;
  EXPECT_NE(config.find("xres=1024\n"), std::string::npos) << config;
}

TEST_F(GameRunTest, RecordsTheEnginesItPlaysToTheCaptureFile) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "no X display to run the game on (run under xvfb-run)";
  std::string capture = root + "/engines.raw";
  start({"--record-audio", capture});
  ASSERT_TRUE(log_wait("] Loading bikes...\n"))
      << read_file(home + "lastlog.txt") << read_file(root + "/stderr");
  // The robots blip their engines at the gate from the first seconds on.
  usleep(4000000);
  ASSERT_TRUE(close_press()) << "no window titled Dunerig";
  EXPECT_EQ(exit_wait(), 0) << read_file(root + "/stderr");
  std::string bytes = read_file(capture);
  ASSERT_NE(bytes, "<none>");
  // 690 stereo frames of unsigned bytes per tick.
  EXPECT_GT(bytes.size(), 0u);
  EXPECT_EQ(bytes.size() % 1380, 0u) << bytes.size();
  // The main menu is open over the start-up race, so the engines play at a
  // quarter of the volume: quiet, but far from silence.
  size_t heard = 0;
  for (unsigned char b : bytes) heard += b < 125 || b > 131;
  EXPECT_GT(heard, bytes.size() / 50) << "engines heard in the capture";
}

}  // namespace
