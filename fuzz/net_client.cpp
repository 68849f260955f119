// Fuzzes the network client's datagram handler. The first bytes put the
// client in a state (protocol state, slot, race serial, last rider, next
// reliable sequence, whether a race runs), the rest is a run of datagrams,
// each a 2-byte little-endian length and its bytes, handed over in turn.
// Nothing may crash, and nothing may grow past its bound: the held
// messages, the slot, the gate records of the riders.
#include <cstdint>
#include <cstdlib>

#include "bike/bike.h"
#include "fuzz_util.h"
#include "net/net.h"
#include "race/race.h"
#include "track/track.h"

namespace {

constexpr int states[] = {
    net_contacting,    net_sending_info, net_acknowledging_track,   net_acknowledging_riders,
    net_waiting_clock, net_racing,       net_acknowledging_restart, net_disconnecting};
constexpr int own_slot = 1;
constexpr size_t header = 6;

double fixed_clock() {
  return 100.0;
}

void setup() {
  fuzz_temp_root();
  setenv("KWIL_LOGFILE", "/dev/null", 1);  // every notice goes to the log
  physics_world_create();
  bike_track = nullptr;
  for (int i = 0; i < 3; i++) {
    bikes[i] = bike_create("kx125", i, "1", nullptr, nullptr, nullptr, nullptr);
    controller[i] = i == own_slot ? human : replay;
  }
  track_dirs = {"rabbithill", "hill"};
  net_host.clock = fixed_clock;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (setup(), true);
  (void)ready;
  if (size < header) return 0;
  net_reset();
  for (int i = 0; i < 3; i++) {
    bikes[i]->gate_ticks.clear();
    bikes[i]->gate_index = 0;
  }
  results_final = false;
  tick_count = 0;
  net.net_state = states[data[0] % 8];
  net.client_slot = data[1] % 4 == 3 ? net_no_slot : data[1] % 4;
  net.race_serial = data[2] % 4;
  net.last_rider_info = data[3] % 5 == 4 ? net_no_slot : data[3] % 5;
  net.in_next_seq = data[4] % 4;
  net.race_running = data[5] & 1;

  for (size_t at = header; at + 2 <= size;) {
    size_t n = data[at] | static_cast<size_t>(data[at + 1]) << 8;
    at += 2;
    if (n > size - at) n = size - at;
    net_handle_datagram(data + at, static_cast<int>(n));
    at += n;
  }

  if (net.held.size() > static_cast<size_t>(net_held_max)) abort();
  if (net.client_slot != net_no_slot && (net.client_slot < 0 || net.client_slot >= max_riders)) {
    abort();
  }
  for (int i = 0; i < 3; i++) {
    if (bikes[i]->gate_ticks.size() > 100001 || bikes[i]->gate_index > 100001) abort();
  }
  return 0;
}
