// The race server's connections: the checks every datagram passes before a
// field is used, the handshake from contact to admission, the reliable
// channel in both directions, and the slots' lifetimes.
#include <netinet/in.h>

#include <algorithm>
#include <cstring>

#include "files/files.h"
#include "platform/platform.h"
#include "server/server_local.h"

namespace {

// FNV-1a over the bytes that name an address (family, port, host), salted so
// that nobody outside can choose addresses that share a bucket.
uint64_t address_hash(const NetAddress& a, uint64_t salt) {
  // Starting from the 64-bit FNV-1a offset basis mixed with the per-server salt means one address
  // lands in a different bucket under each salt.
  uint64_t h = 1469598103934665603ull ^ salt;
  // Each byte is XORed into the hash and then multiplied by the 64-bit FNV prime, so both the
  // bytes and their order change the result.
  auto mix = [&h](const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    for (size_t i = 0; i < n; i++) h = (h ^ b[i]) * 1099511628211ull;
  };
  // The family is widened to an int so its bytes are always hashed at the same width, whatever the
  // size of ss_family.
  int family = a.storage.ss_family;
  mix(&family, sizeof family);
  // For IPv4 and IPv6 only the port and host bytes are hashed, not padding, flow info or scope, so
  // two equal addresses that differ only in those bytes share a bucket.
  if (family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(&a.storage);
    mix(&in->sin_port, sizeof in->sin_port);
    mix(&in->sin_addr, sizeof in->sin_addr);
  } else if (family == AF_INET6) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&a.storage);
    mix(&in6->sin6_port, sizeof in6->sin6_port);
    mix(&in6->sin6_addr, sizeof in6->sin6_addr);
  } else {
    // Other families hash the raw storage up to the recorded length, clamped to the storage size
    // so a bad length cannot read past it.
    mix(&a.storage, std::min<size_t>(a.length, sizeof a.storage));
  }
  return h;
}

// Scans every slot, not just the first max_riders, and returns the first in-use slot with this
// address, or -1.
int slot_by_address(const Server* s, const NetAddress& from) {
  for (int i = 0; i < net_rider_slots; i++) {
    if (s->slots[i].state != SlotState::free && net_address_equal(s->slots[i].address, from))
      return i;
  }
  return -1;
}

// Returns the lowest free index below max_riders clamped to 1..net_rider_slots; with max_riders 3
// only slots 0 to 2 can be handed out, and with 0 or less only slot 0.
int slot_free_find(const Server* s) {
  int limit = std::clamp(s->options.max_riders, 1, net_rider_slots);
  for (int i = 0; i < limit; i++)
    if (s->slots[i].state == SlotState::free) return i;
  return -1;
}

// The accept repeats the connection id stored in the slot, so a resend after a lost accept gives
// the client the same id.
void send_accept(Server* s, int slot) {
  ServerDatagram a;
  a.type = server_accept;
  a.slot = slot;
  a.connection_id = s->slots[slot].connection_id;
  a.protocol = net_server_protocol;
  server_send_slot(s, slot, a);
}

// The payload points into text without a terminator; text must stay alive until server_send
// returns.
void send_text_datagram(Server* s, uint8_t type, const std::string& text, const NetAddress& to) {
  ServerDatagram d;
  d.type = type;
  d.payload = reinterpret_cast<const uint8_t*>(text.data());
  d.payload_size = text.size();
  server_send(s, d, to);
}

// Contact from anyone: only here may an unknown address get an answer, and
// never a longer one than the 13 bytes it sent (accept 13, full 1, kick 12).
void contact_handle(Server* s, const ClientDatagram& d, const NetAddress& from, double now) {
  int known = slot_by_address(s, from);
  if (known >= 0) {
    // The accept was lost: the same slot and id again. A contact from an
    // address further along is a stray or a forgery and changes nothing.
    if (s->slots[known].state == SlotState::accepted) send_accept(s, known);
    return;
  }
  // A wrong protocol is refused before a slot is searched for, so old clients never take a slot.
  if (d.protocol != net_client_protocol) {
    static const std::string old_version = "Old version";
    send_text_datagram(s, server_kick, old_version, from);
    server_logf(s, "kick: %s: %s (protocol %d)", net_address_text(from).c_str(),
                old_version.c_str(), d.protocol);
    return;
  }
  int slot = slot_free_find(s);
  if (slot < 0) {
    ServerDatagram full;
    full.type = server_full;
    server_send(s, full, from);
    log_printf("Server full: refused %s\n", net_address_text(from).c_str());
    return;
  }
  ServerSlot& c = s->slots[slot];
  // The slot is wiped before it is filled, so nothing from its previous occupant carries over.
  c = ServerSlot{};
  c.state = SlotState::accepted;
  c.address = from;
  // Every later datagram from this client must carry this id and come from this address, or
  // server_handle_datagram ignores it.
  c.connection_id = server_random_id();
  c.last_heard = now;
  send_accept(s, slot);
  log_printf("Contact from %s: slot %d\n", net_address_text(from).c_str(), slot);
}

void send_admitted(Server* s, int slot) {
  ServerSlot& c = s->slots[slot];
  // The description is capped below net_datagram_max so the admission fits one datagram.
  std::string text = rider_description_text(c.rider, net_datagram_max - 9);
  ServerDatagram d;
  d.type = server_admitted;
  d.serial = c.serial;
  d.number = c.admitted_value;
  d.payload = reinterpret_cast<const uint8_t*>(text.data());
  d.payload_size = text.size();
  server_send_slot(s, slot, d);
}

// Queues one reliable setting per line, "name value" text: bias, then scale, then no_arcade only
// when it is set; the client receives them in this order because their sequences follow it.
void settings_queue(Server* s, int slot, double now) {
  char line[64];
  int n = snprintf(line, sizeof line, "off_course_bias %f", s->options.off_course_bias);
  reliable_queue(s, slot, reliable_setting, line, static_cast<size_t>(n), now);
  n = snprintf(line, sizeof line, "off_course_scale %f", s->options.off_course_scale);
  reliable_queue(s, slot, reliable_setting, line, static_cast<size_t>(n), now);
  if (s->options.no_arcade) reliable_queue(s, slot, reliable_setting, "no_arcade", 9, now);
}

// Answers a track or rider acknowledgment: the next rider after `last`
// (-1: none yet) that the slot's race shows, or the admission after the last.
void handshake_next(Server* s, int slot, int last, double now) {
  // One rider goes out per acknowledgment: with slots 0 to 3 all shown and this slot 1, the track
  // ack sends rider 0, its ack sends rider 2, then 3, and the ack of 3 admits.
  ServerSlot& c = s->slots[slot];
  if (c.state == SlotState::handshake) {
    for (int j = last + 1; j < net_rider_slots; j++) {
      if (j == slot || !race_shows(s, c.serial, j)) continue;
      std::string text = rider_description_text(s->slots[j].rider, net_datagram_max - 9);
      ServerDatagram d;
      d.type = server_rider;
      d.serial = c.serial;
      d.number = j;
      d.payload = reinterpret_cast<const uint8_t*>(text.data());
      d.payload_size = text.size();
      server_send_slot(s, slot, d);
      return;
    }
    // Admission happens once per handshake; the value is stored so a repeated acknowledgment
    // resends the same admission.
    c.admitted_value = race_admit(s, slot, now);
    c.state = SlotState::admitted;
    // settings_sent is not cleared by a restart, so the settings are queued once for the slot's
    // lifetime.
    if (!c.settings_sent) {
      c.settings_sent = true;
      settings_queue(s, slot, now);
    }
  }
  // Reached in the admitted state too: a client whose admission was lost acknowledges again and
  // gets it resent unchanged.
  send_admitted(s, slot);
}

void info_handle(Server* s, int slot, const ClientDatagram& d, double now) {
  ServerSlot& c = s->slots[slot];
  if (c.state == SlotState::handshake) {
    handshake_send_track(s, slot, now);  // the track message was lost
    return;
  }
  // Only a freshly accepted slot may describe itself; later states have nothing to do with a
  // repeated info.
  if (c.state != SlotState::accepted) return;
  if (!s->options.password.empty()) {
    uint8_t expected[4];
    // The expected 4-byte proof depends on the slot's connection id, so a proof made for one
    // connection does not match another.
    password_proof(s->options.password, c.connection_id, expected);
    if (memcmp(expected, d.proof, sizeof expected) != 0) {
      static const std::string wrong = "Wrong password";
      send_text_datagram(s, server_kick, wrong, c.address);
      server_logf(s, "kick: slot %d from %s: %s", slot, net_address_text(c.address).c_str(),
                  wrong.c_str());
      // The slot is freed at once, so the next contact from this address is treated as a newcomer.
      c = ServerSlot{};
      return;
    }
  }
  c.rider = rider_description_parse(d.payload, d.payload_size);
  // described lets the slot's reliable messages be acknowledged and makes it a receiver of
  // broadcast chat.
  c.described = true;
  c.state = SlotState::handshake;
  server_logf(s, "join: %s #%s %s from %s", server_slot_label(s, slot).c_str(),
              server_text_clean(c.rider.number).c_str(), server_text_clean(c.rider.bike).c_str(),
              net_address_text(c.address).c_str());
  // Before the gate drops every newcomer restarts the warm-up, so that every
  // rider learns every other one in its handshake.
  if (s->race.phase == RacePhase::none || s->race.phase == RacePhase::warmup) race_new(s, now);
  // The serial is read after race_new, so the slot joins the race just begun when the warm-up
  // restarted.
  c.serial = s->race.serial;
  handshake_send_track(s, slot, now);
}

// The client has loaded its race: from now on it gets clocks, states and timing.
void sync_begin(Server* s, int slot, double now) {
  ServerSlot& c = s->slots[slot];
  // Runs once per race: ready and state datagrams both call it, and restart_ack_handle clears
  // in_sync so the next race starts over.
  if (c.in_sync) return;
  c.in_sync = true;
  std::fill(std::begin(c.sent_tick), std::end(c.sent_tick), 0);
  race_catch_up(s, slot, now);
}

void ready_handle(Server* s, int slot, const ClientDatagram& d, double now) {
  ServerSlot& c = s->slots[slot];
  // A ready for any serial but the slot's own is stale and ignored.
  if (c.state != SlotState::admitted || d.serial != c.serial) return;
  // The slot was admitted into a race the server has since replaced, so it is told of the restart
  // instead of being synced.
  if (c.serial != s->race.serial) {
    race_restart_send(s, slot, now);
    return;
  }
  sync_begin(s, slot, now);
  clock_send(s, slot, now);
}

void state_handle(Server* s, int slot, const ClientDatagram& d, double now) {
  ServerSlot& c = s->slots[slot];
  if (c.state != SlotState::admitted || d.serial != c.serial || c.serial != s->race.serial) return;
  sync_begin(s, slot, now);
  // echo only grows, so reordered datagrams never move it back.
  if (d.tick > c.echo) c.echo = d.tick;
  int64_t tick = server_race_tick(s, now);
  // Only a positive echo of a tick the server has reached counts; tick 1000 with server_tick 940
  // gives a ping of 60 ticks, and the result is capped at 2^26 - 1.
  if (d.server_tick > 0 && d.server_tick <= tick)
    c.ping = static_cast<int>(std::min<int64_t>(tick - d.server_tick, (1 << 26) - 1));
  // Only the racers' bikes exist on the other clients.
  if (!c.racer || d.tick <= 0 || (c.has_state && d.tick <= c.state_tick)) return;
  c.has_state = true;
  c.state_tick = d.tick;
  // A fixed net_state_bytes are copied, whatever the client's state holds.
  memcpy(c.rider_state, d.state, net_state_bytes);
}

void restart_ack_handle(Server* s, int slot, const ClientDatagram& d, double now) {
  ServerSlot& c = s->slots[slot];
  if (c.state == SlotState::handshake && d.serial == c.serial) {
    handshake_send_track(s, slot, now);  // the track message was lost
    return;
  }
  // The serial is one this server has announced: newer than the slot's and
  // not beyond the current race (the client may have taken an earlier
  // restart; it finishes that handshake first).
  if (c.state != SlotState::admitted || d.serial <= c.serial || d.serial > s->race.serial) return;
  // Only the per-race fields are reset; the reliable streams, sequences and settings_sent survive
  // the restart.
  c.state = SlotState::handshake;
  c.serial = d.serial;
  c.racer = false;
  c.in_sync = false;
  c.has_state = false;
  c.echo = 0;
  c.restart_sent = -1;
  c.clock_sent = -1;
  c.timing_out.clear();
  handshake_send_track(s, slot, now);
}

void reliable_deliver(Server* s, int slot, uint8_t kind, const uint8_t* payload, size_t n,
                      double now) {
  ServerSlot& c = s->slots[slot];
  switch (kind) {
    case reliable_timing: {
      int32_t serial;
      TimingRecord r;
      // A timing record is taken only at exactly 12 bytes and only when it reads correctly;
      // anything else is consumed and dropped.
      if (n == 12 && client_timing_read(payload, n, &serial, &r))
        race_timing(s, slot, serial, r, now);
      break;
    }
    case reliable_rider_info:
      c.rider = rider_description_parse(payload, n);
      log_printf("Slot %d describes its rider again: %s\n", slot,
                 server_text_clean(c.rider.name).c_str());
      break;
    case reliable_text: {
      // Chat beyond the slot's token bucket is dropped silently, though reliable_handle has
      // already acknowledged it.
      if (!token_take(&c.chat_bucket, now, server_chat_rate, server_chat_burst)) break;
      // The text is cut at net_chat_max bytes and then at its first NUL.
      std::string text(reinterpret_cast<const char*>(payload),
                       std::min<size_t>(n, static_cast<size_t>(net_chat_max)));
      if (size_t z = text.find('\0'); z != std::string::npos) text.resize(z);
      std::string line = server_text_clean(c.rider.name) + ": " + server_text_clean(text);
      log_printf("Chat: %s\n", line.c_str());
      server_broadcast_text(s, line, now);
      break;
    }
    case reliable_restart_request:
      race_restart_request(s, slot, now);
      break;
    default:
      break;
  }
}

// Client type 17: always acknowledged; delivered once each, in order; held
// when early, but never more than server_held_max ahead.
void reliable_handle(Server* s, int slot, const ClientDatagram& d, double now) {
  ServerSlot& c = s->slots[slot];
  // Before a rider is described nothing is acknowledged, so the client keeps resending.
  if (!c.described) return;
  // The difference is taken in 64 bits so sequences far apart cannot overflow.
  int64_t ahead = static_cast<int64_t>(d.sequence) - c.in_next_seq;
  if (ahead > server_held_max) return;  // not acknowledged: sent again later
  ServerDatagram ack;
  ack.type = server_ack;
  ack.sequence = d.sequence;
  server_send_slot(s, slot, ack);
  // A sequence already delivered is acknowledged again, its earlier ack having been lost, but not
  // delivered twice.
  if (ahead < 0) return;
  // held stays sorted by sequence with no duplicates; since every entry is 1 to server_held_max
  // ahead, it never holds more than server_held_max entries.
  if (ahead > 0) {
    auto at = std::lower_bound(c.held.begin(), c.held.end(), d.sequence,
                               [](const ServerHeld& h, int32_t q) { return h.sequence < q; });
    if (at != c.held.end() && at->sequence == d.sequence) return;
    c.held.insert(
        at, {d.sequence, d.kind, std::vector<uint8_t>(d.payload, d.payload + d.payload_size)});
    return;
  }
  // With in_next_seq 10 and 12 held, receiving 11 delivers it, then 12 from held, leaving
  // in_next_seq at 13.
  c.in_next_seq++;
  reliable_deliver(s, slot, d.kind, d.payload, d.payload_size, now);
  // Delivery may have freed the slot (never today, but a kick could).
  while (c.state != SlotState::free && !c.held.empty() &&
         c.held.front().sequence == c.in_next_seq) {
    ServerHeld h = std::move(c.held.front());
    c.held.erase(c.held.begin());
    c.in_next_seq++;
    reliable_deliver(s, slot, h.kind, h.payload.data(), h.payload.size(), now);
  }
}

void ack_handle(Server* s, int slot, const ClientDatagram& d) {
  ServerSlot& c = s->slots[slot];
  // Only the first server_out_window entries can have been sent, so an ack is matched only there.
  size_t window = std::min<size_t>(c.out.size(), server_out_window);
  for (size_t i = 0; i < window; i++) {
    // An entry never sent (send_time -1) is not removed by an ack that happens to name its
    // sequence.
    if (c.out[i].sequence == d.sequence && c.out[i].send_time >= 0) {
      // Erasing the acknowledged entry slides the window, letting reliable_pump send the next
      // queued one.
      c.out.erase(c.out.begin() + static_cast<long>(i));
      return;
    }
  }
}

}  // namespace

void server_send(Server* s, const ServerDatagram& d, const NetAddress& to) {
  uint8_t buf[net_datagram_max];
  size_t n = server_datagram_write(d, buf, sizeof buf);
  // A datagram that cannot be encoded, or a server with no send hook, is neither sent nor counted.
  if (n == 0 || !s->send) return;
  s->stats.sent++;
  s->stats.sent_bytes += n;
  s->send(s, buf, n, to);
}

void server_send_slot(Server* s, int slot, const ServerDatagram& d) {
  server_send(s, d, s->slots[slot].address);
}

void reliable_queue(Server* s, int slot, uint8_t kind, const void* payload, size_t n, double now) {
  ServerSlot& c = s->slots[slot];
  if (c.state == SlotState::free) return;
  // The queue is bounded at server_out_queue_max; one message refused marks the whole stream
  // broken.
  if (c.out.size() >= static_cast<size_t>(server_out_queue_max)) {
    c.overflowed = true;  // the stream cannot skip a message: the client goes at the next tick
    return;
  }
  ServerDatagram d;
  d.type = server_reliable;
  d.sequence = c.out_next_seq;
  d.kind = kind;
  d.payload = static_cast<const uint8_t*>(payload);
  d.payload_size = n;
  uint8_t buf[net_datagram_max];
  // The message is encoded once and its bytes kept, so every resend is identical.
  size_t len = server_datagram_write(d, buf, sizeof buf);
  // A message that cannot be encoded does not use up a sequence number, so the stream has no gap.
  if (len == 0) return;
  c.out_next_seq++;
  ServerReliable m;
  m.sequence = d.sequence;
  m.bytes.assign(buf, buf + len);
  m.send_time = -1;
  c.out.push_back(std::move(m));
  // Sending at once means a message queued into an open window goes out without waiting for the
  // next pump.
  reliable_pump(s, slot, now);
}

void reliable_pump(Server* s, int slot, double now) {
  ServerSlot& c = s->slots[slot];
  size_t window = std::min<size_t>(c.out.size(), server_out_window);
  for (size_t i = 0; i < window; i++) {
    ServerReliable& m = c.out[i];
    // An entry is sent when it was never sent or when server_resend_interval has passed since its
    // last send; anything else in the window waits for its ack.
    if (m.send_time >= 0 && m.send_time + server_resend_interval > now) continue;
    m.send_time = now;
    // send_time is set even without a send hook, so the entry still follows the resend timing.
    if (!s->send) continue;
    s->stats.sent++;
    s->stats.sent_bytes += m.bytes.size();
    s->send(s, m.bytes.data(), m.bytes.size(), c.address);
  }
}

void server_broadcast_text(Server* s, const std::string& text, double now) {
  // The text is cut to server_reliable_payload_max and goes to every described slot, including the
  // one that sent it.
  size_t n = std::min<size_t>(text.size(), server_reliable_payload_max);
  for (int i = 0; i < net_rider_slots; i++) {
    if (s->slots[i].described) reliable_queue(s, i, reliable_text, text.data(), n, now);
  }
}

void slot_drop(Server* s, int slot, const char* why, bool tell, double now) {
  (void)now;
  ServerSlot& c = s->slots[slot];
  if (c.state == SlotState::free) return;
  if (tell) {
    ServerDatagram d;
    d.type = server_disconnected;
    server_send_slot(s, slot, d);
  }
  // Slots that never described a rider have no label, so the address is logged instead.
  if (c.described) {
    server_logf(s, "%s: %s", why, server_slot_label(s, slot).c_str());
  } else {
    log_printf("%s: slot %d (%s) before describing a rider\n", why, slot,
               net_address_text(c.address).c_str());
  }
  // The race is told while the slot still holds its fields; the wipe comes after.
  race_rider_left(s, slot);
  c = ServerSlot{};
}

// Sent at the start of each handshake and again whenever a repeated info or restart acknowledgment
// shows it was lost; the payload is the track directory.
void handshake_send_track(Server* s, int slot, double now) {
  (void)now;
  ServerSlot& c = s->slots[slot];
  ServerDatagram d;
  d.type = server_track;
  d.serial = c.serial;
  d.race_ticks = s->race.race_ticks;
  d.laps = s->race.laps;
  d.start_tick = s->race.start_tick;
  memcpy(d.digest, s->digest, net_digest_bytes);
  d.payload = reinterpret_cast<const uint8_t*>(s->track_dir.data());
  d.payload_size = s->track_dir.size();
  server_send_slot(s, slot, d);
}

void server_handle_datagram(Server* s, const uint8_t* data, size_t n, const NetAddress& from,
                            double now) {
  s->stats.received++;
  s->stats.received_bytes += n;
  // Every datagram, even one that later fails to parse, costs a token from its address's bucket,
  // and addresses sharing a bucket share its tokens.
  uint64_t h = address_hash(from, s->bucket_salt);
  if (!token_take(&s->buckets[h % server_rate_buckets], now, server_rate, server_burst)) {
    s->stats.rate_limited++;
    return;
  }
  ClientDatagram d;
  if (!client_datagram_read(data, n, &d)) {
    s->stats.ignored++;
    return;
  }
  // Contact is the only type answered without a slot; its handler keeps its answers no longer than
  // the request.
  if (d.type == client_contact) {
    contact_handle(s, d, from, now);
    return;
  }
  // Everything else must name a slot that is in use, carry its connection
  // id and come from the address that slot was given to.
  if (d.slot < 0 || d.slot >= net_rider_slots) {
    s->stats.ignored++;
    return;
  }
  int slot = d.slot;
  ServerSlot& c = s->slots[slot];
  if (c.state == SlotState::free || c.connection_id != d.connection_id ||
      !net_address_equal(c.address, from)) {
    s->stats.ignored++;
    return;
  }
  // last_heard moves only for datagrams that passed every check above.
  c.last_heard = now;
  switch (d.type) {
    case client_info:
      info_handle(s, slot, d, now);
      break;
    case client_track_ack:
      // In the handshake this starts the rider list from the beginning; in the admitted state it
      // resends the admission; once in sync it is ignored.
      if ((c.state == SlotState::handshake || c.state == SlotState::admitted) &&
          d.serial == c.serial && !c.in_sync)
        handshake_next(s, slot, -1, now);
      break;
    case client_rider_ack:
      // last_rider_info is checked against the slot range before handshake_next uses it as a
      // starting index.
      if ((c.state == SlotState::handshake || c.state == SlotState::admitted) &&
          d.serial == c.serial && !c.in_sync && d.last_rider_info >= 0 &&
          d.last_rider_info < net_rider_slots)
        handshake_next(s, slot, d.last_rider_info, now);
      break;
    case client_ready:
      ready_handle(s, slot, d, now);
      break;
    case client_rider_state:
      state_handle(s, slot, d, now);
      break;
    case client_restart_ack:
      restart_ack_handle(s, slot, d, now);
      break;
    case client_disconnect:
      slot_drop(s, slot, "leave", true, now);
      break;
    case client_reliable:
      reliable_handle(s, slot, d, now);
      break;
    case client_ack:
      ack_handle(s, slot, d);
      break;
    default:
      s->stats.ignored++;
      break;
  }
}
