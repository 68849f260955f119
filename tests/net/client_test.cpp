// The connection to a race server, driven by a fake server on a loopback
// socket (or by handing datagrams straight to the handler where the sender
// does not matter): the handshake, its failures, which datagrams each state
// accepts, the clock, the reliable channel both ways and the server's kinds.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "bike/bike.h"
#include "core/race_fixture.h"
#include "files/settings.h"
#include "net/net.h"
#include "platform/platform.h"
#include "race/race.h"
#include "track/track.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The client's clock: SetUp installs fake_clock as net_host.clock and sets this back to 1000
// seconds. Tests move it forward by hand to step past resend intervals, the disconnect repeat and
// simulated lag, so no test waits on real time.
double fake_now = 1000;
double fake_clock() {
  return fake_now;
}

// What the client last asked fake_race_load for. race_loads counts the calls and is zeroed in
// SetUp, so a test can check that one admission loaded exactly one race with this lineup, tick
// limit and lap count.
int race_loads = 0;
int loaded_lineup[max_riders];
int64_t loaded_ticks = 0;
int loaded_laps = 0;

// Loads the default track into the track record once; later races reuse it.
bool rabbithill_loaded() {
  // A non-empty height grid counts as "already loaded". Without this check each call would free
  // and reload the terrain, which is the slow part of every handshake test.
  if (track.dir == "rabbithill" && !track.terrain.heights.empty()) return true;
  track_free(&track);
  track.dir = "rabbithill";
  // track_load reports success as 1. Any other value leaves the record freed or half filled, and
  // the next call tries again from scratch.
  return track_load(&track) == 1;
}

// Whatever bike is in the slot is destroyed first, so calling this twice for one slot leaves no
// leak. TearDown destroys all slots and resets every controller to human.
Bike* add_bike(int slot, int ctrl) {
  bike_destroy(bikes[slot]);
  bikes[slot] = bike_create("kx125", slot, "1", nullptr, nullptr, nullptr, nullptr);
  controller[slot] = ctrl;
  return bikes[slot];
}

// The race load of an admission: the track, and a bike for every rider.
bool fake_race_load(const int* lineup, int64_t ticks, int laps) {
  // A lineup_human slot gets a human-driven bike and a lineup_server slot gets a replay bike.
  // Empty slots keep whatever bike they had. The result depends only on the track, so a lineup
  // alone never fails the load.
  race_loads++;
  // Copies max_riders ints, so the caller's lineup must hold one entry per slot.
  memcpy(loaded_lineup, lineup, sizeof loaded_lineup);
  loaded_ticks = ticks;
  loaded_laps = laps;
  for (int i = 0; i < max_riders; i++) {
    if (lineup[i] == lineup_human) add_bike(i, human);
    if (lineup[i] == lineup_server) add_bike(i, replay);
  }
  return rabbithill_loaded();
}

// These are the fields the client sends in its info datagram. The contact test checks that the
// info payload equals rider_description_text of exactly this description.
RiderDescription own_description() {
  RiderDescription d;
  d.bike = "kx125";
  d.gear = "red";
  d.number = "42";
  d.name = "Tester";
  return d;
}

// ---- Server datagrams ----

Bytes server_bytes(ServerDatagram d, const std::string& payload = "") {
  // The payload points into the caller's string, which outlives the write below.
  // server_datagram_write returning 0 fails the expectation and gives an empty vector, which feed
  // and send pass on as is.
  d.payload = reinterpret_cast<const uint8_t*>(payload.data());
  d.payload_size = payload.size();
  uint8_t b[net_datagram_max];
  size_t n = server_datagram_write(d, b, sizeof b);
  EXPECT_GT(n, 0u);
  return Bytes(b, b + n);
}

Bytes simple(uint8_t type) {
  return server_bytes({.type = type});
}

Bytes accept_msg(int32_t slot, int32_t id, int32_t protocol) {
  return server_bytes(
      {.type = server_accept, .slot = slot, .connection_id = id, .protocol = protocol});
}

// start_tick is fixed at 1921 so the handshake test can check that the client copies it into
// server_start_tick. A null digest leaves the datagram's default digest in place.
Bytes track_msg(int32_t serial, const uint8_t* digest, const std::string& name,
                int32_t race_ticks = 0, int32_t laps = 2) {
  ServerDatagram d;
  d.type = server_track;
  d.serial = serial;
  d.race_ticks = race_ticks;
  d.laps = laps;
  d.start_tick = 1921;
  if (digest) memcpy(d.digest, digest, net_digest_bytes);
  return server_bytes(d, name);
}

// Builds rider, admitted, restart and number datagrams. Which field the number fills depends on
// the type; for riders it is the slot index.
Bytes with_serial(uint8_t type, int32_t serial, int32_t number = 0, const std::string& text = "") {
  return server_bytes({.type = type, .serial = serial, .number = number}, text);
}

// echo is a client tick the server sends back. The client measures a round trip from it, e.g. echo
// 500 received at tick 508 gives 8.
Bytes clock_msg(int32_t serial, int32_t tick, int32_t echo) {
  return server_bytes({.type = server_clock, .serial = serial, .server_tick = tick, .echo = echo});
}

// A states datagram announcing count records and holding the given ones.
Bytes states_msg(int32_t serial, int32_t tick, int32_t count, const std::vector<StateRecord>& rs) {
  std::string records;
  for (const StateRecord& r : rs) {
    uint8_t b[net_state_record_bytes];
    // Each record is written at its fixed size net_state_record_bytes and appended, so records sit
    // back to back after the header.
    state_record_write(r, b);
    records.append(reinterpret_cast<const char*>(b), sizeof b);
  }
  return server_bytes(
      {.type = server_states, .serial = serial, .server_tick = tick, .record_count = count},
      records);
}

Bytes reliable_msg(int32_t sequence, uint8_t kind, const std::string& payload) {
  return server_bytes({.type = server_reliable, .sequence = sequence, .kind = kind}, payload);
}

Bytes ack_msg(int32_t sequence) {
  return server_bytes({.type = server_ack, .sequence = sequence});
}

Bytes kick_msg(const std::string& text) {
  return server_bytes({.type = server_kick}, text);
}

// Hands the bytes straight to the client's handler without a socket. This is used where the test
// sets the state by hand and the sender's address plays no part.
void feed(const Bytes& b) {
  net_handle_datagram(b.data(), static_cast<int>(b.size()));
}

// ---- Messages ----

// The lines shown since the ring was cleared, oldest first.
std::vector<std::string> messages_shown() {
  std::vector<std::string> out;
  // message_recent(0) is the newest line, and the loop stops at the first empty one. Inserting
  // each line at the front turns newest-first into oldest-first.
  for (int i = 0; i < message_log_lines && *message_recent(i); i++) {
    out.insert(out.begin(), message_recent(i));
  }
  return out;
}

// Counts only lines equal to the whole text. A message shown with a trailing newline must
// therefore be looked for with that newline, as in "Contacting server\n".
int message_count(const std::string& text) {
  auto m = messages_shown();
  return static_cast<int>(std::count(m.begin(), m.end(), text));
}

// ---- A fake server on 127.0.0.1 ----

bool wait_readable(int sock, int ms) {
  // True only when the socket has data within ms milliseconds. A timeout (poll returns 0) and an
  // error (-1) both give false.
  pollfd p{sock, POLLIN, 0};
  return poll(&p, 1, ms) == 1;
}

int32_t le32(const uint8_t* p) {
  // Little-endian: p[0] is the low byte. p[3] is widened to uint32_t before the shift by 24, so a
  // set top bit does not overflow a signed int. For example, bytes 0b 00 00 00 give 11.
  return static_cast<int32_t>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24);
}

struct FakeServer {
  int sock = -1;
  int port = 0;
  // send goes to this address. Until receive has seen a datagram it stays default-constructed,
  // which is why tests receive the contact before replying. A test can also copy it from another
  // server to send from a different port.
  NetAddress client;  // learned from the first datagram received

  FakeServer() {
    NetAddress local;
    EXPECT_TRUE(net_resolve(&local, "127.0.0.1:0", net_default_port));
    sock = net_open_bound(local);
    EXPECT_GE(sock, 0);
    NetAddress bound;
    bound.length = sizeof bound.storage;
    getsockname(sock, reinterpret_cast<sockaddr*>(&bound.storage), &bound.length);
    std::string text = net_address_text(bound);
    port = std::stoi(text.substr(text.rfind(':') + 1));
  }
  ~FakeServer() { net_close(sock); }

  std::string name() const { return "127.0.0.1:" + std::to_string(port); }

  // The next datagram from the client; empty when none comes within ms.
  Bytes receive(int ms = 2000) {
    // Waits at most ms milliseconds. A failed read also gives an empty vector, so callers treat
    // empty as "nothing came" either way.
    if (!wait_readable(sock, ms)) return {};
    uint8_t b[2048];
    NetAddress from;
    int n = net_receive(sock, b, sizeof b, &from);
    if (n < 0) return {};
    client = from;
    return Bytes(b, b + n);
  }

  // The next datagram of the given type, skipping others (a few at most).
  Bytes receive_type(uint8_t type) {
    // Tries at most 8 datagrams. It returns early on the first empty receive, so a silent client
    // costs one 2-second wait, not eight.
    for (int i = 0; i < 8; i++) {
      Bytes b = receive();
      if (b.empty() || b[0] == type) return b;
    }
    return {};
  }

  void send(const Bytes& b) {
    // A short or failed send fails the test at once. The expected count is the whole datagram,
    // since UDP sends all or nothing.
    ASSERT_EQ(net_send(sock, b.data(), static_cast<int>(b.size()), client),
              static_cast<int>(b.size()));
  }
};

// One client tick once the datagrams sent to it have arrived.
void pump() {
  // Waits up to 2 seconds for the client's own socket to become readable before ticking. Otherwise
  // net_tick could run before the datagram arrived and leave the state unchanged.
  ASSERT_TRUE(wait_readable(net.socket, 2000));
  net_tick();
}

// The game's data and default settings, and a client with no connection
// whose clock and race loading the test controls.
class NetClientTest : public RaceFixture {
 protected:
  void SetUp() override {
    RaceFixture::SetUp();
    // Everything the client holds is cleared first. The password, info flag and host hooks are
    // then set because each test relies on a known starting point.
    net_reset();
    net.password.clear();
    net.info_changed = false;
    net_host = NetHost{};
    net_host.clock = fake_clock;
    net_host.race_load = fake_race_load;
    net_host.local_description = own_description;
    // No simulated lag or loss, so each datagram a test sends is handled on the next tick. The lag
    // test turns lag on itself.
    net_fake_lag = 0;
    net_fake_loss = 0;
    fake_now = 1000;
    race_loads = 0;
    // Clearing the message ring makes message_count see only this test's messages.
    messages_clear();
  }

  void TearDown() override {
    // net_reset before the bikes are destroyed, then the hooks are cleared, so no later code calls
    // back into this file's loader or clock.
    net_reset();
    net_host = NetHost{};
    for (int i = 0; i < max_riders; i++) {
      bike_destroy(bikes[i]);
      bikes[i] = nullptr;
      controller[i] = human;
    }
    RaceFixture::TearDown();
  }

  // Contacts the fake server and is accepted into the given slot (state 3).
  void connect_accepted(FakeServer& server, int slot, int32_t id) {
    net_connect(server.name().c_str());
    net_tick();
    ASSERT_EQ(server.receive_type(client_contact).size(), 13u);
    server.send(accept_msg(slot, id, net_server_protocol));
    pump();
    ASSERT_EQ(net.net_state, net_sending_info);
    ASSERT_FALSE(server.receive_type(client_info).empty());
  }

  // The connection values of a client in the given state, without a socket.
  void set_connection(int state, int slot, int32_t serial) {
    net.net_state = state;
    net.client_slot = slot;
    net.race_serial = serial;
  }
};

}  // namespace

TEST_F(NetClientTest, ContactAndInfoCarryThePasswordProof) {
  // The empty password covers the case where byte 1 of the contact is 0 and the proof in the info
  // datagram is all zero bytes. "secret" gives flag 1 and a non-zero proof.
  for (const char* password : {"", "secret"}) {
    SCOPED_TRACE(password);
    FakeServer server;
    net.password = password;
    net_connect(server.name().c_str());
    net_tick();
    EXPECT_TRUE(net_connected());
    EXPECT_EQ(message_count("Contacting server\n"), 1);
    Bytes contact = server.receive();
    ASSERT_EQ(contact.size(), 13u);
    EXPECT_EQ(contact[0], client_contact);
    // The info layout checked here: slot at bytes 1-4, connection id at 5-8, a four-byte password
    // proof at 9-12, and the rider description from byte 41 to the end.
    EXPECT_EQ(contact[1], *password ? 1 : 0);
    EXPECT_EQ(le32(&contact[9]), 11);

    const int32_t id = 0x5a17c0de;
    server.send(accept_msg(2, id, net_server_protocol));
    pump();
    EXPECT_EQ(net.net_state, net_sending_info);
    EXPECT_EQ(net.client_slot, 2);
    EXPECT_EQ(message_count("Sending client info\n"), 1);
    Bytes info = server.receive();
    ASSERT_GE(info.size(), 41u);
    EXPECT_EQ(info[0], client_info);
    EXPECT_EQ(le32(&info[1]), 2);
    EXPECT_EQ(le32(&info[5]), id);
    uint8_t proof[4];
    password_proof(password, id, proof);
    EXPECT_EQ(memcmp(&info[9], proof, 4), 0);
    if (!*password) {
      EXPECT_EQ(le32(&info[9]), 0);
    } else {
      EXPECT_NE(le32(&info[9]), 0);
    }
    EXPECT_EQ(std::string(info.begin() + 41, info.end()),
              rider_description_text(own_description(), net_info_text_max));
    // Each round starts from no connection, with messages cleared, so the counts of exactly 1 hold
    // for both passwords.
    net_reset();
    messages_clear();
  }
}

// The digest sent is the loaded track's own hash, so the track check passes and only the handshake
// order is being tested.
TEST_F(NetClientTest, HandshakeReachesRacingOnTheServersClock) {
  ASSERT_TRUE(rabbithill_loaded());
  uint8_t digest[net_digest_bytes];
  memcpy(digest, track.hash, sizeof digest);
  FakeServer server;
  connect_accepted(server, 2, 77);

  server.send(track_msg(7, digest, "rabbithill"));
  pump();
  EXPECT_EQ(net.net_state, net_acknowledging_track);
  EXPECT_EQ(net.race_serial, 7);
  EXPECT_EQ(net.server_start_tick, 1921);
  // The track acknowledgement is 13 bytes, with the race serial 7 in bytes 9-12.
  Bytes ack = server.receive();
  ASSERT_EQ(ack.size(), 13u);
  EXPECT_EQ(ack[0], client_track_ack);
  EXPECT_EQ(le32(&ack[9]), 7);

  // Riders in increasing slot order; one below the last is a stale copy.
  for (int index : {0, 4, 3}) {
    // Rider 3 arrives after rider 4. The client stays in net_acknowledging_riders, but it does not
    // record rider 3 (net_rider_info(3) stays null), and the loop does not read an acknowledgement
    // for it.
    server.send(
        with_serial(server_rider, 7, index,
                    "kx125|||||\n1" + std::to_string(index) + "\nRider " + std::to_string(index)));
    pump();
    EXPECT_EQ(net.net_state, net_acknowledging_riders);
    if (index == 3) continue;
    Bytes rider_ack = server.receive();
    ASSERT_EQ(rider_ack.size(), 17u);
    EXPECT_EQ(rider_ack[0], client_rider_ack);
    EXPECT_EQ(le32(&rider_ack[13]), index);
  }
  EXPECT_EQ(net.last_rider_info, 4);
  EXPECT_EQ(net_rider_info(3), nullptr);
  ASSERT_NE(net_rider_info(4), nullptr);
  EXPECT_EQ(net_rider_info(4)->name, "Rider 4");

  // Admission loads the race. The expected lineup is human for the own slot 2, server for the
  // announced riders 0 and 4, and empty elsewhere. The own rider's info becomes this client's
  // description, "Tester".
  server.send(with_serial(server_admitted, 7, 3, "kx125\n42\nTester"));
  pump();
  EXPECT_EQ(net.net_state, net_waiting_clock);
  EXPECT_TRUE(net.race_running);
  ASSERT_EQ(race_loads, 1);
  for (int i = 0; i < max_riders; i++) {
    // The expected lineup per slot, worked from the handshake: slot 2 is this client, slots 0 and
    // 4 were announced, and slots 1, 3 and any others are empty.
    int expected = i == 2 ? lineup_human : (i == 0 || i == 4) ? lineup_server : lineup_empty;
    EXPECT_EQ(loaded_lineup[i], expected) << "slot " << i;
  }
  EXPECT_EQ(loaded_ticks, 0);
  EXPECT_EQ(loaded_laps, 2);
  EXPECT_EQ(net_rider_info(2)->name, "Tester");
  // After admission the client sends a 13-byte ready datagram and waits for the clock.
  Bytes ready = server.receive();
  ASSERT_EQ(ready.size(), 13u);
  EXPECT_EQ(ready[0], client_ready);

  // The first clock puts the race on the server's tick; the rider's state
  // follows at once, the tick being a multiple of 4.
  server.send(clock_msg(7, 500, 0));
  pump();
  EXPECT_EQ(net.net_state, net_racing);
  EXPECT_EQ(tick_count, 500);
  EXPECT_EQ(net.server_tick_estimate, 500);
  EXPECT_EQ(message_count("2 laps"), 1);
  Bytes state = server.receive();
  // The 60-byte rider state carries the serial 7 at 9-12 and the tick 500 at both 13-16 and 17-20.
  ASSERT_EQ(state.size(), 60u);
  EXPECT_EQ(state[0], client_rider_state);
  EXPECT_EQ(le32(&state[9]), 7);
  EXPECT_EQ(le32(&state[13]), 500);
  EXPECT_EQ(le32(&state[17]), 500);

  // Between the every-fourth ticks nothing goes out; the estimate runs on.
  tick_count++;
  // One tick is 1/128 second (the race-length cases use 128 ticks per second), so the estimate
  // advances by exactly one, from 500 to 501.
  fake_now += 1.0 / 128;
  net_tick();
  EXPECT_EQ(net.server_tick_estimate, 501);
  EXPECT_TRUE(server.receive(50).empty());

  // An echo of our tick 500 coming back at 508 is a round trip of 8 ticks.
  tick_count = 508;
  server.send(clock_msg(7, 510, 500));
  pump();
  EXPECT_EQ(net_ping_ticks(2), 8);
  EXPECT_EQ(tick_count, 508);  // only the first clock sets it
  EXPECT_EQ(net.server_tick_estimate, 510);
}

// A case whose message is null must end in net_waiting_clock. Every other case must end in
// net_disconnecting with that message shown once.
struct FailureCase {
  const char* what;
  int32_t protocol;
  const char* track;
  bool digest_modified;
  const char* message;
};

TEST_F(NetClientTest, VersionAndTrackChecksEndTheConnection) {
  ASSERT_TRUE(rabbithill_loaded());
  const FailureCase cases[] = {
      {"old server", 4, "rabbithill", false, "Server version does not match client version\n"},
      {"unknown track", 5, "nosuchtrack", false, "Can't find track 'nosuchtrack'\n"},
      {"modified track", 5, "rabbithill", true,
       "Client track modified - does not match server's track (rabbithill)\n"},
      {"matching track", 5, "rabbithill", false, nullptr},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.what);
    net_reset();
    messages_clear();
    // Only an accept carrying net_server_protocol goes on to the track. The old-server case ends
    // at the accept.
    feed(accept_msg(1, 99, c.protocol));
    if (c.protocol == net_server_protocol) {
      ASSERT_EQ(net.net_state, net_sending_info);
      uint8_t digest[net_digest_bytes];
      memcpy(digest, track.hash, sizeof digest);
      // Flipping one bit of the real hash makes the digests differ while the track name still
      // resolves, so only the modification check can fail.
      if (c.digest_modified) digest[7] ^= 1;
      feed(track_msg(3, digest, c.track));
      // Admission is sent only when the track check passed. A failed check has already moved the
      // client to net_disconnecting.
      if (net.net_state == net_acknowledging_track) {
        feed(with_serial(server_admitted, 3, 1, "kx125\n1\nMe"));
      }
    }
    if (c.message) {
      EXPECT_EQ(net.net_state, net_disconnecting);
      EXPECT_EQ(message_count(c.message), 1);
    } else {
      EXPECT_EQ(net.net_state, net_waiting_clock);
    }
  }
}

TEST_F(NetClientTest, DisconnectingSaysGoodbyeUntilTheServerAnswers) {
  FakeServer server;
  connect_accepted(server, 3, 1234);
  net_disconnect();
  EXPECT_EQ(net.net_state, net_disconnecting);
  net_tick();
  Bytes bye = server.receive();
  // The goodbye is 9 bytes: the slot 3 in bytes 1-4 and the connection id 1234 in bytes 5-8.
  ASSERT_EQ(bye.size(), 9u);
  EXPECT_EQ(bye[0], client_disconnect);
  EXPECT_EQ(le32(&bye[1]), 3);
  EXPECT_EQ(le32(&bye[5]), 1234);
  EXPECT_EQ(message_count("Disconnecting\n"), 1);

  // Unanswered, it is said again a second later.
  fake_now += 1.01;
  net_tick();
  EXPECT_EQ(server.receive().size(), 9u);

  server.send(simple(server_disconnected));
  pump();
  EXPECT_EQ(message_count("Disconnected\n"), 1);
  // The server's answer resets the connection: state back to net_contacting, no slot, and no
  // server name.
  EXPECT_FALSE(net_connected());
  EXPECT_EQ(net.net_state, net_contacting);
  EXPECT_EQ(net.client_slot, net_no_slot);
  EXPECT_TRUE(net.server_name.empty());

  // While still contacting, disconnecting closes at once.
  FakeServer other;
  net_connect(other.name().c_str());
  net_tick();
  ASSERT_TRUE(net_connected());
  // No handshake has happened yet, so nothing waits for an answer and the connection closes at
  // once. "Disconnected" is shown a second time.
  net_disconnect();
  EXPECT_FALSE(net_connected());
  EXPECT_EQ(message_count("Disconnected\n"), 2);
}

TEST_F(NetClientTest, UnresolvableNameIsForgotten) {
  // "abc" is not a port, so resolving fails. The name is then cleared, and the second tick does
  // not try again: the message count stays at 1.
  net_connect("127.0.0.1:abc");
  net_tick();
  EXPECT_EQ(message_count("Can't resolve address\n"), 1);
  EXPECT_FALSE(net_connected());
  EXPECT_TRUE(net.server_name.empty());
  net_tick();
  EXPECT_EQ(message_count("Can't resolve address\n"), 1);
}

TEST_F(NetClientTest, OnlyTheServerCanSteerTheConnection) {
  FakeServer server;
  connect_accepted(server, 2, 5);
  FakeServer stranger;
  // The stranger sends from its own port to the client's address. The client must drop each
  // datagram because the sender is not its server.
  stranger.client = server.client;  // the client's own address
  for (const Bytes& b : {kick_msg("Go away"), simple(server_disconnected),
                         reliable_msg(0, reliable_text, "forged")}) {
    stranger.send(b);
    pump();
  }
  EXPECT_EQ(net.net_state, net_sending_info);
  EXPECT_TRUE(net_connected());
  EXPECT_EQ(message_count("Go away"), 0);
  EXPECT_EQ(message_count("forged"), 0);
  // in_next_seq still 0 shows the forged reliable message was neither shown nor counted as
  // received.
  EXPECT_EQ(net.in_next_seq, 0);

  server.send(kick_msg("Go away"));
  pump();
  EXPECT_EQ(net.net_state, net_disconnecting);
  EXPECT_EQ(message_count("Go away"), 1);
}

TEST_F(NetClientTest, SimulatedLagHoldsServerDatagrams) {
  FakeServer server;
  // With 0.2 seconds of lag, a datagram is handled only once the clock has moved 0.2 past its
  // arrival. At +0.1 it is still held; at +0.21 the accept takes effect.
  net_fake_lag = 0.2;
  net_connect(server.name().c_str());
  net_tick();
  ASSERT_FALSE(server.receive().empty());
  server.send(accept_msg(2, 9, net_server_protocol));
  pump();  // arrives now, waits its lag
  EXPECT_EQ(net.net_state, net_contacting);
  fake_now += 0.1;
  net_tick();
  EXPECT_EQ(net.net_state, net_contacting);
  fake_now += 0.11;
  net_tick();
  EXPECT_EQ(net.net_state, net_sending_info);
}

struct AcceptCase {
  const char* what;
  int state, slot;
  int32_t serial;
  Bytes datagram;
  int state_after;
  int32_t serial_after;
};

TEST_F(NetClientTest, EachStateAcceptsOnlyItsDatagrams) {
  ASSERT_TRUE(rabbithill_loaded());
  const uint8_t* digest = track.hash;
  // Cut to 6 bytes, too short for a clock. The short-clock case expects it to be ignored and to
  // leave the state unchanged.
  Bytes short_clock = clock_msg(5, 100, 0);
  short_clock.resize(6);
  // Each case starts from a state, slot and serial set by hand. Track and rider datagrams are
  // taken only for the current race (or any serial while race_serial is still 0). A restart needs
  // a larger serial, a slot, and the waiting or racing state.
  const AcceptCase cases[] = {
      {"track while contacting", net_contacting, 2, 0, track_msg(5, digest, "rabbithill"),
       net_contacting, 0},
      {"track without a slot", net_sending_info, net_no_slot, 0, track_msg(5, digest, "rabbithill"),
       net_sending_info, 0},
      {"track", net_sending_info, 2, 0, track_msg(5, digest, "rabbithill"), net_acknowledging_track,
       5},
      {"track of another race", net_sending_info, 2, 4, track_msg(5, digest, "rabbithill"),
       net_sending_info, 4},
      {"track after a restart", net_acknowledging_restart, 2, 5, track_msg(5, digest, "rabbithill"),
       net_acknowledging_track, 5},
      {"track while racing", net_racing, 2, 5, track_msg(5, digest, "rabbithill"), net_racing, 5},
      {"rider", net_acknowledging_track, 2, 5, with_serial(server_rider, 5, 1, "a\n1\nb"),
       net_acknowledging_riders, 5},
      {"rider of another race", net_acknowledging_track, 2, 5,
       with_serial(server_rider, 6, 1, "a\n1\nb"), net_acknowledging_track, 5},
      {"rider beyond the slots", net_acknowledging_track, 2, 5,
       with_serial(server_rider, 5, 160, "a\n1\nb"), net_acknowledging_track, 5},
      {"rider below the slots", net_acknowledging_track, 2, 5,
       with_serial(server_rider, 5, -1, "a\n1\nb"), net_acknowledging_track, 5},
      {"rider while sending info", net_sending_info, 2, 5,
       with_serial(server_rider, 5, 1, "a\n1\nb"), net_sending_info, 5},
      {"admitted to another race", net_acknowledging_riders, 2, 5,
       with_serial(server_admitted, 4, 2, "a\n1\nb"), net_acknowledging_riders, 5},
      {"clock while acknowledging", net_acknowledging_riders, 2, 5, clock_msg(5, 100, 0),
       net_acknowledging_riders, 5},
      {"clock of another race", net_waiting_clock, 2, 5, clock_msg(4, 100, 0), net_waiting_clock,
       5},
      {"clock", net_waiting_clock, 2, 5, clock_msg(5, 100, 0), net_racing, 5},
      {"short clock", net_waiting_clock, 2, 5, short_clock, net_waiting_clock, 5},
      {"restart with a smaller serial", net_racing, 2, 5, with_serial(server_restart, 4),
       net_racing, 5},
      {"restart with the same serial", net_racing, 2, 5, with_serial(server_restart, 5), net_racing,
       5},
      {"restart", net_racing, 2, 5, with_serial(server_restart, 6), net_acknowledging_restart, 6},
      {"restart while waiting", net_waiting_clock, 2, 5, with_serial(server_restart, 6),
       net_acknowledging_restart, 6},
      {"restart while acknowledging", net_acknowledging_track, 2, 5, with_serial(server_restart, 6),
       net_acknowledging_track, 5},
      {"restart without a slot", net_racing, net_no_slot, 5, with_serial(server_restart, 6),
       net_racing, 5},
      {"number", net_racing, 2, 5, with_serial(server_number, 0, 7), net_racing, 5},
      {"accept while sending info", net_sending_info, 2, 0, accept_msg(9, 1, 5), net_sending_info,
       0},
      {"accept into no slot", net_contacting, net_no_slot, 0, accept_msg(160, 1, 5), net_contacting,
       0},
      {"kick", net_sending_info, 2, 0, kick_msg("Wrong password"), net_disconnecting, 0},
      {"unknown type", net_racing, 2, 5, Bytes{99, 1, 2, 3}, net_racing, 5},
  };
  for (const AcceptCase& c : cases) {
    SCOPED_TRACE(c.what);
    net_reset();
    // net_reset first, so no case inherits the state, held messages or track info of the one
    // before.
    set_connection(c.state, c.slot, c.serial);
    int slot_before = net.client_slot;
    feed(c.datagram);
    EXPECT_EQ(net.net_state, c.state_after);
    EXPECT_EQ(net.race_serial, c.serial_after);
    // An accept must never move the slot, whether it is ignored in net_sending_info or names slot
    // 160 while contacting.
    if (c.datagram[0] == server_accept) {
      EXPECT_EQ(net.client_slot, slot_before);
    }
  }
}

TEST_F(NetClientTest, RaceLengthIsShownOnEnteringTheRace) {
  // 128 ticks per second: 5*60*128 = 38400 ticks is 5 minutes. 150*128 is 2.5 minutes, expected as
  // 3. 89*128 is about 1.48 minutes, expected as 1.
  const struct {
    int32_t ticks, laps;
    const char* message;
  } cases[] = {
      {0, 3, "3 laps"},
      {5 * 60 * 128, 0, "5 minutes"},
      {5 * 60 * 128, 1, "5 minutes + 1 laps"},
      {150 * 128, 0, "3 minutes"},  // 2.5 minutes round up
      {89 * 128, 0, "1 minutes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    net_reset();
    messages_clear();
    set_connection(net_waiting_clock, 2, 5);
    net.server_race_ticks = c.ticks;
    net.server_laps = c.laps;
    feed(clock_msg(5, 40, 0));
    EXPECT_EQ(message_count(c.message), 1);
    // A second clock of the same race must not repeat the length message.
    feed(clock_msg(5, 41, 0));
    EXPECT_EQ(message_count(c.message), 1) << "shown once";
  }
}

TEST_F(NetClientTest, ClockFollowsTheNewestServerTick) {
  set_connection(net_racing, 2, 5);
  // race_latest starts at 0 after net_reset, so this is the first clock and it sets tick_count to
  // 900.
  tick_count = 3;
  feed(clock_msg(5, 900, 0));
  EXPECT_EQ(tick_count, 900);
  EXPECT_EQ(net.server_tick_latest, 900);
  tick_count = 950;
  feed(clock_msg(5, 880, 0));  // older: nothing moves back
  EXPECT_EQ(net.server_tick_latest, 900);
  EXPECT_EQ(net.server_tick_estimate, 900);
  EXPECT_EQ(tick_count, 950);
  // Tick 960 is newer than 900, so it moves both values. The echo of 940 seen at local tick 950 is
  // a ping of 10 ticks.
  feed(clock_msg(5, 960, 940));
  EXPECT_EQ(net.server_tick_latest, 960);
  EXPECT_EQ(net.server_tick_estimate, 960);
  EXPECT_EQ(net_ping_ticks(2), 10);
}

TEST_F(NetClientTest, ShortStatesDatagramHandsOverWhatItHolds) {
  add_bike(1, replay);
  set_connection(net_waiting_clock, 2, 5);
  StateRecord a, b;
  a.rider = b.rider = 1;
  a.tick = 100;
  b.tick = 101;
  a.ping = 6;
  // It announces 3 records but holds 2. Both records are still applied, so rider 1's last tick is
  // 101, but the datagram's server tick is not used as a clock.
  feed(states_msg(5, 300, 3, {a, b}));
  EXPECT_EQ(message_count("State packet too small"), 1);
  EXPECT_EQ(net_history[1].last_state_tick, 101);
  EXPECT_EQ(net.net_state, net_waiting_clock) << "no clock from a short datagram";
  EXPECT_EQ(net.server_tick_latest, 0);

  a.tick = 102;
  b.tick = 103;
  // A correct count of 2: the records apply, and tick 300 acts as the first clock, moving the
  // client to racing.
  feed(states_msg(5, 300, 2, {a, b}));
  EXPECT_EQ(message_count("State packet too small"), 1);
  EXPECT_EQ(net_history[1].last_state_tick, 103);
  EXPECT_EQ(net.net_state, net_racing);
  EXPECT_EQ(tick_count, 300);

  // A count that cannot be right handles only the records present.
  a.tick = 104;
  // With a count of -5 the record that is present is still handled, so rider 1 reaches tick 104.
  feed(states_msg(5, 301, -5, {a}));
  EXPECT_EQ(net_history[1].last_state_tick, 104);
}

TEST_F(NetClientTest, ReliableMessagesArriveInOrderAndOnce) {
  FakeServer server;
  connect_accepted(server, 2, 5);
  const struct {
    int32_t sequence;
    const char* text;
  } arrivals[] = {{0, "m0"}, {2, "m2"}, {2, "m2"}, {1, "m1"}, {1, "m1"}};
  for (const auto& a : arrivals) {
    server.send(reliable_msg(a.sequence, reliable_text, a.text));
    pump();
    // Every copy is acknowledged, the duplicates too.
    Bytes ack = server.receive_type(client_ack);
    ASSERT_EQ(ack.size(), 13u);
    // Each acknowledgement holds the slot 2 at bytes 1-4, the connection id 5 at 5-8 and the
    // sequence at 9-12.
    EXPECT_EQ(le32(&ack[1]), 2);
    EXPECT_EQ(le32(&ack[5]), 5);
    EXPECT_EQ(le32(&ack[9]), a.sequence);
  }
  std::vector<std::string> texts;
  for (const std::string& m : messages_shown()) {
    // Only the test's texts start with 'm'; handshake messages are left out.
    if (m[0] == 'm') texts.push_back(m);
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"m0", "m1", "m2"}));
  EXPECT_EQ(net.in_next_seq, 3);
  EXPECT_TRUE(net.held.empty());
}

TEST_F(NetClientTest, HeldMessagesAreBounded) {
  set_connection(net_racing, 2, 5);
  // A sequence of net_held_max + 1 is too far ahead to hold and is dropped. A sequence of
  // net_held_max is held once, even when sent twice.
  feed(reliable_msg(net_held_max + 1, reliable_text, "too far"));
  EXPECT_TRUE(net.held.empty());
  feed(reliable_msg(net_held_max, reliable_text, "last"));
  feed(reliable_msg(net_held_max, reliable_text, "last"));
  EXPECT_EQ(net.held.size(), 1u);
  // Sequences 1 up to net_held_max-1 fill the held set to net_held_max entries. Sequence 0 then
  // releases all of them in order, and the next expected sequence becomes net_held_max + 1.
  for (int s = 1; s < net_held_max; s++) feed(reliable_msg(s, reliable_text, "held"));
  EXPECT_EQ(net.held.size(), static_cast<size_t>(net_held_max));
  feed(reliable_msg(0, reliable_text, "first"));
  EXPECT_TRUE(net.held.empty());
  EXPECT_EQ(net.in_next_seq, net_held_max + 1);
  EXPECT_EQ(message_count("last"), 1);
  EXPECT_EQ(message_count("held"), net_held_max - 1);
  EXPECT_EQ(message_count("too far"), 0);
}

TEST_F(NetClientTest, OneReliableMessageInFlightResentEveryHalfSecond) {
  FakeServer server;
  // Nothing is queued without a connection.
  net_queue_reliable(reliable_text, "nobody", 6);
  EXPECT_TRUE(net.out_queue.empty());

  net_connect(server.name().c_str());
  net_tick();
  ASSERT_FALSE(server.receive().empty());
  // Queued while contacting: it carries no slot until the server gives one.
  net_queue_reliable(reliable_text, "hello", 5);
  net_queue_reliable(reliable_text, "second", 6);
  fake_now += 0.01;
  net_tick();
  Bytes first = server.receive_type(client_reliable);
  // 14 header bytes plus 5 payload bytes. While contacting, the slot field is net_no_slot, the
  // sequence at 9-12 is 0, and the kind is at byte 13.
  ASSERT_EQ(first.size(), 14u + 5);
  EXPECT_EQ(le32(&first[1]), net_no_slot);
  EXPECT_EQ(le32(&first[9]), 0);
  EXPECT_EQ(first[13], reliable_text);

  server.send(accept_msg(2, 31, net_server_protocol));
  pump();
  ASSERT_FALSE(server.receive_type(client_info).empty());
  // The first send happened at +0.01. At +0.41 (0.4 later) it is not yet resent; at +0.52 it is,
  // now carrying slot 2 and connection id 31 from the accept.
  fake_now += 0.4;
  net_tick();
  EXPECT_TRUE(server.receive(50).empty()) << "not yet half a second";
  fake_now += 0.11;
  net_tick();
  Bytes again = server.receive_type(client_reliable);
  ASSERT_EQ(again.size(), 14u + 5);
  EXPECT_EQ(le32(&again[1]), 2);
  EXPECT_EQ(le32(&again[5]), 31);
  EXPECT_EQ(le32(&again[9]), 0);

  // Sequence 1 is not in flight, so its acknowledgement removes nothing and both messages stay
  // queued.
  server.send(ack_msg(1));  // not the one in flight
  pump();
  EXPECT_EQ(net.out_queue.size(), 2u);
  server.send(ack_msg(0));
  pump();
  ASSERT_EQ(net.out_queue.size(), 1u);
  // Acknowledging 0 releases "second" straight away, without waiting for the half-second interval,
  // and it goes out as sequence 1.
  Bytes next = server.receive_type(client_reliable);
  ASSERT_EQ(next.size(), 14u + 6);
  EXPECT_EQ(le32(&next[9]), 1);
  EXPECT_EQ(std::string(next.begin() + 14, next.end()), "second");

  // Chat longer than a message holds is cut.
  std::string chat(600, 'c');
  net_queue_reliable(reliable_text, chat.data(), static_cast<int>(chat.size()));
  // 600 bytes are cut so the queued datagram is the 14-byte header plus net_chat_max bytes.
  EXPECT_EQ(net.out_queue.back().bytes.size(), 14u + net_chat_max);
}

TEST_F(NetClientTest, NewGateTimesAreReportedOnce) {
  FakeServer server;
  connect_accepted(server, 2, 8);
  // Keeps the socket from connect_accepted but puts the client in the race with serial 6.
  set_connection(net_racing, 2, 6);
  Bike* own = add_bike(2, human);
  fake_now += 0.01;
  net_tick();
  EXPECT_TRUE(net.out_queue.empty());

  // Two gates passed. The one datagram sent carries record index 1 at tick 420, and timing_sent
  // then equals gate_index, 2.
  own->gate_ticks = {300, 420};
  own->gate_index = 2;
  net_tick();  // queued now, sent with the next tick
  EXPECT_EQ(net.out_queue.size(), 1u);
  net_tick();
  Bytes timing = server.receive_type(client_reliable);
  // 14 header bytes plus 12 payload bytes: serial, record index and tick.
  ASSERT_EQ(timing.size(), 26u);
  EXPECT_EQ(timing[13], reliable_timing);
  EXPECT_EQ(le32(&timing[14]), 6);    // serial
  EXPECT_EQ(le32(&timing[18]), 1);    // record index
  EXPECT_EQ(le32(&timing[22]), 420);  // its tick
  EXPECT_EQ(net.timing_sent, 2);
  net_tick();
  // timing_sent has caught up with gate_index, so no second timing is queued.
  EXPECT_EQ(net.out_queue.size(), 1u) << "the same gate is not queued twice";
}

TEST_F(NetClientTest, SpectatorSaysItIsStillThereOnceASecond) {
  FakeServer server;
  connect_accepted(server, 3, 8);
  set_connection(net_racing, 3, 6);
  // With the race not running the client counts as a spectator. Its ready datagram, with slot 3 in
  // bytes 1-4 and serial 6 in 9-12, is its sign of life.
  net.race_running = false;
  add_bike(3, human);
  fake_now += 0.01;
  net_tick();
  Bytes ready = server.receive_type(client_ready);
  ASSERT_EQ(ready.size(), 13u);
  EXPECT_EQ(le32(&ready[1]), 3);
  EXPECT_EQ(le32(&ready[9]), 6);
  fake_now += 0.5;
  net_tick();
  EXPECT_TRUE(server.receive(100).empty()) << "not twice within the second";
  fake_now += 0.5;
  net_tick();
  EXPECT_EQ(server.receive_type(client_ready).size(), 13u);

  net.race_running = true;
  fake_now += 1.0;
  // Drains anything already sent so the check below sees only what these ticks send.
  while (!server.receive(50).empty()) {
  }
  for (int i = 0; i < 4; i++) {
    // Ticks 1, 5, 9 and 13 are never multiples of 4, so no rider state goes out. The test expects
    // no ready datagram either while racing.
    tick_count = 4 * i + 1;  // never a state tick
    net_tick();
  }
  EXPECT_TRUE(server.receive(100).empty()) << "a racer's states are its sign of life";
}

TEST_F(NetClientTest, ServerTimingRecordsMoveOtherRiders) {
  set_connection(net_racing, 2, 5);
  results_final = false;
  Bike* other = add_bike(0, replay);
  Bike* own = add_bike(2, human);
  // Builds a timing payload for the given race serial. Each record here is slot, gate index and
  // tick.
  auto batch = [](int32_t serial, std::vector<TimingRecord> rs) {
    uint8_t b[net_datagram_max];
    size_t n = server_timing_write(serial, rs.data(), static_cast<int>(rs.size()), b, sizeof b);
    return std::string(reinterpret_cast<char*>(b), n);
  };
  // Another race's records change nothing.
  feed(reliable_msg(0, reliable_timing, batch(4, {{0, 0, 100}})));
  EXPECT_EQ(other->gate_index, 0);

  feed(reliable_msg(1, reliable_timing,
                    batch(5, {{0, 2, 700},       // recorded
                              {2, 0, 800},       // our own: we time ourselves
                              {0, 200000, 5},    // beyond any race
                              {7, 0, 50},        // no bike there
                              {-1, 0, 50},       // no such slot
                              {400, 0, 50}})));  // no such slot
  // Only the first record applies. Gate index 2 at tick 700 moves slot 0's gate_index to 3. The
  // other records name the own slot, an out-of-range gate or an empty or impossible slot.
  EXPECT_EQ(other->gate_index, 3);
  ASSERT_GE(other->gate_ticks.size(), 3u);
  EXPECT_EQ(other->gate_ticks[2], 700);
  EXPECT_EQ(gate_tick(other, 2), 700);
  EXPECT_EQ(own->gate_index, 0);
  // The 200000 index must not grow the gate list to that size.
  EXPECT_LT(other->gate_ticks.size(), 100u);
  // A recorded timing refreshes the standings, with slot 0 leading.
  ASSERT_FALSE(standings.empty());
  EXPECT_EQ(standings[0].slot, 0);
}

TEST_F(NetClientTest, ServerSettingsChangeThePhysics) {
  for (const char* arcade : {"Yes", "No"}) {
    SCOPED_TRACE(arcade);
    net_reset();
    messages_clear();
    // Whether this client had arcade on decides whether the disable message is shown: once for
    // "Yes", not at all for "No".
    ASSERT_TRUE(choice_setting_select(&setting_arcade, arcade));
    set_connection(net_racing, 2, 5);
    Bike* own = add_bike(2, human);
    Bike* other = add_bike(0, replay);
    set_arcade(own, true);
    set_arcade(other, true);
    feed(reliable_msg(0, reliable_setting, "no_arcade"));
    EXPECT_FALSE(net.arcade_allowed);
    // Disabling arcade removes the aid from the own bike only; the replay bike keeps it.
    EXPECT_EQ(own->aids & aid_arcade, 0u);
    EXPECT_NE(other->aids & aid_arcade, 0u);
    EXPECT_EQ(message_count("Arcade physics disabled"), strcmp(arcade, "Yes") == 0 ? 1 : 0);
  }
  feed(reliable_msg(1, reliable_setting, "off_course_bias 12.5"));
  feed(reliable_msg(2, reliable_setting, "off_course_scale 2.25"));
  // "nan" is not taken, so the bias stays at 12.5. An unknown name changes neither value.
  feed(reliable_msg(3, reliable_setting, "off_course_bias nan"));
  feed(reliable_msg(4, reliable_setting, "something_else 3"));
  EXPECT_FLOAT_EQ(net.off_course_bias, 12.5f);
  EXPECT_FLOAT_EQ(net.off_course_scale, 2.25f);
  feed(reliable_msg(5, reliable_text, "Anna: hello"));
  EXPECT_EQ(message_count("Anna: hello"), 1);

  // A reset brings the defaults back.
  net_reset();
  EXPECT_TRUE(net.arcade_allowed);
  EXPECT_FLOAT_EQ(net.off_course_bias, 10);
  EXPECT_FLOAT_EQ(net.off_course_scale, 1.5f);
}

TEST_F(NetClientTest, FullServerKeepsTheClientContacting) {
  // Fed with no connection: the client shows the message and stays in net_contacting.
  feed(simple(server_full));
  EXPECT_EQ(message_count("Server is full\n"), 1);
  EXPECT_EQ(net.net_state, net_contacting);
}

TEST_F(NetClientTest, ServerHistoryKeepsSixteenNamesNewestFirst) {
  // Empties all history entries so the order below starts from nothing.
  for (auto& h : setting_server_name_hist) text_setting_set(&h, "");
  server_history_push("a");
  server_history_push("b");
  server_history_push("b");  // the same as the newest: no change
  EXPECT_STREQ(setting_server_name_hist[0].text, "b");
  EXPECT_STREQ(setting_server_name_hist[1].text, "a");
  EXPECT_STREQ(setting_server_name_hist[2].text, "");
  // Twenty more names push out the older ones. The sixteen kept run from host19 (newest) down to
  // host4; "a", "b" and host0-3 are gone.
  for (int i = 0; i < 20; i++) server_history_push(("host" + std::to_string(i)).c_str());
  EXPECT_STREQ(setting_server_name_hist[0].text, "host19");
  EXPECT_STREQ(setting_server_name_hist[settings_server_history_count - 1].text, "host4");
}
