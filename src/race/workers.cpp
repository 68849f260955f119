#include "race/workers.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <memory>

#include "bike/step_work.h"
#include "race/ode_threading.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

int sim_workers_setting = 0;

namespace {

// Polls before a waiting thread sleeps: about 50 microseconds, longer than
// the serial stretch between two loops of one tick, far shorter than a frame.
// With more threads than cores a polling thread only keeps a working one
// waiting, so such a pool sleeps at once.
constexpr int spin_polls_max = 4000;

inline void spin_pause() {
#if defined(__x86_64__) || defined(__i386__)
  _mm_pause();
#else
  std::this_thread::yield();
#endif
}

// Sleeps while *word still holds expected; the kernel compares and sleeps in one step.
void futex_sleep(std::atomic<uint32_t>* word, uint32_t expected) {
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAIT_PRIVATE, expected, nullptr,
          nullptr, 0);
}

void futex_wake_all(std::atomic<uint32_t>* word) {
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr,
          nullptr, 0);
}

// Waits until *word differs from value: polls first, then sleeps. A sleeper
// counts itself in sleepers before its last look, and a changer looks at
// sleepers after its change (both sequentially consistent), so either the
// sleeper sees the change or the changer sees the sleeper and wakes it.
uint32_t wait_change(std::atomic<uint32_t>* word, uint32_t value, std::atomic<int>* sleepers,
                     int polls) {
  uint32_t now = word->load(std::memory_order_acquire);
  for (int i = 0; i < polls && now == value; i++) {
    spin_pause();
    now = word->load(std::memory_order_acquire);
  }
  while (now == value) {
    sleepers->fetch_add(1, std::memory_order_seq_cst);
    if (word->load(std::memory_order_seq_cst) == value) futex_sleep(word, value);
    sleepers->fetch_sub(1, std::memory_order_relaxed);
    now = word->load(std::memory_order_acquire);
  }
  return now;
}

void wake(std::atomic<uint32_t>* word, std::atomic<int>* sleepers) {
  if (sleepers->load(std::memory_order_seq_cst) > 0) futex_wake_all(word);
}

}  // namespace

Workers::Workers(int count) : count_(std::max(count, 1)) {
  int cores = static_cast<int>(std::thread::hardware_concurrency());
  spin_polls_ = cores > 0 && count_ > cores ? 0 : spin_polls_max;
  for (int i = 1; i < count_; i++) threads_.emplace_back([this, i] { worker_main(i); });
}

Workers::~Workers() {
  stop_.store(true, std::memory_order_relaxed);
  generation_.fetch_add(1, std::memory_order_seq_cst);
  wake(&generation_, &sleepers_);
  for (std::thread& t : threads_) t.join();
}

void Workers::items_do(int index) {
  for (int k = index; k < items_; k += count_) item_(context_, k);
}

void Workers::worker_main(int index) {
  // The generation the pool was made with: a loop may be handed out before
  // this thread first looks.
  uint32_t seen = 0;
  for (;;) {
    seen = wait_change(&generation_, seen, &sleepers_, spin_polls_);
    if (stop_.load(std::memory_order_relaxed)) return;
    items_do(index);
    if (busy_.fetch_sub(1, std::memory_order_seq_cst) == 1) wake(&busy_, &caller_sleeps_);
  }
}

void Workers::run_items(int n, Item item, void* context) {
  item_ = item;
  context_ = context;
  items_ = n;
  busy_.store(static_cast<uint32_t>(count_ - 1), std::memory_order_relaxed);
  generation_.fetch_add(1, std::memory_order_seq_cst);
  wake(&generation_, &sleepers_);
  items_do(0);
  for (uint32_t left = busy_.load(std::memory_order_acquire); left != 0;)
    left = wait_change(&busy_, left, &caller_sleeps_, spin_polls_);
}

int sim_workers_default() {
  int cores = static_cast<int>(std::thread::hardware_concurrency());
  return std::clamp(cores, 1, max_sim_workers);
}

Workers& sim_workers() {
  static std::unique_ptr<Workers> pool;
  int wanted = sim_workers_setting > 0 ? std::min(sim_workers_setting, max_sim_workers)
                                       : sim_workers_default();
  if (!pool || pool->count() != wanted) {
    pool.reset();
    pool = std::make_unique<Workers>(wanted);
  }
  physics_step_threads_use(*pool);
  return *pool;
}

namespace {

// The joints each listed bike's work made on a worker.
std::vector<StepJointList> kept_joints;

}  // namespace

void bikes_collide_parallel(Workers& workers, Bike* const* list, Bike* const* order, int n) {
  if (kept_joints.size() < static_cast<size_t>(n)) kept_joints.resize(static_cast<size_t>(n));
  workers.run(n, [&](int k) {
    step_joints_kept = &kept_joints[k];
    bike_collide(list[k]);
    step_joints_kept = nullptr;
  });
  for (int k = 0; k < n; k++) step_joints_make(&kept_joints[k]);

  static std::vector<std::pair<int, int>> pairs;
  static std::vector<BikePairFound> found;
  bike_pairs_near(order, n, &pairs);
  if (pairs.empty()) return;
  // Every bike of a pair gets its whole cache now, so that the tests only read.
  static std::vector<char> paired;
  static std::vector<int> fill;
  paired.assign(static_cast<size_t>(n), 0);
  for (const auto& [a, b] : pairs) paired[a] = paired[b] = 1;
  fill.clear();
  for (int i = 0; i < n; i++) {
    if (paired[i]) fill.push_back(i);
  }
  workers.run(static_cast<int>(fill.size()),
              [&](int k) { bike_contact_cache_fill(order[fill[k]]); });
  if (found.size() < pairs.size()) found.resize(pairs.size());
  workers.run(static_cast<int>(pairs.size()), [&](int k) {
    bike_pair_find(order[pairs[k].first], order[pairs[k].second], &found[k]);
  });
  for (size_t k = 0; k < pairs.size(); k++) bike_pair_apply(found[k]);
}

void bikes_post_step_parallel(Workers& workers, Bike* const* list, int n) {
  if (kept_joints.size() < static_cast<size_t>(n)) kept_joints.resize(static_cast<size_t>(n));
  workers.run(n, [&](int k) {
    step_joints_kept = &kept_joints[k];
    bike_post_step(list[k], true);
    step_joints_kept = nullptr;
  });
  for (int k = 0; k < n; k++) step_joints_make(&kept_joints[k]);
}
