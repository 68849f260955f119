// The main loop: one pass per drawn frame, fixed ticks of tick_length caught
// up to real time, and the pacing that sleeps rather than spins.
#include <algorithm>
#include <cmath>

#include "core/controls.h"
#include "core/core.h"
#include "core/editor_input.h"
#include "core/race_flow.h"
#include "core/view.h"
#include "files/settings.h"
#include "net/net.h"
#include "platform/input.h"
#include "platform/platform.h"
#include "platform/window.h"
#include "race/demo.h"
#include "race/roost.h"
#include "track/track.h"
#include "ui/chat_line.h"
#include "ui/menu.h"

bool quit_requested;
double game_clock;
double frame_time_min = 1.0;
double frame_time_max = 0.0;
int64_t frame_histogram[frame_histogram_buckets];
GameWindow* game_window;
bool window_windowed;
int window_width, window_height;
int cursor_x, cursor_y;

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

// Whether the tick loop may run a game tick now. Connected, the race clock
// waits for the server's first tick.
bool game_ticks_allowed(const MainLoop* loop) {
  if (net_connected() && net.server_tick_latest <= 0) return false;
  return !loop->paused && loop->view_mode != title_view;
}

// Draws the frame when the window gives one.
void frame_draw(MainLoop* loop) {
  FrameSize size;
  if (!game_window || !frame_begin(game_window, &size)) return;
  window_width = size.width;
  window_height = size.height;
  if (window_windowed) {
    xres = size.width;
    yres = size.height;
  }
  view_frame_draw(loop, size);
  frame_end(game_window);
}

// Takes the next event due by the deadline (seconds on the platform clock),
// or any pending event on the pass's last tick.
bool event_take_due(double deadline, bool last_tick, InputEvent* ev) {
  if (last_tick) return event_next(game_window, ev);
  double whole = std::floor(deadline);
  auto sec = static_cast<int64_t>(whole);
  auto usec = static_cast<int64_t>(std::llround((deadline - whole) * 1e6));
  if (usec >= 1000000) {
    sec++;
    usec -= 1000000;
  }
  return event_next_until(game_window, sec, usec, ev);
}

// Whether the viewed rider is the player, with a bike to ride.
Bike* ridden_bike(const MainLoop* loop) {
  if (loop->view_mode == title_view) return nullptr;
  if (viewed_slot < 0 || viewed_slot >= max_riders) return nullptr;
  return controller[viewed_slot] == human ? bikes[viewed_slot] : nullptr;
}

// Views the rider before (-1) or after (+1) the viewed one in the standings;
// the player's own view moves only with spying on.
void viewed_rider_step(int direction) {
  if (controller[viewed_slot] == human && !setting_spy.value) return;
  viewed_slot = viewed_slot_step(viewed_slot, direction);
}

// A spectator's riding controls steer the chase orbit or the free camera.
void spectator_camera_tick(const MainLoop* loop) {
  if (loop->view_mode != chase_view && loop->view_mode != free_view) return;
  if (viewed_slot < 0 || viewed_slot >= max_riders || controller[viewed_slot] == human) return;
  const float* ch = loop->control_channels;
  SpectatorControls c;
  c.steer = ch[channel_steer];
  c.throttle = ch[channel_throttle];
  c.front_brake = ch[channel_front_brake];
  c.shift = ch[channel_shift];
  c.sit = ch[channel_sit];
  if (loop->view_mode == chase_view) {
    chase_controls_tick(c);
  } else {
    free_camera_tick(c, bikes[viewed_slot], loop->paused, &track.terrain);
  }
}

// The pointer over an open menu: a drag while the button is held, else the
// highlight follows the pointer when it moves.
void menu_pointer_follow(MainLoop* loop) {
  int x = cursor_x, y = cursor_y;
  cursor_read(&cursor_x, &cursor_y);
  menu_pointer_set(cursor_x, cursor_y);
  if (menu_screen == menu_none) return;
  bool moved = cursor_x != x || cursor_y != y;
  if (loop->mouse_button_held) {
    if (moved) menu_key(menu_code_drag);
  } else if (capture_binding() < 0 && moved) {
    int i = menu_hover(cursor_x, cursor_y);
    if (i >= 0) menu_item = i;
  }
}

}  // namespace

void input_dispatch(MainLoop* loop, const InputEvent& ev) {
  control_event(ev.code, ev.pressed);
  if (menu_key_codes[menu_key_cursor_left] && ev.code == menu_key_codes[menu_key_cursor_left])
    loop->mouse_button_held = ev.pressed;
  if (!ev.pressed) {
    chat_line_key_released(ev.code);
    // The editor lets go of the keys and buttons it holds.
    if (loop->view_mode == editor_view) editor_view_event(loop, ev);
    return;
  }
  // Closing the window ends the run at once, menu or not; a binding being
  // captured keeps the key it had.
  if (ev.code == button_close) {
    capture_cancel();
    quit_requested = true;
    return;
  }
  if (capture_binding() >= 0) {
    capture_key(game_window, ev.code);
    return;
  }
  if (menu_key_codes[menu_key_esc] && ev.code == menu_key_codes[menu_key_esc]) {
    menu_open(menu_screen == menu_none ? menu_main : menu_none);
    return;
  }
  if (menu_screen != menu_none) {
    // A click lands where the pointer is now, even when it moved this frame.
    cursor_read(&cursor_x, &cursor_y);
    menu_pointer_set(cursor_x, cursor_y);
    menu_key(ev.code);
    if (track.terrain.heights.empty()) loop->view_mode = title_view;
    return;
  }
  if (binding_codes[binding_console] && ev.code == binding_codes[binding_console] &&
      loop->view_mode != editor_view) {
    chat_line_open(ev.code);
    return;
  }
  if (loop->view_mode == title_view) return;
  if (loop->view_mode == editor_view && editor_view_event(loop, ev)) return;
  if (ev.code == '\t') {
    loop->view_mode = view_mode_next(loop->view_mode, editor_enabled);
    // Entering places the editor's camera; leaving settles the bikes on the
    // edited ground before any tick runs.
    editor_view_follow(loop->view_mode);
    return;
  }
  auto bound = [&](BindingIndex b) { return binding_codes[b] && ev.code == binding_codes[b]; };
  if (bound(binding_pause)) {
    if (!net_connected()) loop->paused = !loop->paused;
  } else if (bound(binding_step) && loop->paused) {
    game_tick();
  } else if (bound(binding_rewind) || bound(binding_skip)) {
    seek(bound(binding_rewind) ? -1.0 : 1.0, accurate_skip);
  } else if (bound(binding_prev) || bound(binding_next)) {
    viewed_rider_step(bound(binding_prev) ? -1 : 1);
  } else if (bound(binding_screenshot) && loop->view_mode != editor_view) {
    screenshot_take();
  }
}

double frame_time_factor(int64_t server_tick, int64_t local_tick, int64_t race_start_tick) {
  double lag = tick_length * static_cast<double>(server_tick - local_tick - 1);
  if (lag < 0) return 0.5 + 0.5 * std::clamp(lag + 1, 0.0, 1.0);
  if (local_tick < race_start_tick) return 1 + 3 * std::clamp(lag, 0.0, 1.0);
  return 1 + 0.125 * std::clamp(8 * lag, 0.0, 1.0);
}

bool warmup_notice_shown() {
  if (viewed_slot < 0 || viewed_slot >= max_riders || controller[viewed_slot] != human)
    return false;
  return net_connected() && !net.race_running;
}

void main_loop_begin(MainLoop* loop) {
  // Notices stay up for a time of play, not of the wall clock.
  messages_set_clock([] { return game_clock; });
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
  // Under "--warp" the leader's finish in the last pass starts the next race.
  warp_next_race(loop);
  frame_draw(loop);
  sound_output_frame(loop);
  double dt = frame_pace(loop);
  loop->last_frame_time = dt;
  frame_time_min = std::min(frame_time_min, dt);
  frame_time_max = std::max(frame_time_max, dt);
  // Connected, time runs a little faster or slower until our race clock
  // agrees with the server's.
  if (net_connected() && net.server_tick_latest > 0)
    dt *= frame_time_factor(net.server_tick_estimate, tick_count, start_tick);
  loop->target_time += dt;
  game_clock += dt;
  loop->last_frame_clock = loop->clock();
  menu_pointer_follow(loop);

  if (loop->view_mode != title_view) messages_expire();

  loop->ticks_last_pass = 0;
  double now = loop->last_frame_clock;
  while (loop->sim_time < loop->target_time) {
    loop->sim_time += tick_length;
    // Each tick takes the input that happened before it fell due.
    double deadline = now - (loop->target_time - loop->sim_time);
    bool last_tick = loop->sim_time >= loop->target_time;
    InputEvent ev;
    while (!quit_requested && event_take_due(deadline, last_tick, &ev)) input_dispatch(loop, ev);
    capture_tick();
    control_channels_for_tick(loop->control_channels);
    editor_view_follow(loop->view_mode);
    if (loop->view_mode == editor_view) {
      if (menu_screen == menu_none) editor_view_tick(loop);
      // Offline the race stands still while its track is edited, menu or not.
      if (!net_connected()) continue;
      loop->paused = false;
    } else if (menu_screen == menu_none) {
      // An open menu takes the keys: the riding controls wait until it closes.
      // Backing up in a time trial starts the attempt again before the
      // controls reach the bike.
      if (ridden_bike(loop)) time_trial_abort_check(loop->control_channels[channel_back_up], false);
      if (Bike* bike = ridden_bike(loop)) apply_controls(bike, loop->control_channels);
      spectator_camera_tick(loop);
    }
    // A race server's clock cannot wait for us.
    if (net_connected()) loop->paused = false;
    if (loop->before_tick) loop->before_tick();
    net_tick();
    // The client may have loaded a race (or the track failed to load): the
    // view follows at once, window or not.
    if (net_connected()) {
      Bike* viewed = viewed_slot >= 0 && viewed_slot < max_riders ? bikes[viewed_slot] : nullptr;
      loop->view_mode =
          view_mode_rules(loop->view_mode, !track.terrain.heights.empty(), viewed != nullptr,
                          viewed && controller[viewed_slot] == human);
    }
    if (game_ticks_allowed(loop)) {
      game_tick();
      sound_output_tick();
      loop->ticks_last_pass++;
    }
  }
  // The roost is drawn where it is at the frame's time, a part of a tick
  // before the latest tick.
  if (loop->view_mode != title_view)
    roost_frame_advance(static_cast<float>(loop->target_time - loop->sim_time));
}

void main_loop_run(MainLoop* loop) {
  main_loop_begin(loop);
  while (!quit_requested) main_loop_pass(loop);
}
