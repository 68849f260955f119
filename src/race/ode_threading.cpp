#include "race/ode_threading.h"

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "bike/step_work.h"

bool physics_step_threaded = true;

// A posted call. Its count holds the dependencies it still waits for and,
// while it runs, one more: the call is done when the count falls to zero
// after it has started (dependencies added from inside it included).
struct OdeStepThreads::Call {
  std::atomic<intptr_t> count{0};
  std::atomic<int> fault{0};  // the call or one of its dependencies failed
  bool started = false;
  Call* dependent = nullptr;
  Wait* wait = nullptr;
  int* out_fault = nullptr;
  dThreadedCallFunction* fn = nullptr;
  void* context = nullptr;
  dcallindex_t index = 0;
};

struct OdeStepThreads::Wait {
  std::atomic<bool> done{false};
};

// One thread's calls: those ready to run on it, and the records it posted
// this step (kept until the next step begins, so releasee ids stay valid).
struct alignas(64) OdeStepThreads::Lane {
  std::vector<Call*> ready;
  std::deque<Call> calls;
  size_t used = 0;
  int64_t ran = 0;
  double busy = 0;  // processor seconds in calls while timed
};

namespace {

struct MutexGroup {
  std::unique_ptr<std::mutex[]> mutexes;
};

// The lane of the calling thread while it runs calls for impl; -1 outside.
thread_local const OdeStepThreads* lane_owner = nullptr;
thread_local int lane_current = -1;

OdeStepThreads* impl_of(dThreadingImplementationID id) {
  return reinterpret_cast<OdeStepThreads*>(id);
}

dMutexGroupID mutex_group_alloc(dThreadingImplementationID, dmutexindex_t count,
                                const char* const*) {
  auto* group = new MutexGroup;
  group->mutexes = std::make_unique<std::mutex[]>(count);
  return reinterpret_cast<dMutexGroupID>(group);
}

void mutex_group_free(dThreadingImplementationID, dMutexGroupID group) {
  delete reinterpret_cast<MutexGroup*>(group);
}

void mutex_lock(dThreadingImplementationID, dMutexGroupID group, dmutexindex_t index) {
  reinterpret_cast<MutexGroup*>(group)->mutexes[index].lock();
}

void mutex_unlock(dThreadingImplementationID, dMutexGroupID group, dmutexindex_t index) {
  reinterpret_cast<MutexGroup*>(group)->mutexes[index].unlock();
}

dCallWaitID wait_alloc(dThreadingImplementationID) {
  return reinterpret_cast<dCallWaitID>(new OdeStepThreads::Wait);
}

void wait_reset(dThreadingImplementationID, dCallWaitID wait) {
  reinterpret_cast<OdeStepThreads::Wait*>(wait)->done.store(false, std::memory_order_relaxed);
}

void wait_free(dThreadingImplementationID, dCallWaitID wait) {
  delete reinterpret_cast<OdeStepThreads::Wait*>(wait);
}

void call_post(dThreadingImplementationID id, int* out_fault, dCallReleaseeID* out_releasee,
               ddependencycount_t dependencies, dCallReleaseeID dependent, dCallWaitID wait,
               dThreadedCallFunction* fn, void* context, dcallindex_t index, const char*) {
  impl_of(id)->post(out_fault, out_releasee, dependencies, dependent, wait, fn, context, index);
}

void call_dependencies_alter(dThreadingImplementationID id, dCallReleaseeID target,
                             ddependencychange_t change) {
  impl_of(id)->dependencies_alter(reinterpret_cast<OdeStepThreads::Call*>(target), change);
}

void call_wait(dThreadingImplementationID id, int* out_status, dCallWaitID wait,
               const dThreadedWaitTime* timeout, const char*) {
  impl_of(id)->wait_for(out_status, reinterpret_cast<OdeStepThreads::Wait*>(wait), timeout);
}

unsigned thread_count_get(dThreadingImplementationID id) {
  return impl_of(id)->thread_count();
}

int calls_preallocate(dThreadingImplementationID id, ddependencycount_t estimate) {
  impl_of(id)->calls_prepare(estimate);
  return 1;
}

const dThreadingFunctionsInfo functions_table = {
    sizeof(dThreadingFunctionsInfo),
    mutex_group_alloc,
    mutex_group_free,
    mutex_lock,
    mutex_unlock,
    wait_alloc,
    wait_reset,
    wait_free,
    call_post,
    call_dependencies_alter,
    call_wait,
    thread_count_get,
    calls_preallocate,
};

}  // namespace

OdeStepThreads::OdeStepThreads(Workers* workers) : workers_(workers) {
  calls_prepare(0);
}

OdeStepThreads::~OdeStepThreads() = default;

const dThreadingFunctionsInfo* OdeStepThreads::functions() const {
  return &functions_table;
}

unsigned OdeStepThreads::thread_count() const {
  return static_cast<unsigned>(workers_->count());
}

std::vector<double> OdeStepThreads::busy_seconds() const {
  std::vector<double> out;
  for (const auto& lane : lanes_) out.push_back(lane->busy);
  return out;
}

int64_t OdeStepThreads::calls_run() const {
  int64_t n = 0;
  for (const auto& lane : lanes_) n += lane->ran;
  return n;
}

// Every call of the last step is done (its wait has returned), so each lane's
// records can be used again. The pool's threads are idle here: they see the
// reset when the pool hands them the next step.
void OdeStepThreads::calls_prepare(size_t estimate) {
  size_t count = static_cast<size_t>(workers_->count());
  lanes_.resize(count);
  for (auto& lane : lanes_) {
    if (!lane) lane = std::make_unique<Lane>();
  }
  for (auto& lane : lanes_) {
    lane->ready.clear();
    lane->ready.reserve(estimate);
    lane->used = 0;
  }
  next_lane_ = 0;
}

OdeStepThreads::Call* OdeStepThreads::call_new(int lane_index) {
  Lane& lane = *lanes_[lane_index];
  if (lane.used == lane.calls.size()) lane.calls.emplace_back();
  Call* call = &lane.calls[lane.used++];
  call->fault.store(0, std::memory_order_relaxed);
  call->started = false;
  return call;
}

// The lane of a thread running calls, or -1 for the thread that steps the world
// before it waits.
static int lane_here(const OdeStepThreads* impl) {
  return lane_owner == impl ? lane_current : -1;
}

void OdeStepThreads::post(int* out_fault, dCallReleaseeID* out_releasee,
                          ddependencycount_t dependencies, dCallReleaseeID dependent,
                          dCallWaitID wait, dThreadedCallFunction* fn, void* context,
                          dcallindex_t index) {
  int here = lane_here(this);
  Call* call = call_new(here >= 0 ? here : 0);
  call->count.store(static_cast<intptr_t>(dependencies), std::memory_order_relaxed);
  call->dependent = reinterpret_cast<Call*>(dependent);
  call->wait = reinterpret_cast<Wait*>(wait);
  call->out_fault = out_fault;
  call->fn = fn;
  call->context = context;
  call->index = index;
  if (out_releasee) *out_releasee = reinterpret_cast<dCallReleaseeID>(call);
  if (dependencies == 0) ready(call);
}

void OdeStepThreads::ready(Call* call) {
  int here = lane_here(this);
  if (here < 0) {
    // Posted before the wait: the calls go to the threads in turn.
    here = next_lane_;
    next_lane_ = (next_lane_ + 1) % static_cast<int>(lanes_.size());
  }
  lanes_[here]->ready.push_back(call);
}

void OdeStepThreads::dependencies_alter(Call* call, ddependencychange_t change) {
  if (change > 0) {
    call->count.fetch_add(change, std::memory_order_relaxed);
  } else {
    for (; change < 0; change++) release(call);
  }
}

// One dependency of the call (or its hold while it ran) is over.
void OdeStepThreads::release(Call* call) {
  if (call->count.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  if (call->started) {
    finish(call);
  } else {
    ready(call);
  }
}

void OdeStepThreads::finish(Call* call) {
  int fault = call->fault.load(std::memory_order_relaxed);
  if (call->out_fault) *call->out_fault = fault;
  if (call->dependent) {
    if (fault) call->dependent->fault.store(1, std::memory_order_relaxed);
    release(call->dependent);
  }
  if (call->wait) call->wait->done.store(true, std::memory_order_release);
}

void OdeStepThreads::run(Call* call) {
  call->started = true;
  call->count.fetch_add(1, std::memory_order_relaxed);
  if (!call->fn(call->context, call->index, reinterpret_cast<dCallReleaseeID>(call)))
    call->fault.store(1, std::memory_order_relaxed);
  release(call);
}

// Runs the lane's calls until it has none: everything its calls post or make
// ready comes back to this lane, so an empty lane has nothing more to do.
static double thread_seconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}

void OdeStepThreads::lane_drain(int lane_index) {
  lane_owner = this;
  lane_current = lane_index;
  Lane& lane = *lanes_[lane_index];
  double start = busy_timing ? thread_seconds() : 0;
  while (!lane.ready.empty()) {
    Call* call = lane.ready.back();
    lane.ready.pop_back();
    run(call);
    lane.ran++;
  }
  if (busy_timing) lane.busy += thread_seconds() - start;
  lane_owner = nullptr;
  lane_current = -1;
}

void OdeStepThreads::wait_for(int* out_status, Wait* wait, const dThreadedWaitTime* timeout) {
  bool only_look = timeout && timeout->wait_sec == 0 && timeout->wait_nsec == 0;
  if (!wait->done.load(std::memory_order_acquire) && !only_look)
    workers_->run(static_cast<int>(lanes_.size()), [this](int k) { lane_drain(k); });
  bool done = wait->done.load(std::memory_order_acquire);
  if (!done && !timeout) {
    // Every lane is empty and the call is not done: a dependency that nothing
    // will release. Waiting on would hang the game.
    std::fprintf(stderr, "world step: a threaded call waits for a dependency that never ends\n");
    std::abort();
  }
  if (out_status) *out_status = done ? 1 : 0;
}

namespace {

// Made once and kept: a world may hold the table until the world goes.
OdeStepThreads* step_threads = nullptr;
bool step_threads_installed = false;

}  // namespace

void physics_step_threads_use(Workers& workers) {
  bool want = physics_step_threaded && workers.count() > 1;
  if (want) {
    if (!step_threads) step_threads = new OdeStepThreads(&workers);
    step_threads->workers_set(&workers);
  }
  if (want == step_threads_installed) return;
  if (want) {
    physics_step_threads(step_threads->functions(), step_threads->id());
  } else {
    physics_step_threads(nullptr, nullptr);
  }
  step_threads_installed = want;
}

OdeStepThreads* physics_step_threads_current() {
  return step_threads_installed ? step_threads : nullptr;
}
