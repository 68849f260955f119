// The race protocol's datagrams, one definition of each layout for the game's
// client and the race server alike: a bounded reader and writer over bytes,
// and every client and server datagram read from and written to a flat record.
// Numbers on the wire are 32-bit signed little-endian unless stated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// ---- Protocol constants ----

constexpr int net_default_port = 19800;
constexpr int32_t net_client_protocol = 11;  // sent in the contact datagram
constexpr int32_t net_server_protocol = 5;   // sent in the accept datagram
constexpr int net_datagram_max = 1023;       // bytes a datagram may hold
constexpr int net_state_bytes = 39;          // one rider state record
constexpr int net_state_record_bytes = 47;   // index|ping word, tick, state
constexpr int32_t net_no_race = 160;         // the admitted datagram's "no race running"
constexpr int net_no_slot = 160;             // client_slot before the server gives one
constexpr int net_rider_slots = 64;          // the rider index on the wire is 6 bits
constexpr int net_digest_bytes = 20;
constexpr int net_info_text_max = 982;      // description space in the client information
constexpr int net_reliable_text_max = 465;  // description space in a reliable message
constexpr int net_chat_max = 466;           // chat bytes in a reliable message

enum ClientDatagramType : uint8_t {
  client_contact = 0,
  client_info = 3,
  client_track_ack = 5,
  client_rider_ack = 7,
  client_ready = 9,
  client_rider_state = 11,
  client_restart_ack = 14,
  client_disconnect = 15,
  client_reliable = 17,
  client_ack = 18,
};

enum ServerDatagramType : uint8_t {
  server_full = 1,
  server_accept = 2,
  server_track = 4,
  server_rider = 6,
  server_admitted = 8,
  server_clock = 10,
  server_states = 11,
  server_number = 13,
  server_restart = 14,
  server_disconnected = 15,
  server_kick = 16,
  server_reliable = 17,
  server_ack = 18,
};

// Kinds of reliable message (type 17) in either direction.
enum ReliableKind : uint8_t {
  reliable_rider_info = 3,        // client: the rider description text
  reliable_text = 19,             // client: chat; server: a line to show
  reliable_timing = 21,           // client: one gate time; server: a batch of them
  reliable_restart_request = 22,  // client: the player asks for a new race (no payload)
  reliable_setting = 24,          // server: "no_arcade", "off_course_bias %f", ...
};

// ---- Bounded reader and writer ----

// Reads little-endian fields from a byte span. A read past the end returns 0
// (or nothing) and sets overflow; the caller checks it once at the end.
struct WireReader {
  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t pos = 0;
  bool overflow = false;

  WireReader(const uint8_t* d, size_t n) : data(d), size(n) {}
  size_t remaining() const { return pos < size ? size - pos : 0; }
  uint8_t u8();
  int32_t i32();
  // Copies n bytes, or zeros them and sets overflow when fewer remain.
  void bytes(void* out, size_t n);
  // A pointer to the next n bytes (and skips them), or nullptr with overflow.
  const uint8_t* span(size_t n);
};

// Writes little-endian fields into a buffer of fixed capacity; a write that
// does not fit is dropped and sets overflow.
struct WireWriter {
  uint8_t* data = nullptr;
  size_t capacity = 0;
  size_t pos = 0;
  bool overflow = false;

  WireWriter(uint8_t* d, size_t cap) : data(d), capacity(cap) {}
  void u8(uint8_t v);
  void i32(int32_t v);
  void bytes(const void* in, size_t n);
  void zeros(size_t n);
};

// ---- Client datagrams ----

// Every field a client datagram may carry; which are used depends on the type.
// payload points into the bytes that were read (valid while they are).
struct ClientDatagram {
  uint8_t type = 0;
  int32_t slot = 0;
  int32_t connection_id = 0;
  // contact
  bool password = false;
  int32_t protocol = 0;
  // client information: the password proof (digest bytes 3, 2, 1, 0) or zeros
  uint8_t proof[4] = {};
  // track and rider acknowledgment, ready, rider state, restart acknowledgment
  int32_t serial = 0;
  int32_t last_rider_info = 0;  // rider acknowledgment
  int32_t server_tick = 0;      // rider state: the newest server tick seen
  int32_t tick = 0;             // rider state: the client's tick
  uint8_t state[net_state_bytes] = {};
  // reliable message and acknowledgment
  int32_t sequence = 0;
  uint8_t kind = 0;
  // client information: the description; reliable message: the payload
  const uint8_t* payload = nullptr;
  size_t payload_size = 0;
};

// Decodes a client datagram. False for an unknown type or a size that is not
// the type's (fixed sizes exactly; text-carrying ones at least their header,
// at most net_datagram_max bytes).
bool client_datagram_read(const uint8_t* data, size_t n, ClientDatagram* out);
// Encodes d by its type into out; returns the length, or 0 when it does not fit.
size_t client_datagram_write(const ClientDatagram& d, uint8_t* out, size_t capacity);

// ---- Server datagrams ----

struct ServerDatagram {
  uint8_t type = 0;
  // accept
  int32_t slot = 0;
  int32_t connection_id = 0;
  int32_t protocol = 0;
  // track, rider, admitted, clock, states, restart (the new serial)
  int32_t serial = 0;
  // track
  int32_t race_ticks = 0;
  int32_t laps = 0;
  int32_t start_tick = 0;
  uint8_t digest[net_digest_bytes] = {};
  // rider: the rider index; admitted: the race-running value; 13: its number
  int32_t number = 0;
  // clock and states
  int32_t server_tick = 0;
  int32_t echo = 0;
  int32_t record_count = 0;  // states: as announced (a claim to check)
  // reliable message and acknowledgment
  int32_t sequence = 0;
  uint8_t kind = 0;
  // track: the name; rider and admitted: the description; kick: the text;
  // states: the records (record_count × 47 announced, payload_size present);
  // reliable: the payload
  const uint8_t* payload = nullptr;
  size_t payload_size = 0;
};

// Decodes a server datagram (the header of each type must be whole; the
// records of a states datagram are not checked against their count here).
bool server_datagram_read(const uint8_t* data, size_t n, ServerDatagram* out);
// Encodes d by its type; returns the length, or 0 when it does not fit.
size_t server_datagram_write(const ServerDatagram& d, uint8_t* out, size_t capacity);

// ---- Rider state records (47 bytes) ----

struct StateRecord {
  int rider = 0;     // 0..63
  int ping = 0;      // round trip in ticks, 26 bits
  int32_t tick = 0;  // the tick of the state
  uint8_t state[net_state_bytes] = {};
};

void state_record_write(const StateRecord& r, uint8_t out[net_state_record_bytes]);
StateRecord state_record_read(const uint8_t in[net_state_record_bytes]);

// ---- Reliable payloads ----

// Client timing record: serial, gate record index, tick (12 bytes).
struct TimingRecord {
  int32_t slot = 0;  // server batches only
  int32_t index = 0;
  int32_t tick = 0;
};
size_t client_timing_write(int32_t serial, const TimingRecord& r, uint8_t* out, size_t capacity);
bool client_timing_read(const uint8_t* payload, size_t n, int32_t* serial, TimingRecord* r);
// Server timing batch: serial, count, count × (slot, index, tick). Returns the
// records that are really present (at most max_records); false when the
// header is short or the count is negative.
size_t server_timing_write(int32_t serial, const TimingRecord* records, int count, uint8_t* out,
                           size_t capacity);
bool server_timing_read(const uint8_t* payload, size_t n, int32_t* serial, TimingRecord* records,
                        int max_records, int* count);

// ---- Rider descriptions ----

// Who a rider is, as the text "bike|gear|graphics|wheel|helmet\nnumber\nname".
struct RiderDescription {
  std::string bike, gear, graphics, wheel, helmet;  // empty texture: the default
  std::string number;                               // at most 3 characters
  std::string name;
};

// The full form, or the short form "bike\nnumber\nname" when the full one is
// longer than space bytes.
std::string rider_description_text(const RiderDescription& d, size_t space);
// Splits a received description: the first line into up to five fields at
// "|", then the number (cut to 3 characters) and the name (to the end).
RiderDescription rider_description_parse(const uint8_t* text, size_t n);

// The password proof: RIPEMD-160 of the password's bytes and the connection
// id (4 bytes, little-endian); out gets digest bytes 3, 2, 1, 0. All zeros
// for an empty password.
void password_proof(const std::string& password, int32_t connection_id, uint8_t out[4]);
