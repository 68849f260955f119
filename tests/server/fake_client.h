// A scripted client for driving the race server in process: it writes client
// datagrams through the shared layouts straight into server_handle_datagram,
// and reads what the server sent to its address from a captured send hook.
// No test framework here: the fuzz target drives the server with it too.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>
#include <string>
#include <vector>

#include "net/wire.h"
#include "server/server.h"

// Every datagram the server sent, in order.
struct SentDatagram {
  NetAddress to;
  std::vector<uint8_t> bytes;
};
struct SendCapture {
  std::vector<SentDatagram> sent;
};

inline void capture_send(Server* s, const uint8_t* bytes, size_t n, const NetAddress& to) {
  static_cast<SendCapture*>(s->user)->sent.push_back({to, std::vector<uint8_t>(bytes, bytes + n)});
}

// Points the server's sends at the capture.
inline void capture_install(Server* s, SendCapture* c) {
  s->send = capture_send;
  s->user = c;
}

// 127.0.0.1:port (or another loopback host) without the socket layer.
inline NetAddress loopback_address(int port, uint32_t host = 0x7f000001) {
  NetAddress a;
  auto* in = reinterpret_cast<sockaddr_in*>(&a.storage);
  in->sin_family = AF_INET;
  in->sin_port = htons(static_cast<uint16_t>(port));
  in->sin_addr.s_addr = htonl(host);
  a.length = sizeof(sockaddr_in);
  return a;
}

inline bool same_address(const NetAddress& a, const NetAddress& b) {
  const auto* x = reinterpret_cast<const sockaddr_in*>(&a.storage);
  const auto* y = reinterpret_cast<const sockaddr_in*>(&b.storage);
  return x->sin_family == y->sin_family && x->sin_port == y->sin_port &&
         x->sin_addr.s_addr == y->sin_addr.s_addr;
}

struct FakeClient {
  NetAddress address;
  int state = 0;  // the game client's connection state (0 contacting ... 14 restarting)
  int32_t slot = net_no_slot;
  int32_t id = 0;
  int32_t serial = 0;
  int last_rider = net_no_slot;
  int32_t out_seq = 0;
  std::vector<int> riders_seen;  // rider indexes of the last handshake, in order
  int32_t admitted_value = -1;
  RiderDescription rider;
  std::string password;
  size_t read_from = 0;  // capture index of the first datagram not yet read
};

inline FakeClient fake_client(int port, const std::string& name, const std::string& number = "7",
                              const std::string& bike = "crf450") {
  FakeClient c;
  c.address = loopback_address(port);
  c.rider.bike = bike;
  c.rider.number = number;
  c.rider.name = name;
  return c;
}

// Sends d from the client, with its slot and connection id filled in.
inline void fake_send(Server* s, FakeClient& c, ClientDatagram d, double now) {
  if (d.type != client_contact) {
    d.slot = c.slot;
    d.connection_id = c.id;
  }
  uint8_t buf[net_datagram_max];
  size_t n = client_datagram_write(d, buf, sizeof buf);
  server_handle_datagram(s, buf, n, c.address, now);
}

inline void fake_contact(Server* s, FakeClient& c, double now,
                         int32_t protocol = net_client_protocol) {
  ClientDatagram d;
  d.type = client_contact;
  d.password = !c.password.empty();
  d.protocol = protocol;
  fake_send(s, c, d, now);
}

inline void fake_info(Server* s, FakeClient& c, double now) {
  ClientDatagram d;
  d.type = client_info;
  password_proof(c.password, c.id, d.proof);
  std::string text = rider_description_text(c.rider, net_info_text_max);
  d.payload = reinterpret_cast<const uint8_t*>(text.data());
  d.payload_size = text.size();
  fake_send(s, c, d, now);
}

// Track, ready and restart acknowledgments: a type with the client's serial.
inline void fake_serial(Server* s, FakeClient& c, uint8_t type, double now) {
  ClientDatagram d;
  d.type = type;
  d.serial = c.serial;
  fake_send(s, c, d, now);
}

inline void fake_rider_ack(Server* s, FakeClient& c, double now) {
  ClientDatagram d;
  d.type = client_rider_ack;
  d.serial = c.serial;
  d.last_rider_info = c.last_rider;
  fake_send(s, c, d, now);
}

inline void fake_state(Server* s, FakeClient& c, int32_t tick, int32_t server_tick, double now,
                       uint8_t fill = 0) {
  ClientDatagram d;
  d.type = client_rider_state;
  d.serial = c.serial;
  d.tick = tick;
  d.server_tick = server_tick;
  memset(d.state, fill ? fill : static_cast<uint8_t>(c.slot + 1), sizeof d.state);
  fake_send(s, c, d, now);
}

inline void fake_reliable(Server* s, FakeClient& c, uint8_t kind, const void* payload, size_t n,
                          double now, int32_t sequence = -1) {
  ClientDatagram d;
  d.type = client_reliable;
  d.sequence = sequence >= 0 ? sequence : c.out_seq++;
  d.kind = kind;
  d.payload = static_cast<const uint8_t*>(payload);
  d.payload_size = n;
  fake_send(s, c, d, now);
}

inline void fake_timing(Server* s, FakeClient& c, int32_t index, int32_t tick, double now) {
  uint8_t p[12];
  TimingRecord r{0, index, tick};
  client_timing_write(c.serial, r, p, sizeof p);
  fake_reliable(s, c, reliable_timing, p, sizeof p, now);
}

// The datagrams sent to the client since it last read, decoded (payloads
// point into the capture, which must outlive them and not be cleared).
inline std::vector<ServerDatagram> fake_read(const SendCapture& cap, FakeClient& c) {
  std::vector<ServerDatagram> out;
  for (size_t i = c.read_from; i < cap.sent.size(); i++) {
    const SentDatagram& m = cap.sent[i];
    if (!same_address(m.to, c.address)) continue;
    ServerDatagram d;
    if (server_datagram_read(m.bytes.data(), m.bytes.size(), &d)) out.push_back(d);
  }
  c.read_from = cap.sent.size();
  return out;
}

// Answers what the server sent as the game's client would in each of its
// states, until the client is in sync (state 11: a clock or states on its
// serial arrived) or nothing is left to answer. Reliable messages are
// acknowledged. True when in sync.
inline bool fake_settle(Server* s, SendCapture& cap, FakeClient& c, double now) {
  for (int round = 0; round < 4 * net_rider_slots + 16; round++) {
    std::vector<ServerDatagram> got = fake_read(cap, c);
    bool answered = false;
    for (const ServerDatagram& d : got) {
      bool handshake = c.state == 5 || c.state == 7;
      switch (d.type) {
        case server_accept:
          if (c.state == 0) {
            c.slot = d.slot;
            c.id = d.connection_id;
            c.state = 3;
            fake_info(s, c, now);
            answered = true;
          }
          break;
        case server_track:
          if ((c.state == 3 || c.state == 14) && (c.serial == 0 || c.serial == d.serial)) {
            c.serial = d.serial;
            c.state = 5;
            c.last_rider = net_no_slot;
            c.riders_seen.clear();
            fake_serial(s, c, client_track_ack, now);
            answered = true;
          }
          break;
        case server_rider:
          if (handshake && d.serial == c.serial &&
              (c.last_rider == net_no_slot || d.number > c.last_rider)) {
            c.state = 7;
            c.last_rider = d.number;
            c.riders_seen.push_back(d.number);
            fake_rider_ack(s, c, now);
            answered = true;
          }
          break;
        case server_admitted:
          if (handshake && d.serial == c.serial) {
            c.state = 9;
            c.admitted_value = d.number;
            fake_serial(s, c, client_ready, now);
            answered = true;
          }
          break;
        case server_restart:
          if ((c.state == 9 || c.state == 11) && d.serial > c.serial) {
            c.serial = d.serial;
            c.state = 14;
            fake_serial(s, c, client_restart_ack, now);
            answered = true;
          }
          break;
        case server_reliable: {
          ClientDatagram ack;
          ack.type = client_ack;
          ack.sequence = d.sequence;
          fake_send(s, c, ack, now);
          break;
        }
        case server_clock:
        case server_states:
          if ((c.state == 9 || c.state == 11) && d.serial == c.serial) c.state = 11;
          break;
        default:
          break;
      }
    }
    if (!answered) return c.state == 11;
  }
  return c.state == 11;
}

// Contact to in sync: the slot, the id and the race serial are the client's.
inline bool fake_join(Server* s, SendCapture& cap, FakeClient& c, double now) {
  fake_read(cap, c);
  fake_contact(s, c, now);
  return fake_settle(s, cap, c, now);
}
