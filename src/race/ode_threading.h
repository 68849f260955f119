// The world step on the simulation's worker threads: a threading table for
// ODE's step, backed by a Workers pool, that keeps the step's result the same
// bit for bit whatever the thread count.
//
// ODE hands the step to us as calls with dependencies. The calls the stepping
// thread posts before it waits (one per thread: the jobs that take islands
// one after another) go to the pool's threads in turn; a call posted from
// inside a call runs on the thread that posted it, and a call made ready by
// its last dependency runs on the thread that released it. So the islands are
// spread over the threads (each thread takes the next island when it is free),
// while one island's work never leaves its thread: ODE splits one island's
// step into stages that claim rows as they go and link each body's joints in
// the order the rows were claimed, and only on one thread is that order the
// joint order, so only on one thread do a body's constraint forces add up in
// the same order. Islands share nothing, so which thread steps an island does
// not change its result. The pool needs no GL or SDL.
#pragma once

#include <ode/ode.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "race/workers.h"

class OdeStepThreads {
 public:
  explicit OdeStepThreads(Workers* workers);
  ~OdeStepThreads();
  OdeStepThreads(const OdeStepThreads&) = delete;
  OdeStepThreads& operator=(const OdeStepThreads&) = delete;

  // The pool whose threads run the calls (from the next step on).
  void workers_set(Workers* workers) { workers_ = workers; }
  Workers* workers() const { return workers_; }

  // The table and the id for dWorldSetStepThreadingImplementation.
  const dThreadingFunctionsInfo* functions() const;
  dThreadingImplementationID id() { return reinterpret_cast<dThreadingImplementationID>(this); }

  // Calls run so far on all threads (read between steps).
  int64_t calls_run() const;
  // While set, each thread's processor time in the step's calls is summed per
  // thread (two clock reads per thread and step), for the benchmarks.
  bool busy_timing = false;
  // The processor seconds each thread has spent running calls while timed.
  std::vector<double> busy_seconds() const;

  struct Call;
  struct Wait;
  struct Lane;

  // The table's entries, on this implementation.
  void post(int* out_fault, dCallReleaseeID* out_releasee, ddependencycount_t dependencies,
            dCallReleaseeID dependent, dCallWaitID wait, dThreadedCallFunction* fn, void* context,
            dcallindex_t index);
  void dependencies_alter(Call* call, ddependencychange_t change);
  void wait_for(int* out_status, Wait* wait, const dThreadedWaitTime* timeout);
  void calls_prepare(size_t estimate);
  unsigned thread_count() const;

 private:
  Call* call_new(int lane);
  void ready(Call* call);
  void release(Call* call);
  void finish(Call* call);
  void run(Call* call);
  void lane_drain(int lane);

  Workers* workers_;
  std::vector<std::unique_ptr<Lane>> lanes_;
  int next_lane_ = 0;  // the lane for the next call posted from outside the calls
};

// Steps the world on the simulation's workers while they are more than one,
// on the calling thread alone otherwise: installs the table on the world for
// the pool, or takes it off. Cheap when nothing changed; call before each step.
void physics_step_threads_use(Workers& workers);
// The table the world step runs on now; nullptr for the calling thread alone.
OdeStepThreads* physics_step_threads_current();
// Whether the race's world step uses the pool (default true); off, the step
// stays on one thread whatever the worker count.
extern bool physics_step_threaded;
