// Race server benchmark: the real dunerig-server with 8, 32 and 64 scripted
// riders in this process over real UDP on 127.0.0.1. Each rider joins, then
// sends a moving rider state every 4 ticks (32 a second) and acknowledges the
// server's reliable messages. After every rider is in sync the server's CPU
// time is read from /proc over a few seconds of relaying. Prints the server's
// CPU seconds per rider-second, its share of one core at 64 riders, the
// states datagrams relayed per second and the bytes each rider receives per
// second. The riders race in a long warm-up: the server relays as it does
// after the gate drops, and nobody joins late as a spectator.
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "../tools/flood/scripted_rider.h"
#include "bench_util.h"
#include "platform/platform.h"

#ifndef DUNERIG_GAME_DIR
#define DUNERIG_GAME_DIR "game"
#endif

namespace {

constexpr double kMeasureSeconds = 5;   // of relaying per repetition
constexpr double kSettleSeconds = 1;    // in sync before the measurement starts
constexpr double kJoinSeconds = 60;     // for every rider to get in sync
constexpr int kFullRace = 64;           // riders in a full race
constexpr double kAimCorePercent = 10;  // of one core for a full race

struct Figures {
  int riders = 0;
  double wall = 0, cpu = 0;  // seconds
  long long states = 0, datagrams = 0, bytes = 0, records = 0;
  bool found = false;
};
std::map<int, Figures> best;

std::string server_binary() {
  return bench_game_dir() + "/dunerig-server";
}

int udp_port_free() {
  int s = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  close(s);
  return ntohs(a.sin_port);
}

// User and system CPU seconds of a process from /proc/PID/stat, or -1.
double process_cpu_seconds(pid_t pid) {
  FILE* f = fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
  if (!f) return -1;
  char line[1024];
  bool ok = fgets(line, sizeof line, f) != nullptr;
  fclose(f);
  const char* after = ok ? strrchr(line, ')') : nullptr;
  if (!after) return -1;
  // After the name: state (field 3) ... utime is field 14, stime 15.
  unsigned long long utime = 0, stime = 0;
  if (sscanf(after + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime, &stime) !=
      2)
    return -1;
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

pid_t server_start(int port, const std::string& home) {
  pid_t pid = fork();
  if (pid == 0) {
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    setenv("QV_HOME", bench_game_dir().c_str(), 1);
    std::string binary = server_binary(), port_text = std::to_string(port);
    execl(binary.c_str(), binary.c_str(), "--bind", "127.0.0.1", "--port", port_text.c_str(),
          "--warmup", "3600", "--quiet", nullptr);
    _exit(127);
  }
  return pid;
}

void server_stop(pid_t pid) {
  kill(pid, SIGTERM);
  for (int i = 0; i < 100; i++) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return;
    usleep(50000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

// A state that moves with the tick: position and speed along a line per rider
// (the server relays the 39 bytes as they come).
void state_move(ScriptedRider* r, int index, double now) {
  int32_t tick = scripted_tick(*r, now);
  float v[6] = {100.0f + 3 * index, 10.0f, 50.0f + 0.15f * static_cast<float>(tick), 0, 0, 19.2f};
  memcpy(r->state, v, sizeof v);
  r->state[net_state_bytes - 1] = static_cast<uint8_t>(tick);
}

bool all_in_sync(const std::vector<ScriptedRider>& riders) {
  int32_t serial = 0;
  for (const ScriptedRider& r : riders) serial = std::max(serial, r.serial);
  for (const ScriptedRider& r : riders) {
    if (r.phase != ScriptedPhase::racing || r.serial != serial || r.admitted_value == net_no_race ||
        r.states_datagrams == 0)
      return false;
  }
  return true;
}

// Runs every rider until the time; waits on the sockets between ticks.
void riders_run(std::vector<ScriptedRider>* riders, double until,
                bool (*done)(const std::vector<ScriptedRider>&)) {
  std::vector<pollfd> fds(riders->size());
  for (size_t i = 0; i < riders->size(); i++) fds[i] = {(*riders)[i].socket, POLLIN, 0};
  double next_tick = time_precise();
  for (;;) {
    double now = time_precise();
    if (now >= until || (done && done(*riders))) return;
    int wait_ms = static_cast<int>(std::max(0.0, (next_tick - now) * 1000));
    poll(fds.data(), fds.size(), wait_ms);
    now = time_precise();
    bool tick_due = now >= next_tick;
    if (tick_due) next_tick = now + 1.0 / 128;
    for (size_t i = 0; i < riders->size(); i++) {
      if (!tick_due && !(fds[i].revents & POLLIN)) continue;
      ScriptedRider& r = (*riders)[i];
      state_move(&r, static_cast<int>(i), now);
      scripted_poll(&r, now);
    }
  }
}

void BM_ServerRelay(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::string home = bench_temp_root() + "/server-" + std::to_string(n);
  int port = udp_port_free();
  pid_t pid = server_start(port, home);
  NetAddress address;
  if (!net_resolve(&address, ("127.0.0.1:" + std::to_string(port)).c_str(), port))
    bench_fail("can't resolve the loopback");
  usleep(300000);  // the server loads its track

  std::vector<ScriptedRider> riders(static_cast<size_t>(n));
  double now = time_precise();
  for (int i = 0; i < n; i++) {
    ScriptedRider& r = riders[static_cast<size_t>(i)];
    r.sends_states = true;
    r.rider.bike = "125cc";
    r.rider.number = std::to_string(i + 1);
    r.rider.name = "Bench" + std::to_string(i + 1);
    if (!scripted_start(&r, address, now)) bench_fail("can't open a socket");
  }
  riders_run(&riders, time_precise() + kJoinSeconds, all_in_sync);
  if (!all_in_sync(riders)) {
    server_stop(pid);
    bench_fail(std::to_string(n) + " riders did not all get in sync in " +
               std::to_string(static_cast<int>(kJoinSeconds)) + " s");
  }
  riders_run(&riders, time_precise() + kSettleSeconds, nullptr);

  Figures f;
  f.riders = n;
  auto totals = [&](long long* states, long long* datagrams, long long* bytes, long long* records) {
    *states = *datagrams = *bytes = *records = 0;
    for (const ScriptedRider& r : riders) {
      *states += r.states_datagrams;
      *datagrams += r.datagrams;
      *bytes += r.bytes;
      *records += r.records;
    }
  };
  long long s0 = 0, d0 = 0, b0 = 0, r0 = 0, s1 = 0, d1 = 0, b1 = 0, r1 = 0;
  for (auto _ : state) {
    totals(&s0, &d0, &b0, &r0);
    double cpu0 = process_cpu_seconds(pid);
    double wall0 = time_precise();
    riders_run(&riders, wall0 + kMeasureSeconds, nullptr);
    double cpu1 = process_cpu_seconds(pid);
    f.wall = time_precise() - wall0;
    totals(&s1, &d1, &b1, &r1);
    if (cpu0 < 0 || cpu1 < 0) bench_fail("the server's /proc stat is gone");
    f.cpu = cpu1 - cpu0;
    state.SetIterationTime(f.cpu);
  }
  f.states = s1 - s0;
  f.datagrams = d1 - d0;
  f.bytes = b1 - b0;
  f.records = r1 - r0;
  f.found = true;
  bool restarted = false;
  for (const ScriptedRider& r : riders) restarted |= r.phase != ScriptedPhase::racing;
  for (ScriptedRider& r : riders) scripted_stop(&r, time_precise());
  server_stop(pid);
  if (restarted) bench_fail("a rider left the race during the measurement");

  state.counters["relayed_per_s"] = f.states / f.wall;
  state.counters["bytes_per_rider_s"] = f.bytes / f.wall / n;
  Figures& b = best[n];
  if (!b.found || f.cpu < b.cpu) b = f;
}

BENCHMARK(BM_ServerRelay)
    ->Arg(8)
    ->Arg(32)
    ->Arg(64)
    ->Iterations(1)
    ->Repetitions(3)
    ->ComputeStatistics("min", values_min)
    ->DisplayAggregatesOnly(true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (!bench_init(argc, argv)) return 1;
  signal(SIGPIPE, SIG_IGN);
  bench_temp_make();
  if (access(server_binary().c_str(), X_OK) != 0) bench_fail("no server at " + server_binary());
  printf(
      "dunerig-server with scripted riders on 127.0.0.1: %.0f s measured per repetition, "
      "each rider sending a state every 4 ticks\n",
      kMeasureSeconds);

  fflush(stdout);  // the reporter writes through std::cout
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::cout.flush();
  // The timed figure is the server's CPU (manual time), not this process's.
  printf("Repetition with the least server CPU of each count:\n");
  for (int n : {32, 64}) {
    auto a = best.find(n), b = best.find(8);
    if (a != best.end() && b != best.end() && b->second.cpu > 0 && a->second.wall > 0)
      printf("server CPU per second, %d / 8 riders ratio: %.2f\n", n,
             (a->second.cpu / a->second.wall) / (b->second.cpu / b->second.wall));
  }
  for (const auto& [n, f] : best) {
    if (f.wall <= 0) continue;
    double rider_seconds = n * f.wall;
    printf("server CPU seconds per rider-second (%d riders): %.6f\n", n, f.cpu / rider_seconds);
    printf("server share of one core (%d riders): %.2f%%\n", n, 100 * f.cpu / f.wall);
    printf("states datagrams relayed per second (%d riders): %.0f (%.1f records each)\n", n,
           f.states / f.wall, f.states ? static_cast<double>(f.records) / f.states : 0.0);
    printf("server datagrams received per second by all riders (%d riders): %.0f\n", n,
           f.datagrams / f.wall);
    printf("bytes per rider per second received (%d riders): %.0f\n", n, f.bytes / f.wall / n);
  }
  auto full = best.find(kFullRace);
  if (full != best.end() && full->second.wall > 0) {
    double percent = 100 * full->second.cpu / full->second.wall;
    printf("one core hosting a full %d-rider race: %.2f%% of the core (aim < %.0f%%: %s)\n",
           kFullRace, percent, kAimCorePercent, percent < kAimCorePercent ? "met" : "NOT met");
  }
  return 0;
}
