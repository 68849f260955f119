// Bike simulation benchmark: 1, 10, 40 and 160 bikes ridden from the start slots of the
// generated default track, ticked as the game ticks offline bikes. Prints the ticks per
// second and, measured in the same ticks, the full tick over the physics world step alone; the
// counts from 10 up each on one worker thread and on as many as the machine has cores, and the
// speed-up between the two. 40 and 160 bikes, bunched behind the gates and spread apart, also
// weigh the three ways of running the world step: on the calling thread alone, on ODE's own
// built-in threads, and on the workers through our threading table.
#include "bike/bike.h"

#include <limits.h>
#include <ode/threading_impl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "bench_util.h"
#include "files/files.h"
#include "platform/platform.h"
#include "race/ode_threading.h"
#include "race/workers.h"
#include "track/track.h"

namespace {

constexpr const char* kTrackDir = "rabbithill";
constexpr const char* kBikeName = "crf450(2011)";
constexpr int kWarmupTicks = 128;  // the bikes drop onto their wheels and pull away, untimed
constexpr double kTickSeconds = 1.0 / 128;  // race time of one tick
constexpr int kTimedTicks = 256;            // two seconds of riding per repetition
constexpr float kRowSpacing = 10;           // feet between rows behind a start gate
constexpr float kApartRowSpacing = 25;      // feet between rows when the bikes stand apart

// Where the bikes start: bunched, a row behind every gate; or apart, behind every
// other gate and rows far apart, so that no two bikes touch.
enum Layout { layout_gate, layout_apart };
// The world step: on the calling thread, on ODE's built-in threads, or on ours.
enum StepThreads { step_one, step_builtin, step_ours };

const int cores = sim_workers_default();

using Clock = std::chrono::steady_clock;

// Where bike i starts: bunched, behind gate i mod (gate count), row i div (gate count);
// apart, behind every other gate; facing as the gate faces.
void start_place(Bike* bike, int i, Layout layout) {
  const std::vector<StartSlot>& slots = track.timing.slots;
  int gates = static_cast<int>(slots.size());
  int columns = layout == layout_apart ? std::max(gates / 2, 1) : gates;
  int gate = layout == layout_apart ? 2 * (i % columns) : i % columns;
  const StartSlot& s = slots[gate];
  float back = (i / columns) * (layout == layout_apart ? kApartRowSpacing : kRowSpacing);
  bike_place(bike, s.x + std::sin(s.angle) * back, s.z + std::cos(s.angle) * back, s.angle);
  dJointGroupEmpty(physics_contacts());
}

// The riders' controls: throttle on, clutch out, each weaving a little in its own rhythm.
void controls_set(Bike* const* bikes, int n) {
  for (int i = 0; i < n; i++) {
    set_throttle(bikes[i], 1);
    set_clutch(bikes[i], 0);
    set_steer(bikes[i], static_cast<float>(0.03 * std::sin(bike_tick * 0.01 + i)));
  }
}

double origin_distance(const Bike* bike) {
  const dReal* p = dBodyGetPosition(bike->bodies[body_frame]);
  return std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
}

// Processor seconds of the calling thread.
double thread_seconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}

// Processor time in the world step: on one thread, the caller's; on our table's
// threads, the time each spent in the step's calls, summed and the busiest one's.
// Unlike wall time it leaves out the time a thread waited for a core, so on a
// loaded machine it still shows what the step costs and how evenly it spreads.
struct StepCpu {
  double caller = 0, sum = 0, busiest = 0;
  std::vector<double> lanes_before;
};

// One offline game tick of the bikes, its per-bike work on the workers when there are
// several; returns the seconds spent in the world step.
double tick(Bike* const* bikes, int n, Bike** sorted, Workers& workers, StepCpu* cpu = nullptr) {
  for (int i = 0; i < n; i++) sorted[i] = bikes[i];
  std::stable_sort(sorted, sorted + n, [](const Bike* a, const Bike* b) {
    return origin_distance(a) > origin_distance(b);
  });
  if (workers.count() > 1) {
    bikes_collide_parallel(workers, bikes, sorted, n);
  } else {
    for (int i = 0; i < n; i++) bike_collide(bikes[i]);
    for (int i = 0; i < n; i++) {
      for (int j = i + 1; j < n; j++) bike_collide_pair(sorted[i], sorted[j], false);
    }
  }
  for (int k = 0; k < n; k++) bike_roost_step(bikes[(bike_tick + k) % n], true);
  OdeStepThreads* ours = cpu ? physics_step_threads_current() : nullptr;
  if (ours) {
    ours->busy_timing = true;
    cpu->lanes_before = ours->busy_seconds();
  }
  double cpu_start = cpu ? thread_seconds() : 0;
  Clock::time_point step_start = Clock::now();
  physics_step();
  double step = std::chrono::duration<double>(Clock::now() - step_start).count();
  if (cpu) cpu->caller += thread_seconds() - cpu_start;
  if (ours) {
    std::vector<double> after = ours->busy_seconds();
    double busiest = 0;
    for (size_t k = 0; k < after.size() && k < cpu->lanes_before.size(); k++) {
      double busy = after[k] - cpu->lanes_before[k];
      cpu->sum += busy;
      busiest = std::max(busiest, busy);
    }
    cpu->busiest += busiest;
    ours->busy_timing = false;
  }
  if (workers.count() > 1) {
    bikes_post_step_parallel(workers, bikes, n);
  } else {
    for (int i = 0; i < n; i++) bike_post_step(bikes[i], true);
  }
  bike_tick++;
  return step;
}

// ODE's built-in multi-threaded implementation with its own pool, serving the world's step
// for as long as it lives; islands are stepped on up to threads threads.
struct OdeThreads {
  dThreadingImplementationID impl = nullptr;
  dThreadingThreadPoolID pool = nullptr;
  explicit OdeThreads(unsigned threads) {
    if (threads == 0) return;
    impl = dThreadingAllocateMultiThreadedImplementation();
    pool = dThreadingAllocateThreadPool(threads, 0, dAllocateFlagBasicData, nullptr);
    if (!impl || !pool) bench_fail("ODE's threading could not be set up");
    dThreadingThreadPoolServeMultiThreadedImplementation(pool, impl);
    dWorldSetStepIslandsProcessingMaxThreadCount(physics_world(), threads);
    dWorldSetStepThreadingImplementation(physics_world(),
                                         dThreadingImplementationGetFunctions(impl), impl);
  }
  ~OdeThreads() {
    if (!impl) return;
    dThreadingImplementationShutdownProcessing(impl);
    dThreadingThreadPoolWaitIdleState(pool);
    dWorldSetStepThreadingImplementation(physics_world(), nullptr, nullptr);
    dWorldSetStepIslandsProcessingMaxThreadCount(physics_world(), 1);
    dThreadingFreeThreadPool(pool);
    dThreadingFreeImplementation(impl);
  }
};

// The best repetition of a bike count: the one with the shortest full tick.
struct Split {
  double full = 0, step = 0;  // seconds over the timed ticks
  StepCpu cpu;
  int ticks = 0;
  bool found = false;
};
// Keyed by bike count, workers, the step's threads and the layout.
std::map<std::array<int, 4>, Split> splits;

void BM_RideTicks(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const auto step_threads = static_cast<StepThreads>(state.range(2));
  const auto layout = static_cast<Layout>(state.range(3));
  sim_workers_setting = static_cast<int>(state.range(1));
  physics_step_threaded = step_threads == step_ours;
  Workers& workers = sim_workers();
  if (step_threads == step_ours && workers.count() > 1 && !physics_step_threads_current())
    bench_fail("the world step is not on the workers");
  OdeThreads ode(step_threads == step_builtin ? static_cast<unsigned>(cores) : 0);
  std::vector<Bike*> bikes(n), sorted(n);
  bike_tick = 1000;
  bike_start_tick = 0;
  game_rng.seed(1);
  for (int i = 0; i < n; i++) {
    bikes[i] = bike_create(kBikeName, i, "1", nullptr, nullptr, nullptr, nullptr);
    bikes[i]->aids |= aid_auto_shift;
    start_place(bikes[i], i, layout);
  }
  for (int t = 0; t < kWarmupTicks; t++) {
    controls_set(bikes.data(), n);
    tick(bikes.data(), n, sorted.data(), workers);
  }

  double full = 0, step = 0;
  StepCpu cpu;
  int ticks = 0;
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    controls_set(bikes.data(), n);
    step += tick(bikes.data(), n, sorted.data(), workers, &cpu);
    full += std::chrono::duration<double>(Clock::now() - start).count();
    ticks++;
  }

  // A bike that left the world's numbers behind would make the timing meaningless.
  for (Bike* bike : bikes) {
    const dReal* p = dBodyGetPosition(bike->bodies[body_frame]);
    if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2]))
      bench_fail("a bike's position is no longer finite");
  }
  for (Bike* bike : bikes) bike_destroy(bike);

  state.counters["step_share"] = full > 0 ? step / full : 0;
  state.SetItemsProcessed(state.iterations());
  Split& best = splits[{n, workers.count(), step_threads, layout}];
  if (!best.found || full < best.full) best = {full, step, cpu, ticks, true};
  physics_step_threaded = true;
}

// Each count at one worker and at the core count (the step on the workers there); 40 and
// 160 bikes, bunched and apart, with the step on one thread, ODE's threads and ours.
void ride_cases(benchmark::internal::Benchmark* b) {
  b->Args({1, 1, step_one, layout_gate});
  b->Args({10, 1, step_one, layout_gate});
  b->Args({10, cores, step_ours, layout_gate});
  for (int n : {40, 160}) {
    for (int layout : {layout_gate, layout_apart}) {
      b->Args({n, 1, step_one, layout});
      b->Args({n, cores, step_one, layout});
      b->Args({n, 1, step_builtin, layout});
      b->Args({n, cores, step_ours, layout});
    }
  }
}
BENCHMARK(BM_RideTicks)->Apply(ride_cases)->Apply(best_of_repetitions)->Iterations(kTimedTicks);

}  // namespace

int main(int argc, char** argv) {
  if (!bench_init(argc, argv)) return 1;

  // The generated game folder is the data directory; the home is an empty temporary one.
  std::string data = bench_game_data_use();

  track.dir = kTrackDir;
  if (!track_load(&track)) {
    const char* why = message_recent(0);
    bench_fail(std::string("track_load(\"") + kTrackDir + "\") failed in " + data + ": " +
               (why ? why : "?"));
  }
  if (track.timing.slots.empty()) bench_fail("the track has no start slots");
  physics_world_create();
  bike_track = &track;
  printf("%s: %zu start slots; %s bikes, %d warm-up and %d timed ticks per repetition\n", kTrackDir,
         track.timing.slots.size(), kBikeName, kWarmupTicks, kTimedTicks);

  BestTimeReporter reporter;
  benchmarks_run(&reporter);
  printf("Steady-clock split of each count's repetition with the shortest full tick (%d cores):\n",
         cores);
  static const char* const step_names[] = {"step on one thread", "step on ODE's threads",
                                           "step on the workers"};
  for (const auto& [key, s] : splits) {
    const auto [n, workers, step_threads, layout] = key;
    if (s.step <= 0 || s.full <= 0) continue;
    char what[128];
    snprintf(what, sizeof what, "%d bikes %s, %d workers, %s", n,
             layout == layout_apart ? "apart" : "at the gate", workers, step_names[step_threads]);
    printf("full tick / world step ratio (%s): %.2f\n", what, s.full / s.step);
    printf("ticks per second (%s): %.0f\n", what, s.ticks / s.full);
    auto single = splits.find({n, 1, step_one, layout});
    if ((workers != 1 || step_threads != step_one) && single != splits.end() &&
        single->second.full > 0) {
      printf("speed-up over 1 worker (%s): %.2f\n", what,
             (single->second.full / single->second.ticks) / (s.full / s.ticks));
      printf("world step speed-up over 1 thread (%s): %.2f\n", what,
             (single->second.step / single->second.ticks) / (s.step / s.ticks));
    }
    // Processor time, which a loaded machine does not inflate: what our table adds to the
    // step's work, and the speed-up the busiest thread allows once cores are free.
    if (step_threads == step_ours && single != splits.end() && s.cpu.sum > 0 &&
        single->second.cpu.caller > 0) {
      double one = single->second.cpu.caller / single->second.ticks;
      printf("world step processor time on all threads / on one thread (%s): %.2f\n", what,
             s.cpu.sum / s.ticks / one);
      printf("world step speed-up over 1 thread allowed by the busiest thread (%s): %.2f\n", what,
             one / (s.cpu.busiest / s.ticks));
    }
    // The world step alone bounds the rate of any race of this many bikes.
    printf("simulated seconds per second of world step alone (%s): %.1f\n", what,
           s.ticks * kTickSeconds / s.step);
  }

  bike_track = nullptr;
  physics_world_destroy();
  track_free(&track);
  return 0;
}
