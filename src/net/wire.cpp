// The race protocol's datagram layouts, read and written through one bounded
// reader and writer, shared by the game's client and the race server.
#include "net/wire.h"

#include <cstring>

#include "files/files.h"

// On a short read this sets overflow and returns 0; pos needs no reset, because remaining() below
// 1 already means pos is at or past size.
uint8_t WireReader::u8() {
  if (remaining() < 1) {
    overflow = true;
    return 0;
  }
  return data[pos++];
}

int32_t WireReader::i32() {
  if (remaining() < 4) {
    overflow = true;
    // Moving pos to the end makes every later read fail too, so the 1 to 3 leftover bytes of a
    // short field are never read as the start of the next field.
    pos = size;
    return 0;
  }
  // The bytes are assembled least significant first and then reinterpreted as signed, so FE FF FF
  // FF reads as -2 and 01 00 00 00 reads as 1.
  uint32_t v = static_cast<uint32_t>(data[pos]) | static_cast<uint32_t>(data[pos + 1]) << 8 |
               static_cast<uint32_t>(data[pos + 2]) << 16 |
               static_cast<uint32_t>(data[pos + 3]) << 24;
  pos += 4;
  return static_cast<int32_t>(v);
}

void WireReader::bytes(void* out, size_t n) {
  if (remaining() < n) {
    overflow = true;
    pos = size;
    // The destination is zeroed on failure so that the caller's field never holds stale bytes,
    // since callers check overflow only once at the end.
    memset(out, 0, n);
    return;
  }
  memcpy(out, data + pos, n);
  pos += n;
}

// The returned pointer aliases the reader's buffer without copying. A zero-length span always
// succeeds, even at the end, and returns a non-null pointer.
const uint8_t* WireReader::span(size_t n) {
  if (remaining() < n) {
    overflow = true;
    pos = size;
    return nullptr;
  }
  const uint8_t* p = data + pos;
  pos += n;
  return p;
}

void WireWriter::u8(uint8_t v) {
  bytes(&v, 1);
}

void WireWriter::i32(int32_t v) {
  auto u = static_cast<uint32_t>(v);
  // This is the inverse of WireReader::i32: -2 becomes FE FF FF FF, with the least significant
  // byte first.
  uint8_t b[4] = {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8),
                  static_cast<uint8_t>(u >> 16), static_cast<uint8_t>(u >> 24)};
  bytes(b, 4);
}

void WireWriter::bytes(const void* in, size_t n) {
  // Once overflow is set, every later write is dropped, so the buffer keeps only a valid prefix.
  // capacity - pos cannot wrap because pos never passes capacity.
  if (overflow || capacity - pos < n) {
    overflow = true;
    return;
  }
  // The n check lets an empty payload with a null pointer pass without handing null to memcpy.
  if (n) memcpy(data + pos, in, n);
  pos += n;
}

void WireWriter::zeros(size_t n) {
  if (overflow || capacity - pos < n) {
    overflow = true;
    return;
  }
  memset(data + pos, 0, n);
  pos += n;
}

namespace {

// Fixed sizes of the client datagrams; 0 for the types that carry text.
size_t client_fixed_size(uint8_t type) {
  // Each size counts the type byte. For example, the contact datagram is 1 + 1 password + 7
  // padding + 4 protocol = 13 bytes, and the rider state is 1 + slot 4 + id 4 + serial 4 + server
  // tick 4 + tick 4 + 39 state bytes = 60 bytes.
  switch (type) {
    case client_contact:
      return 13;
    case client_track_ack:
      return 13;
    case client_rider_ack:
      return 17;
    case client_ready:
      return 13;
    case client_rider_state:
      return 60;
    case client_restart_ack:
      return 13;
    case client_disconnect:
      return 9;
    case client_ack:
      return 13;
    default:
      return 0;
  }
}

// The information header is type 1 + slot 4 + id 4 + proof 4 + 28 padding = 41 bytes, and the
// reliable header is 1 + 4 + 4 + sequence 4 + kind 1 = 14 bytes. The text follows either header.
constexpr size_t client_info_header = 41;
constexpr size_t client_reliable_header = 14;

}  // namespace

// *out is reset first, so a false return leaves only defaults. The size is checked against the
// type before any field is read, so the fixed layouts cannot run short.
bool client_datagram_read(const uint8_t* data, size_t n, ClientDatagram* out) {
  *out = ClientDatagram{};
  if (!data || n < 1 || n > static_cast<size_t>(net_datagram_max)) return false;
  WireReader r(data, n);
  ClientDatagram& d = *out;
  d.type = r.u8();
  size_t fixed = client_fixed_size(d.type);
  if (fixed) {
    if (n != fixed) return false;
  } else if (d.type == client_info) {
    if (n < client_info_header) return false;
  } else if (d.type == client_reliable) {
    if (n < client_reliable_header) return false;
  } else {
    return false;
  }
  if (d.type == client_contact) {
    d.password = r.u8() != 0;
    // The seven padding bytes are skipped unread, not checked for zero.
    r.span(3 + 4);
    d.protocol = r.i32();
    return !r.overflow;
  }
  d.slot = r.i32();
  d.connection_id = r.i32();
  switch (d.type) {
    case client_info:
      r.bytes(d.proof, 4);
      r.span(28);
      // Everything after the header is the description, and payload points into data, so data must
      // outlive the datagram.
      d.payload_size = r.remaining();
      d.payload = r.span(d.payload_size);
      break;
    case client_track_ack:
    case client_ready:
    case client_restart_ack:
      d.serial = r.i32();
      break;
    case client_rider_ack:
      d.serial = r.i32();
      d.last_rider_info = r.i32();
      break;
    case client_rider_state:
      d.serial = r.i32();
      d.server_tick = r.i32();
      d.tick = r.i32();
      r.bytes(d.state, net_state_bytes);
      break;
    case client_reliable:
      d.sequence = r.i32();
      d.kind = r.u8();
      d.payload_size = r.remaining();
      d.payload = r.span(d.payload_size);
      break;
    case client_ack:
      d.sequence = r.i32();
      break;
    default:
      break;
  }
  return !r.overflow;
}

size_t client_datagram_write(const ClientDatagram& d, uint8_t* out, size_t capacity) {
  // Clamping the capacity means no encoded datagram can exceed the limit that the reader accepts.
  // Too large a payload yields 0 rather than a cut datagram.
  if (capacity > static_cast<size_t>(net_datagram_max)) capacity = net_datagram_max;
  WireWriter w(out, capacity);
  w.u8(d.type);
  if (d.type == client_contact) {
    w.u8(d.password ? 1 : 0);
    w.zeros(3 + 4);
    w.i32(d.protocol);
    return w.overflow ? 0 : w.pos;
  }
  w.i32(d.slot);
  w.i32(d.connection_id);
  switch (d.type) {
    case client_info:
      w.bytes(d.proof, 4);
      w.zeros(28);
      w.bytes(d.payload, d.payload_size);
      break;
    case client_track_ack:
    case client_ready:
    case client_restart_ack:
      w.i32(d.serial);
      break;
    case client_rider_ack:
      w.i32(d.serial);
      w.i32(d.last_rider_info);
      break;
    case client_rider_state:
      w.i32(d.serial);
      w.i32(d.server_tick);
      w.i32(d.tick);
      w.bytes(d.state, net_state_bytes);
      break;
    case client_disconnect:
      break;
    case client_reliable:
      w.i32(d.sequence);
      w.u8(d.kind);
      w.bytes(d.payload, d.payload_size);
      break;
    case client_ack:
      w.i32(d.sequence);
      break;
    default:
      // An unknown type writes nothing usable and reports 0, the same as an overflow.
      return 0;
  }
  return w.overflow ? 0 : w.pos;
}

// Unlike the client side, no exact sizes are enforced. Each type only needs its header to fit, and
// trailing bytes after a type without a payload, such as server_full, are ignored.
bool server_datagram_read(const uint8_t* data, size_t n, ServerDatagram* out) {
  *out = ServerDatagram{};
  if (!data || n < 1 || n > static_cast<size_t>(net_datagram_max)) return false;
  WireReader r(data, n);
  ServerDatagram& d = *out;
  d.type = r.u8();
  // rest() takes all remaining bytes as the payload, so variable text or records are always the
  // datagram's tail.
  auto rest = [&] {
    d.payload_size = r.remaining();
    d.payload = r.span(d.payload_size);
  };
  switch (d.type) {
    case server_full:
    case server_disconnected:
      break;
    case server_accept:
      d.slot = r.i32();
      d.connection_id = r.i32();
      d.protocol = r.i32();
      break;
    case server_track:
      d.serial = r.i32();
      d.race_ticks = r.i32();
      d.laps = r.i32();
      d.start_tick = r.i32();
      r.bytes(d.digest, net_digest_bytes);
      rest();
      break;
    case server_rider:
    case server_admitted:
      d.serial = r.i32();
      d.number = r.i32();
      rest();
      break;
    case server_clock:
      d.serial = r.i32();
      d.server_tick = r.i32();
      d.echo = r.i32();
      break;
    case server_states:
      d.serial = r.i32();
      d.server_tick = r.i32();
      d.echo = r.i32();
      // record_count is stored as sent. It is not compared with payload_size, which the caller
      // must do before walking the records.
      d.record_count = r.i32();
      rest();
      break;
    case server_number:
      d.number = r.i32();
      break;
    case server_restart:
      d.serial = r.i32();
      break;
    case server_kick:
      rest();
      break;
    case server_reliable:
      d.sequence = r.i32();
      d.kind = r.u8();
      rest();
      break;
    case server_ack:
      d.sequence = r.i32();
      break;
    default:
      return false;
  }
  return !r.overflow;
}

size_t server_datagram_write(const ServerDatagram& d, uint8_t* out, size_t capacity) {
  if (capacity > static_cast<size_t>(net_datagram_max)) capacity = net_datagram_max;
  WireWriter w(out, capacity);
  w.u8(d.type);
  switch (d.type) {
    case server_full:
    case server_disconnected:
      break;
    case server_accept:
      w.i32(d.slot);
      w.i32(d.connection_id);
      w.i32(d.protocol);
      break;
    case server_track:
      w.i32(d.serial);
      w.i32(d.race_ticks);
      w.i32(d.laps);
      w.i32(d.start_tick);
      w.bytes(d.digest, net_digest_bytes);
      w.bytes(d.payload, d.payload_size);
      break;
    case server_rider:
    case server_admitted:
      w.i32(d.serial);
      w.i32(d.number);
      w.bytes(d.payload, d.payload_size);
      break;
    case server_clock:
      w.i32(d.serial);
      w.i32(d.server_tick);
      w.i32(d.echo);
      break;
    case server_states:
      w.i32(d.serial);
      w.i32(d.server_tick);
      w.i32(d.echo);
      w.i32(d.record_count);
      w.bytes(d.payload, d.payload_size);
      break;
    case server_number:
      w.i32(d.number);
      break;
    case server_restart:
      w.i32(d.serial);
      break;
    case server_kick:
      w.bytes(d.payload, d.payload_size);
      break;
    case server_reliable:
      w.i32(d.sequence);
      w.u8(d.kind);
      w.bytes(d.payload, d.payload_size);
      break;
    case server_ack:
      w.i32(d.sequence);
      break;
    default:
      return 0;
  }
  return w.overflow ? 0 : w.pos;
}

void state_record_write(const StateRecord& r, uint8_t out[net_state_record_bytes]) {
  WireWriter w(out, net_state_record_bytes);
  // The rider keeps its low 6 bits and the ping fills the upper 26; ping bits above those are
  // lost. For example, rider 5 with ping 3 gives 5 | 3 << 6 = 197.
  uint32_t word = (static_cast<uint32_t>(r.rider) & 63u) | (static_cast<uint32_t>(r.ping) << 6);
  w.i32(static_cast<int32_t>(word));
  w.i32(r.tick);
  w.bytes(r.state, net_state_bytes);
}

StateRecord state_record_read(const uint8_t in[net_state_record_bytes]) {
  // The reader spans exactly the record's 4 + 4 + 39 = 47 bytes, so no field can run short and
  // overflow is not checked.
  WireReader r(in, net_state_record_bytes);
  StateRecord s;
  auto word = static_cast<uint32_t>(r.i32());
  s.rider = static_cast<int>(word & 63u);
  // Shifting the unsigned word gives a ping from 0 to 2^26 - 1, never negative.
  s.ping = static_cast<int>(word >> 6);
  s.tick = r.i32();
  r.bytes(s.state, net_state_bytes);
  return s;
}

size_t client_timing_write(int32_t serial, const TimingRecord& t, uint8_t* out, size_t capacity) {
  WireWriter w(out, capacity);
  // Only serial, index and tick are written, 12 bytes in all; slot has no place in a client
  // record.
  w.i32(serial);
  w.i32(t.index);
  w.i32(t.tick);
  return w.overflow ? 0 : w.pos;
}

bool client_timing_read(const uint8_t* payload, size_t n, int32_t* serial, TimingRecord* t) {
  WireReader r(payload, n);
  *serial = r.i32();
  // The slot is zeroed because the client layout carries none; bytes beyond the first 12 are
  // ignored.
  t->slot = 0;
  t->index = r.i32();
  t->tick = r.i32();
  return !r.overflow;
}

size_t server_timing_write(int32_t serial, const TimingRecord* records, int count, uint8_t* out,
                           size_t capacity) {
  WireWriter w(out, capacity);
  w.i32(serial);
  w.i32(count);
  for (int i = 0; i < count; i++) {
    w.i32(records[i].slot);
    w.i32(records[i].index);
    w.i32(records[i].tick);
  }
  return w.overflow ? 0 : w.pos;
}

bool server_timing_read(const uint8_t* payload, size_t n, int32_t* serial, TimingRecord* records,
                        int max_records, int* count) {
  WireReader r(payload, n);
  *serial = r.i32();
  int32_t claimed = r.i32();
  *count = 0;
  if (r.overflow || claimed < 0) return false;
  // Reading stops at the claimed count, at max_records, or when fewer than 12 bytes remain. For
  // example, a claim of 5 with 30 bytes after the header yields 2 records and still returns true.
  while (*count < claimed && *count < max_records && r.remaining() >= 12) {
    TimingRecord& t = records[(*count)++];
    t.slot = r.i32();
    t.index = r.i32();
    t.tick = r.i32();
  }
  return true;
}

std::string rider_description_text(const RiderDescription& d, size_t space) {
  std::string full = d.bike + "|" + d.gear + "|" + d.graphics + "|" + d.wheel + "|" + d.helmet +
                     "\n" + d.number + "\n" + d.name;
  // space is compared in bytes, with the separators included.
  if (full.size() <= space) return full;
  std::string brief = d.bike + "\n" + d.number + "\n" + d.name;
  // If even the short form is too long, it is cut at space bytes, which can leave a partial number
  // or name.
  if (brief.size() > space) brief.resize(space);
  return brief;
}

RiderDescription rider_description_parse(const uint8_t* text, size_t n) {
  RiderDescription d;
  // A null text is read as empty whatever n says.
  std::string s(reinterpret_cast<const char*>(text), text ? n : 0);
  // Text ends at the first zero byte, as a received datagram's text does.
  if (size_t z = s.find('\0'); z != std::string::npos) s.resize(z);
  size_t line1 = s.find('\n');
  std::string first = s.substr(0, line1);
  std::string* fields[5] = {&d.bike, &d.gear, &d.graphics, &d.wheel, &d.helmet};
  size_t start = 0;
  for (int f = 0; f < 5; f++) {
    // Only the first four fields end at a bar; the fifth takes the rest of the line, extra bars
    // included. For example, "a|b\n12\nBob" gives bike "a", gear "b", empty graphics, wheel and
    // helmet, number "12" and name "Bob".
    size_t bar = f < 4 ? first.find('|', start) : std::string::npos;
    *fields[f] = first.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  // Without a newline, only the texture fields are set, and the number and name stay empty.
  if (line1 == std::string::npos) return d;
  size_t line2 = s.find('\n', line1 + 1);
  d.number =
      s.substr(line1 + 1, line2 == std::string::npos ? std::string::npos : line2 - line1 - 1);
  if (d.number.size() > 3) d.number.resize(3);
  // The name runs to the end of the text, so any further newlines become part of it.
  if (line2 != std::string::npos) d.name = s.substr(line2 + 1);
  return d;
}

void password_proof(const std::string& password, int32_t connection_id, uint8_t out[4]) {
  memset(out, 0, 4);
  // An empty password gives four zero bytes without hashing.
  if (password.empty()) return;
  Digest dg;
  digest_init(&dg);
  digest_update(&dg, password.data(), password.size());
  auto id = static_cast<uint32_t>(connection_id);
  uint8_t le[4] = {static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8),
                   static_cast<uint8_t>(id >> 16), static_cast<uint8_t>(id >> 24)};
  digest_update(&dg, le, 4);
  digest_final(&dg);
  // The first four digest bytes are stored in reverse order.
  out[0] = dg.result[3];
  out[1] = dg.result[2];
  out[2] = dg.result[1];
  out[3] = dg.result[0];
}
