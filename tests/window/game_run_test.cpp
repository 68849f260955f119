// The whole game under a display: it opens its window, runs the start-up
// robot race on rabbithill, and ends with status 0 when the window's close
// box is pressed, writing its log and settings on the way out.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "close_box.h"
#include "test_util.h"

namespace {

class GameRunTest : public TempDataDirs {
 protected:
  pid_t pid = -1;

  void TearDown() override {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    TempDataDirs::TearDown();
  }

  void start(std::vector<std::string> args) {
    pid = fork();
    if (pid == 0) {
      setenv("QV_HOME", DUNERIG_GAME_DIR, 1);  // the generated game data
      freopen((root + "/stderr").c_str(), "w", stderr);
      program_exec(DUNERIG_BINARY, args);
    }
  }

  // Waits (at most about a minute, polling) until the log holds text.
  bool log_wait(const std::string& text) {
    for (int i = 0; i < 600; i++) {
      if (read_file(home + "lastlog.txt").find(text) != std::string::npos) return true;
      int status;
      if (waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        return false;
      }
      usleep(100000);
    }
    return false;
  }

  // Presses the game window's close box, waiting up to 10 s for the window.
  bool close_press() {
    for (int i = 0; i < 100; i++) {
      if (close_box_press_titled("Dunerig")) return true;
      usleep(100000);
    }
    return false;
  }

  // The exit status once the game ends (at most about a minute), or -1.
  int exit_wait() {
    for (int i = 0; i < 600; i++) {
      int status;
      if (waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      usleep(100000);
    }
    return -1;
  }
};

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
  size_t loud = 0;
  for (unsigned char b : bytes) loud += b < 120 || b > 136;
  EXPECT_GT(loud, bytes.size() / 100) << "engines heard in the capture";
}

}  // namespace
