// The network client: datagram sockets with a lag and loss simulator, the
// connection to a race server with its reliable channel, and the riders the
// server describes (state histories, playback, extrapolation, off course).
// Everything runs on the game thread inside net_tick and the game tick.
#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "net/wire.h"
#include "race/race.h"

struct Bike;

// ---- Datagram sockets ----

// A resolved socket address (IPv4 or IPv6).
struct NetAddress {
  sockaddr_storage storage{};
  socklen_t length = 0;
};

// The last socket error's name ("WSAECONNRESET", ...), or nullptr for none.
// Every socket operation clears it first; would-block and interrupted calls
// are not errors.
extern const char* net_error;
// The name of a system error number (nullptr for interrupted and would-block).
const char* net_error_name(int err);

// "host", "host:port" (a decimal port after the last colon), "[v6]:port" or a
// bare IPv6 literal; the host may be a name or a numeric address. True when
// it resolved (the first address found is used).
bool net_resolve(NetAddress* addr, const char* name, int default_port);
// A non-blocking UDP socket of the address's family, or -1 (with net_error).
int net_open(const NetAddress& peer);
// A non-blocking UDP socket bound to the local address (a server's), or -1.
int net_open_bound(const NetAddress& local);
// Bytes sent, or -1 (net_error is nullptr when the send would block).
int net_send(int sock, const void* bytes, int n, const NetAddress& to);
// Bytes received with the sender, or -1 (nothing waiting, or net_error).
int net_receive(int sock, void* buf, int size, NetAddress* from);
void net_close(int sock);
// Releases what the socket layer holds at program exit.
void net_shutdown();
// Whether two addresses are the same host and port.
bool net_address_equal(const NetAddress& a, const NetAddress& b);
// "127.0.0.1:19800" or "[::1]:19800".
std::string net_address_text(const NetAddress& a);

// The simulated lag (seconds) and loss (percent) the client's receive loop
// applies; the program core copies its command-line values here.
extern double net_fake_lag;
extern int net_fake_loss;

// The lag and loss simulator between the socket and the client: up to 1024
// received datagrams wait lag seconds; each is lost with loss percent.
constexpr int net_lag_queue_max = 1024;
struct NetLagQueue {
  struct Entry {
    double arrival = 0;  // seconds on the clock given to receive
    int size = 0;
    uint8_t data[1024];
    NetAddress from;
  };
  std::deque<Entry> entries;
  uint32_t random_state = 1;  // the loss draws' own generator, never the race's
};
// Receives through the simulator at time now (seconds): takes in what waits
// on the socket, drops the lost, and hands out the oldest datagram whose
// arrival + lag is before now (at most size bytes, at most 1023). -1 when
// none is due (net_error set when receiving failed).
int net_receive_simulated(NetLagQueue* q, int sock, void* buf, int size, NetAddress* from,
                          double now, double lag, int loss_percent);
// The loss draw: a number in 0..32767 from the queue's own generator.
int net_loss_random(NetLagQueue* q);

// ---- The connection to a race server ----

enum NetState {
  net_contacting = 0,
  net_sending_info = 3,
  net_acknowledging_track = 5,
  net_acknowledging_riders = 7,
  net_waiting_clock = 9,
  net_racing = 11,
  net_acknowledging_restart = 14,
  net_disconnecting = 15,
};

struct NetReliable {
  int32_t sequence = 0;
  std::vector<uint8_t> bytes;  // the whole datagram
  double send_time = 0;        // seconds
};

constexpr int net_held_max = 64;  // reliable messages held ahead of in_next_seq

struct NetClient {
  std::string server_name;  // empty: none
  std::string password;
  int socket = -1;
  NetAddress server_address;
  int net_state = net_contacting;
  int client_slot = net_no_slot;
  int32_t connection_id = 0;
  int32_t race_serial = 0;
  bool race_running = false;
  int last_rider_info = net_no_slot;
  int64_t server_tick_latest = 0;
  int64_t server_tick_estimate = 0;
  double last_send_time = 0;
  double keepalive_time = 0;  // a spectator's last "still here" (seconds)
  std::deque<NetReliable> out_queue;
  int32_t out_next_seq = 0;
  int32_t in_next_seq = 0;
  std::vector<NetReliable> held;  // sorted by sequence
  int timing_sent = 0;
  bool info_changed = false;
  int32_t server_race_ticks = 0, server_laps = 0, server_start_tick = 0;
  uint8_t server_track_digest[net_digest_bytes] = {};
  std::string server_track_name;
  RiderDescription rider_info[max_riders];
  bool rider_info_present[max_riders] = {};
  int ping_ticks[max_riders] = {};
  // Server settings.
  bool arcade_allowed = true;
  float off_course_bias = 10;  // seconds
  float off_course_scale = 1.5f;
  NetLagQueue lag_queue;
};

extern NetClient net;

// What the client needs from the program core above it (installed by core).
struct NetHost {
  // Loads the race of an admission: the lineup (code 1 for the local rider,
  // 5 for the described ones), the race length in ticks and the laps. Returns
  // false when the track could not be loaded.
  bool (*race_load)(const int* lineup, int64_t race_ticks, int laps) = nullptr;
  // Which menu is open (the description waits while a rider menu is).
  bool (*rider_menu_open)() = nullptr;
  // The local rider's description from the settings.
  RiderDescription (*local_description)() = nullptr;
  // Seconds on the clock the timers use (defaults to the platform clock).
  double (*clock)() = nullptr;
};
extern NetHost net_host;

// Remembers the name; the next net_tick opens the connection.
void net_connect(const char* server_name);
// Says goodbye (state 15) in a connected state; in state 0 closes at once.
void net_disconnect();
// The client's turn, once per simulation tick.
void net_tick();
// Closes a server connection at once: the disconnect datagram, "Disconnecting"
// (or the send error), and the full reset. Nothing when not connected.
void net_goodbye();
// Appends a reliable message (kind and payload) with the next sequence number.
void net_queue_reliable(int kind, const void* payload, int length);
// Handles one received datagram (net_tick calls it for each; fuzzing too).
void net_handle_datagram(const uint8_t* data, int n);
// Closes the socket and clears every connection value (full reset).
void net_reset();
// A socket is open: the program is connected or connecting.
bool net_connected();
// The description of the rider in a slot, or nullptr.
const RiderDescription* net_rider_info(int slot);
int net_ping_ticks(int slot);
// Files a server name at the front of the 16-entry history when it differs
// from entry 0.
void server_history_push(const char* name);

// ---- Riders the server describes ----

constexpr int net_history_size = 128;

struct NetHistory {
  int64_t tick[net_history_size];
  uint8_t state[net_history_size][net_state_bytes];
  int newest = 0;
  int64_t last_state_tick = 0;
};
extern NetHistory net_history[max_riders];

// Empties every slot's history (ticks -1) and last state tick.
void history_clear_all();
void history_store(int slot, int64_t tick, const uint8_t record[net_state_bytes]);
// The state for tick T: interpolated between the entries around it, else the
// nearest stored one, else the bike's own state.
void history_state_at(int slot, int64_t t, uint8_t out[net_state_bytes]);
// n records of 47 bytes from a states datagram.
void net_receive_states(const uint8_t* records, int n);
// Game tick step 1: pose every network rider (delayed playback or extrapolation).
void net_update_riders();
// Whether the local bike may touch the network rider in this slot.
bool net_rider_collides(int slot);
// Around the world step: keep contacts from changing network riders' motion.
void net_pre_step();
void net_post_step();
// After the per-bike updates: disable every network rider's bodies.
void net_freeze();
// Whether a rider has fallen so far behind (or finished) that it is off course.
bool rider_off_course(const Bike* bike);
// Installs (connected) or removes the race rules' and the demo recorder's
// hooks for the connected race: who the walk to the final results passes
// over, whose times stay out of the clean-time averages, and the received
// states the demo records.
void net_race_hooks_install(bool connected);
// The local rider's new gate times to report (called in state 11).
void net_timing_report();
