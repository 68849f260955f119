// The datagram layouts shared by the client and the server: sizes, field
// offsets, refusal of short or oversized datagrams, and the text forms.
#include "net/wire.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "files/files.h"

namespace {

// Reads four bytes as a little-endian signed 32-bit value. The top byte is widened to uint32_t
// before the shift by 24 so it does not shift into the sign bit of int. For example, bytes C0 1D
// FE FF give 0xFFFE1DC0, which is -123456.
int32_t le32(const uint8_t* p) {
  return static_cast<int32_t>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24);
}

// When text is true, bytes past size are taken as a payload, so a longer datagram of that type is
// still accepted.
struct ClientSizeCase {
  uint8_t type;
  size_t size;  // the fixed size, or the smallest for the text-carrying types
  bool text;
};

// Each type written with default fields must come out at exactly this size. For client_rider_state
// that is 21 header bytes plus the state bytes, 60 in all.
const ClientSizeCase client_sizes[] = {
    {client_contact, 13, false},     {client_info, 41, true},       {client_track_ack, 13, false},
    {client_rider_ack, 17, false},   {client_ready, 13, false},     {client_rider_state, 60, false},
    {client_restart_ack, 13, false}, {client_disconnect, 9, false}, {client_reliable, 14, true},
    {client_ack, 13, false},
};

TEST(WireTest, ClientDatagramsHaveTheirSizesAndRefuseOthers) {
  for (const ClientSizeCase& c : client_sizes) {
    SCOPED_TRACE(static_cast<int>(c.type));
    ClientDatagram d;
    d.type = c.type;
    uint8_t buf[net_datagram_max];
    // Writing a default datagram of each type gives its base size. The reader must accept exactly
    // that size, refuse one byte fewer, and accept one byte more only for the text-carrying types.
    ASSERT_EQ(client_datagram_write(d, buf, sizeof buf), c.size);
    ClientDatagram back;
    EXPECT_TRUE(client_datagram_read(buf, c.size, &back));
    EXPECT_FALSE(client_datagram_read(buf, c.size - 1, &back)) << "one byte short";
    std::vector<uint8_t> longer(buf, buf + c.size);
    longer.push_back(0);
    EXPECT_EQ(client_datagram_read(longer.data(), longer.size(), &back), c.text)
        << "one byte more is text only where the type carries text";
  }
  // One byte over net_datagram_max is refused even for client_reliable, which otherwise takes any
  // payload length.
  std::vector<uint8_t> huge(net_datagram_max + 1, 0);
  huge[0] = client_reliable;
  ClientDatagram back;
  EXPECT_FALSE(client_datagram_read(huge.data(), huge.size(), &back));
  // These type bytes are expected to be refused at every fixed client size (9, 13, 17 and 60), so
  // a size match alone never makes a datagram valid.
  for (int type : {1, 2, 4, 6, 8, 10, 12, 13, 16, 19, 255}) {
    uint8_t b[64] = {static_cast<uint8_t>(type)};
    for (size_t n : {size_t{9}, size_t{13}, size_t{17}, size_t{60}})
      EXPECT_FALSE(client_datagram_read(b, n, &back)) << "type " << type;
  }
}

TEST(WireTest, ClientFieldsSitAtTheirOffsets) {
  // The layout is checked byte by byte: type at 0, slot at 1, connection_id at 5, serial at 9,
  // server_tick at 13, tick at 17, and the state bytes from 21 through 59.
  ClientDatagram d;
  d.type = client_rider_state;
  d.slot = 7;
  d.connection_id = -123456;
  d.serial = 3;
  d.server_tick = 4096;
  d.tick = 4100;
  for (int i = 0; i < net_state_bytes; i++) d.state[i] = static_cast<uint8_t>(i + 1);
  uint8_t buf[64];
  ASSERT_EQ(client_datagram_write(d, buf, sizeof buf), 60u);
  EXPECT_EQ(buf[0], 11);
  EXPECT_EQ(le32(buf + 1), 7);
  EXPECT_EQ(le32(buf + 5), -123456);
  EXPECT_EQ(le32(buf + 9), 3);
  EXPECT_EQ(le32(buf + 13), 4096);
  EXPECT_EQ(le32(buf + 17), 4100);
  EXPECT_EQ(buf[21], 1);
  EXPECT_EQ(buf[59], 39);

  // In a contact datagram the password flag is the single byte at offset 1, the next three bytes
  // are zero, and the protocol number is the little-endian word at offset 9.
  ClientDatagram c;
  c.type = client_contact;
  c.password = true;
  c.protocol = net_client_protocol;
  ASSERT_EQ(client_datagram_write(c, buf, sizeof buf), 13u);
  EXPECT_EQ(buf[1], 1);
  EXPECT_EQ(buf[2] | buf[3] | buf[4], 0);
  EXPECT_EQ(le32(buf + 9), 11);

  // For client_info the four proof bytes sit at offsets 9 through 12, and the text payload follows
  // the 41-byte header. Reading the datagram back must give the same slot, connection id and
  // payload bytes.
  ClientDatagram info;
  info.type = client_info;
  info.slot = 2;
  info.connection_id = 99;
  memcpy(info.proof, "\x01\x02\x03\x04", 4);
  const char text[] = "yz250f||||\n12\nAnn";
  info.payload = reinterpret_cast<const uint8_t*>(text);
  info.payload_size = strlen(text);
  size_t n = client_datagram_write(info, buf, sizeof buf);
  ASSERT_EQ(n, 41 + strlen(text));
  EXPECT_EQ(buf[9], 1);
  EXPECT_EQ(buf[12], 4);
  EXPECT_EQ(memcmp(buf + 41, text, strlen(text)), 0);
  ClientDatagram back;
  ASSERT_TRUE(client_datagram_read(buf, n, &back));
  EXPECT_EQ(back.slot, 2);
  EXPECT_EQ(back.connection_id, 99);
  ASSERT_EQ(back.payload_size, strlen(text));
  EXPECT_EQ(memcmp(back.payload, text, back.payload_size), 0);
}

TEST(WireTest, ServerHeadersMustBeWhole) {
  // Header sizes include the type byte. A header can only be cut short when it has more than the
  // type byte, hence the guard on c.header > 1 below.
  struct Case {
    uint8_t type;
    size_t header;  // bytes including the type byte
  } cases[] = {{server_full, 1},         {server_accept, 13},  {server_track, 37},
               {server_rider, 9},        {server_admitted, 9}, {server_clock, 13},
               {server_states, 17},      {server_number, 5},   {server_restart, 5},
               {server_disconnected, 1}, {server_kick, 1},     {server_reliable, 6},
               {server_ack, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.type));
    ServerDatagram d;
    d.type = c.type;
    uint8_t buf[net_datagram_max];
    ASSERT_EQ(server_datagram_write(d, buf, sizeof buf), c.header);
    ServerDatagram back;
    EXPECT_TRUE(server_datagram_read(buf, c.header, &back));
    if (c.header > 1) EXPECT_FALSE(server_datagram_read(buf, c.header - 1, &back));
  }
  // A type byte of 3 is not a server type, and it is refused even though 16 bytes would cover most
  // headers.
  uint8_t unknown[16] = {3};
  ServerDatagram back;
  EXPECT_FALSE(server_datagram_read(unknown, sizeof unknown, &back));
}

TEST(WireTest, TrackAndStatesRoundTrip) {
  // A track datagram carries start_tick at offset 13 and the digest from offset 17. The track name
  // follows as the payload after the 37-byte header.
  ServerDatagram t;
  t.type = server_track;
  t.serial = 4;
  t.race_ticks = 7680;
  t.laps = 2;
  t.start_tick = 1921;
  for (int i = 0; i < net_digest_bytes; i++) t.digest[i] = static_cast<uint8_t>(0xA0 + i);
  const char name[] = "rabbithill";
  t.payload = reinterpret_cast<const uint8_t*>(name);
  t.payload_size = strlen(name);
  uint8_t buf[net_datagram_max];
  size_t n = server_datagram_write(t, buf, sizeof buf);
  ASSERT_EQ(n, 37 + strlen(name));
  EXPECT_EQ(le32(buf + 13), 1921);
  EXPECT_EQ(buf[17], 0xA0);
  ServerDatagram back;
  ASSERT_TRUE(server_datagram_read(buf, n, &back));
  EXPECT_EQ(back.race_ticks, 7680);
  EXPECT_EQ(back.laps, 2);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(back.payload), back.payload_size), name);

  StateRecord r;
  r.rider = 63;
  r.ping = 40;
  r.tick = 5000;
  r.state[0] = 9;
  r.state[38] = 77;
  uint8_t rec[net_state_record_bytes];
  state_record_write(r, rec);
  // The first word packs rider into its low 6 bits and ping above them, so 63 | 40 << 6 gives 63 +
  // 2560 = 2623.
  EXPECT_EQ(le32(rec), 63 | 40 << 6);
  StateRecord rb = state_record_read(rec);
  EXPECT_EQ(rb.rider, 63);
  EXPECT_EQ(rb.ping, 40);
  EXPECT_EQ(rb.tick, 5000);
  EXPECT_EQ(rb.state[38], 77);
}

TEST(WireTest, WritesThatDoNotFitAreRefused) {
  // A 2000-byte kick payload does not fit, and the writer returns 0 rather than truncating. A
  // payload of net_datagram_max - 1 plus the type byte fills exactly net_datagram_max.
  std::vector<uint8_t> big(2000, 'x');
  ServerDatagram k;
  k.type = server_kick;
  k.payload = big.data();
  k.payload_size = big.size();
  uint8_t buf[2048];
  EXPECT_EQ(server_datagram_write(k, buf, sizeof buf), 0u) << "never more than 1023 bytes";
  k.payload_size = net_datagram_max - 1;
  EXPECT_EQ(server_datagram_write(k, buf, sizeof buf), static_cast<size_t>(net_datagram_max));
}

TEST(WireTest, TimingBatchesHandOnlyWhatIsPresent) {
  // The batch is an 8-byte header (serial at offset 0, count at offset 4) plus 12 bytes per
  // record, so three records give 44 bytes.
  TimingRecord recs[3] = {{1, 0, 100}, {2, 5, 900}, {3, 6, 1000}};
  uint8_t buf[128];
  size_t n = server_timing_write(9, recs, 3, buf, sizeof buf);
  ASSERT_EQ(n, 8u + 36u);
  TimingRecord out[8];
  int32_t serial = 0;
  int count = 0;
  // Dropping the last 12 bytes leaves the third record claimed but absent. The reader then returns
  // only the two whole records instead of failing.
  ASSERT_TRUE(server_timing_read(buf, n - 12, &serial, out, 8, &count));
  EXPECT_EQ(serial, 9);
  EXPECT_EQ(count, 2) << "the third record is claimed but cut off";
  EXPECT_EQ(out[1].index, 5);
  buf[4] = 0xFF, buf[5] = 0xFF, buf[6] = 0xFF, buf[7] = 0xFF;  // count -1
  EXPECT_FALSE(server_timing_read(buf, n, &serial, out, 8, &count));
  EXPECT_FALSE(server_timing_read(buf, 6, &serial, out, 8, &count)) << "a short header";
}

TEST(WireTest, DescriptionsSplitAndShorten) {
  // The text joins bike, gear, the empty third field, wheels and helmet with '|', then adds number
  // and name on their own lines. With a limit of 30 the full 60-character form is too long, and
  // only the bike is kept before the number and name.
  RiderDescription d{"crf250(2008)", "gear_red", "",         "wheels_black",
                     "helmet_blue",  "12",       "Ann Rider"};
  EXPECT_EQ(rider_description_text(d, 982),
            "crf250(2008)|gear_red||wheels_black|helmet_blue\n12\nAnn Rider");
  EXPECT_EQ(rider_description_text(d, 30), "crf250(2008)\n12\nAnn Rider");

  struct Case {
    const char* text;
    RiderDescription want;
  } cases[] = {
      {"a|b|c|d|e\n123\nName here", {"a", "b", "c", "d", "e", "123", "Name here"}},
      {"bike\n7\nZed", {"bike", "", "", "", "", "7", "Zed"}},
      {"a|b|c|d|e|f\n12345\nX", {"a", "b", "c", "d", "e|f", "123", "X"}},
      {"only", {"only", "", "", "", "", "", ""}},
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    RiderDescription got =
        rider_description_parse(reinterpret_cast<const uint8_t*>(c.text), strlen(c.text));
    EXPECT_EQ(got.bike, c.want.bike);
    EXPECT_EQ(got.gear, c.want.gear);
    EXPECT_EQ(got.helmet, c.want.helmet);
    EXPECT_EQ(got.number, c.want.number);
    EXPECT_EQ(got.name, c.want.name);
  }
}

TEST(WireTest, PasswordProofIsTheDigestsFirstBytesReversed) {
  uint8_t proof[4];
  password_proof("", 1234, proof);
  EXPECT_EQ(proof[0] | proof[1] | proof[2] | proof[3], 0);

  password_proof("secret", 0x01020304, proof);
  // The digest covers the password bytes followed by the connection id in little-endian order, so
  // 0x01020304 adds 4, 3, 2, 1. The proof is the digest's first four bytes in reverse order.
  Digest d;
  digest_init(&d);
  const uint8_t bytes[] = {'s', 'e', 'c', 'r', 'e', 't', 4, 3, 2, 1};
  digest_update(&d, bytes, sizeof bytes);
  digest_final(&d);
  EXPECT_EQ(proof[0], d.result[3]);
  EXPECT_EQ(proof[1], d.result[2]);
  EXPECT_EQ(proof[2], d.result[1]);
  EXPECT_EQ(proof[3], d.result[0]);
  uint8_t other[4];
  password_proof("secret", 0x01020305, other);
  EXPECT_NE(memcmp(proof, other, 4), 0) << "the proof depends on the connection id";
}

}  // namespace
