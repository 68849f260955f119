// Robot race benchmark: 40 and 160 robots race on the generated default track through the
// game's own race loading and game tick, headless. Prints simulated seconds per wall second
// and the auto pilot's and the physics step's shares of the tick, each on one worker thread and
// on as many as the machine has cores (the world step on the workers too, as in the game), and
// the speed-up between the two.
#include "robots/robots.h"

#include <limits.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "bench_game.h"
#include "bench_util.h"
#include "bike/bike.h"
#include "core/core.h"
#include "files/files.h"
#include "files/settings.h"
#include "platform/platform.h"
#include "race/ode_threading.h"
#include "race/roster.h"
#include "race/workers.h"
#include "track/track.h"

namespace {

constexpr const char* kTrackDir = "rabbithill";
constexpr int kSkill = 2;           // expert: the robots ride the expert lines
constexpr int kLaps = 5;            // longer than the ticks run, so the race never ends
constexpr int kWarmupTicks = 2560;  // 20 s: the gate (13 to 15 s after the load) is long down
constexpr int kTimedTicks = 640;    // five simulated seconds per repetition

// Aims in simulated seconds per wall second.
const std::map<int, double> aims = {{40, 20}, {160, 3}};

// A lineup of n robots from gate 1. The roster holds robot_roster_size riders and the plain
// robot code hands each out once, so slots past the roster name roster riders again.
void lineup_make(int n, int* lineup) {
  for (int i = 0; i < max_riders; i++) {
    if (i >= n)
      lineup[i] = lineup_empty;
    else if (i < robot_roster_size)
      lineup[i] = lineup_robot;
    else
      lineup[i] = lineup_roster + atoi(roster_entry(i % robot_roster_size).number);
  }
}

int robots_count() {
  int n = 0;
  for (int i = 0; i < max_riders; i++) n += bikes[i] && controller[i] == robot;
  return n;
}

// Filled racing lines in the loaded table (none: the robots hold at the start).
int lines_count() {
  int n = 0;
  for (const auto& segment : line_table.segments) {
    for (const LineSlot& s : segment) n += s.sample_count > 0;
  }
  return n;
}

constexpr double kMovedFeet = 30;  // a robot this far from its start place has set off

struct Place {
  double x = 0, z = 0;
};
Place start_places[max_riders];

void start_places_keep() {
  for (int i = 0; i < max_riders; i++) {
    if (!bikes[i]) continue;
    const dReal* p = dBodyGetPosition(bike_frame_body(bikes[i]));
    start_places[i] = {p[0], p[2]};
  }
}

// Robots that have set off from their start places; every frame must still be finite.
int robots_moved() {
  int n = 0;
  for (int i = 0; i < max_riders; i++) {
    Bike* b = bikes[i];
    if (!b || controller[i] != robot) continue;
    const dReal* p = dBodyGetPosition(bike_frame_body(b));
    if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2]))
      bench_fail("a robot's position is no longer finite");
    n += std::hypot(p[0] - start_places[i].x, p[2] - start_places[i].z) > kMovedFeet;
  }
  return n;
}

// The best repetition of a robot count and worker count: the one with the shortest wall time.
struct Split {
  double wall = 0, robot = 0, physics = 0;  // seconds over the timed ticks
  int ticks = 0;
  int lines = 0, moved = 0;
  bool step_threaded = false;  // the world step ran on the workers
  bool found = false;
};
std::map<std::pair<int, int>, Split> splits;

void BM_RobotRace(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const int workers = static_cast<int>(state.range(1));
  sim_workers_setting = workers;
  int lineup[max_riders];
  lineup_make(n, lineup);
  tick_count = 0;  // the race's generator is seeded from it: every repetition races alike
  if (!load_race(lineup, false, false, 0, kLaps, kSkill)) bench_fail("the race did not load");
  if (robots_count() != n)
    bench_fail("the race holds " + std::to_string(robots_count()) + " robots, not " +
               std::to_string(n));
  start_places_keep();
  while (tick_count < kWarmupTicks) game_tick();

  tick_profile = true;
  double robot_before = tick_robot_seconds, physics_before = tick_physics_seconds;
  double start = time_precise();
  int ticks = 0;
  for (auto _ : state) {
    game_tick();
    ticks++;
  }
  double wall = time_precise() - start;
  tick_profile = false;
  double robot_time = tick_robot_seconds - robot_before;
  double physics = tick_physics_seconds - physics_before;

  int moved = robots_moved();
  bool step_threaded = physics_step_threads_current() != nullptr;
  state.counters["sim_per_wall"] = wall > 0 ? ticks * tick_length / wall : 0;
  state.counters["robot_share"] = wall > 0 ? robot_time / wall : 0;
  state.counters["physics_share"] = wall > 0 ? physics / wall : 0;
  state.SetItemsProcessed(state.iterations());
  Split& best = splits[{n, workers}];
  if (!best.found || wall < best.wall)
    best = {wall, robot_time, physics, ticks, lines_count(), moved, step_threaded, true};
}

// Each count on one worker and on the machine's cores.
const int cores = sim_workers_default();
BENCHMARK(BM_RobotRace)
    ->Args({40, 1})
    ->Args({40, cores})
    ->Args({160, 1})
    ->Args({160, cores})
    ->Apply(best_of_repetitions)
    ->Iterations(kTimedTicks);

}  // namespace

int main(int argc, char** argv) {
  if (!bench_init(argc, argv)) return 1;

  // The generated game folder is the data directory; the home is an empty temporary one.
  bench_game_start();
  chosen_track = kTrackDir;
  printf("%s, %s lines: %d warm-up and %d timed ticks per repetition\n", kTrackDir,
         robot_skill_names[kSkill], kWarmupTicks, kTimedTicks);

  BestTimeReporter reporter;
  benchmarks_run(&reporter);
  std::string one = "/1";
  ratio_print(reporter, "160 / 40 robots tick, 1 worker", ("BM_RobotRace/160" + one).c_str(),
              ("BM_RobotRace/40" + one).c_str());
  printf("Repetition with the shortest wall time of each count (%d cores):\n", cores);
  for (const auto& [key, s] : splits) {
    const auto [n, workers] = key;
    if (s.wall <= 0) continue;
    double rate = s.ticks * tick_length / s.wall;
    double aim = aims.at(n);
    printf("simulated / wall seconds (%d robots, %d workers%s): %.1f", n, workers,
           s.step_threaded ? ", world step on the workers" : "", rate);
    if (workers == cores) printf(" (aim %.0f: %s)", aim, rate >= aim ? "met" : "NOT met");
    printf("\n");
    // The speed-up: the same race's wall time on one worker over this count's.
    auto single = splits.find({n, 1});
    if (workers != 1 && single != splits.end() && single->second.wall > 0)
      printf("speed-up over 1 worker (%d robots, %d workers): %.2f\n", n, workers,
             (single->second.wall / single->second.ticks) / (s.wall / s.ticks));
    // Auto pilot: thread seconds summed over the workers.
    printf(
        "auto pilot share of the tick (%d robots, %d workers): %.1f%%, physics step share %.1f%%\n",
        n, workers, 100 * s.robot / s.wall, 100 * s.physics / s.wall);
    // The world step alone bounds the rate whatever the rest of the tick costs.
    if (s.physics > 0)
      printf("simulated seconds per second of world step alone (%d robots, %d workers): %.1f\n", n,
             workers, s.ticks * tick_length / s.physics);
    if (s.lines == 0)
      printf("  no %s racing lines loaded: the robots hold at the start\n", kTrackDir);
    else
      printf(
          "  %d racing lines loaded; %d of %d robots more than %.0f ft from their start places\n",
          s.lines, s.moved, n, kMovedFeet);
  }

  race_free();
  return 0;
}
