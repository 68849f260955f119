// The monotonic millisecond clock, sleeping, and opening a folder in the desktop.
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>

#include "platform/platform.h"

extern char** environ;

namespace {

int64_t clock_origin_ms = -1;

// Milliseconds since the first call, from CLOCK_MONOTONIC.
int64_t clock_ms() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  int64_t ms = static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
  if (clock_origin_ms < 0) clock_origin_ms = ms;
  return ms - clock_origin_ms;
}

// Microseconds on the same clock, for measuring sleeps.
int64_t clock_us() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

}  // namespace

double time_precise() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

TimeValue time_now() {
  int64_t ms = clock_ms();
  return {ms / 1000, (ms % 1000) * 1000};
}

double time_seconds() {
  TimeValue t = time_now();
  return static_cast<double>(t.seconds) + static_cast<double>(t.microseconds) * 0.000001;
}

int64_t sleep_for(int64_t seconds, int64_t microseconds) {
  int64_t start = clock_us();
  int64_t want = seconds * 1000000 + microseconds;
  // Sleep most of it in one go, then short naps until the full time has passed.
  if (want > 1000) {
    int64_t first = want - 1000;
    timespec ts{static_cast<time_t>(first / 1000000), static_cast<long>(first % 1000000) * 1000};
    nanosleep(&ts, nullptr);
  }
  int64_t now = clock_us();
  while (now - start < want) {
    timespec nap{0, 100000};
    nanosleep(&nap, nullptr);
    now = clock_us();
  }
  return now - start - want;
}

bool platform_open_folder(const char* path) {
  pid_t pid;
  char* argv[] = {const_cast<char*>("xdg-open"), const_cast<char*>(path), nullptr};
  if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
