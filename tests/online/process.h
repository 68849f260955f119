// Real processes on the loopback: a race server and headless online riders,
// each with its own home folder and its output in a file, waited on with a limit.
#pragma once

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "test_util.h"

struct ChildProcess {
  pid_t pid = -1;
  std::string output;  // the file its standard output and error go to
  int status = -1;     // the exit status once it ended; -1 while running or killed

  // Starts the program with XDG_DATA_HOME at home and the generated game data.
  void start(const char* program, const std::vector<std::string>& args, const std::string& home,
             const std::string& output_path) {
    output = output_path;
    data_make_dirs((home + "/x").c_str());
    pid = fork();
    if (pid == 0) {
      setenv("XDG_DATA_HOME", home.c_str(), 1);
      setenv("QV_HOME", DUNERIG_GAME_DIR, 1);
      if (!freopen(output.c_str(), "w", stdout)) _exit(126);
      dup2(fileno(stdout), 2);
      program_exec(program, args);
    }
  }

  bool running() {
    if (pid <= 0) return false;
    int st;
    if (waitpid(pid, &st, WNOHANG) == pid) {
      status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
      pid = -1;
      return false;
    }
    return true;
  }

  // Waits at most seconds for the process to end; false when it is still running.
  bool wait(double seconds) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (running()) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
  }

  void signal(int sig) {
    if (pid > 0) kill(pid, sig);
  }

  void kill_now() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      pid = -1;
    }
  }

  std::string text() const { return read_file(output); }
};

// A UDP port on 127.0.0.1 that was free a moment ago.
inline int free_udp_port() {
  int s = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  close(s);
  return ntohs(a.sin_port);
}
