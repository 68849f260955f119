// The main loop: one pass per drawn frame, fixed ticks of tick_length caught
// up to real time, and the pacing that sleeps rather than spins.
#include <algorithm>
#include <cmath>

#include "core/core.h"
#include "platform/platform.h"

bool quit_requested;
double game_clock;
double frame_time_min = 1.0;
double frame_time_max = 0.0;
int64_t frame_histogram[frame_histogram_buckets];

namespace {

double platform_clock() {
  return time_seconds();
}

void platform_sleep(double seconds) {
  if (seconds <= 0) return;
  int64_t us = static_cast<int64_t>(seconds * 1000000.0);
  sleep_for(us / 1000000, us % 1000000);
}

// Bucket k holds frames shorter than tick_length × 2^k; bucket 7 the rest.
int frame_histogram_bucket(double elapsed) {
  for (int k = 0; k < frame_histogram_buckets - 1; k++) {
    if (elapsed < tick_length * std::ldexp(1.0, k)) return k;
  }
  return frame_histogram_buckets - 1;
}

// Whether the tick loop may run a game tick now.
bool game_ticks_allowed(const MainLoop* loop) {
  return !loop->paused && loop->view_mode != title_view;
}

}  // namespace

void main_loop_begin(MainLoop* loop) {
  if (!loop->clock) loop->clock = platform_clock;
  if (!loop->sleep) loop->sleep = platform_sleep;
  loop->last_frame_clock = loop->clock();
}

double frame_pace(MainLoop* loop) {
  bool first_round = true;
  for (;;) {
    double now = loop->clock();
    double elapsed = now - loop->last_frame_clock;
    if (first_round) {
      frame_histogram[frame_histogram_bucket(elapsed)]++;
      first_round = false;
    }
    if (lock_fps > 0) {
      double frame = 1.0 / lock_fps;
      if (elapsed < frame) loop->sleep(frame - elapsed);
      return frame;
    }
    if (warp) return warp_frame_time;
    if (elapsed >= tick_length) return std::min(elapsed, max_frame_time);
    loop->sleep(tick_length - elapsed);
  }
}

void main_loop_pass(MainLoop* loop) {
  // Drawing, sound and the view rules join the pass with the window, sound
  // and camera code; the pass already paces and ticks without them.
  double dt = frame_pace(loop);
  frame_time_min = std::min(frame_time_min, dt);
  frame_time_max = std::max(frame_time_max, dt);
  loop->target_time += dt;
  game_clock += dt;
  loop->last_frame_clock = loop->clock();

  loop->ticks_last_pass = 0;
  while (loop->sim_time < loop->target_time) {
    loop->sim_time += tick_length;
    if (game_ticks_allowed(loop)) {
      game_tick();
      loop->ticks_last_pass++;
    }
  }
}

void main_loop_run(MainLoop* loop) {
  main_loop_begin(loop);
  while (!quit_requested) main_loop_pass(loop);
}
