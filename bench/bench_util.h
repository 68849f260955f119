// Shared benchmark helpers: a temporary folder removed at exit, interleaved repetitions, and
// a reporter that keeps each benchmark's best time so a run can print ratios, never absolutes.
#pragma once

#include <benchmark/benchmark.h>
#include <errno.h>
#include <ftw.h>
#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "files/files.h"

constexpr int bench_repetitions = 5;  // the ratios take the best of these, interleaved at random

// Reports why the benchmark cannot go on and ends it (the temporary folder goes at exit).
[[noreturn]] inline void bench_fail(const std::string& message) {
  fprintf(stderr, "%s: %s\n", program_invocation_short_name, message.c_str());
  exit(1);
}

inline std::string& bench_temp_root() {
  static std::string root;
  return root;
}

inline int bench_path_remove(const char* path, const struct stat*, int, struct FTW*) {
  return remove(path);
}

inline void bench_temp_remove() {
  std::string& root = bench_temp_root();
  if (root.empty()) return;
  nftw(root.c_str(), bench_path_remove, 16, FTW_DEPTH | FTW_PHYS);
  root.clear();
}

// A fresh folder under /tmp (no trailing '/'), removed with everything in it at exit.
inline std::string bench_temp_make() {
  char tmpl[] = "/tmp/dunerig-bench-XXXXXX";
  if (!mkdtemp(tmpl)) bench_fail("mkdtemp failed");
  bench_temp_root() = tmpl;
  atexit(bench_temp_remove);
  return tmpl;
}

// The game folder: $DUNERIG_GAME_DIR, the build's own, or "game" beside the build's bench/.
inline std::string bench_game_dir() {
  const char* env = getenv("DUNERIG_GAME_DIR");
  if (env && *env) return env;
#ifdef DUNERIG_GAME_DIR
  return DUNERIG_GAME_DIR;
#else
  char exe[PATH_MAX];
  ssize_t len = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (len <= 0) return "game";
  std::string path(exe, static_cast<size_t>(len));
  path.resize(path.rfind('/'));  // bench/
  path.resize(path.rfind('/'));  // the build folder
  return path + "/game";
#endif
}

// Makes the generated game folder the data directory and an empty temporary
// folder the home; returns the game folder, with a trailing '/'.
inline std::string bench_game_data_use() {
  std::string data = bench_game_dir() + "/";
  std::string root = bench_temp_make();
  data_make_dirs((root + "/xdg/Dunerig/").c_str());
  setenv("XDG_DATA_HOME", (root + "/xdg").c_str(), 1);
  setenv("QV_HOME", data.c_str(), 1);
  data_reset();
  return data;
}

inline double values_min(const std::vector<double>& v) {
  return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
}

// The timed benchmarks run bench_repetitions times and also report their best one ("_min").
inline void best_of_repetitions(benchmark::internal::Benchmark* b) {
  b->Repetitions(bench_repetitions)
      ->ComputeStatistics("min", values_min)
      ->DisplayAggregatesOnly(true)
      ->Unit(benchmark::kMillisecond);
}

// Prints as the console does and keeps each benchmark's best CPU time per iteration, in the
// benchmark's own time unit.
class BestTimeReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> best;

  BestTimeReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Color : OO_None) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.run_type != Run::RT_Aggregate || r.aggregate_name != "min" || r.error_occurred)
        continue;
      std::string name = r.run_name.function_name;
      if (!r.run_name.args.empty()) name += "/" + r.run_name.args;
      best[name] = r.GetAdjustedCPUTime();
    }
  }
};

// Reads the benchmark options. Repetitions of all benchmarks run in random order, so load
// from others on the machine falls on both sides of a ratio alike; later arguments may
// override this. False after reporting an unknown argument.
inline bool bench_init(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  static char interleave[] = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave);
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  return !benchmark::ReportUnrecognizedArguments(count, args.data());
}

// Runs every registered benchmark, then heads the ratios that follow.
inline void benchmarks_run(BestTimeReporter* reporter) {
  fflush(stdout);  // the reporter writes through std::cout
  benchmark::RunSpecifiedBenchmarks(reporter);
  benchmark::Shutdown();
  std::cout.flush();
  printf("Ratios of the best CPU time of %d repetitions:\n", bench_repetitions);
}

// Prints "<label> time ratio: X", the best time of top over that of bottom.
inline void ratio_print(const BestTimeReporter& reporter, const char* label, const char* top,
                        const char* bottom) {
  auto a = reporter.best.find(top);
  auto b = reporter.best.find(bottom);
  if (a == reporter.best.end() || b == reporter.best.end() || b->second <= 0) return;
  printf("%s time ratio: %.2f\n", label, a->second / b->second);
}
