#include "race/workers.h"

#include <algorithm>
#include <memory>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

int sim_workers_setting = 0;

namespace {

// Polls before a waiting thread sleeps: about 50 microseconds, longer than
// the serial stretch between two loops of one tick, far shorter than a frame.
constexpr int spin_polls = 4000;

inline void spin_pause() {
#if defined(__x86_64__) || defined(__i386__)
  _mm_pause();
#else
  std::this_thread::yield();
#endif
}

}  // namespace

Workers::Workers(int count) : count_(std::max(count, 1)) {
  for (int i = 1; i < count_; i++) threads_.emplace_back([this, i] { worker_main(i); });
}

Workers::~Workers() {
  stop_.store(true, std::memory_order_relaxed);
  generation_.fetch_add(1, std::memory_order_release);
  generation_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void Workers::items_do(int index) {
  for (int k = index; k < items_; k += count_) item_(context_, k);
}

void Workers::worker_main(int index) {
  uint32_t seen = generation_.load(std::memory_order_acquire);
  for (;;) {
    uint32_t now = seen;
    for (int i = 0; i < spin_polls && now == seen; i++) {
      spin_pause();
      now = generation_.load(std::memory_order_acquire);
    }
    while (now == seen) {
      generation_.wait(seen, std::memory_order_acquire);
      now = generation_.load(std::memory_order_acquire);
    }
    seen = now;
    if (stop_.load(std::memory_order_relaxed)) return;
    items_do(index);
    if (busy_.fetch_sub(1, std::memory_order_acq_rel) == 1) busy_.notify_one();
  }
}

void Workers::run_items(int n, Item item, void* context) {
  item_ = item;
  context_ = context;
  items_ = n;
  busy_.store(count_ - 1, std::memory_order_relaxed);
  generation_.fetch_add(1, std::memory_order_release);
  generation_.notify_all();
  items_do(0);
  int left = busy_.load(std::memory_order_acquire);
  for (int i = 0; i < spin_polls && left != 0; i++) {
    spin_pause();
    left = busy_.load(std::memory_order_acquire);
  }
  while (left != 0) {
    busy_.wait(left, std::memory_order_acquire);
    left = busy_.load(std::memory_order_acquire);
  }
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
  return *pool;
}
