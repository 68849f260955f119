// The simulation's worker threads: a small pool started once, which runs a
// loop over items (bikes, bike pairs) on every thread of the pool at once.
// Item k always runs on thread k % count, so a loop's partition is the same
// every tick; what an item computes must depend only on its own inputs, never
// on which thread runs it or when. The pool needs no GL or SDL.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

struct Bike;

class Workers {
 public:
  // count threads in all, the caller's own among them; count <= 1 starts none.
  explicit Workers(int count);
  ~Workers();
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

  int count() const { return count_; }

  // Calls fn(k) for every k in [0, n), item k on thread k % count (thread 0
  // the caller), and returns once every call has returned.
  template <typename Fn>
  void run(int n, Fn&& fn) {
    if (n <= 0) return;
    if (count_ <= 1 || n == 1) {
      for (int k = 0; k < n; k++) fn(k);
      return;
    }
    run_items(
        n, [](void* f, int k) { (*static_cast<Fn*>(f))(k); }, &fn);
  }

 private:
  using Item = void (*)(void* context, int k);
  void run_items(int n, Item item, void* context);
  void worker_main(int index);
  void items_do(int index);

  int count_;
  int spin_polls_;  // polls of a waiting thread before it sleeps
  std::vector<std::thread> threads_;
  // The current loop, published by the generation's increase.
  Item item_ = nullptr;
  void* context_ = nullptr;
  int items_ = 0;
  std::atomic<uint32_t> generation_{0};
  std::atomic<uint32_t> busy_{0};  // workers still in the current loop
  std::atomic<int> sleepers_{0};   // workers asleep on generation_
  std::atomic<int> caller_sleeps_{0};
  std::atomic<bool> stop_{false};
};

// The worker count the race ticks use: the setting (0: the machine's cores,
// at most max_sim_workers). 1 is the single-threaded tick.
constexpr int max_sim_workers = 8;
extern int sim_workers_setting;
// The machine's cores, at most max_sim_workers.
int sim_workers_default();
// The pool for the setting, (re)started when the setting has changed; the
// world step runs on it too while it has more than one thread.
Workers& sim_workers();

// Each listed bike against the ground and the objects, then the bikes of
// order (the same bikes, sorted by the caller) in pairs, on the workers. The
// world gets the same joints in the same order, and the bodies the same
// forces in the same order, as bike_collide for each bike in list order and
// then bikes_collide_pairs(order, n) give on one thread.
void bikes_collide_parallel(Workers& workers, Bike* const* list, Bike* const* order, int n);
// bike_post_step(bike, true) for each listed bike on the workers, the joints
// made in list order: as the same calls in list order on one thread.
void bikes_post_step_parallel(Workers& workers, Bike* const* list, int n);
