// The race server's handshake: contact to admission, the warm-up restarts
// that make every rider visible to every other, spectators, refusals, forged
// datagrams, silence and leaving.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "server_fixture.h"
#include "track/track.h"

namespace {

class HandshakeTest : public ServerFixture {};

// Builds the race with 3 laps, then checks each answer in turn: the accept, the track, the
// admission and the clock.
TEST_F(HandshakeTest, ContactToAdmissionStepByStep) {
  options.laps = 3;
  start();
  FakeClient a = fake_client(40001, "Alice", "12");

  fake_contact(&server, a, now);
  ASSERT_EQ(cap.sent.size(), 1u);
  // The accept is 13 bytes, the same size as the contact datagram.
  EXPECT_EQ(cap.sent[0].bytes.size(), 13u);  // no longer than the contact
  std::vector<ServerDatagram> got = fake_read(cap, a);
  ASSERT_EQ(got.size(), 1u);
  ASSERT_EQ(got[0].type, server_accept);
  EXPECT_EQ(got[0].slot, 0);
  EXPECT_NE(got[0].connection_id, 0);
  EXPECT_EQ(got[0].protocol, net_server_protocol);
  // The slot and connection id from the accept must go on every later datagram;
  // ForgedDatagramsAreIgnored shows that a datagram with any other pair is dropped.
  a.slot = got[0].slot;
  a.id = got[0].connection_id;

  fake_info(&server, a, now);
  got = read_type(a, server_track);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_GE(got[0].serial, 1);
  // The race clock has not moved yet, so race_ticks is 0.
  EXPECT_EQ(got[0].race_ticks, 0);
  EXPECT_EQ(got[0].laps, 3);
  // The gate drops after the 15-second warm-up at 128 ticks a second, counted from tick 1: 1 + 15
  // × 128 = 1921.
  EXPECT_EQ(got[0].start_tick, 1 + 15 * 128);
  EXPECT_EQ(memcmp(got[0].digest, server.digest, net_digest_bytes), 0);
  EXPECT_EQ(text_of(got[0]), "testtrack");
  // Later datagrams carry this serial so the server can tell which race they belong to.
  a.serial = got[0].serial;

  // Alone in the race: no rider descriptions, admitted at once as a racer.
  fake_serial(&server, a, client_track_ack, now);
  got = read_type(a, server_admitted);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].serial, a.serial);
  EXPECT_EQ(got[0].number, 1);
  // The admission's payload echoes Alice's own rider description, built from the name and number
  // given to fake_client.
  RiderDescription own = rider_description_parse(got[0].payload, got[0].payload_size);
  EXPECT_EQ(own.name, "Alice");
  EXPECT_EQ(own.number, "12");

  // A quarter second at 128 ticks a second is 32 ticks, so the clock answer below must read 1 +
  // 32.
  advance(0.25);
  fake_serial(&server, a, client_ready, now);
  got = read_type(a, server_clock);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].serial, a.serial);
  // The clock reply carries the server's race tick at the moment the ready datagram was handled.
  EXPECT_EQ(got[0].server_tick, server_race_tick(&server, now));
  EXPECT_EQ(got[0].server_tick, 1 + 32);
}

TEST_F(HandshakeTest, TrackMessageCarriesTheLoadedTracksDigest) {
  // Points the data directory at the real game files and resets the data so that the real
  // rabbithill track loads instead of the fixture's made-up one.
  setenv("QV_HOME", DUNERIG_GAME_DIR, 1);
  data_reset();
  start();
  ASSERT_TRUE(server_load_track(&server)) << server.error;
  // Loads the same track separately so its hash and lap timings can be compared with what the
  // server keeps.
  Track t;
  t.dir = "rabbithill";
  ASSERT_TRUE(track_load(&t));
  EXPECT_EQ(server.track_dir, "rabbithill");
  EXPECT_EQ(memcmp(server.digest, t.hash, net_digest_bytes), 0);
  EXPECT_EQ(server.first_lap, t.timing.first_lap);
  EXPECT_EQ(server.normal_lap, t.timing.normal_lap);
  track_free(&t);

  FakeClient a = fake_client(40001, "Alice");
  // A client can still join once the real track is loaded.
  ASSERT_TRUE(fake_join(&server, cap, a, now));
  options.track = "nosuchtrack";
  // A second server is built from the changed options; loading fails and leaves the refusal text
  // in error.
  Server other;
  server_init(&other, options);
  EXPECT_FALSE(server_load_track(&other));
  EXPECT_EQ(other.error, "Can't find track 'nosuchtrack'");
}

TEST_F(HandshakeTest, EveryNewcomerInTheWarmupRestartsTheRaceSoAllSeeAll) {
  start();
  FakeClient a = fake_client(40001, "Alice"), b = fake_client(40002, "Bob"),
             c = fake_client(40003, "Carol");
  ASSERT_TRUE(fake_join(&server, cap, a, now));
  // This is the serial Alice was admitted under; Bob's arrival must replace it with a larger one.
  int32_t first = a.serial;

  // Bob's information starts a new race; Alice, admitted to the old one, is
  // told to restart, again every half second until she answers.
  fake_contact(&server, b, now);
  std::vector<ServerDatagram> got = fake_read(cap, b);
  ASSERT_EQ(got.size(), 1u);
  b.slot = got[0].slot;
  b.id = got[0].connection_id;
  fake_info(&server, b, now);
  got = read_type(b, server_track);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_GT(got[0].serial, first);
  // Alice gets one restart, carrying the same serial as Bob's track message.
  std::vector<ServerDatagram> restarts = read_type(a, server_restart);
  ASSERT_EQ(restarts.size(), 1u);
  EXPECT_EQ(restarts[0].serial, got[0].serial);
  b.serial = got[0].serial;
  // The fake clients' state fields are set by hand so that fake_settle carries each one on from
  // this point.
  b.state = 5;
  // The restart is resent every half second while Alice does not answer, so 1.1 seconds brings two
  // more, at 0.5 and 1.0.
  advance(1.1, {&a});
  EXPECT_EQ(read_type(a, server_restart).size(), 2u);
  fake_serial(&server, b, client_track_ack, now);
  ASSERT_TRUE(fake_settle(&server, cap, b, now));
  // Each riders_seen list holds the slots whose descriptions the client received; Bob, in slot 1,
  // gets only Alice's slot 0.
  EXPECT_EQ(b.riders_seen, std::vector<int>{0});
  a.serial = restarts[0].serial;
  a.state = 14;
  fake_serial(&server, a, client_restart_ack, now);
  ASSERT_TRUE(fake_settle(&server, cap, a, now));
  EXPECT_EQ(a.serial, b.serial);
  EXPECT_EQ(a.riders_seen, std::vector<int>{1});

  // A third: descriptions come in slot order, and both others go round again.
  ASSERT_TRUE(fake_join(&server, cap, c, now));
  // Carol, in slot 2, receives slots 0 and 1 in ascending order.
  EXPECT_EQ(c.riders_seen, (std::vector<int>{0, 1}));
  // Alice and Bob were sent restarts by Carol's arrival and must settle again to pick up her
  // description.
  ASSERT_TRUE(fake_settle(&server, cap, a, now));
  ASSERT_TRUE(fake_settle(&server, cap, b, now));
  EXPECT_EQ(a.riders_seen, (std::vector<int>{1, 2}));
  EXPECT_EQ(b.riders_seen, (std::vector<int>{0, 2}));
  EXPECT_EQ(a.serial, server.race.serial);
  EXPECT_EQ(c.serial, server.race.serial);
  EXPECT_EQ(server.race.racers.size(), 3u);
  // All three are racers, so none is admitted with the net_no_race value.
  for (FakeClient* x : {&a, &b, &c}) EXPECT_NE(x->admitted_value, net_no_race);
}

TEST_F(HandshakeTest, ANewcomerAfterTheGateDropSpectatesTheRunningRace) {
  start();
  FakeClient a = fake_client(40001, "Alice"), b = fake_client(40002, "Bob"),
             c = fake_client(40003, "Carol");
  join_all({&a, &b});
  int32_t serial = server.race.serial;
  // Once the gate drops, the race is running and newcomers are no longer added to it.
  run_to_gate_drop({&a, &b});
  EXPECT_EQ(server.race.phase, RacePhase::running);
  // Drains what the racers received so that the restart checks below see only new datagrams.
  fake_read(cap, a);
  fake_read(cap, b);

  ASSERT_TRUE(fake_join(&server, cap, c, now));
  EXPECT_EQ(c.serial, serial);
  // Carol joins the running race's serial as a spectator, net_no_race, yet still receives both
  // riders' descriptions.
  EXPECT_EQ(c.admitted_value, net_no_race);
  EXPECT_EQ(c.riders_seen, (std::vector<int>{0, 1}));
  advance(1, {&a, &b, &c});
  // A spectator joining does not restart the running race, so the racers get no restart and the
  // racer list keeps its two entries.
  EXPECT_TRUE(read_type(a, server_restart).empty());
  EXPECT_TRUE(read_type(b, server_restart).empty());
  EXPECT_EQ(server.race.racers.size(), 2u);
}

TEST_F(HandshakeTest, AFullServerAnswersWithOneByte) {
  options.max_riders = 2;
  start();
  FakeClient a = fake_client(40001, "A"), b = fake_client(40002, "B"), c = fake_client(40003, "C");
  // With max_riders at 2, the first two contacts take both slots.
  fake_contact(&server, a, now);
  fake_contact(&server, b, now);
  fake_read(cap, a);
  fake_read(cap, b);
  fake_contact(&server, c, now);
  // The third contact is refused with a one-byte server_full datagram and no slot is taken.
  ASSERT_EQ(cap.sent.back().bytes.size(), 1u);
  std::vector<ServerDatagram> got = fake_read(cap, c);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].type, server_full);
  EXPECT_EQ(server_client_count(&server), 2);
}

// Refused at contact or at the client information: the kick's text, and no
// slot kept.
TEST_F(HandshakeTest, RefusalsKickWithTheirMessageAndKeepNoSlot) {
  struct Case {
    const char* what;
    const char* server_password;
    const char* client_password;
    int32_t protocol;
    const char* kick;  // nullptr: admitted
  } cases[] = {
      {"old protocol", "", "", 4, "Old version"},
      {"no password given", "secret", "", net_client_protocol, "Wrong password"},
      {"wrong password", "secret", "nope", net_client_protocol, "Wrong password"},
      {"right password", "secret", "secret", net_client_protocol, nullptr},
      {"password not asked for", "", "anything", net_client_protocol, nullptr},
  };
  // start() runs again for each case so that that case's password option takes effect.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    options.password = k.server_password;
    start();
    // Clears the capture so that cap.sent.back() below is this case's last datagram.
    cap.sent.clear();
    FakeClient a = fake_client(40001, "Alice");
    a.password = k.client_password;
    // An old protocol is refused at contact; the password is checked only at the client
    // information, so the other cases must go on to fake_info.
    fake_contact(&server, a, now, k.protocol);
    if (k.protocol == net_client_protocol) {
      std::vector<ServerDatagram> got = fake_read(cap, a);
      ASSERT_EQ(got.size(), 1u);
      a.slot = got[0].slot;
      a.id = got[0].connection_id;
      fake_info(&server, a, now);
    }
    std::vector<ServerDatagram> got = fake_read(cap, a);
    ASSERT_EQ(got.size(), 1u);
    if (k.kick) {
      EXPECT_EQ(got[0].type, server_kick);
      EXPECT_EQ(text_of(got[0]), k.kick);
      if (k.protocol != net_client_protocol) {
        // The kick sent at contact is no longer than the contact datagram.
        EXPECT_LE(cap.sent.back().bytes.size(), 13u);
      }
      EXPECT_EQ(server_client_count(&server), 0);
      // The slot is free for the next one.
      FakeClient b = fake_client(40002, "Bob");
      fake_contact(&server, b, now);
      got = fake_read(cap, b);
      ASSERT_EQ(got.size(), 1u);
      EXPECT_EQ(got[0].type, server_accept);
      EXPECT_EQ(got[0].slot, 0);
    } else {
      // An admitted client's next answer is the track.
      EXPECT_EQ(got[0].type, server_track);
    }
  }
}

// A datagram is taken only with the slot's connection id, from the slot's
// address: anything else changes nothing and gets no answer.
TEST_F(HandshakeTest, ForgedDatagramsAreIgnored) {
  start();
  FakeClient a = fake_client(40001, "Alice"), b = fake_client(40002, "Bob");
  join_all({&a, &b});
  struct Case {
    const char* what;
    NetAddress from;
    int32_t slot, id;
  } cases[] = {
      {"wrong id", a.address, a.slot, a.id + 1},
      {"wrong port", loopback_address(40009), a.slot, a.id},
      {"wrong host", loopback_address(40001, 0x7f000002), a.slot, a.id},
      {"unused slot", a.address, 5, a.id},
      {"slot out of range", a.address, 64, a.id},
      {"negative slot", a.address, -1, a.id},
      {"another's slot", a.address, b.slot, a.id},
      {"another's slot and id", a.address, b.slot, b.id},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // The forger starts as a copy of Alice, so everything but the changed field matches her real
    // datagrams.
    FakeClient forger = a;
    forger.address = k.from;
    forger.slot = k.slot;
    forger.id = k.id;
    size_t before = cap.sent.size();
    // Four kinds of datagram are tried: ready, state, a reliable restart request and a disconnect;
    // none may be answered or leave a mark on Alice's slot.
    fake_serial(&server, forger, client_ready, now);
    fake_state(&server, forger, 500, 400, now);
    fake_reliable(&server, forger, reliable_restart_request, nullptr, 0, now);
    ClientDatagram bye;
    bye.type = client_disconnect;
    fake_send(&server, forger, bye, now);
    EXPECT_EQ(cap.sent.size(), before);
    EXPECT_EQ(server_client_count(&server), 2);
    EXPECT_FALSE(server.slots[a.slot].has_state);
    EXPECT_FALSE(server.slots[a.slot].restart_requested);
  }
  // The real one is answered: disconnected, and the slot is free.
  fake_read(cap, a);
  ClientDatagram bye;
  bye.type = client_disconnect;
  fake_send(&server, a, bye, now);
  std::vector<ServerDatagram> got = fake_read(cap, a);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].type, server_disconnected);
  EXPECT_EQ(server.slots[a.slot].state, SlotState::free);
  EXPECT_EQ(server_client_count(&server), 1);
}

TEST_F(HandshakeTest, ASilentRiderIsDroppedAfterTenSeconds) {
  start();
  FakeClient a = fake_client(40001, "Alice"), b = fake_client(40002, "Bob");
  join_all({&a, &b});
  fake_read(cap, a);
  // Only Bob is listed, so only he keeps talking while the clock moves; at 9.5 s of silence Alice
  // is still admitted.
  advance(9.5, {&b});
  EXPECT_EQ(server.slots[a.slot].state, SlotState::admitted);
  EXPECT_TRUE(read_type(a, server_disconnected).empty());
  // At 10.5 s Alice is past the ten-second limit: she is sent a disconnect and her slot is freed.
  advance(1, {&b});
  EXPECT_EQ(server.slots[a.slot].state, SlotState::free);
  EXPECT_EQ(read_type(a, server_disconnected).size(), 1u);
  EXPECT_EQ(server.slots[b.slot].state, SlotState::admitted);
  // The race forgets a rider who left in the warm-up.
  ASSERT_EQ(server.race.racers.size(), 1u);
  EXPECT_EQ(server.race.racers[0].slot, b.slot);
  // One who never got past the accept goes the same way.
  FakeClient c = fake_client(40003, "Carol");
  // Carol contacts once and then stays silent, so after 10.5 s she is dropped and the count falls
  // back to Bob alone.
  fake_contact(&server, c, now);
  advance(10.5, {&b});
  EXPECT_EQ(server_client_count(&server), 1);
}

TEST_F(HandshakeTest, LostAnswersAreSentAgainOnTheClientsResend) {
  start();
  FakeClient a = fake_client(40001, "Alice"), b = fake_client(40002, "Bob");
  join_all({&a});
  // Bob's accept, track, rider and admission are each "lost" once: the
  // client sends the same datagram again and gets the same answer.
  fake_contact(&server, b, now);
  std::vector<ServerDatagram> first = fake_read(cap, b);
  // A repeated contact from the same address gets the same slot and id back, not a second slot.
  fake_contact(&server, b, now);
  std::vector<ServerDatagram> again = fake_read(cap, b);
  ASSERT_EQ(first.size(), 1u);
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0].slot, first[0].slot);
  EXPECT_EQ(again[0].connection_id, first[0].connection_id);
  b.slot = first[0].slot;
  b.id = first[0].connection_id;
  fake_info(&server, b, now);
  int32_t serial = read_type(b, server_track).at(0).serial;
  fake_info(&server, b, now);
  EXPECT_EQ(read_type(b, server_track).at(0).serial, serial);
  EXPECT_EQ(server.race.serial, serial);  // the repeat started no new race
  b.serial = serial;
  fake_serial(&server, b, client_track_ack, now);
  // The repeated track ack gets Alice's description again, number 0.
  EXPECT_EQ(read_type(b, server_rider).at(0).number, 0);
  fake_serial(&server, b, client_track_ack, now);
  EXPECT_EQ(read_type(b, server_rider).at(0).number, 0);
  // Sets the fake client to acknowledge that description, number 0.
  b.last_rider = 0;
  fake_rider_ack(&server, b, now);
  EXPECT_EQ(read_type(b, server_admitted).size(), 1u);
  // A repeated rider ack gets the admission again, and the racer list does not grow.
  fake_rider_ack(&server, b, now);
  EXPECT_EQ(read_type(b, server_admitted).size(), 1u);
  EXPECT_EQ(server.race.racers.size(), 1u);  // Bob; Alice is still to restart
}

}  // namespace
