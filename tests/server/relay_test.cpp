// The race server's relaying and channels: rider states to the other
// clients only, packed into datagrams the client can take; timing records to
// the others and to latecomers; chat, settings and the reliable channel's
// order; and what strangers and floods get back.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "server_fixture.h"

namespace {

// Fixture for the relay tests, adding one helper that reads a client's new datagrams, acknowledges
// the reliable ones and keeps those of one kind.
class RelayTest : public ServerFixture {
 protected:
  // The reliable messages of one kind sent to the client since it last read,
  // acknowledged as the client would.
  std::vector<ServerDatagram> reliable_of(FakeClient& c, uint8_t kind) {
    std::vector<ServerDatagram> out;
    // fake_read yields only the datagrams this client has not read yet, so calling the helper
    // twice never returns the same message twice.
    for (const ServerDatagram& d : fake_read(cap, c)) {
      if (d.type != server_reliable) continue;
      // Every reliable datagram is acknowledged whatever its kind, so filtering by kind never
      // leaves other kinds unacknowledged.
      ClientDatagram ack;
      ack.type = client_ack;
      ack.sequence = d.sequence;
      fake_send(&server, c, ack, now);
      if (d.kind == kind) out.push_back(d);
    }
    return out;
  }
};

// Every slot is filled and each client must receive the states of all the others, split so that no
// datagram exceeds net_datagram_max.
TEST_F(RelayTest, SixtyThreeOtherRacersArePackedIntoDatagramsOfAtMost1023Bytes) {
  start();
  std::vector<FakeClient> clients;
  // Distinct ports 41000 + i make each client a separate address.
  for (int i = 0; i < net_rider_slots; i++)
    clients.push_back(fake_client(41000 + i, "Rider " + std::to_string(i)));
  std::vector<FakeClient*> all;
  for (FakeClient& c : clients) all.push_back(&c);
  join_all(all);
  int32_t tick = static_cast<int32_t>(server_race_tick(&server, now));
  // Each state's tick is offset by the sender's slot, so a relayed record can be matched to its
  // rider by its tick alone.
  for (FakeClient& c : clients) fake_state(&server, c, tick + c.slot, tick, now);
  // Drains join and settle traffic, so the reads below see only what the advance produces; mark
  // does the same for the size check.
  for (FakeClient& c : clients) fake_read(cap, c);
  size_t mark = cap.sent.size();
  advance(4.0 / server_tick_rate);

  // The size limit is checked on every datagram sent after mark, to any client.
  for (size_t i = mark; i < cap.sent.size(); i++)
    EXPECT_LE(cap.sent[i].bytes.size(), static_cast<size_t>(net_datagram_max));
  for (FakeClient& c : clients) {
    SCOPED_TRACE(c.slot);
    std::set<int> riders;
    int datagrams = 0;
    for (const ServerDatagram& d : read_type(c, server_states)) {
      datagrams++;
      EXPECT_EQ(d.serial, server.race.serial);
      EXPECT_LE(d.record_count, server_states_per_datagram);
      // Asserted rather than expected, because the loop below reads records at fixed offsets and
      // an odd size would read past the payload.
      ASSERT_EQ(d.payload_size, static_cast<size_t>(d.record_count) * net_state_record_bytes);
      for (int k = 0; k < d.record_count; k++) {
        StateRecord r = state_record_read(d.payload + k * net_state_record_bytes);
        EXPECT_NE(r.rider, c.slot);
        EXPECT_EQ(r.tick, tick + r.rider);
        EXPECT_EQ(r.state[0], r.rider + 1);  // each rider's own bytes
        EXPECT_EQ(r.state[net_state_bytes - 1], r.rider + 1);
        riders.insert(r.rider);
      }
    }
    // The set drops repeats, so 63 distinct riders means every other racer arrived once and the
    // client's own slot was left out; 63 records in 3 datagrams also needs at least 21 per
    // datagram.
    EXPECT_EQ(riders.size(), 63u);
    EXPECT_EQ(datagrams, 3);
  }
}

// A relayed state carries back the receiver's own last tick as the echo, and the sender's round
// trip as the ping; a client joining after the gate drop receives states but is never relayed.
TEST_F(RelayTest, StatesCarryTheEchoAndPingAndSpectatorsSendNone) {
  start();
  FakeClient a = fake_client(40001, "Alice"), b = fake_client(40002, "Bob"),
             c = fake_client(40003, "Carol");
  join_all({&a, &b});
  run_to_gate_drop({&a, &b});
  // Carol joins after the gate has dropped, which makes her a spectator.
  ASSERT_TRUE(fake_join(&server, cap, c, now));
  int32_t tick = static_cast<int32_t>(server_race_tick(&server, now));
  // Alice has seen server tick - 6: her round trip is 6 ticks.
  fake_state(&server, a, tick + 3, tick - 6, now);
  // Bob's own tick + 2 is what every datagram to Bob should echo.
  fake_state(&server, b, tick + 2, tick, now);
  fake_state(&server, c, tick + 1, tick, now);
  for (FakeClient* x : {&a, &b, &c}) fake_read(cap, *x);
  advance(4.0 / server_tick_rate);

  std::vector<ServerDatagram> to_b = read_type(b, server_states);
  ASSERT_EQ(to_b.size(), 1u);
  EXPECT_EQ(to_b[0].echo, tick + 2);
  ASSERT_EQ(to_b[0].record_count, 1);
  StateRecord r = state_record_read(to_b[0].payload);
  EXPECT_EQ(r.rider, a.slot);
  // Alice reported seeing tick - 6 while the server was at tick, so her ping is tick - (tick - 6)
  // = 6.
  EXPECT_EQ(r.ping, 6);
  // The spectator sees both racers; nobody sees the spectator.
  std::vector<ServerDatagram> to_c = read_type(c, server_states);
  ASSERT_EQ(to_c.size(), 1u);
  // Carol gets both racers' records, while Alice gets only Bob's: her own is excluded and Carol's
  // is never relayed.
  EXPECT_EQ(to_c[0].record_count, 2);
  std::vector<ServerDatagram> to_a = read_type(a, server_states);
  ASSERT_EQ(to_a.size(), 1u);
  EXPECT_EQ(to_a[0].record_count, 1);
  // A state already relayed is not sent again; the clock still comes.
  advance(1);
  EXPECT_TRUE(read_type(b, server_states).empty());
  // Clears Bob's unread datagrams so that only the clock datagrams from the next advance are
  // counted.
  fake_read(cap, b);
  advance(1.1);
  std::vector<ServerDatagram> clocks = read_type(b, server_clock);
  ASSERT_FALSE(clocks.empty());
  EXPECT_EQ(clocks.back().echo, tick + 2);
  // About 2.1 seconds have passed since tick was read, and the clock's server tick reflects that
  // while its echo stays at Bob's last state.
  EXPECT_GT(clocks.back().server_tick, tick + 128);
}

// Timing records are acknowledged to their sender, relayed once to the other racers and replayed
// in full to a client that joins later.
TEST_F(RelayTest, TimingRecordsGoToTheOthersAndToLatecomers) {
  start();
  FakeClient a = fake_client(40001, "Alice"), b = fake_client(40002, "Bob"),
             c = fake_client(40003, "Carol");
  join_all({&a, &b});
  // The timing ticks below are offsets from the start tick that run_to_gate_drop returns.
  int32_t start_tick = run_to_gate_drop({&a, &b});
  fake_read(cap, a);
  fake_read(cap, b);
  fake_timing(&server, a, 0, start_tick + 300, now);
  fake_timing(&server, a, 1, start_tick + 600, now);
  // Each timing message is acknowledged directly with its own sequence, 0 then 1, in the order it
  // was sent.
  std::vector<ServerDatagram> acks = read_type(a, server_ack);
  ASSERT_EQ(acks.size(), 2u);
  EXPECT_EQ(acks[0].sequence, 0);
  EXPECT_EQ(acks[1].sequence, 1);
  // One tick is enough to relay both records, and they arrive together in a single reliable
  // message.
  server_tick(&server, now);

  std::vector<ServerDatagram> got = reliable_of(b, reliable_timing);
  ASSERT_EQ(got.size(), 1u);
  int32_t serial = 0;
  int count = 0;
  TimingRecord records[4];
  ASSERT_TRUE(server_timing_read(got[0].payload, got[0].payload_size, &serial, records, 4, &count));
  EXPECT_EQ(serial, server.race.serial);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(records[0].slot, a.slot);
  EXPECT_EQ(records[0].index, 0);
  EXPECT_EQ(records[0].tick, start_tick + 300);
  EXPECT_EQ(records[1].index, 1);
  EXPECT_EQ(records[1].tick, start_tick + 600);
  // The sender is never sent its own timing back.
  EXPECT_TRUE(reliable_of(a, reliable_timing).empty());

  // Carol joins the running race: once in sync she gets every record so far.
  ASSERT_TRUE(fake_join(&server, cap, c, now));
  server_tick(&server, now);
  got = reliable_of(c, reliable_timing);
  ASSERT_EQ(got.size(), 1u);
  ASSERT_TRUE(server_timing_read(got[0].payload, got[0].payload_size, &serial, records, 4, &count));
  EXPECT_EQ(count, 2);
  EXPECT_EQ(records[1].tick, start_tick + 600);
}

TEST_F(RelayTest, ChatAndSettingsAreReliableText) {
  // no_arcade and off_course_bias are set before start so they appear among the settings sent on
  // join.
  options.no_arcade = true;
  options.off_course_bias = 12;
  start();
  FakeClient a = fake_client(40001, "Alice"), b = fake_client(40002, "Bob");
  // Both read positions start after the start-up traffic.
  a.read_from = b.read_from = cap.sent.size();
  join_all({&a, &b});
  // Rewinding Alice to 0 makes the settings sent during the join visible again, even if join_all's
  // settling read past them.
  a.read_from = 0;
  std::vector<std::string> settings;
  for (const ServerDatagram& d : reliable_of(a, reliable_setting)) settings.push_back(text_of(d));
  // Numbers are sent with six decimals and flags as a bare name; off_course_scale is listed
  // although the test never set it.
  EXPECT_EQ(settings, (std::vector<std::string>{"off_course_bias 12.000000",
                                                "off_course_scale 1.500000", "no_arcade"}));

  std::string line = "hello\nthere";
  // The newline becomes a space and the sender's name is prefixed; the sender gets the line back
  // too.
  fake_reliable(&server, b, reliable_text, line.data(), line.size(), now);
  for (FakeClient* x : {&a, &b}) {
    std::vector<ServerDatagram> chat = reliable_of(*x, reliable_text);
    ASSERT_EQ(chat.size(), 1u);
    EXPECT_EQ(text_of(chat[0]), "Bob: hello there");
  }
}

// Client messages 1, 0, 1 (a repeat) and 2 are delivered as 0, 1, 2, each
// once, and every one is acknowledged.
TEST_F(RelayTest, ClientReliableMessagesAreDeliveredInOrderOnce) {
  start();
  FakeClient a = fake_client(40001, "Alice");
  join_all({&a});
  // Drains and acknowledges any text from the join so that only the messages below are counted.
  reliable_of(a, reliable_text);
  const char* texts[] = {"zero", "one", "two"};
  // Sequence 1 arrives first and is held, 0 then releases both 0 and 1, the repeated 1 is
  // acknowledged but not shown again, and 2 follows.
  for (int seq : {1, 0, 1, 2})
    fake_reliable(&server, a, reliable_text, texts[seq], strlen(texts[seq]), now, seq);
  std::vector<int32_t> acked;
  std::vector<std::string> shown;
  for (const ServerDatagram& d : fake_read(cap, a)) {
    if (d.type == server_ack) acked.push_back(d.sequence);
    if (d.type == server_reliable && d.kind == reliable_text) shown.push_back(text_of(d));
  }
  EXPECT_EQ(acked, (std::vector<int32_t>{1, 0, 1, 2}));
  EXPECT_EQ(shown, (std::vector<std::string>{"Alice: zero", "Alice: one", "Alice: two"}));
  // Far ahead is neither held nor acknowledged.
  fake_reliable(&server, a, reliable_text, "x", 1, now, 3 + server_held_max + 1);
  EXPECT_TRUE(read_type(a, server_ack).empty());
}

TEST_F(RelayTest, AnUnacknowledgedMessageIsSentAgainAndAClientTooFarBehindIsDropped) {
  start();
  FakeClient a = fake_client(40001, "Alice"), b = fake_client(40002, "Bob");
  join_all({&a, &b});
  reliable_of(a, reliable_text);
  fake_reliable(&server, b, reliable_text, "hi", 2, now);
  std::vector<ServerDatagram> first = read_type(a, server_reliable);
  ASSERT_EQ(first.size(), 1u);
  // Alice stays alive but never acknowledges, so after 0.6 seconds the same message is sent again
  // with its old sequence.
  advance(0.6, {&a, &b});
  std::vector<ServerDatagram> again = read_type(a, server_reliable);
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0].sequence, first[0].sequence);
  // Alice never acknowledges: Bob's chatter fills her queue, and she goes.
  for (int i = 0; i < server_out_queue_max + 10; i++) {
    now += 1;  // within the chat rate
    fake_reliable(&server, b, reliable_text, "hi", 2, now);
    // Alice keeps sending states, so only her full queue, not silence, can free her slot.
    fake_state(&server, a, 0, 0, now);
    // Bob acknowledges his own copies so that his queue never fills.
    reliable_of(b, reliable_text);
    server_tick(&server, now);
    if (server.slots[a.slot].state == SlotState::free) break;
  }
  EXPECT_EQ(server.slots[a.slot].state, SlotState::free);
  EXPECT_EQ(server.slots[b.slot].state, SlotState::admitted);
}

// Datagrams from addresses the server does not know, valid or not, never
// get an answer longer than themselves.
TEST_F(RelayTest, StrangersNeverGetMoreBytesThanTheySent) {
  start();
  FakeClient a = fake_client(40001, "Alice");
  join_all({&a});
  // A fixed seed makes the 3000 datagrams the same on every run.
  std::mt19937 random(18);
  int answered = 0;
  for (int i = 0; i < 3000; i++) {
    uint8_t bytes[1100];
    size_t n = random() % sizeof bytes;
    for (size_t k = 0; k < n; k++) bytes[k] = static_cast<uint8_t>(random());
    // Iterations with i % 4 of 1, 2 or 3 are shaped when n is nonzero; those with i % 4 == 2 are
    // always contacts, so contacts are common enough to be answered.
    if (n && (i % 2 || i % 4 == 2)) {
      // Mostly well formed: a real type, the right size, real slot numbers.
      static const std::pair<uint8_t, size_t> shapes[] = {
          {client_contact, 13},     {client_info, 60},      {client_track_ack, 13},
          {client_rider_ack, 17},   {client_ready, 13},     {client_rider_state, 60},
          {client_restart_ack, 13}, {client_disconnect, 9}, {client_reliable, 30},
          {client_ack, 13}};
      auto shape = i % 4 == 2 ? shapes[0] : shapes[random() % 10];
      n = shape.second;
      bytes[0] = shape.first;
      bytes[1] = static_cast<uint8_t>(random() % 3);
      bytes[2] = bytes[3] = bytes[4] = 0;
      if (shape.first == client_contact) {
        bytes[9] = static_cast<uint8_t>(random() % 2 ? 11 : 4);
        bytes[10] = bytes[11] = bytes[12] = 0;
      }
    }
    // A new port each time makes every sender a stranger.
    NetAddress from = loopback_address(50000 + i);
    size_t before = cap.sent.size();
    server_handle_datagram(&server, bytes, n, from, now);
    for (size_t k = before; k < cap.sent.size(); k++) {
      ASSERT_TRUE(same_address(cap.sent[k].to, from));
      // Any answer goes only back to the sender and is never longer than what it sent.
      ASSERT_LE(cap.sent[k].bytes.size(), n);
      answered++;
    }
    // Contacts can claim slots; advancing 11 seconds with only Alice alive lets those strangers
    // lapse before the server fills.
    if (server_client_count(&server) > 40) {
      // Strangers that only ever contact: let their slots lapse.
      advance(11, {&a});
    }
  }
  // The well-formed contacts get answers; Alice must keep her slot through it all.
  EXPECT_GT(answered, 100);  // contacts were answered, the rest ignored
  EXPECT_EQ(server.slots[a.slot].state, SlotState::admitted);
}

TEST_F(RelayTest, AFloodingAddressIsRateLimited) {
  start();
  FakeClient flood = fake_client(40001, "Flood");
  // 2000 contacts at one instant get only server_burst answers.
  for (int i = 0; i < 2000; i++) fake_contact(&server, flood, now, 4);
  EXPECT_EQ(cap.sent.size(), static_cast<size_t>(server_burst));
  // One second later the address may send server_rate more answers, and no others.
  now += 1;
  for (int i = 0; i < 2000; i++) fake_contact(&server, flood, now, 4);
  EXPECT_EQ(cap.sent.size(), static_cast<size_t>(server_burst + server_rate));
  // Another address is not held back by it.
  FakeClient other = fake_client(40002, "Other");
  // The limit is per address: a new address is answered at once.
  fake_contact(&server, other, now);
  EXPECT_EQ(fake_read(cap, other).size(), 1u);
}

}  // namespace
