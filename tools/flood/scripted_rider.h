// A scripted online rider built from the datagram layouts alone, for the
// programs that load or watch a race server from outside the game: it
// contacts, describes its rider, acknowledges the track, the riders and the
// admission, follows restarts, acknowledges every reliable message, and once
// in sync sends a rider state every 4 ticks (when asked to) or a ready once
// a second to stay heard. It counts what it receives. One socket each, on the
// caller's thread; nothing here blocks.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "net/net.h"
#include "net/wire.h"

enum class ScriptedPhase {
  contacting,
  describing,   // client information sent
  track_ack,    // acknowledging the track
  rider_ack,    // acknowledging rider descriptions
  ready,        // admitted, waiting for the clock
  racing,       // in sync
  restart_ack,  // acknowledging a restart
  gone,         // kicked or disconnected
};

struct ScriptedRider {
  int socket = -1;
  NetAddress server;
  RiderDescription rider;
  bool sends_states = false;
  ScriptedPhase phase = ScriptedPhase::contacting;
  int32_t slot = 0, connection_id = 0, serial = 0;
  int32_t start_tick = 0;
  int32_t admitted_value = -1;  // the admitted datagram's race-running value
  int last_rider = -1;          // the last rider index described to us
  int32_t server_tick = 0;      // the newest server tick heard
  double server_tick_time = 0;  // seconds when it was heard
  int64_t last_state_tick = -1;
  double last_send = -1;
  uint8_t state[net_state_bytes] = {};
  // What came in.
  long long datagrams = 0, bytes = 0, states_datagrams = 0, records = 0, reliables = 0;
  int kicks = 0, disconnects = 0, restarts = 0;
  std::string kick_text;
  int32_t record_tick[net_rider_slots] = {};         // the newest state tick relayed per rider
  int32_t state_tick_seen_at[net_rider_slots] = {};  // our server tick when it last rose
};

// Seconds between handshake resends while an answer is awaited.
constexpr double scripted_resend = 0.5;

// The race tick now by the server's clock as last heard (0 before any).
inline int32_t scripted_tick(const ScriptedRider& r, double now) {
  if (r.server_tick <= 0) return 0;
  return r.server_tick + static_cast<int32_t>((now - r.server_tick_time) * 128);
}

inline void scripted_send(ScriptedRider* r, ClientDatagram d, double now) {
  d.slot = r->slot;
  d.connection_id = r->connection_id;
  d.serial = r->serial;
  uint8_t bytes[net_datagram_max];
  size_t n = client_datagram_write(d, bytes, sizeof bytes);
  if (n) net_send(r->socket, bytes, static_cast<int>(n), r->server);
  r->last_send = now;
}

// The datagram the phase sends (and resends).
inline void scripted_send_phase(ScriptedRider* r, double now) {
  ClientDatagram d;
  switch (r->phase) {
    case ScriptedPhase::contacting:
      d.type = client_contact;
      d.protocol = net_client_protocol;
      break;
    case ScriptedPhase::describing: {
      static thread_local std::string text;
      text = rider_description_text(r->rider, net_info_text_max);
      d.type = client_info;
      d.payload = reinterpret_cast<const uint8_t*>(text.data());
      d.payload_size = text.size();
      break;
    }
    case ScriptedPhase::track_ack:
      d.type = client_track_ack;
      break;
    case ScriptedPhase::rider_ack:
      d.type = client_rider_ack;
      d.last_rider_info = r->last_rider;
      break;
    case ScriptedPhase::ready:
    case ScriptedPhase::racing:
      d.type = client_ready;
      break;
    case ScriptedPhase::restart_ack:
      d.type = client_restart_ack;
      break;
    case ScriptedPhase::gone:
      return;
  }
  scripted_send(r, d, now);
}

// Opens the socket and sends the first contact. False when no socket opened.
inline bool scripted_start(ScriptedRider* r, const NetAddress& server, double now) {
  r->server = server;
  r->socket = net_open(server);
  if (r->socket < 0) return false;
  scripted_send_phase(r, now);
  return true;
}

inline void scripted_enter(ScriptedRider* r, ScriptedPhase phase, double now) {
  r->phase = phase;
  scripted_send_phase(r, now);
}

inline void scripted_handle(ScriptedRider* r, const uint8_t* data, size_t n, double now) {
  ServerDatagram d;
  if (!server_datagram_read(data, n, &d)) return;
  switch (d.type) {
    case server_accept:
      if (r->phase != ScriptedPhase::contacting) break;
      r->slot = d.slot;
      r->connection_id = d.connection_id;
      scripted_enter(r, ScriptedPhase::describing, now);
      break;
    case server_track:
      if (r->phase != ScriptedPhase::describing && r->phase != ScriptedPhase::restart_ack) break;
      if (r->serial != 0 && d.serial != r->serial) break;
      r->serial = d.serial;
      r->start_tick = d.start_tick;
      r->last_rider = -1;
      scripted_enter(r, ScriptedPhase::track_ack, now);
      break;
    case server_rider:
      if ((r->phase != ScriptedPhase::track_ack && r->phase != ScriptedPhase::rider_ack) ||
          d.serial != r->serial || d.number <= r->last_rider || d.number >= net_rider_slots)
        break;
      r->last_rider = d.number;
      scripted_enter(r, ScriptedPhase::rider_ack, now);
      break;
    case server_admitted:
      if ((r->phase != ScriptedPhase::track_ack && r->phase != ScriptedPhase::rider_ack) ||
          d.serial != r->serial)
        break;
      r->admitted_value = d.number;
      r->server_tick = 0;
      scripted_enter(r, ScriptedPhase::ready, now);
      break;
    case server_clock:
    case server_states:
      if ((r->phase != ScriptedPhase::ready && r->phase != ScriptedPhase::racing) ||
          d.serial != r->serial)
        break;
      if (d.type == server_states) {
        r->states_datagrams++;
        size_t present = d.payload_size / net_state_record_bytes;
        size_t count = d.record_count < 0 ? 0 : static_cast<size_t>(d.record_count);
        for (size_t i = 0; i < std::min(count, present); i++) {
          StateRecord s = state_record_read(d.payload + i * net_state_record_bytes);
          r->records++;
          if (s.tick > r->record_tick[s.rider]) {
            r->record_tick[s.rider] = s.tick;
            r->state_tick_seen_at[s.rider] = d.server_tick;
          }
        }
      }
      if (d.server_tick > r->server_tick) {
        r->server_tick = d.server_tick;
        r->server_tick_time = now;
      }
      r->phase = ScriptedPhase::racing;
      break;
    case server_restart:
      if ((r->phase != ScriptedPhase::ready && r->phase != ScriptedPhase::racing) ||
          d.serial <= r->serial)
        break;
      r->serial = d.serial;
      r->restarts++;
      scripted_enter(r, ScriptedPhase::restart_ack, now);
      break;
    case server_disconnected:
      r->disconnects++;
      r->phase = ScriptedPhase::gone;
      break;
    case server_kick:
      r->kicks++;
      r->kick_text.assign(reinterpret_cast<const char*>(d.payload), d.payload_size);
      r->phase = ScriptedPhase::gone;
      break;
    case server_reliable: {
      r->reliables++;
      ClientDatagram ack;
      ack.type = client_ack;
      ack.sequence = d.sequence;
      scripted_send(r, ack, r->last_send);
      break;
    }
    default:
      break;
  }
}

// Takes in what waits on the socket (only the server's datagrams count),
// then sends what is due: a resend of the handshake, a rider state on every
// 4th tick, or the once-a-second ready. Returns the datagrams taken in.
inline int scripted_poll(ScriptedRider* r, double now) {
  int taken = 0;
  uint8_t buf[2048];
  for (; taken < 4096; taken++) {
    NetAddress from;
    int n = net_receive(r->socket, buf, sizeof buf, &from);
    if (n < 0) break;
    if (!net_address_equal(from, r->server)) continue;
    r->datagrams++;
    r->bytes += n;
    scripted_handle(r, buf, static_cast<size_t>(n), now);
  }
  if (r->phase == ScriptedPhase::gone) return taken;
  if (r->phase == ScriptedPhase::racing && r->sends_states && r->admitted_value != net_no_race) {
    int64_t tick = scripted_tick(*r, now) / 4 * 4;
    if (tick > r->last_state_tick) {
      r->last_state_tick = tick;
      ClientDatagram d;
      d.type = client_rider_state;
      d.server_tick = r->server_tick;
      d.tick = static_cast<int32_t>(tick);
      memcpy(d.state, r->state, sizeof d.state);
      scripted_send(r, d, now);
    }
    return taken;
  }
  double interval = r->phase == ScriptedPhase::racing ? 1.0 : scripted_resend;
  if (now - r->last_send >= interval) scripted_send_phase(r, now);
  return taken;
}

// Says goodbye and closes the socket.
inline void scripted_stop(ScriptedRider* r, double now) {
  if (r->socket < 0) return;
  if (r->phase != ScriptedPhase::contacting && r->phase != ScriptedPhase::gone) {
    ClientDatagram d;
    d.type = client_disconnect;
    scripted_send(r, d, now);
  }
  net_close(r->socket);
  r->socket = -1;
}
