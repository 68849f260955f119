// The connection to a race server: the handshake's state machine and its
// once-a-second resends, every server datagram checked against the state,
// slot and race serial before it acts, the clock, and the reliable channel
// (one message in flight each way, delivered in order, each once).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "bike/bike.h"
#include "files/settings.h"
#include "net/net.h"
#include "platform/platform.h"
#include "race/race.h"
#include "track/track.h"

// The connection state shared by every function here. net_reset puts it back to its starting
// values, and net_tick drives it once per game tick.
NetClient net;
NetHost net_host;

namespace {

// net_tick holds every state except racing to one send per interval, so a lost handshake datagram
// is repeated a second later.
constexpr double handshake_interval = 1.0;  // seconds between handshake sends
constexpr double reliable_resend = 0.5;     // seconds before an unanswered message goes again
constexpr int rider_state_interval = 4;     // ticks between rider-state datagrams
constexpr int gate_index_max = 100000;      // timing records beyond this are forged
// Datagrams handled in one tick at most, so a flood cannot hold up the game.
constexpr int receive_per_tick_max = 4096;
// The header is 1 + 4 + 4 + 4 + 1 = 14 bytes. send_reliable rewrites the 8 bytes after the type
// byte, and net_queue_reliable subtracts the header from net_datagram_max to bound a non-text
// payload.
constexpr size_t reliable_header = 14;  // type, slot, id, sequence, kind

// All handshake, keepalive and resend timing reads this clock. The host's clock is used when one
// is installed, otherwise time_seconds.
double clock_now() {
  return net_host.clock ? net_host.clock() : time_seconds();
}

bool slot_valid(int slot) {
  return slot >= 0 && slot < max_riders;
}

// Text fields end at the datagram's end or at the first zero byte.
std::string wire_text(const uint8_t* text, size_t n) {
  // A null pointer gives an empty string. For example, the 5 bytes "abc", 0, "x" give "abc".
  if (!text) return {};
  const void* zero = memchr(text, 0, n);
  if (zero) n = static_cast<size_t>(static_cast<const uint8_t*>(zero) - text);
  return std::string(reinterpret_cast<const char*>(text), n);
}

void send_bytes(const uint8_t* bytes, size_t n) {
  // Nothing is sent without a socket, or when the writer produced zero bytes. A send error is
  // reported only if net_error was set, cut to 100 characters.
  if (net.socket < 0 || n == 0) return;
  if (net_send(net.socket, bytes, static_cast<int>(n), net.server_address) < 0 && net_error) {
    show_messagef("sendto error (%.100s)", net_error);
  }
}

// A client datagram of the given type with the connection's slot, id and
// serial filled in; the caller sets the rest.
ClientDatagram datagram_of(uint8_t type) {
  ClientDatagram d;
  d.type = type;
  d.slot = net.client_slot;
  d.connection_id = net.connection_id;
  d.serial = net.race_serial;
  return d;
}

void send_datagram(const ClientDatagram& d) {
  uint8_t bytes[net_datagram_max];
  // The length the writer returns is what goes out, so a zero-length result sends nothing.
  send_bytes(bytes, client_datagram_write(d, bytes, sizeof bytes));
}

void send_contact() {
  ClientDatagram d = datagram_of(client_contact);
  // The contact only says whether a password is set. The proof follows in client_info once the
  // server has given a connection id.
  d.password = !net.password.empty();
  d.protocol = net_client_protocol;
  send_datagram(d);
}

RiderDescription local_description() {
  return net_host.local_description ? net_host.local_description() : RiderDescription{};
}

void send_client_info() {
  ClientDatagram d = datagram_of(client_info);
  // The proof is bound to connection_id, so it is only meaningful after server_accept has stored
  // the id.
  password_proof(net.password, net.connection_id, d.proof);
  std::string text = rider_description_text(local_description(), net_info_text_max);
  d.payload = reinterpret_cast<const uint8_t*>(text.data());
  d.payload_size = text.size();
  send_datagram(d);
}

void send_rider_state() {
  // Callers check the slot. A slot with no bike sends nothing.
  const Bike* bike = bikes[net.client_slot];
  if (!bike) return;
  ClientDatagram d = datagram_of(client_rider_state);
  // The latest server tick goes back to the server along with our own tick. clock_update treats a
  // nonzero echo as one of our ticks and turns it into a round trip.
  d.server_tick = static_cast<int32_t>(net.server_tick_latest);
  d.tick = static_cast<int32_t>(tick_count);
  encode_state(bike, d.state);
  send_datagram(d);
}

// The next handshake datagram goes out in this very tick instead of waiting
// for the once-a-second resend, so a join with many riders is not slowed
// by a second per rider.
void enter_state(int state) {
  net.net_state = state;
  // Backdating by one interval makes net_tick's test `now - last_send_time < handshake_interval`
  // fail at once.
  net.last_send_time = clock_now() - handshake_interval;
}

void show_race_length() {
  // With no time limit only laps are shown.
  if (net.server_race_ticks == 0) {
    show_messagef("%d laps", net.server_laps);
    return;
  }
  // This assumes 128 ticks a second. For example, 23040 ticks / 128 / 60 gives 3, and with 2 laps
  // the message reads "3 minutes + 2 laps".
  int minutes =
      static_cast<int>(std::lround(static_cast<double>(net.server_race_ticks) / 128.0 / 60.0));
  if (net.server_laps == 0) {
    show_messagef("%d minutes", minutes);
  } else {
    show_messagef("%d minutes + %d laps", minutes, net.server_laps);
  }
}

// Server tick s and the echo of one of our ticks (0: none), from the clock
// and rider-state datagrams.
void clock_update(int32_t s, int32_t echo) {
  if (echo != 0) {
    // The round trip is measured in ticks and clamped to the int range before it is stored. The
    // slot is valid here because net_handle_datagram drops clock and states datagrams until a slot
    // is known.
    int64_t round_trip = std::clamp<int64_t>(tick_count - echo, INT32_MIN, INT32_MAX);
    net.ping_ticks[net.client_slot] = static_cast<int>(round_trip);
  }
  // After admission server_tick_latest is 0, so the first clock or states datagram moves
  // tick_count onto the server's tick.
  if (net.server_tick_latest == 0) tick_count = s;
  // Only a newer tick advances the estimate, so a late or reordered datagram cannot move it back.
  // net_tick then adds one per tick.
  if (s > net.server_tick_latest) {
    net.server_tick_latest = s;
    net.server_tick_estimate = s;
  }
  // The first clock or states datagram of a race ends the wait and shows the race length once.
  if (net.net_state == net_waiting_clock) {
    net.net_state = net_racing;
    show_race_length();
  }
}

bool track_installed(const std::string& name) {
  return std::find(track_dirs.begin(), track_dirs.end(), name) != track_dirs.end();
}

void handle_track(const ServerDatagram& d) {
  // A track is taken only while sending info or acknowledging a restart.
  if (net.net_state != net_sending_info && net.net_state != net_acknowledging_restart) return;
  // A serial of 0 adopts the serial of the first track. Otherwise the serial is fixed, and a
  // restart sets it beforehand, so only the restarted race's track is accepted.
  if (net.race_serial != 0 && net.race_serial != d.serial) return;
  net.race_serial = d.serial;
  net.server_race_ticks = d.race_ticks;
  net.server_laps = d.laps;
  net.server_start_tick = d.start_tick;
  memcpy(net.server_track_digest, d.digest, sizeof net.server_track_digest);
  net.server_track_name = wire_text(d.payload, d.payload_size);
  // A track whose folder is not installed ends the connection through the disconnecting state.
  if (!track_installed(net.server_track_name)) {
    show_messagef("Can't find track '%.150s'\n", net.server_track_name.c_str());
    enter_state(net_disconnecting);
    return;
  }
  // Replays and rider descriptions from an earlier race are dropped so the rider list is rebuilt
  // for this race. net_no_slot lets the first rider number be accepted.
  history_clear_all();
  for (int i = 0; i < max_riders; i++) {
    net.rider_info[i] = RiderDescription{};
    net.rider_info_present[i] = false;
  }
  net.last_rider_info = net_no_slot;
  enter_state(net_acknowledging_track);
}

bool handshake_serial_matches(const ServerDatagram& d) {
  // Both states accept, because rider datagrams follow the track acknowledgment and keep coming
  // while riders are acknowledged.
  return (net.net_state == net_acknowledging_track || net.net_state == net_acknowledging_riders) &&
         d.serial == net.race_serial;
}

void handle_rider(const ServerDatagram& d) {
  if (!handshake_serial_matches(d) || !slot_valid(d.number)) return;
  // Rider numbers must strictly increase, so resends are ignored and the number carried in the
  // rider acknowledgment only grows. For example, after rider 3 a repeated 3 or a 1 is dropped,
  // while a 5 is taken.
  if (net.last_rider_info != net_no_slot && d.number <= net.last_rider_info) return;
  net.rider_info[d.number] = rider_description_parse(d.payload, d.payload_size);
  net.rider_info_present[d.number] = true;
  net.last_rider_info = d.number;
  enter_state(net_acknowledging_riders);
}

void handle_admitted(const ServerDatagram& d) {
  if (!handshake_serial_matches(d)) return;
  int slot = net.client_slot;
  // The admitted payload describes our own rider, stored under our slot.
  net.rider_info[slot] = rider_description_parse(d.payload, d.payload_size);
  net.rider_info_present[slot] = true;
  // The race number net_no_race leaves race_running false. net_tick then sends no rider states and
  // keeps the connection alive with ready datagrams instead.
  net.race_running = d.number != net_no_race;

  // Riders the server described are driven by the server, our slot is human, and every other slot
  // stays empty.
  int lineup[max_riders];
  for (int i = 0; i < max_riders; i++) {
    lineup[i] = net.rider_info_present[i] ? lineup_server : lineup_empty;
  }
  lineup[slot] = lineup_human;
  if (net_host.race_load) net_host.race_load(lineup, net.server_race_ticks, net.server_laps);
  // The race starts on the server's clock: the first clock or states
  // datagram sets tick_count.
  net.server_tick_latest = 0;
  // The keepalive time and the count of gates already reported restart for the new race, as do the
  // server ticks.
  net.server_tick_estimate = 0;
  net.keepalive_time = 0;
  net.timing_sent = 0;
  enter_state(net_waiting_clock);

  // The track is checked after the race is loaded. A different folder or hash overrides the
  // waiting state just entered with disconnecting.
  if (track.dir != net.server_track_name ||
      memcmp(track.hash, net.server_track_digest, sizeof track.hash) != 0) {
    show_messagef("Client track modified - does not match server's track (%.100s)\n",
                  net.server_track_name.c_str());
    enter_state(net_disconnecting);
  }
}

bool racing_serial_matches(const ServerDatagram& d) {
  return (net.net_state == net_waiting_clock || net.net_state == net_racing) &&
         d.serial == net.race_serial;
}

void handle_states(const ServerDatagram& d) {
  if (!racing_serial_matches(d)) return;
  // Only whole records in the payload count. For example, if the payload holds 3 whole records but
  // the count says 5, those 3 are applied, a warning is shown and the clock is left alone.
  int present = static_cast<int>(d.payload_size / net_state_record_bytes);
  if (d.record_count > present) {
    net_receive_states(d.payload, present);
    show_message("State packet too small");
    return;
  }
  // A negative count means every record present.
  net_receive_states(d.payload, d.record_count < 0 ? present : d.record_count);
  clock_update(d.server_tick, d.echo);
}

// Gate times the server relays for the other riders.
void receive_timing(const uint8_t* payload, size_t n) {
  // There is room for every 12-byte record a datagram could hold, plus one.
  constexpr int most = net_datagram_max / 12 + 1;
  TimingRecord records[most];
  int32_t serial = 0;
  int count = 0;
  if (!server_timing_read(payload, n, &serial, records, most, &count)) return;
  // Records from another race serial are dropped whole.
  if (serial != net.race_serial) return;
  for (int i = 0; i < count; i++) {
    const TimingRecord& r = records[i];
    // Our own times are kept locally, so records for our own slot are skipped, as are slots with
    // no bike.
    if (!slot_valid(r.slot) || r.slot == net.client_slot || !bikes[r.slot]) continue;
    // The index bound keeps a record from forcing a huge resize.
    if (r.index < 0 || r.index > gate_index_max) continue;
    Bike* bike = bikes[r.slot];
    // Gates not yet heard of are filled with -1. For example, index 7 on a bike with 5 entries
    // resizes it to 8, with entries 5 and 6 set to -1, and gate_index becomes 8.
    if (static_cast<int>(bike->gate_ticks.size()) <= r.index) {
      bike->gate_ticks.resize(r.index + 1, -1);
    }
    bike->gate_ticks[r.index] = r.tick;
    bike->gate_index = r.index + 1;
  }
  refresh_results();
}

void receive_setting(const std::string& text) {
  float value = 0;
  // Arcade physics is turned off for every human-controlled bike. The message shows only when the
  // player's setting asked for arcade.
  if (text == "no_arcade") {
    net.arcade_allowed = false;
    for (int i = 0; i < max_riders; i++) {
      if (bikes[i] && controller[i] == human) set_arcade(bikes[i], false);
    }
    if (strcmp(choice_setting_text(&setting_arcade), "Yes") == 0) {
      show_message("Arcade physics disabled");
    }
  } else if (sscanf(text.c_str(), "off_course_bias %f", &value) == 1 && std::isfinite(value)) {
    net.off_course_bias = value;
  } else if (sscanf(text.c_str(), "off_course_scale %f", &value) == 1 && std::isfinite(value)) {
    net.off_course_scale = value;
  }
}

void deliver_reliable(uint8_t kind, const uint8_t* payload, size_t n) {
  switch (kind) {
    case reliable_text:
      show_message(wire_text(payload, n).c_str());
      break;
    case reliable_timing:
      receive_timing(payload, n);
      break;
    case reliable_setting:
      receive_setting(wire_text(payload, n));
      break;
    // Unknown kinds are ignored, but the caller still counts them as delivered.
    default:
      break;
  }
}

void send_ack(int32_t sequence) {
  ClientDatagram d = datagram_of(client_ack);
  d.sequence = sequence;
  send_datagram(d);
}

void handle_reliable(const ServerDatagram& d, const uint8_t* data, int n) {
  // This is the distance from the next expected sequence, computed in 64 bits so the subtraction
  // cannot overflow.
  int64_t ahead = static_cast<int64_t>(d.sequence) - net.in_next_seq;
  // A message too far ahead is neither held nor acknowledged: the server
  // sends it again once the ones before it are through.
  if (ahead > net_held_max) return;
  // Messages already delivered are acknowledged again and then dropped, so a server whose
  // acknowledgment was lost stops resending.
  send_ack(d.sequence);
  if (ahead < 0) return;
  if (ahead > 0) {
    // The held list stays sorted by sequence, and a copy already held is not stored twice. The
    // whole datagram is kept so it can be parsed again at delivery.
    auto at = std::lower_bound(net.held.begin(), net.held.end(), d.sequence,
                               [](const NetReliable& m, int32_t s) { return m.sequence < s; });
    if (at != net.held.end() && at->sequence == d.sequence) return;
    NetReliable m;
    m.sequence = d.sequence;
    m.bytes.assign(data, data + n);
    net.held.insert(at, std::move(m));
    return;
  }
  // For example, while expecting 4, messages 6 and 5 are held. When 4 arrives it is delivered
  // here, and the loop below then delivers 5 and 6.
  deliver_reliable(d.kind, d.payload, d.payload_size);
  net.in_next_seq++;
  // A delivered message may have ended the connection (nothing clears the
  // held list but a reset), so the loop rereads it each time.
  while (!net.held.empty() && net.held.front().sequence == net.in_next_seq) {
    NetReliable m = std::move(net.held.front());
    net.held.erase(net.held.begin());
    ServerDatagram h;
    // A held datagram that no longer parses is still counted, so delivery does not stall on it.
    if (server_datagram_read(m.bytes.data(), m.bytes.size(), &h)) {
      deliver_reliable(h.kind, h.payload, h.payload_size);
    }
    net.in_next_seq++;
  }
}

}  // namespace

// Every datagram from the server's address comes through here. Each case checks the state and
// serial before acting.
void net_handle_datagram(const uint8_t* data, int n) {
  if (!data || n < 1) return;
  ServerDatagram d;
  if (!server_datagram_read(data, static_cast<size_t>(n), &d)) return;
  // These types need a slot, so they are dropped until server_accept has given a valid one.
  switch (d.type) {
    case server_track:
    case server_rider:
    case server_admitted:
    case server_clock:
    case server_states:
    case server_number:
    case server_restart:
      if (!slot_valid(net.client_slot)) return;
      break;
    default:
      break;
  }
  switch (d.type) {
    case server_full:
      show_message("Server is full\n");
      break;
    case server_accept:
      // An accept is honoured only while contacting, so later duplicates change nothing.
      if (net.net_state != net_contacting) break;
      net.connection_id = d.connection_id;
      // An accept without a valid slot leaves the state at contacting, and the contact is resent.
      if (slot_valid(d.slot)) net.client_slot = d.slot;
      if (d.protocol != net_server_protocol) {
        show_message("Server version does not match client version\n");
        enter_state(net_disconnecting);
      } else if (slot_valid(d.slot)) {
        enter_state(net_sending_info);
      }
      break;
    case server_track:
      handle_track(d);
      break;
    case server_rider:
      handle_rider(d);
      break;
    case server_admitted:
      handle_admitted(d);
      break;
    case server_clock:
      if (racing_serial_matches(d)) clock_update(d.server_tick, d.echo);
      break;
    case server_states:
      handle_states(d);
      break;
    // A server_number datagram is accepted but changes nothing.
    case server_number:
      break;
    case server_restart:
      // Only a strictly larger serial counts as a restart, so stale or repeated restarts are
      // ignored.
      if ((net.net_state == net_waiting_clock || net.net_state == net_racing) &&
          d.serial > net.race_serial) {
        net.race_serial = d.serial;
        enter_state(net_acknowledging_restart);
      }
      break;
    case server_disconnected:
      // The server has already dropped us, so the state is reset at once without a goodbye.
      show_message("Disconnected\n");
      net_reset();
      break;
    case server_kick:
      show_message(wire_text(d.payload, d.payload_size).c_str());
      // The kick text is shown, then net_tick sends disconnect datagrams once a second.
      enter_state(net_disconnecting);
      break;
    case server_reliable:
      handle_reliable(d, data, n);
      break;
    case server_ack:
      // Only one message is in flight, so an ack can only match the front of the queue. Any other
      // ack is ignored.
      if (!net.out_queue.empty() && net.out_queue.front().sequence == d.sequence) {
        net.out_queue.pop_front();
      }
      break;
    default:
      break;
  }
}

void net_goodbye() {
  if (net.socket >= 0 && net.net_state != net_contacting) {
    // net_error is cleared first so that only this send's error suppresses the message. A single
    // disconnect is sent; none is sent while still contacting.
    net_error = nullptr;
    send_datagram(datagram_of(client_disconnect));
    if (!net_error) show_message("Disconnecting");
  }
  // Resetting clears server_name too, so net_tick does not reconnect.
  if (net.socket >= 0 || !net.server_name.empty()) net_reset();
}

void net_reset() {
  // Everything returns to the contacting state, with the default off-course values and arcade
  // allowed.
  net_close(net.socket);
  net.socket = -1;
  net.server_name.clear();
  net.server_address = NetAddress{};
  net.net_state = net_contacting;
  net.client_slot = net_no_slot;
  net.connection_id = 0;
  net.race_serial = 0;
  net.race_running = false;
  net.last_rider_info = net_no_slot;
  net.server_tick_latest = 0;
  net.server_tick_estimate = 0;
  net.keepalive_time = 0;
  net.out_queue.clear();
  net.out_next_seq = 0;
  net.in_next_seq = 0;
  net.held.clear();
  net.timing_sent = 0;
  net.server_race_ticks = 0;
  net.server_laps = 0;
  net.server_start_tick = 0;
  memset(net.server_track_digest, 0, sizeof net.server_track_digest);
  net.server_track_name.clear();
  for (int i = 0; i < max_riders; i++) {
    net.rider_info[i] = RiderDescription{};
    net.rider_info_present[i] = false;
    net.ping_ticks[i] = 0;
  }
  net.arcade_allowed = true;
  net.off_course_bias = 10;
  net.off_course_scale = 1.5f;
  net.lag_queue.entries.clear();
  history_clear_all();
}

void net_connect(const char* server_name) {
  // Only the name is recorded; net_tick opens the socket on its next call. A null name leaves
  // nothing to connect to.
  net.server_name = server_name ? server_name : "";
}

void net_disconnect() {
  // Past contacting, the disconnect goes through the state machine so the server is told. While
  // contacting, the reset happens at once.
  if (net.net_state != net_contacting) {
    enter_state(net_disconnecting);
    return;
  }
  show_message("Disconnected\n");
  net_reset();
}

bool net_connected() {
  return net.socket >= 0;
}

const RiderDescription* net_rider_info(int slot) {
  return slot_valid(slot) && net.rider_info_present[slot] ? &net.rider_info[slot] : nullptr;
}

int net_ping_ticks(int slot) {
  return slot_valid(slot) ? net.ping_ticks[slot] : 0;
}

void net_queue_reliable(int kind, const void* payload, int length) {
  // Without a socket the message is dropped and no sequence is used.
  if (net.socket < 0) return;
  size_t space = net_datagram_max - reliable_header;
  // Text is cut to net_chat_max and other kinds to what fits after the header. A zero or negative
  // length sends an empty payload.
  if (kind == reliable_text) space = net_chat_max;
  size_t n = length > 0 ? std::min(static_cast<size_t>(length), space) : 0;
  ClientDatagram d = datagram_of(client_reliable);
  d.sequence = net.out_next_seq++;
  d.kind = static_cast<uint8_t>(kind);
  d.payload = static_cast<const uint8_t*>(payload);
  d.payload_size = payload ? n : 0;
  NetReliable m;
  m.sequence = d.sequence;
  m.bytes.resize(net_datagram_max);
  m.bytes.resize(client_datagram_write(d, m.bytes.data(), m.bytes.size()));
  // Zero records that the message has not been sent yet; send_reliable sends the front of the
  // queue once its clock passes send_time.
  m.send_time = 0;
  if (!m.bytes.empty()) net.out_queue.push_back(std::move(m));
}

void net_timing_report() {
  if (!slot_valid(net.client_slot)) return;
  const Bike* bike = bikes[net.client_slot];
  // timing_sent counts the gates already reported, and only the newest gate is sent. For example,
  // with timing_sent 3 and gate_index 5, the record for index 4 goes out and timing_sent becomes
  // 5.
  if (!bike || bike->gate_index <= net.timing_sent) return;
  TimingRecord r;
  r.index = bike->gate_index - 1;
  r.tick = gate_tick(bike, r.index);
  uint8_t payload[12];
  size_t n = client_timing_write(net.race_serial, r, payload, sizeof payload);
  net_queue_reliable(reliable_timing, payload, static_cast<int>(n));
  net.timing_sent = bike->gate_index;
}

void server_history_push(const char* name) {
  // A name equal to the newest entry changes nothing. Otherwise every entry moves down one place,
  // the last one drops off, and the name goes first.
  if (!name || strcmp(name, setting_server_name_hist[0].text) == 0) return;
  for (int i = settings_server_history_count - 1; i > 0; i--) {
    text_setting_set(&setting_server_name_hist[i], setting_server_name_hist[i - 1].text);
  }
  text_setting_set(&setting_server_name_hist[0], name);
}

namespace {

// Opens the socket for the remembered server name and sends the first contact.
void open_connection() {
  NetAddress address;
  if (!net_resolve(&address, net.server_name.c_str(), net_default_port)) {
    // The name is forgotten so net_tick does not try to resolve it again every tick.
    show_message("Can't resolve address\n");
    net.server_name.clear();
    return;
  }
  int sock = net_open(address);
  if (sock < 0) {
    show_message("Can't create socket\n");
    // Forgotten too, or the failure would repeat every tick.
    net.server_name.clear();
    return;
  }
  net.socket = sock;
  net.server_address = address;
  // Datagrams delayed by the lag simulation for an earlier socket are dropped.
  net.lag_queue.entries.clear();
  net.net_state = net_contacting;
  // The first contact goes out now, and the next one follows a whole interval later.
  net.last_send_time = clock_now();
  send_contact();
  show_message("Contacting server\n");
}

void receive_all(double now) {
  // Simulated lag or loss is used whenever either setting is nonzero.
  bool simulated = net_fake_lag != 0 || net_fake_loss != 0;
  uint8_t buffer[net_datagram_max + 1];
  // The loop stops at the per-tick cap, or when a handled datagram has closed the socket through
  // net_reset.
  for (int i = 0; i < receive_per_tick_max && net.socket >= 0; i++) {
    NetAddress from;
    int n = simulated ? net_receive_simulated(&net.lag_queue, net.socket, buffer, net_datagram_max,
                                              &from, now, net_fake_lag, net_fake_loss)
                      : net_receive(net.socket, buffer, net_datagram_max, &from);
    // A negative result ends receiving for this tick. A message is shown only when net_error is
    // set.
    if (n < 0) {
      if (net_error) show_message(net_error);
      return;
    }
    // Only the server may steer the connection.
    if (!net_address_equal(from, net.server_address)) continue;
    net_handle_datagram(buffer, n);
  }
}

void send_reliable(double now) {
  if (net.out_queue.empty() || net.socket < 0) return;
  NetReliable& m = net.out_queue.front();
  // Only the front message is sent, again every half second until server_ack removes it.
  if (now <= m.send_time) return;
  // The slot and id as they are now: a message queued while contacting
  // still reaches the server once it has given them.
  WireWriter w(m.bytes.data() + 1, 8);
  w.i32(net.client_slot);
  w.i32(net.connection_id);
  send_bytes(m.bytes.data(), m.bytes.size());
  m.send_time = now + reliable_resend;
}

}  // namespace

void net_tick() {
  // A socket is opened only once net_connect has recorded a server name.
  if (net.socket < 0) {
    if (net.server_name.empty()) return;
    open_connection();
    if (net.socket < 0) return;
  }
  double now = clock_now();
  // Between server updates the estimate advances one tick per call.
  if (net.server_tick_estimate > 0) net.server_tick_estimate++;
  // While a race runs, our own encoded state is stored in the history under our tick every tick.
  if (net.race_running && slot_valid(net.client_slot) && bikes[net.client_slot]) {
    uint8_t state[net_state_bytes];
    encode_state(bikes[net.client_slot], state);
    history_store(net.client_slot, tick_count, state);
  }
  receive_all(now);
  // A datagram just handled may have reset the connection.
  if (net.socket < 0) return;
  send_reliable(now);

  // The handshake states send at most once per interval, while racing runs every tick.
  if (net.net_state != net_racing && now - net.last_send_time < handshake_interval) return;
  net.last_send_time = now;
  switch (net.net_state) {
    case net_contacting:
      send_contact();
      show_message("Contacting server\n");
      break;
    case net_sending_info:
      send_client_info();
      show_message("Sending client info\n");
      net.info_changed = false;
      break;
    case net_acknowledging_track:
      send_datagram(datagram_of(client_track_ack));
      show_message("Sending track acknowledgment\n");
      break;
    case net_acknowledging_riders: {
      ClientDatagram d = datagram_of(client_rider_ack);
      d.last_rider_info = net.last_rider_info;
      send_datagram(d);
      show_messagef("Sending bike acknowledgment %d\n", net.last_rider_info);
      break;
    }
    case net_waiting_clock:
      send_datagram(datagram_of(client_ready));
      break;
    case net_racing:
      net_timing_report();
      // A rider state goes out every fourth tick, and only while the race runs.
      if (tick_count % rider_state_interval == 0 && slot_valid(net.client_slot) &&
          net.race_running) {
        send_rider_state();
      }
      // A spectator sends no states: a ready datagram once a second keeps
      // the server from taking it for gone (it answers with the clock).
      if (!net.race_running && now - net.keepalive_time >= handshake_interval) {
        net.keepalive_time = now;
        send_datagram(datagram_of(client_ready));
      }
      // A changed rider description is queued reliably, but only when the rider menu is not open.
      // It stays pending until then.
      if (net.info_changed && !(net_host.rider_menu_open && net_host.rider_menu_open())) {
        std::string text = rider_description_text(local_description(), net_reliable_text_max);
        net_queue_reliable(reliable_rider_info, text.data(), static_cast<int>(text.size()));
        net.info_changed = false;
      }
      break;
    case net_acknowledging_restart:
      send_datagram(datagram_of(client_restart_ack));
      show_message("Sending restart\n");
      break;
    case net_disconnecting:
      send_datagram(datagram_of(client_disconnect));
      show_message("Disconnecting\n");
      break;
    default:
      break;
  }
}
