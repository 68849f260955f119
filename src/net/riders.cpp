// The riders the server describes: each slot's ring of received states, what
// a received record does, how a network rider is posed between records
// (delayed playback, extrapolation), their part in the world step, and the
// off-course rule. Also the race rules' and the demo recorder's view of them.
#include <algorithm>
#include <cstring>

#include "bike/bike.h"
#include "net/net.h"
#include "race/race.h"
#include "track/track.h"

NetHistory net_history[max_riders];

namespace {

constexpr double tick_length = 1.0 / 128;  // seconds per race tick
constexpr int64_t playback_delay = 127;    // ticks network riders are shown behind
constexpr int64_t extrapolation_max = 64;  // ticks a rider is carried past its last state
constexpr double silence_limit = 1;        // seconds without a state before a rider is "gone"

// Where the bodies of a network rider's bike were put by the last state
// applied to it: the base the extrapolation moves from.
struct AppliedPose {
  const Bike* bike = nullptr;  // the bike the positions belong to; nullptr: none
  double position[body_count][3] = {};
};
AppliedPose applied[max_riders];

bool slot_valid(int slot) {
  return slot >= 0 && slot < max_riders;
}

bool network_rider(int slot) {
  return bikes[slot] && controller[slot] == replay;
}

// Poses the bike from a record and remembers where its bodies went.
void state_apply(int slot, const uint8_t record[net_state_bytes], int ticks) {
  Bike* bike = bikes[slot];
  bike_apply_state(bike, record, ticks);
  // Drawn once the server has sent where it is; until then it waits unseen
  // off the track.
  ghost_visible[slot] = net_history[slot].last_state_tick > 0;
  AppliedPose& a = applied[slot];
  a.bike = bike;
  for (int i = 0; i < body_count; i++) {
    const dReal* p = dBodyGetPosition(bike->bodies[i]);
    for (int k = 0; k < 3; k++) a.position[i][k] = p[k];
  }
}

// The bike's own state, or zeros without a bike.
void state_current(int slot, uint8_t out[net_state_bytes]) {
  if (bikes[slot]) {
    encode_state(bikes[slot], out);
  } else {
    memset(out, 0, net_state_bytes);
  }
}

// Not heard from for a second or more.
bool rider_silent(int slot) {
  return static_cast<double>(tick_count - net_history[slot].last_state_tick) * tick_length >=
         silence_limit;
}

// Carries the bike along its frame's velocity for ticks ticks from the last
// applied pose, keeping the bottom of the rear wheel out of the ground.
void extrapolate(int slot, int64_t ticks) {
  Bike* bike = bikes[slot];
  const AppliedPose& a = applied[slot];
  if (a.bike != bike) return;  // nothing applied to this bike yet
  dBodyID frame = bike->bodies[body_frame];
  const dReal* v = dBodyGetLinearVel(frame);
  const double seconds = static_cast<double>(ticks) * tick_length;
  double d[3] = {v[0] * seconds, v[1] * seconds, v[2] * seconds};

  if (bike_track) {
    // Down from the rear wheel's centre along the frame's own y axis.
    const dReal* r = dBodyGetRotation(frame);
    const double up[3] = {r[1], r[5], r[9]};
    const double radius = bike->info.rear_ring_radius;
    double bottom[3];
    for (int k = 0; k < 3; k++) bottom[k] = a.position[body_rear_wheel][k] + d[k] - radius * up[k];
    double ground = terrain_height(&bike_track->terrain, static_cast<float>(bottom[0]),
                                   static_cast<float>(bottom[2]));
    if (ground > bottom[1]) d[1] += ground - bottom[1];
  }
  for (int i = 0; i < body_count; i++) {
    dBodySetPosition(bike->bodies[i], a.position[i][0] + d[0], a.position[i][1] + d[1],
                     a.position[i][2] + d[2]);
  }
}

// ---- The race rules' and the demo's view of the connected race ----

// A rider on another machine whose states have stopped coming.
bool remote_silent(int slot) {
  return slot != net.client_slot && slot_valid(slot) && controller[slot] == replay &&
         rider_silent(slot);
}

bool passed_over(int slot) {
  if (slot == net.client_slot) return !net.race_running;
  return remote_silent(slot);
}

bool unaveraged(int slot) {
  return slot == net.client_slot && !net.race_running;
}

// The state for tick; false for a remote rider whose whereabouts are unknown.
bool demo_source(int slot, int64_t tick, uint8_t out[net_state_bytes]) {
  if (!slot_valid(slot)) {
    memset(out, 0, net_state_bytes);
    return false;
  }
  history_state_at(slot, tick, out);
  return !remote_silent(slot);
}

// Before the first dynamic initialiser that could read them, the rings are empty.
const bool histories_cleared = (history_clear_all(), true);

}  // namespace

void history_clear_all() {
  for (int slot = 0; slot < max_riders; slot++) {
    NetHistory& h = net_history[slot];
    std::fill(std::begin(h.tick), std::end(h.tick), -1);
    memset(h.state, 0, sizeof h.state);
    h.newest = 0;
    h.last_state_tick = 0;
    applied[slot] = AppliedPose();
  }
}

void history_store(int slot, int64_t tick, const uint8_t record[net_state_bytes]) {
  if (!slot_valid(slot)) return;
  NetHistory& h = net_history[slot];
  if (tick == h.tick[h.newest]) return;
  h.newest = (h.newest + 1) % net_history_size;
  h.tick[h.newest] = tick;
  memcpy(h.state[h.newest], record, net_state_bytes);
}

void history_state_at(int slot, int64_t t, uint8_t out[net_state_bytes]) {
  if (!slot_valid(slot)) {
    memset(out, 0, net_state_bytes);
    return;
  }
  const NetHistory& h = net_history[slot];
  // Back from the newest entry to the newest one older than t.
  int a = h.newest, steps = 0;
  while (steps < net_history_size && h.tick[a] >= t) {
    a = (a + net_history_size - 1) % net_history_size;
    steps++;
  }
  const int b = (a + 1) % net_history_size;
  if (steps == 0) {
    if (h.tick[a] == -1) {
      state_current(slot, out);
    } else {
      memcpy(out, h.state[a], net_state_bytes);
    }
  } else if (steps == net_history_size || h.tick[a] == -1 || h.tick[b] == -1) {
    state_current(slot, out);
  } else if (t < h.tick[b] && h.tick[a] < t && h.tick[a] < h.tick[b]) {
    double f = static_cast<double>(t - h.tick[a]) / static_cast<double>(h.tick[b] - h.tick[a]);
    interpolate_state(out, h.state[a], h.state[b], f);
    return;
  } else {
    memcpy(out, h.state[t >= h.tick[b] ? b : a], net_state_bytes);
  }
  // Only a freshly encoded record carries this mark.
  out[18] &= 0xfe;
}

void net_receive_states(const uint8_t* records, int n) {
  for (int i = 0; i < n; i++) {
    StateRecord r = state_record_read(records + static_cast<size_t>(i) * net_state_record_bytes);
    const int slot = r.rider;
    if (!slot_valid(slot) || !network_rider(slot)) continue;
    NetHistory& h = net_history[slot];
    if (r.tick <= h.last_state_tick) continue;
    if (net.race_running) {
      state_apply(slot, r.state, static_cast<int>(r.tick - h.last_state_tick));
    }
    net.ping_ticks[slot] = r.ping;
    h.last_state_tick = r.tick;
    history_store(slot, r.tick, r.state);
  }
}

void net_update_riders() {
  uint8_t record[net_state_bytes];
  for (int slot = 0; slot < max_riders; slot++) {
    if (!network_rider(slot)) continue;
    if (!net.race_running) {
      history_state_at(slot, tick_count - playback_delay, record);
      state_apply(slot, record, 1);
      continue;
    }
    int64_t t = tick_count - net_history[slot].last_state_tick;
    if (t > 0) extrapolate(slot, std::min(t, extrapolation_max));
  }
}

bool net_rider_collides(int slot) {
  if (!net.race_running || !slot_valid(slot) || !bikes[slot]) return false;
  if (rider_silent(slot)) return false;
  const Bike* local = slot_valid(net.client_slot) ? bikes[net.client_slot] : nullptr;
  return !rider_off_course(bikes[slot]) || (local && rider_off_course(local));
}

void net_pre_step() {
  for (int slot = 0; slot < max_riders; slot++) {
    if (network_rider(slot)) bike_save_velocities(bikes[slot]);
  }
}

void net_post_step() {
  for (int slot = 0; slot < max_riders; slot++) {
    if (network_rider(slot)) bike_restore_velocities(bikes[slot]);
  }
}

void net_freeze() {
  for (int slot = 0; slot < max_riders; slot++) {
    if (network_rider(slot)) bike_freeze(bikes[slot]);
  }
}

bool rider_off_course(const Bike* bike) {
  if (!bike) return false;
  const double now = static_cast<double>(tick_count) * tick_length;
  const double bias = net.off_course_bias;
  // The gates counted as the standings count them: the latest tick is gate g - 1's.
  const int g = bike->gate_index;
  const double latest =
      (g == 0 ? static_cast<double>(start_tick) : gate_tick(bike, g - 1)) * tick_length;
  if (latest + bias > now) return false;
  // bike_finished only caches the flag it works out.
  if (bike_finished(const_cast<Bike*>(bike))) return true;
  if (standings.size() < 2) return false;
  for (const Standing& s : standings) {
    if (s.gate_index <= g) return false;
    const Bike* ahead = bikes[s.slot];
    if (!ahead) continue;
    int from = gate_tick(ahead, g - 1), to = gate_tick(ahead, g);
    if (from == -1 || to == -1) continue;
    double stretch = (to - from) * tick_length;
    return !(latest + stretch * net.off_course_scale + bias > now);
  }
  return false;
}

void net_race_hooks_install(bool connected) {
  race_rider_passed_over = connected ? passed_over : nullptr;
  race_rider_unaveraged = connected ? unaveraged : nullptr;
  demo_state_source = connected ? demo_source : nullptr;
}
