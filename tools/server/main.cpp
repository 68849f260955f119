// dunerig-server: hosts races for the game's online riders. Reads the
// options, loads the track from the game's data beside the executable (or
// QV_HOME), then receives and ticks until SIGINT or SIGTERM, when every
// client is told it is disconnected.
#include <poll.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "files/files.h"
#include "platform/platform.h"
#include "server/server.h"

namespace {

volatile sig_atomic_t stop_requested = 0;

void on_stop_signal(int) {
  stop_requested = 1;
}

void signals_install() {
  struct sigaction sa = {};
  sa.sa_handler = on_stop_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no restart: the wait returns at once
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

// The server's own log in the home directory, one per port, so that it
// neither overwrites the game's log nor another server's.
void log_name(int port) {
  if (getenv("KWIL_LOGFILE")) return;
  const char* home = data_dir(0);
  if (!home) return;
  data_make_dirs(home);
  std::string path = std::string(home) + "serverlog-" + std::to_string(port) + ".txt";
  setenv("KWIL_LOGFILE", path.c_str(), 1);
}

}  // namespace

int main(int argc, char** argv) {
  ServerOptions options;
  int status = server_options_parse(argc, argv, &options);
  if (status >= 0) return status;
  signals_install();
  log_name(options.port);

  static Server server;
  if (!server_open(&server, options)) {
    fprintf(stderr, "dunerig-server: %s\n", server.error.c_str());
    return 1;
  }
  while (!stop_requested) {
    double now = time_precise();
    server_poll(&server, now);
    // Sleep until the next race tick, waking early for a datagram.
    double wait = server_tick_wait(&server, time_precise());
    int ms = std::max(1, static_cast<int>(std::floor(wait * 1000)));
    pollfd p = {server.socket, POLLIN, 0};
    poll(&p, 1, ms);
  }
  server_shutdown(&server);
  net_shutdown();
  log_close();
  return 0;
}
