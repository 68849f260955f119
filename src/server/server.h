// The race server: connections and slots, the race's clock and timing, and
// the relaying of rider states between clients. No GL or SDL. Everything is
// plain structures and free functions over one Server record, driven by a
// caller-supplied clock, so tests and fuzzing run it in process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "net/net.h"
#include "net/wire.h"

// ---- Settings ----

struct ServerOptions {
  int port = net_default_port;
  std::string bind = "0.0.0.0";  // "::" for IPv6
  std::string track = "rabbithill";
  int laps = 5;
  int minutes = 0;  // 0: a lap race
  int max_riders = net_rider_slots;
  std::string password;  // empty: none
  bool no_arcade = false;
  double off_course_bias = 10;  // seconds
  double off_course_scale = 1.5;
  double warmup = 15;                           // seconds from a race's first tick to the gate drop
  double restart_after = 30;                    // seconds from the final results to the next race
  std::string results = "@server_results.txt";  // '@': a name in the home directory
  bool quiet = false;                           // nothing on standard output
};

// Reads the command line (argv[0] is the program). Returns -1 to go on, or
// the exit status after "--help" (0) or a bad option (2, message on stderr).
int server_options_parse(int argc, char** argv, ServerOptions* o);
// The "--help" text.
const char* server_usage();

// ---- Limits and rates ----

constexpr double server_tick_rate = 128;        // race ticks per second
constexpr double server_silence_limit = 10;     // seconds before a silent client is dropped
constexpr double server_resend_interval = 0.5;  // seconds between restart and reliable resends
constexpr int server_relay_ticks = 4;           // ticks between states datagrams
constexpr double server_clock_interval = 1;     // seconds between clock datagrams
constexpr int server_states_header = 17;        // bytes before the records
constexpr int server_states_per_datagram =
    (net_datagram_max - server_states_header) / net_state_record_bytes;  // 21
constexpr int server_reliable_header = 6;                                // type, sequence, kind
constexpr int server_reliable_payload_max = net_datagram_max - server_reliable_header;
constexpr int server_timing_per_batch = (server_reliable_payload_max - 8) / 12;  // 84
constexpr int server_out_queue_max = 512;  // reliable messages waiting for one client
constexpr int server_out_window = 16;      // of them in flight at once
constexpr int server_held_max = 64;        // client messages held ahead of the next one
constexpr double server_rate = 256;        // datagrams per second and address
constexpr double server_burst = 512;       // datagrams an address may send at once
constexpr int server_rate_buckets = 4096;  // addresses tracked (hashed)
constexpr int server_poll_max = 4096;      // datagrams taken per poll before ticking
constexpr int server_gate_index_max = 100000;
constexpr int server_gate_leap_max = 16;  // gates a record may lie ahead of the last
constexpr double server_timing_rate = 8;  // timing records per second and racer
constexpr double server_timing_burst = 32;
constexpr double server_chat_rate = 2;  // chat lines per second and client
constexpr double server_chat_burst = 8;
constexpr double server_finish_wait = 120;  // seconds after the leader finished
constexpr int server_records_max = 262144;  // timing records kept for latecomers

// ---- Connections ----

enum class SlotState {
  free,
  accepted,   // accept sent, waiting for the client information
  handshake,  // track, riders and admission on the slot's serial
  admitted,   // admitted to the slot's serial
};

struct ServerReliable {
  int32_t sequence = 0;
  std::vector<uint8_t> bytes;  // the whole datagram
  double send_time = 0;        // seconds; 0 for not sent yet
};

struct ServerHeld {
  int32_t sequence = 0;
  uint8_t kind = 0;
  std::vector<uint8_t> payload;
};

// A leaky token bucket: tokens refill at rate per second up to burst.
struct TokenBucket {
  double tokens = 0;
  double time = -1;  // seconds; -1: never used (full)
};

struct ServerSlot {
  SlotState state = SlotState::free;
  NetAddress address;
  int32_t connection_id = 0;
  double last_heard = 0;  // seconds
  bool described = false;
  RiderDescription rider;
  int32_t serial = 0;                    // the race of its handshake or admission
  bool racer = false;                    // admitted before its race's gate dropped
  int32_t admitted_value = net_no_race;  // the race-running value it was admitted with
  bool in_sync = false;                  // sent ready or states on its serial
  bool settings_sent = false;
  bool restart_requested = false;
  double restart_sent = -1;  // seconds; restart resends while admitted on an old serial
  // Reliable channel.
  std::deque<ServerReliable> out;
  int32_t out_next_seq = 0;
  int32_t in_next_seq = 0;
  std::vector<ServerHeld> held;          // sorted by sequence
  bool overflowed = false;               // the out queue was full: dropped at the next tick
  std::vector<TimingRecord> timing_out;  // records to relay in the next batch
  // Rider states.
  bool has_state = false;
  int32_t state_tick = 0;
  uint8_t rider_state[net_state_bytes] = {};
  int32_t echo = 0;                         // the newest client tick of its rider-state datagrams
  int ping = 0;                             // round trip in ticks
  int32_t sent_tick[net_rider_slots] = {};  // newest state tick of each rider sent to it
  double clock_sent = -1;
  TokenBucket chat_bucket, timing_bucket;
};

// ---- The race ----

enum class RacePhase {
  none,     // nobody has joined since the last race
  warmup,   // before the gate drops
  running,  // the gate has dropped
  final,    // results written; the next race starts restart_after later
};

struct ServerRacer {
  int slot = 0;
  int32_t connection_id = 0;
  RiderDescription rider;
  std::vector<int32_t> gate_ticks;  // tick at each gate passed, -1 for a skipped gate
  int gate_index = 0;               // the gate the rider is heading for: the last record + 1
  bool finished = false;
  bool connected = true;
};

constexpr int server_laps_unknown = 1000000;  // a timed race's finish lap before time runs out

struct ServerRace {
  int32_t serial = 0;
  double origin = 0;  // seconds at tick 1
  int32_t start_tick = 0;
  int32_t race_ticks = 0;  // 0 for a lap race
  int32_t laps = 0;
  RacePhase phase = RacePhase::none;
  std::vector<ServerRacer> racers;  // in admission order
  int finish_laps = 0;
  double leader_finished = -1;        // seconds; -1 while nobody has finished
  double final_time = 0;              // seconds
  std::vector<TimingRecord> records;  // every applied record, in order
  int64_t relay_tick = 0;             // tick of the last states round
  int64_t update_tick = 0;            // tick of the last finish and results check
};

// ---- The server ----

struct Server;
// Delivers one datagram; the default sends it on the server's socket.
using ServerSendHook = void (*)(Server* s, const uint8_t* bytes, size_t n, const NetAddress& to);

struct ServerStats {
  uint64_t received = 0, received_bytes = 0, ignored = 0, rate_limited = 0;
  uint64_t sent = 0, sent_bytes = 0;
};

struct Server {
  ServerOptions options;
  int socket = -1;
  std::string error;  // why server_open failed
  // The track as the clients must have it.
  std::string track_dir;
  uint8_t digest[net_digest_bytes] = {};
  int first_lap = 0, normal_lap = 0;  // gate counts of the first and every later lap
  ServerSlot slots[net_rider_slots];
  ServerRace race;
  int32_t next_serial = 1;
  TokenBucket buckets[server_rate_buckets];
  uint64_t bucket_salt = 0;
  ServerSendHook send = nullptr;
  void* user = nullptr;         // for the send hook
  std::string results_written;  // path of the last results file
  ServerStats stats;
};

// Sets the options and empties every slot and the race; no socket, no track
// (tests fill track_dir, digest and the lap counts themselves).
void server_init(Server* s, const ServerOptions& o);
// Finds the game data, loads the options' track with the game's loader
// (its digest is the clients'), and keeps what the race needs of it.
bool server_load_track(Server* s);
// server_init, server_load_track and the socket bound to --bind and --port.
// False with s->error set.
bool server_open(Server* s, const ServerOptions& o);
// The one entry for every received datagram.
void server_handle_datagram(Server* s, const uint8_t* data, size_t n, const NetAddress& from,
                            double now);
// Clock, relays, resends, timeouts, race phases, results and restarts.
void server_tick(Server* s, double now);
// Receives what waits on the socket (a bounded number), then ticks.
void server_poll(Server* s, double now);
// Tells every client it is disconnected and closes the socket.
void server_shutdown(Server* s);
// The current race's tick at now: 1 at its start, 0 with no race.
int64_t server_race_tick(const Server* s, double now);
// Seconds until the next race tick (at most one tick).
double server_tick_wait(const Server* s, double now);
// Where the results file goes: a plain path.
std::string server_results_path(const Server* s);
// Connected slots (any state but free).
int server_client_count(const Server* s);
