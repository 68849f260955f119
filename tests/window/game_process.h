// A test fixture that runs the game binary under the display, with its own
// home folder and the generated game data, and waits on its log and its exit.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "close_box.h"
#include "test_util.h"
#include "x_input.h"

class GameProcess : public TempDataDirs {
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

  // Starts the game with args in a 640 × 480 window, with extra settings
  // lines; returns once its start-up race is loaded and its window takes the
  // keyboard. Call under ASSERT_NO_FATAL_FAILURE.
  void windowed_start(std::vector<std::string> args = {}, const std::string& settings = "") {
    write_file(home + "config", "video_mode=Windowed\nxres=640\nyres=480\n" + settings);
    start(std::move(args));
    ASSERT_TRUE(log_wait("] Loading bikes...\n"))
        << read_file(home + "lastlog.txt") << read_file(root + "/stderr");
    ASSERT_TRUE(window_wait()) << "no window titled Dunerig";
    usleep(500000);
  }

  // Waits up to 10 s for the game's window to take the keyboard.
  bool window_wait() {
    for (int i = 0; i < 100; i++) {
      if (x_input_target("Dunerig", pid)) return true;
      usleep(100000);
    }
    return false;
  }

  // How often text occurs in the log.
  int log_count(const std::string& text) {
    std::string log = read_file(home + "lastlog.txt");
    int n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) n++;
    return n;
  }

  // Waits (at most about a minute, polling) until the log holds text times times.
  bool log_wait(const std::string& text, int times = 1) {
    for (int i = 0; i < 600; i++) {
      if (log_count(text) >= times) return true;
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
