// The riders the server describes: the state history and its lookup, what a
// received record does, delayed playback and extrapolation, contacts that
// leave a network rider's motion alone, the off-course rule, and the race
// rules' and demo recorder's hooks for a connected race.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bike/bike.h"
#include "files/files.h"
#include "net/net.h"
#include "platform/platform.h"
#include "race/race.h"
#include "test_util.h"
#include "track/track.h"
#include "track_world.h"

namespace {

using Record = std::array<uint8_t, net_state_bytes>;

constexpr double tick_seconds = 1.0 / 128;

// The generated default track as the ground, a physics world, emptied rider
// slots and histories, and a client that is in a race as slot 0.
class NetRiders : public TrackWorld {
 protected:
  void SetUp() override {
    TrackWorld::SetUp();
    if (HasFatalFailure()) return;
    bike_tick = 1000;
    for (int i = 0; i < max_riders; i++) {
      controller[i] = replay;
      net.ping_ticks[i] = 0;
    }
    net.race_running = true;
    net.client_slot = 0;
    net.off_course_bias = 10;
    net.off_course_scale = 1.5f;
    tick_count = 0;
    start_tick = 0;
    race_time_limit = 0;
    race_extra_laps = 10;
    race_finish_laps = 10;
    race_halfway_lap = 5;
    time_trial = false;
    race_state_clear();
  }

  void TearDown() override {
    finish_recording();
    net_race_hooks_install(false);
    race_state_clear();
    net.race_running = false;
    net.client_slot = net_no_slot;
    TrackWorld::TearDown();
  }

  // A bike standing at the track's start slot s, lifted by lift feet.
  static Bike* add(int slot, int ctrl, int s, float lift = 0) {
    const StartSlot& at = track.timing.slots[s];
    Bike* b = bike_add(slot, ctrl, at.x, at.z, at.angle);
    if (lift != 0) bike_translate(b, 0, lift, 0);
    return b;
  }

  static Record encoded(const Bike* b) {
    Record r;
    encode_state(b, r.data());
    return r;
  }

  static Record unmarked(Record r) {
    r[18] &= 0xfe;
    return r;
  }

  static void receive(int slot, int32_t tick, const Record& state, int ping = 0) {
    StateRecord r;
    r.rider = slot;
    r.ping = ping;
    r.tick = tick;
    memcpy(r.state, state.data(), net_state_bytes);
    uint8_t bytes[net_state_record_bytes];
    state_record_write(r, bytes);
    net_receive_states(bytes, 1);
  }

  static Record state_at(int slot, int64_t t) {
    Record r;
    history_state_at(slot, t, r.data());
    return r;
  }

  // The frame position bytes: posing a bike from a record gives them back exactly.
  static std::vector<uint8_t> pose_bytes(const Record& r) {
    return std::vector<uint8_t>(r.begin(), r.begin() + 9);
  }

  // The header of the default demo: its riders; *length gets the first frame's offset.
  static size_t demo_riders(long* length) {
    DataFile* f = data_open(default_demo_name, "rb");
    if (!f) return 0;
    DemoHeader header;
    bool ok = demo_header_read(f, &header, length);
    data_close(f);
    return ok ? header.riders.size() : 0;
  }

  static void gates_set(Bike* b, int index, std::vector<int> ticks) {
    b->gate_index = index;
    b->gate_ticks = std::move(ticks);
  }
};

TEST_F(NetRiders, HistoryGivesTheStateAroundATick) {
  Bike* b = add(1, replay, 0);
  const Record s100 = encoded(b);
  bike_translate(b, 8, 0, -4);
  const Record s104 = encoded(b);
  bike_translate(b, 8, 0, -4);
  const Record own = encoded(b);
  ASSERT_EQ(s104[18] & 1, 1) << "a freshly encoded record carries the mark";
  history_store(1, 100, s100.data());
  history_store(1, 104, s104.data());
  // The same tick again is not a new entry.
  Record other = own;
  history_store(1, 104, other.data());

  Record half, quarter;
  interpolate_state(half.data(), s100.data(), s104.data(), 0.5);
  interpolate_state(quarter.data(), s100.data(), s104.data(), 0.25);
  struct Case {
    int64_t t;
    Record want;
    const char* what;
  } cases[] = {
      {102, half, "halfway between 100 and 104"},
      {101, quarter, "a quarter of the way"},
      {104, unmarked(s104), "the stored state of 104"},
      {110, unmarked(s104), "after the newest: the newest"},
      {100, unmarked(own), "the oldest entry has nothing before it: the bike's own state"},
      {50, unmarked(own), "before everything stored: the bike's own state"},
  };
  for (const Case& c : cases) EXPECT_EQ(state_at(1, c.t), c.want) << c.what;
  EXPECT_NE(half, s100);
  EXPECT_NE(half, s104);

  // An empty ring gives the bike's own state; a slot without a bike zeros.
  Bike* c = add(2, replay, 1);
  EXPECT_EQ(state_at(2, 500), unmarked(encoded(c)));
  EXPECT_EQ(state_at(3, 500), Record{});
}

TEST_F(NetRiders, HistoryIsARingOf128) {
  Bike* b = add(1, replay, 0);
  const Record own = unmarked(encoded(b));
  auto synthetic = [](int64_t tick) {
    Record r{};
    r[0] = static_cast<uint8_t>(tick);
    r[1] = static_cast<uint8_t>(tick >> 8);
    r[18] = 0x81;
    return r;
  };
  for (int64_t t = 200; t < 330; t++) history_store(1, t, synthetic(t).data());
  // Ticks 200 and 201 were overwritten; 202..329 remain.
  struct Case {
    int64_t t;
    Record want;
  } cases[] = {
      {250, unmarked(synthetic(250))},
      {203, unmarked(synthetic(203))},
      {329, unmarked(synthetic(329))},
      {202, own},
      {201, own},
  };
  for (const Case& c : cases) EXPECT_EQ(state_at(1, c.t), c.want) << "tick " << c.t;
}

TEST_F(NetRiders, ReceivedRecordsAreAppliedAndStoredOnlyWhenTheyShouldBe) {
  struct Case {
    const char* what;
    int ctrl;
    bool bike;
    bool running;
    int64_t prior;  // last_state_tick before; 0: none
    int32_t tick;
    bool applied, stored;
  } cases[] = {
      {"a network rider in a race", replay, true, true, 0, 50, true, true},
      {"a network rider while no race runs", replay, true, false, 0, 50, false, true},
      {"newer than the last", replay, true, true, 40, 50, true, true},
      {"the same tick as the last", replay, true, true, 50, 50, false, false},
      {"older than the last", replay, true, true, 60, 50, false, false},
      {"the local rider", human, true, true, 0, 50, false, false},
      {"a robot", robot, true, true, 0, 50, false, false},
      {"a slot without a bike", replay, false, true, 0, 50, false, false},
  };
  const int slot = 5;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bike_destroy(bikes[slot]);
    bikes[slot] = nullptr;
    controller[slot] = c.ctrl;
    net.ping_ticks[slot] = 0;
    history_clear_all();
    net.race_running = c.running;
    Record before{}, sent{};
    if (c.bike) {
      Bike* b = add(slot, c.ctrl, 2);
      bike_translate(b, 6, 2, 3);
      sent = encoded(b);
      bike_translate(b, -6, -2, -3);
      before = encoded(b);
    } else {
      sent[0] = 99;
    }
    NetHistory& h = net_history[slot];
    const int newest_before = h.newest;
    if (c.prior) {
      h.last_state_tick = c.prior;
      history_store(slot, c.prior, before.data());
    }
    const int64_t newest_tick = h.tick[h.newest];

    receive(slot, c.tick, sent, 77);

    if (c.bike) {
      EXPECT_EQ(pose_bytes(encoded(bikes[slot])), pose_bytes(c.applied ? sent : before));
    }
    if (c.stored) {
      EXPECT_EQ(h.tick[h.newest], c.tick);
      EXPECT_EQ(0, memcmp(h.state[h.newest], sent.data(), net_state_bytes));
      EXPECT_EQ(h.last_state_tick, c.tick);
      EXPECT_EQ(net.ping_ticks[slot], 77);
    } else {
      EXPECT_EQ(h.tick[h.newest], newest_tick);
      EXPECT_EQ(h.newest, c.prior ? (newest_before + 1) % net_history_size : newest_before);
      EXPECT_EQ(h.last_state_tick, c.prior);
      EXPECT_EQ(net.ping_ticks[slot], 0);
    }
  }
}

TEST_F(NetRiders, EveryRecordOfADatagramIsRead) {
  add(3, replay, 0);
  add(9, replay, 1);
  uint8_t bytes[3 * net_state_record_bytes];
  const int slots[3] = {3, 9, 3};
  const int32_t ticks[3] = {20, 21, 30};
  for (int i = 0; i < 3; i++) {
    StateRecord r;
    r.rider = slots[i];
    r.ping = 10 + i;
    r.tick = ticks[i];
    encode_state(bikes[slots[i]], r.state);
    state_record_write(r, bytes + i * net_state_record_bytes);
  }
  net_receive_states(bytes, 3);
  EXPECT_EQ(net_history[3].last_state_tick, 30);
  EXPECT_EQ(net_history[9].last_state_tick, 21);
  EXPECT_EQ(net.ping_ticks[3], 12);
  EXPECT_EQ(net.ping_ticks[9], 11);
}

// A rider whose newest state is older than the tick is carried along its
// frame's velocity, at most 64 ticks, from where that state put it.
TEST_F(NetRiders, ExtrapolationFollowsTheVelocityForAtMost64Ticks) {
  struct Case {
    int64_t age, moved;
  } cases[] = {{0, 0}, {1, 1}, {10, 10}, {64, 64}, {65, 64}, {100, 64}, {1000, 64}};
  for (const Case& c : cases) {
    SCOPED_TRACE("age " + std::to_string(c.age));
    bike_destroy(bikes[1]);
    history_clear_all();
    // High above the ground, so that the ground test has nothing to do.
    Bike* b = add(1, replay, 0, 60);
    const Record first = encoded(b);
    bike_translate(b, -3, 0.5f, -2);
    const Record second = encoded(b);
    bike_translate(b, 3, -0.5f, 2);
    tick_count = 990;
    receive(1, 990, first);
    tick_count = 1000;
    receive(1, 1000, second);
    const dReal* v = dBodyGetLinearVel(b->bodies[body_frame]);
    const double vel[3] = {v[0], v[1], v[2]};
    ASSERT_NEAR(vel[0], -3 / (10 * tick_seconds), 0.01);
    double at[body_count][3], q[body_count][4], w[body_count][6];
    for (int i = 0; i < body_count; i++) {
      for (int k = 0; k < 3; k++) at[i][k] = dBodyGetPosition(b->bodies[i])[k];
      for (int k = 0; k < 4; k++) q[i][k] = dBodyGetQuaternion(b->bodies[i])[k];
      for (int k = 0; k < 3; k++) w[i][k] = dBodyGetLinearVel(b->bodies[i])[k];
      for (int k = 0; k < 3; k++) w[i][3 + k] = dBodyGetAngularVel(b->bodies[i])[k];
    }
    tick_count = 1000 + c.age;
    net_update_riders();
    net_update_riders();  // from the applied state each time, not from the last move
    for (int i = 0; i < body_count; i++) {
      for (int k = 0; k < 3; k++) {
        EXPECT_NEAR(dBodyGetPosition(b->bodies[i])[k], at[i][k] + vel[k] * c.moved * tick_seconds,
                    1e-9)
            << "body " << i << " axis " << k;
        EXPECT_EQ(dBodyGetLinearVel(b->bodies[i])[k], w[i][k]);
        EXPECT_EQ(dBodyGetAngularVel(b->bodies[i])[k], w[i][3 + k]);
      }
      for (int k = 0; k < 4; k++) EXPECT_EQ(dBodyGetQuaternion(b->bodies[i])[k], q[i][k]);
    }
  }
}

// Carried into the ground, the rider is raised until the bottom of its rear
// wheel lies on the terrain; across the ground nothing changes.
TEST_F(NetRiders, ExtrapolationKeepsTheRearWheelOnTheGround) {
  Bike* b = add(1, replay, 0);
  const Record first = encoded(b);
  bike_translate(b, 0, -1, -2);
  const Record second = encoded(b);
  tick_count = 990;
  receive(1, 990, first);
  tick_count = 1000;
  receive(1, 1000, second);
  const double frame_before[3] = {dBodyGetPosition(b->bodies[body_frame])[0],
                                  dBodyGetPosition(b->bodies[body_frame])[1],
                                  dBodyGetPosition(b->bodies[body_frame])[2]};
  const dReal* v = dBodyGetLinearVel(b->bodies[body_frame]);
  const double vel[3] = {v[0], v[1], v[2]};
  ASSERT_LT(vel[1], -10);

  tick_count = 1100;
  net_update_riders();
  const double s = 64 * tick_seconds;
  const dReal* p = dBodyGetPosition(b->bodies[body_frame]);
  EXPECT_NEAR(p[0], frame_before[0] + vel[0] * s, 1e-9);
  EXPECT_NEAR(p[2], frame_before[2] + vel[2] * s, 1e-9);
  EXPECT_GT(p[1], frame_before[1] + vel[1] * s + 1) << "raised out of the ground";
  const dReal* r = dBodyGetRotation(b->bodies[body_frame]);
  const dReal* wheel = dBodyGetPosition(b->bodies[body_rear_wheel]);
  double bottom[3];
  for (int k = 0; k < 3; k++) bottom[k] = wheel[k] - b->info.rear_ring_radius * r[4 * k + 1];
  EXPECT_NEAR(
      bottom[1],
      terrain_height(&track.terrain, static_cast<float>(bottom[0]), static_cast<float>(bottom[2])),
      1e-3);
}

// While no race runs a network rider shows the state of 127 ticks ago.
TEST_F(NetRiders, DelayedPlaybackShowsTheStateOf127TicksAgo) {
  net.race_running = false;
  Bike* b = add(1, replay, 0);
  const Record s100 = encoded(b);
  bike_translate(b, 8, 0, -4);
  const Record s104 = encoded(b);
  bike_translate(b, 8, 0, -4);
  receive(1, 100, s100);
  receive(1, 104, s104);
  EXPECT_NE(pose_bytes(encoded(b)), pose_bytes(s104)) << "nothing applied while no race runs";

  struct Case {
    int64_t tick_count;
    double f;  // of the way from 100 to 104; 1: the state of 104 itself
  } cases[] = {{228, 0.25}, {229, 0.5}, {230, 0.75}, {231, 1}, {400, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE("tick " + std::to_string(c.tick_count));
    tick_count = c.tick_count;
    net_update_riders();
    Record want = s104;
    if (c.f < 1) interpolate_state(want.data(), s100.data(), s104.data(), c.f);
    EXPECT_EQ(pose_bytes(encoded(b)), pose_bytes(want));
  }
}

// A contact with the local bike in the world step leaves a network rider's
// velocities as they were; without the hooks the same contact changes them.
TEST_F(NetRiders, WorldStepContactsLeaveNetworkRidersVelocities) {
  for (bool hooks : {true, false}) {
    SCOPED_TRACE(hooks ? "with the step hooks" : "without them");
    for (int slot : {0, 1}) {
      bike_destroy(bikes[slot]);
      bikes[slot] = nullptr;
    }
    Bike* remote = add(1, replay, 0);
    Bike* local = add(0, human, 0);
    bike_translate(local, 0.8f, 0.3f, 0.5f);  // into the remote bike
    for (int i = 0; i < body_count; i++) {
      dBodySetLinearVel(remote->bodies[i], 1, 0, -20);
      dBodySetAngularVel(remote->bodies[i], 0, 0.5, 0);
    }
    net_freeze();
    ASSERT_FALSE(dBodyIsEnabled(remote->bodies[body_frame]));
    ASSERT_TRUE(dBodyIsEnabled(local->bodies[body_frame]));
    dReal before[body_count][6];
    for (int i = 0; i < body_count; i++) {
      for (int k = 0; k < 3; k++) {
        before[i][k] = dBodyGetLinearVel(remote->bodies[i])[k];
        before[i][3 + k] = dBodyGetAngularVel(remote->bodies[i])[k];
      }
    }
    bike_tick++;
    bike_collide(local);
    bike_collide_pair(local, remote, true);
    ASSERT_EQ(remote->last_bike_contact_tick, bike_tick) << "the bikes touch";
    if (hooks) net_pre_step();
    physics_step();
    if (hooks) net_post_step();
    bool same = true;
    for (int i = 0; i < body_count; i++) {
      for (int k = 0; k < 3; k++) {
        same = same && dBodyGetLinearVel(remote->bodies[i])[k] == before[i][k] &&
               dBodyGetAngularVel(remote->bodies[i])[k] == before[i][3 + k];
      }
    }
    EXPECT_EQ(same, hooks);
  }
}

TEST_F(NetRiders, OffCourseRules) {
  // Rider (slot 1) has taken gates 0..3; its latest counted tick is gate
  // 2's, 3000. The leader (slot 0) rode the stretch from gate 2 to gate 3 in
  // 20 s; rider C (slot 2) in 10 s. With bias 10 s and scale 1.5 the rider
  // is on course before 3000 + (20 × 1.5 + 10) × 128 = 8120 by the leader's
  // pace, before 3000 + (10 × 1.5 + 10) × 128 = 6200 by C's.
  enum Field { leader_and_rider, leader_skipped_gate_2, rider_alone };
  struct Case {
    const char* what;
    Field field;
    bool finished;
    int slot;
    int64_t now;
    bool off;
  } cases[] = {
      {"within the leader's pace", leader_and_rider, false, 1, 8119, false},
      {"behind the leader's pace", leader_and_rider, false, 1, 8120, true},
      {"finished, after the bias", leader_and_rider, true, 1, 3000 + 1280, true},
      {"finished, within the bias of its last gate", leader_and_rider, true, 1, 3000 + 1279, false},
      {"the leader has no time there: the next rider's pace", leader_skipped_gate_2, false, 1, 6199,
       false},
      {"behind the next rider's pace", leader_skipped_gate_2, false, 1, 6200, true},
      {"nobody ahead", leader_and_rider, false, 0, 100000, false},
      {"alone in the race", rider_alone, false, 1, 100000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int slot : {0, 1, 2}) {
      bike_destroy(bikes[slot]);
      bikes[slot] = nullptr;
    }
    race_state_clear();
    Bike* rider = add(1, replay, 1);
    gates_set(rider, 3, {1000, 2000, 3000, 3100});
    rider->finished = c.finished;
    if (c.field != rider_alone) {
      Bike* leader = add(0, human, 0);
      gates_set(leader, 6, {900, 1800, 2600, 2600 + 2560, 5300, 5400, 5500});
      Bike* third = add(2, replay, 2);
      gates_set(third, 5, {950, 1900, 2700, 2700 + 1280, 4000, 4100});
      if (c.field == leader_skipped_gate_2) leader->gate_ticks[2] = -1;
    }
    tick_count = c.now;
    refresh_results();
    EXPECT_EQ(rider_off_course(bikes[c.slot]), c.off);
  }
}

TEST_F(NetRiders, LocalBikeCollidesWithRidersHeardFromAndOnCourse) {
  Bike* local = add(0, human, 0);
  Bike* remote = add(1, replay, 1);
  struct Case {
    const char* what;
    bool running;
    int64_t silent;  // ticks since the remote rider's last state
    bool remote_off, local_off;
    bool collides;
  } cases[] = {
      {"heard from within the second", true, 127, false, false, true},
      {"not heard from for a second", true, 128, false, false, false},
      {"no race running", false, 0, false, false, false},
      {"the remote rider off course", true, 0, true, false, false},
      {"both off course", true, 0, true, true, true},
  };
  const int now = 10000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tick_count = now;
    net.race_running = c.running;
    net_history[1].last_state_tick = now - c.silent;
    // Finished and past the bias: off course; a gate 500 ticks ago: on course.
    gates_set(remote, 1, {c.remote_off ? 100 : now - 500});
    remote->finished = c.remote_off;
    gates_set(local, 1, {c.local_off ? 100 : now - 500});
    local->finished = c.local_off;
    EXPECT_EQ(net_rider_collides(1), c.collides);
  }
}

TEST_F(NetRiders, RaceRuleHooksFollowTheConnection) {
  add(0, human, 0);
  add(1, replay, 1);
  net_race_hooks_install(true);
  ASSERT_NE(race_rider_passed_over, nullptr);
  ASSERT_NE(race_rider_unaveraged, nullptr);
  ASSERT_NE(demo_state_source, nullptr);
  tick_count = 5000;
  struct Case {
    const char* what;
    int slot;
    bool running;
    int64_t silent;
    bool passed_over, unaveraged;
  } cases[] = {
      {"the local player in a race", 0, true, 1000, false, false},
      {"the local player while no race runs", 0, false, 1000, true, true},
      {"a remote rider heard from", 1, true, 127, false, false},
      {"a remote rider silent for a second", 1, true, 128, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    net.race_running = c.running;
    net_history[c.slot].last_state_tick = tick_count - c.silent;
    EXPECT_EQ(race_rider_passed_over(c.slot), c.passed_over);
    EXPECT_EQ(race_rider_unaveraged(c.slot), c.unaveraged);
  }
  net_race_hooks_install(false);
  EXPECT_EQ(race_rider_passed_over, nullptr);
  EXPECT_EQ(race_rider_unaveraged, nullptr);
  EXPECT_EQ(demo_state_source, nullptr);
}

// Connected, the recording holds the received states of 127 ticks ago from
// tick 127 on; a rider silent for a second has no position or engine speed.
TEST_F(NetRiders, ConnectedRecordingWritesTheStatesOf127TicksAgo) {
  add(0, human, 0);
  add(1, replay, 1);
  add(2, replay, 2);
  net_race_hooks_install(true);
  auto synthetic = [](int slot, int64_t tick) {
    Record r;
    for (int k = 0; k < net_state_bytes; k++) r[k] = static_cast<uint8_t>(slot * 50 + tick + k);
    r[18] |= 1;
    return r;
  };
  // The local rider's own states every tick until 126; rider 1 every 4 ticks until
  // 200; rider 2 until tick 10, so it falls silent at tick 138.
  // Stored only (no race running while they arrive): they are not poses.
  net.race_running = false;
  for (int64_t t = 0; t <= 126; t++) history_store(0, t, synthetic(0, t).data());
  for (int64_t t = 4; t <= 200; t += 4) receive(1, static_cast<int32_t>(t), synthetic(1, t));
  for (int64_t t = 1; t <= 10; t++) receive(2, static_cast<int32_t>(t), synthetic(2, t));
  net.race_running = true;

  ASSERT_TRUE(start_recording());
  for (tick_count = 0; tick_count <= 140; tick_count++) write_frame();
  finish_recording();

  long length = 0;
  ASSERT_EQ(demo_riders(&length), 3u);
  const std::string file = read_file(home + "demos/default.qvdemo");
  const int frames = 140 - 127 + 1;  // ticks 127..140 record ticks 0..13
  ASSERT_EQ(file.size(), static_cast<size_t>(length) + frames * 3 * net_state_bytes);
  for (int frame = 0; frame < frames; frame++) {
    const int64_t now = 127 + frame;
    for (int slot = 0; slot < 3; slot++) {
      SCOPED_TRACE("frame " + std::to_string(frame) + " slot " + std::to_string(slot));
      Record got;
      memcpy(got.data(), file.data() + length + (frame * 3 + slot) * net_state_bytes,
             net_state_bytes);
      tick_count = now;  // who was silent when the frame was written
      Record want = state_at(slot, frame);
      if (slot == 2 && now >= 138) {
        memset(want.data(), 0, 9);
        want[37] = want[38] = 0;
      }
      EXPECT_EQ(got, want);
    }
  }
  // The local rider's own stored state, unmarked.
  Record local;
  memcpy(local.data(), file.data() + length + (5 * 3 + 0) * net_state_bytes, net_state_bytes);
  EXPECT_EQ(local, unmarked(synthetic(0, 5)));
}

// Recorded riders: offline the human and robot bikes; connected every bike,
// which for a spectator (no slot of its own) is the network riders and robots.
TEST_F(NetRiders, RecordedRidersDependOnTheConnection) {
  struct Case {
    const char* what;
    bool connected;
    bool player;
    size_t riders;
  } cases[] = {
      {"offline", false, true, 2},
      {"connected with a slot", true, true, 3},
      {"spectating", true, false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int slot : {0, 1, 2}) {
      bike_destroy(bikes[slot]);
      bikes[slot] = nullptr;
      controller[slot] = replay;
    }
    if (c.player) add(0, human, 0);
    add(1, replay, 1);
    add(2, robot, 2);
    net.client_slot = c.player ? 0 : net_no_slot;
    net_race_hooks_install(c.connected);
    ASSERT_TRUE(start_recording());
    finish_recording();
    long length = 0;
    EXPECT_EQ(demo_riders(&length), c.riders);
  }
}

}  // namespace
