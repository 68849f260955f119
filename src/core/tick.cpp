// The game tick: the only place where a race advances, always in this order.
#include <algorithm>
#include <cmath>

#include "bike/bike.h"
#include "bike/step_work.h"
#include "core/core.h"
#include "net/net.h"
#include "platform/platform.h"
#include "race/demo.h"
#include "race/roost.h"
#include "race/workers.h"
#include "robots/robots.h"
#include "track/track.h"

std::vector<GateBarBase> gate_bar_base;
bool local_autopilot = false;
bool tick_profile = false;
double tick_physics_seconds = 0;
double tick_robot_seconds = 0;

namespace {

// Bikes simulated here with their squared distance from the world origin,
// sorted farthest first.
struct Collider {
  Bike* bike;
  double distance;
};
Collider colliders[max_riders];

double origin_distance(const Bike* bike) {
  const dReal* p = dBodyGetPosition(bike_frame_body(bike));
  return p[0] * p[0] + p[1] * p[1] + p[2] * p[2];
}

void colliders_sort(int n) {
  std::stable_sort(colliders, colliders + n,
                   [](const Collider& a, const Collider& b) { return a.distance > b.distance; });
}

// Every bike simulated here against the ground, the track objects and each other.
void collisions() {
  int n = 0;
  for (int i = 0; i < max_riders; i++) {
    if (!bikes[i] || controller[i] == replay) continue;
    bike_collide(bikes[i]);
    colliders[n++] = {bikes[i], origin_distance(bikes[i])};
  }
  colliders_sort(n);
  Bike* order[max_riders];
  for (int i = 0; i < n; i++) order[i] = colliders[i].bike;
  bikes_collide_pairs(order, n);
}

// The joints each slot's update made on a worker, made in the world in slot order.
StepJointList slot_joints[max_riders];

// collisions() on the workers, with the same joints and forces in the same order.
void collisions_parallel(Workers& workers) {
  Bike* list[max_riders];
  int n = 0;
  for (int i = 0; i < max_riders; i++) {
    if (!bikes[i] || controller[i] == replay) continue;
    list[n] = bikes[i];
    colliders[n] = {bikes[i], origin_distance(bikes[i])};
    n++;
  }
  colliders_sort(n);
  Bike* order[max_riders];
  for (int i = 0; i < n; i++) order[i] = colliders[i].bike;
  bikes_collide_parallel(workers, list, order, n);
}

// Connected, only the local bike is simulated here: its ground and objects,
// and during a race the network riders it may touch, farthest first. The
// contacts leave out the network rider's front wheel and fork.
void collisions_connected() {
  Bike* local = nullptr;
  for (int i = 0; i < max_riders && !local; i++) {
    if (bikes[i] && controller[i] == human) local = bikes[i];
  }
  if (!local) return;
  bike_collide(local);
  if (!net.race_running) return;
  int n = 0;
  for (int i = 0; i < max_riders; i++) {
    if (!bikes[i] || controller[i] != replay || !net_rider_collides(i)) continue;
    colliders[n++] = {bikes[i], origin_distance(bikes[i])};
  }
  colliders_sort(n);
  for (int k = 0; k < n; k++) bike_collide_pair(local, colliders[k].bike, true);
}

// The auto pilot and the update after the world step of one slot, in tick order.
void slot_update(int i, bool connected) {
  Bike* bike = bikes[i];
  if (controller[i] == robot || (controller[i] == human && local_autopilot)) {
    if (tick_profile) {
      double before = time_precise();
      auto_pilot_step(bike);
      tick_robot_seconds += time_precise() - before;
    } else {
      auto_pilot_step(bike);
    }
  }
  if (connected && controller[i] == human) false_start_check(bike, human_start_position);
  bike_post_step(bike, controller[i] != replay);
}

// The robots whose update reads only the state from before the tick's
// updates and changes only their own bike are updated on the workers first,
// their joints kept; then in slot order the rest are updated, each slot's
// joints made and its gates timed, as the one-thread loop does.
void updates_parallel(Workers& workers) {
  int slots[max_riders];
  bool done[max_riders] = {};
  int n = 0;
  for (int i = 0; i < max_riders; i++) {
    if (bikes[i] && controller[i] == robot && !auto_pilot_shares(bikes[i])) {
      slots[n++] = i;
      done[i] = true;
    }
  }
  // With the profile on, each slot's auto pilot time, summed in slot order
  // (thread seconds: the workers' times add up).
  static double robot_seconds[max_riders];
  workers.run(n, [&](int k) {
    int i = slots[k];
    step_joints_kept = &slot_joints[i];
    if (tick_profile) {
      double before = time_precise();
      auto_pilot_step(bikes[i]);
      robot_seconds[i] = time_precise() - before;
    } else {
      auto_pilot_step(bikes[i]);
    }
    bike_post_step(bikes[i], true);
    step_joints_kept = nullptr;
  });
  if (tick_profile) {
    for (int k = 0; k < n; k++) tick_robot_seconds += robot_seconds[slots[k]];
  }
  for (int i = 0; i < max_riders; i++) {
    if (!bikes[i]) continue;
    if (done[i]) {
      step_joints_make(&slot_joints[i]);
    } else {
      slot_update(i, false);
    }
    lines_record(bikes[i]);
  }
}

// Each bike draws one number; the rotating start shares out who is served first.
void bikes_roost_step() {
  int present[max_riders];
  int n = 0;
  for (int i = 0; i < max_riders; i++) {
    if (bikes[i]) present[n++] = i;
  }
  if (n == 0) return;
  int first = static_cast<int>(tick_count % n);
  for (int k = 0; k < n; k++) {
    int slot = present[(first + k) % n];
    bike_roost_step(bikes[slot], controller[slot] != replay);
  }
}

// Raised, the bar stands nearly upright in front of the wheel (radians, 75
// degrees): a bike pushed against it at full throttle cannot climb it, where
// a bar raised less would be a ramp to ride over before the drop.
constexpr float bar_raised_angle = 1.3089969f;

// The start gate bars fall in 1/8 s once the gate drops; each bar statue is
// turned about its hinge (its own x axis) from the orientation it was placed with.
void start_gate_step() {
  if (tick_count > start_tick + 1280) return;
  std::vector<StartSlot>& slots = track.timing.slots;
  size_t gates = std::min({gate_bar_angle.size(), gate_bar_base.size(), slots.size()});
  for (size_t g = 0; g < gates; g++) {
    float& angle = gate_bar_angle[g];
    int s = slots[g].gate_statue;
    if (angle <= 0 || s < 0 || s >= static_cast<int>(track.objects.statues.size())) continue;
    if (tick_count > start_tick) angle = std::max(0.0f, angle - 8.0f / 128.0f);
    const float(&base)[3][3] = gate_bar_base[g].axes;
    float c = std::cos(angle * bar_raised_angle), sn = std::sin(angle * bar_raised_angle);
    float(&m)[3][3] = track.objects.statues[s].orientation;
    for (int i = 0; i < 3; i++) {
      m[0][i] = base[0][i];
      m[1][i] = base[1][i] * c + base[2][i] * sn;
      m[2][i] = -base[1][i] * sn + base[2][i] * c;
    }
  }
}

// The demo seek's accurate skip runs whole game ticks.
struct TickHookInstall {
  TickHookInstall() { game_tick_hook = game_tick; }
} tick_hook_install;

}  // namespace

void game_tick() {
  // Connected, the network riders are posed from the server's states and
  // only the local rider is simulated here.
  bool connected = net_connected();
  bike_tick = tick_count;
  bike_start_tick = start_tick;
  if (connected) net_update_riders();
  if (time_trial) time_trial_laps_remember();
  // Connected, the tick is the one-thread tick: it simulates one bike.
  Workers& workers = sim_workers();
  bool parallel = !connected && workers.count() > 1;
  if (connected) {
    collisions_connected();
  } else if (parallel) {
    collisions_parallel(workers);
  } else {
    collisions();
  }
  bikes_roost_step();
  if (connected) net_pre_step();
  if (physics_world()) {
    if (tick_profile) {
      double before = time_precise();
      physics_step();
      tick_physics_seconds += time_precise() - before;
    } else {
      physics_step();
    }
  }
  if (connected) net_post_step();
  if (parallel) {
    updates_parallel(workers);
  } else {
    for (int i = 0; i < max_riders; i++) {
      if (!bikes[i]) continue;
      slot_update(i, connected);
      // Connected, each rider's gates are timed on its own machine and reported.
      if (!connected || controller[i] == human) lines_record(bikes[i]);
    }
  }
  if (connected) net_freeze();
  roost_step();
  start_gate_step();
  tick_count++;
  if (recording_active()) write_frame();
  if (playback_active()) read_frame();
  if (time_trial) time_trial_lap_check();
}
