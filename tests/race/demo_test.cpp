// Demo files: header round trip and rejections, recording and ghost playback,
// the record round trip through a ghost, seeking, blending two records, and
// the "namedemo" rename.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "bike/assembly_fixture.h"
#include "bike/bike.h"
#include "files/files.h"
#include "files/memory_files.h"
#include "race/demo_fixture.h"
#include "race/race.h"
#include "test_util.h"
#include "track/track.h"

namespace {

using Record = std::vector<uint8_t>;

Record record_filled(uint8_t fill) {
  return Record(state_record_size, fill);
}

void put16(Record& r, int at, int v) {
  r[at] = static_cast<uint8_t>(v);
  r[at + 1] = static_cast<uint8_t>(v >> 8);
}
int get16(const Record& r, int at) {
  return r[at] | r[at + 1] << 8;
}
int get24(const Record& r, int at) {
  return r[at] | r[at + 1] << 8 | r[at + 2] << 16;
}

// A flat 512-foot ground at height 10.
class DemoTest : public RaceSlotsTest {
 protected:
  void SetUp() override {
    RaceSlotsTest::SetUp();
    track.dir = "flat";
    fixture_ground(&track, 4, 16, [](float, float) { return 10.0f; });
    tick_count = 0;
    start_tick = 1700;
    race_time_limit = 0;
    race_extra_laps = 3;
  }

  static Bike* bike_add(int slot, int ctrl, const char* model, const char* number, float x, float z,
                        const char* bike_texture = nullptr) {
    return slot_bike_add(slot, ctrl, model, number, x, z, bike_texture);
  }

  static std::vector<uint8_t> encoded(const Bike* b) {
    std::vector<uint8_t> r(state_record_size);
    encode_state(b, r.data());
    return r;
  }

  static const dReal* frame_position(int slot) { return frame_of(slot); }
};

// ---- The header ----

TEST_F(DemoTest, HeaderWrittenIsReadBackWhole) {
  DemoHeader h;
  h.time_limit = 76800;
  h.laps = 2;
  h.start_tick = 1801;
  h.track = "rabbithill";
  h.riders = {{"yz250f(2008)", "", "", "", "", "999"},
              {"kx125", "@gear-red-.png", "@bike.png", "@wheels_blue.png", "@helmet.png", "27"}};
  DataFile* f = data_open("@demos/h.qvdemo", "wb");
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(demo_header_write(f, h));
  data_close(f);

  std::string text = home_file("demos/h.qvdemo");
  EXPECT_EQ(text,
            "QV05 2 76800 2 1801\nrabbithill\nyz250f(2008)||||\n999\n"
            "kx125|@gear-red-.png|@bike.png|@wheels_blue.png|@helmet.png\n27\n");

  f = data_open("@demos/h.qvdemo", "rb");
  ASSERT_NE(f, nullptr);
  DemoHeader back;
  long length = -1;
  ASSERT_TRUE(demo_header_read(f, &back, &length));
  data_close(f);
  EXPECT_EQ(length, static_cast<long>(text.size()));
  EXPECT_EQ(back.version, 5);
  EXPECT_EQ(back.time_limit, 76800);
  EXPECT_EQ(back.laps, 2);
  EXPECT_EQ(back.start_tick, 1801);
  EXPECT_EQ(back.track, "rabbithill");
  ASSERT_EQ(back.riders.size(), 2u);
  for (size_t i = 0; i < 2; i++) {
    EXPECT_EQ(back.riders[i].model, h.riders[i].model);
    EXPECT_EQ(back.riders[i].gear_texture, h.riders[i].gear_texture);
    EXPECT_EQ(back.riders[i].bike_texture, h.riders[i].bike_texture);
    EXPECT_EQ(back.riders[i].wheel_texture, h.riders[i].wheel_texture);
    EXPECT_EQ(back.riders[i].helmet_texture, h.riders[i].helmet_texture);
    EXPECT_EQ(back.riders[i].number, h.riders[i].number);
  }
}

struct HeaderCase {
  const char* name;
  std::string bytes;
  bool accepted;
  int version;
  int64_t start;
  int laps;
  const char* number;  // first rider's, when there is one
};

TEST_F(DemoTest, HeaderReadingAcceptsAndRejects) {
  const std::string long_track(1022, 't');  // 1023 bytes with its line feed
  const HeaderCase cases[] = {
      {"version 5 whole", "QV05 1 0 5 1700\nx\nrm125||||\n12\n", true, 5, 1700, 5, "12"},
      {"version 4 without start", "QV04 1 0 5\nx\nrm125||||\n12\n", true, 4, 1792, 5, "12"},
      {"three numbers", "QV5 0 0\nx\n", true, 5, 1792, 0, nullptr},
      {"number cut to 3", "QV05 1 0 5 9\nx\nrm125\n12345\n", true, 5, 9, 5, "123"},
      {"longest line", "QV05 0 0 5 9\n" + long_track + "\n", true, 5, 9, 5, nullptr},
      {"empty file", "", false, 0, 0, 0, nullptr},
      {"wrong magic", "QX05 0 0 5 9\nx\n", false, 0, 0, 0, nullptr},
      {"version 6", "QV06 0 0 5 9\nx\n", false, 0, 0, 0, nullptr},
      {"version 3", "QV03 0 0 5 9\nx\n", false, 0, 0, 0, nullptr},
      {"two numbers", "QV05 0\nx\n", false, 0, 0, 0, nullptr},
      {"no track line", "QV05 0 0 5 9\n", false, 0, 0, 0, nullptr},
      {"track without line feed", "QV05 0 0 5 9\nx", false, 0, 0, 0, nullptr},
      {"rider missing", "QV05 2 0 5 9\nx\nrm125||||\n12\n", false, 0, 0, 0, nullptr},
      {"number line missing", "QV05 1 0 5 9\nx\nrm125||||\n", false, 0, 0, 0, nullptr},
      {"line too long", "QV05 0 0 5 9\n" + long_track + "t\n", false, 0, 0, 0, nullptr},
      {"two billion riders", "QV05 2000000000 0 5 9\nx\n", false, 0, 0, 0, nullptr},
      {"161 riders", "QV05 161 0 5 9\nx\n", false, 0, 0, 0, nullptr},
      {"negative riders", "QV05 -1 0 5 9\nx\n", false, 0, 0, 0, nullptr},
      {"count beyond int", "QV05 99999999999 0 5 9\nx\n", false, 0, 0, 0, nullptr},
  };
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(home + "demos/c.qvdemo", c.bytes);
    DataFile* f = data_open("@demos/c.qvdemo", "rb");
    ASSERT_NE(f, nullptr);
    DemoHeader h;
    long length = 0;
    bool ok = demo_header_read(f, &h, &length);
    data_close(f);
    ASSERT_EQ(ok, c.accepted);
    if (!ok) continue;
    EXPECT_EQ(h.version, c.version);
    EXPECT_EQ(h.start_tick, c.start);
    EXPECT_EQ(h.laps, c.laps);
    EXPECT_EQ(length, static_cast<long>(c.bytes.size()));
    if (c.number) {
      ASSERT_FALSE(h.riders.empty());
      EXPECT_EQ(h.riders[0].number, c.number);
      EXPECT_EQ(h.riders[0].model, "rm125");
    }
  }
}

TEST_F(DemoTest, PlaybackDeclinesVersion4AndBadFiles) {
  write_file(home + "demos/v4.qvdemo", "QV04 1 0 5\nx\nrm125||||\n12\n" + std::string(26, 'a'));
  log_close();
  setenv("KWIL_LOGFILE", (root + "/log.txt").c_str(), 1);
  EXPECT_FALSE(open_playback("@demos/v4.qvdemo"));
  EXPECT_FALSE(playback_active());
  EXPECT_EQ(playback_header(), nullptr);
  log_close();
  unsetenv("KWIL_LOGFILE");
  EXPECT_NE(read_file(root + "/log.txt").find("version 4"), std::string::npos);

  EXPECT_FALSE(open_playback("@demos/none.qvdemo"));
  write_file(home + "demos/bad.qvdemo", "QV05 1 0 5 9\nx\n");
  EXPECT_FALSE(open_playback("@demos/bad.qvdemo"));
  EXPECT_FALSE(playback_active());
}

// ---- Recording and playback ----

// Records the human and robot bikes for frames 0..ticks while each moves
// along x by a foot per tick; returns every frame's records.
std::vector<std::vector<uint8_t>> record_moving(int ticks) {
  std::vector<std::vector<uint8_t>> frames;
  EXPECT_TRUE(start_recording());
  for (int t = 0; t <= ticks; t++) {
    if (t > 0) {
      for (int i = 0; i < max_riders; i++) {
        if (bikes[i] && controller[i] != replay) bike_translate(bikes[i], 1, 0, 0.25f * (i + 1));
      }
      tick_count++;
    }
    write_frame();
    std::vector<uint8_t> frame;
    for (int i = 0; i < max_riders; i++) {
      if (!bikes[i] || controller[i] == replay) continue;
      uint8_t r[state_record_size];
      encode_state(bikes[i], r);
      frame.insert(frame.end(), r, r + state_record_size);
    }
    frames.push_back(frame);
  }
  finish_recording();
  return frames;
}

TEST_F(DemoTest, ThreeRecordedRidersBecomeThreeGhosts) {
  bike_add(0, human, "kx125", "999", 100, 100);
  bike_add(1, robot, "rm125", "27", 120, 100, "@custom_bike.png");
  bike_add(2, robot, "yz125", "31", 140, 100);
  bike_add(3, replay, "cr125", "5", 160, 100);  // a ghost is not recorded
  std::vector<std::vector<uint8_t>> frames = record_moving(10);

  std::string file = home_file("demos/default.qvdemo");
  ASSERT_EQ(file.rfind("QV05 3 0 3 1700\nflat\n", 0), 0u) << file.substr(0, 40);

  slots_clear();
  tick_count = 0;
  ASSERT_TRUE(open_playback(default_demo_name));
  const DemoHeader* h = playback_header();
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(h->riders.size(), 3u);
  EXPECT_EQ(h->riders[0].model, "kx125");
  EXPECT_EQ(h->riders[0].number, "999");
  EXPECT_EQ(h->riders[1].bike_texture, "@custom_bike.png");
  EXPECT_EQ(h->riders[2].model, "yz125");
  for (const DemoRider& r : h->riders) {
    EXPECT_EQ(r.gear_texture, "");
    EXPECT_EQ(r.wheel_texture, "");
    EXPECT_EQ(r.helmet_texture, "");
  }
  EXPECT_EQ(h->riders[0].bike_texture, "");
  EXPECT_EQ(file.size(), file.find("31\n") + 3 + frames.size() * 3 * state_record_size);

  // Ghosts take the empty slots in header order, wherever those are.
  const int ghost_slots[3] = {0, 4, 7};
  for (int k = 0; k < 3; k++) {
    const DemoRider& r = h->riders[k];
    bikes[ghost_slots[k]] = bike_create(r.model.c_str(), ghost_slots[k], r.number.c_str(), nullptr,
                                        nullptr, nullptr, nullptr);
    controller[ghost_slots[k]] = replay;
  }
  read_frame();
  for (int k = 0; k < 3; k++) {
    SCOPED_TRACE(k);
    EXPECT_TRUE(ghost_visible[ghost_slots[k]]);
    EXPECT_EQ(bike_name(bikes[ghost_slots[k]]), h->riders[k].model);
    std::vector<uint8_t> again = encoded(bikes[ghost_slots[k]]);
    // Frame 0, rider k: the frame position bytes come back exactly.
    EXPECT_EQ(0, memcmp(again.data(), frames[0].data() + k * state_record_size, 9));
  }
}

TEST_F(DemoTest, TheHeaderKeepsTheWholeNumberAndReadingTakesItsFirstThree) {
  // number worn -> header line, and what a ghost reads back.
  struct Case {
    const char* worn;
    const char* read;
  } cases[] = {{"7", "7"}, {"999", "999"}, {"1234", "123"}, {"", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.worn);
    slots_clear();
    bike_add(0, human, "kx125", c.worn, 100, 100);
    ASSERT_TRUE(start_recording());
    finish_recording();
    std::string file = home_file("demos/default.qvdemo");
    std::string header = std::string("QV05 1 0 3 1700\nflat\nkx125||||\n") + c.worn + "\n";
    EXPECT_EQ(file.substr(0, header.size()), header);
    ASSERT_TRUE(open_playback(default_demo_name));
    EXPECT_EQ(playback_header()->riders[0].number, c.read);
    close_playback();
  }
}

// A demo takes its name only when it finishes whole: while it records, and
// after a write that failed partway (a full disk), the last finished demo
// stays under the name.
TEST_F(DemoTest, AnUnfinishedOrFailedRecordingLeavesTheOldDemo) {
  bike_add(0, human, "kx125", "7", 100, 100);
  record_moving(5);
  const std::string old = home_file("demos/default.qvdemo");
  ASSERT_GT(old.size(), 6u * state_record_size);

  ASSERT_TRUE(start_recording());
  for (int t = 0; t < 3; t++) write_frame();
  EXPECT_EQ(home_file("demos/default.qvdemo"), old);  // a race killed here loses nothing
  finish_recording();
  const std::string fresh = home_file("demos/default.qvdemo");
  EXPECT_EQ(fresh.size(), old.size() - 3u * state_record_size);

  for (long long budget : {0LL, 10LL, static_cast<long long>(fresh.size()) + 5}) {
    SCOPED_TRACE(budget);
    data_fail_writes_after(budget);
    ASSERT_TRUE(start_recording());
    for (int t = 0; t < 20; t++) write_frame();
    finish_recording();
    data_fail_writes_after(-1);
    EXPECT_EQ(home_file("demos/default.qvdemo"), fresh);
    EXPECT_EQ(home_file("demos/default.qvdemo.new"), "<none>");
  }
}

TEST_F(DemoTest, EveryFrameAppliedToAGhostEncodesBackToItsRecord) {
  Bike* b = bike_add(0, human, "yz250f(2008)", "7", 200, 300);
  // Give every field something to carry: lean, steer, rider offset, drive state.
  bike_rotate(b, 0, 0, 1, 0.3f);
  bike_translate(b, 200, 40, 300);
  b->gear = 3;
  b->throttle = 0.6f;
  b->dab_blend = 0.5f;
  b->engine_speed = 900;
  std::vector<std::vector<uint8_t>> frames = record_moving(20);
  slots_clear();

  ASSERT_TRUE(open_playback(default_demo_name));
  bikes[0] = bike_create("yz250f(2008)", 0, "7", nullptr, nullptr, nullptr, nullptr);
  controller[0] = replay;
  for (size_t t = 0; t < frames.size(); t++) {
    SCOPED_TRACE(t);
    read_frame();
    ASSERT_TRUE(ghost_visible[0]);
    std::vector<uint8_t> again = encoded(bikes[0]);
    const uint8_t* want = frames[t].data();
    // Positions, steering, suspension, wheels, drive state and engine speed
    // decode to the middle of their step and encode to the same count.
    for (int k : {0, 1, 2, 3, 4, 5, 6, 7, 8, 17, 18, 19, 34, 35, 36}) {
      EXPECT_EQ(again[k], want[k]) << "byte " << k;
    }
    // The engine speed is decoded to the bottom of its step and kept as a
    // float in rad/s, so the way back through rpm may land one count lower.
    EXPECT_LE(std::abs(get16(again, 37) - get16(frames[t], 37)), 1);
    // The rider offset is taken from the rider body placed at the decoded
    // frame plus the decoded offset: one count of either may carry over.
    for (int k = 20; k < 26; k += 2) {
      int a = again[k] | again[k + 1] << 8, w = want[k] | want[k + 1] << 8;
      EXPECT_LE(std::abs(a - w), 1) << "byte " << k;
    }
    // Quaternions are normalised after decoding, which can move a component
    // by one count of 1/32768.
    for (int k : {9, 11, 13, 15, 26, 28, 30, 32}) {
      int a = again[k] | again[k + 1] << 8, w = want[k] | want[k + 1] << 8;
      EXPECT_LE(std::abs(a - w), 1) << "byte " << k;
    }
  }
}

TEST_F(DemoTest, ShortFrameHidesTheGhostsItCannotPose) {
  bike_add(0, human, "kx125", "1", 100, 100);
  bike_add(1, robot, "kx125", "2", 120, 100);
  record_moving(1);
  slots_clear();
  std::string file = home_file("demos/default.qvdemo");
  file.resize(file.size() - 5);  // frame 1: rider 0 whole, rider 1 short
  write_file(home + "demos/default.qvdemo", file);

  ASSERT_TRUE(open_playback(default_demo_name));
  for (int i : {0, 1}) {
    bikes[i] = bike_create("kx125", i, "1", nullptr, nullptr, nullptr, nullptr);
    controller[i] = replay;
  }
  read_frame();
  EXPECT_TRUE(ghost_visible[0]);
  EXPECT_TRUE(ghost_visible[1]);
  read_frame();
  EXPECT_TRUE(ghost_visible[0]);
  EXPECT_FALSE(ghost_visible[1]);
  read_frame();
  EXPECT_FALSE(ghost_visible[0]);
}

// ---- Seeking ----

class SeekTest : public DemoTest {
 protected:
  static constexpr int recorded = 400;
  std::vector<double> x_at;  // the ghost's frame x after reading frame t

  void SetUp() override {
    DemoTest::SetUp();
    bike_add(0, human, "kx125", "1", 20, 100);
    record_moving(recorded);
    slots_clear();
    tick_count = 0;
    ASSERT_TRUE(open_playback(default_demo_name));
    bikes[0] = bike_create("kx125", 0, "1", nullptr, nullptr, nullptr, nullptr);
    controller[0] = replay;
    read_frame();
    x_at.push_back(frame_position(0)[0]);
  }

  // The game tick's playback part.
  void play(int ticks) {
    for (int k = 0; k < ticks; k++) {
      tick_count++;
      read_frame();
      if (static_cast<int>(x_at.size()) <= tick_count) x_at.push_back(frame_position(0)[0]);
    }
  }
};

TEST_F(SeekTest, RewindAndSkipReturnToTheSamePositions) {
  play(300);
  ASSERT_GT(x_at[300], x_at[0] + 250);

  seek(-1, false);
  EXPECT_EQ(tick_count, 300 - 128);
  // Two frames are read, ending one before the new tick.
  EXPECT_DOUBLE_EQ(frame_position(0)[0], x_at[300 - 129]);

  seek(1, false);
  EXPECT_EQ(tick_count, 300);
  double back_again = frame_position(0)[0];
  EXPECT_DOUBLE_EQ(back_again, x_at[299]);

  // Playing on from there follows the recording frame by frame.
  play(1);
  EXPECT_DOUBLE_EQ(frame_position(0)[0], x_at[300]);

  // Rewinding to before the start stops at the first frames.
  seek(-10, false);
  EXPECT_EQ(tick_count, 2);
  EXPECT_DOUBLE_EQ(frame_position(0)[0], x_at[1]);
}

TEST_F(SeekTest, RewindTakesBackGatesPassedLater) {
  play(300);
  Bike* b = bikes[0];
  b->gate_ticks = {10, 50, 100, -1, 200, 290};
  b->gate_index = 6;
  b->finished = true;
  results_final = true;
  seek(-1, false);  // to tick 172
  // Gate 4 (tick 200) and gate 3 (skipped) are undone; gate 2 at 100 stays.
  EXPECT_EQ(b->gate_index, 3);
  // The current gate keeps its entry, here the skip mark.
  ASSERT_EQ(b->gate_ticks.size(), 4u);
  EXPECT_EQ(b->gate_ticks[3], -1);
  EXPECT_FALSE(b->finished);
  EXPECT_FALSE(results_final);
}

TEST_F(SeekTest, SeekOnlyWhilePlayingAndOnlyGhosts) {
  play(200);
  controller[0] = human;
  seek(-1, false);
  EXPECT_EQ(tick_count, 200);
  controller[0] = replay;

  ASSERT_TRUE(start_recording());
  seek(-1, false);
  EXPECT_EQ(tick_count, 200);
  finish_recording();

  seek(-1, false);
  EXPECT_EQ(tick_count, 72);
}

int hook_ticks;
int roost_seen = -1;
void counting_tick() {
  hook_ticks++;
  roost_seen = std::max(roost_seen, bike_roost_frequency);
  tick_count++;
}

TEST_F(SeekTest, AccurateSkipRunsGameTicksWithoutRoost) {
  play(10);
  game_tick_hook = counting_tick;
  bike_roost_frequency = 400;
  hook_ticks = 0;
  roost_seen = -1;
  seek(1, true);
  EXPECT_EQ(hook_ticks, 128);
  EXPECT_EQ(tick_count, 138);
  EXPECT_EQ(roost_seen, 0);
  EXPECT_EQ(bike_roost_frequency, 400);

  // Backwards is never simulated: the file is positioned instead.
  hook_ticks = 0;
  seek(-1, true);
  EXPECT_EQ(hook_ticks, 0);
  EXPECT_EQ(tick_count, 10);
  game_tick_hook = nullptr;
}

// ---- Blending ----

// A quaternion component c in its 2-byte encoding.
int quat_code(double c) {
  return static_cast<int>(std::floor((c + 1) * 0.5 * 65535));
}

Record blend(const Record& a, const Record& b, double t) {
  Record out(state_record_size, 0xcc);
  interpolate_state(out.data(), a.data(), b.data(), t);
  return out;
}

TEST(InterpolateState, AtZeroCopiesTheFirstRecordExactly) {
  Record a(state_record_size), b = record_filled(0x11);
  for (int k = 0; k < state_record_size; k++) a[k] = static_cast<uint8_t>(37 * k + 5);
  EXPECT_EQ(blend(a, b, 0), a);  // byte 18 keeps its bit 0 too
}

TEST(InterpolateState, PlainFieldsBlendInTheirEncodedForm) {
  Record a = record_filled(0), b = record_filled(0);
  // Frame x from 0 to full scale; the rider's x offset from 1000 to 3000.
  a[0] = a[1] = a[2] = 0;
  b[0] = b[1] = b[2] = 0xff;
  put16(a, 20, 1000);
  put16(b, 20, 3000);
  a[17] = 10;
  b[17] = 20;
  put16(a, 37, 65535);
  put16(b, 37, 0);
  // Identity quaternions in both.
  for (Record* r : {&a, &b}) {
    put16(*r, 9, quat_code(1));
    put16(*r, 26, quat_code(1));
    for (int k : {11, 13, 15, 28, 30, 32}) put16(*r, k, quat_code(0));
  }
  Record m = blend(a, b, 0.25);
  EXPECT_EQ(get24(m, 0), static_cast<int>(std::floor(0.25 * 16777215)));
  EXPECT_EQ(get16(m, 20), static_cast<int>(std::floor((1000 + 2000 * 0.25) / 65535 * 65535)));
  EXPECT_EQ(m[17], static_cast<int>(std::floor((10 + 10 * 0.25) / 255 * 255)));
  EXPECT_EQ(get16(m, 37), static_cast<int>(std::floor(0.75 * 65535)));
  // The encoded identity is not exactly unit length (65535 is odd), so its
  // normalised w may land one count below full scale.
  EXPECT_NEAR(get16(m, 9), quat_code(1), 1);
  EXPECT_NEAR(get16(m, 11), quat_code(0), 1);
}

TEST(InterpolateState, QuaternionsTakeTheShorterWay) {
  // q and -q are the same turn: blending them must not pass through zero.
  Record a = record_filled(0), b = record_filled(0);
  const double h = std::sqrt(0.5);
  const double qa[4] = {h, h, 0, 0};   // half a right angle about x... twice
  const double qb[4] = {-1, 0, 0, 0};  // the identity, negated
  for (int k = 0; k < 4; k++) {
    put16(a, 9 + 2 * k, quat_code(qa[k]));
    put16(b, 9 + 2 * k, quat_code(qb[k]));
  }
  Record m = blend(a, b, 0.5);
  // a is flipped to (-h, -h, 0, 0); the halfway point normalised.
  double w = -(h + 1) / 2, x = -h / 2;
  double n = std::sqrt(w * w + x * x);
  EXPECT_NEAR(get16(m, 9), quat_code(w / n), 2);
  EXPECT_NEAR(get16(m, 11), quat_code(x / n), 2);
  EXPECT_NEAR(get16(m, 13), quat_code(0), 2);
  // Without the flip the w component would have come out near zero.
  EXPECT_LT(get16(m, 9), quat_code(-0.8));
}

TEST(InterpolateState, WheelsTurnBackAtMostAnEighth) {
  struct Case {
    uint8_t a, b;
    double t;
    uint8_t want;
  };
  auto code = [](double v) { return static_cast<uint8_t>(std::floor(v * 255)); };
  const Case cases[] = {
      // Forward across the wrap: 230/255 → 26/255 runs through a whole turn;
      // halfway is 0.5/255 past it.
      {230, 26, 0.5, 0},
      {230, 26, 0.25, code(1 - 25 / 255.0 + 51 / 255.0 * 0.25)},
      // Slightly back: 0.5 → 0.45 stays backwards.
      {128, 115, 0.5, code(128 / 255.0 + (115 / 255.0 - 128 / 255.0) * 0.5)},
      // Back across the wrap: 0.02 → 0.98 is a small turn back.
      {5, 250, 0.5, code(5 / 255.0 + (250 / 255.0 - 1 - 5 / 255.0) * 0.5 + 1)},
      // More than 1/8 back counts as most of a turn forward.
      {128, 64, 0.5, code(128 / 255.0 - 1 + (64 / 255.0 - (128 / 255.0 - 1)) * 0.5 + 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.a) << " -> " << int(c.b));
    Record a = record_filled(0), b = record_filled(0);
    a[34] = a[35] = c.a;
    b[34] = b[35] = c.b;
    Record m = blend(a, b, c.t);
    EXPECT_EQ(m[34], c.want);
    EXPECT_EQ(m[35], c.want);
  }
}

TEST(InterpolateState, DriveLowBitsRoundToEvenAndHighBitsComeFromTheFirst) {
  struct Case {
    uint8_t a, b;
    double t;
    uint8_t want;
  };
  const Case cases[] = {
      {0x32, 0xf5, 0.5, 0x34},   // 3.5 -> 4 (even)
      {0x31, 0x04, 0.5, 0x32},   // 2.5 -> 2 (even)
      {0x72, 0x07, 0.5, 0x74},   // 4.5 -> 4
      {0x70, 0x07, 0.25, 0x72},  // 1.75 -> 2
      {0xa0, 0x0f, 1.0, 0xaf},   // t = 1 takes b's low bits, keeps a's high ones
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << int(c.a) << " " << int(c.b) << " " << c.t);
    Record a = record_filled(0), b = record_filled(0);
    a[36] = c.a;
    b[36] = c.b;
    EXPECT_EQ(blend(a, b, c.t)[36], c.want);
  }
}

TEST(InterpolateState, FreshRecordMarkIsCleared) {
  Record a = record_filled(0), b = record_filled(0);
  a[18] = 0x81;
  b[18] = 0x81;
  Record m = blend(a, b, 0.5);
  EXPECT_EQ(m[18] & 1, 0);
  EXPECT_EQ(m[18], 0x80);
}

// ---- Naming ----

TEST_F(DemoTest, NamedDemoIsRenamedWhenTheRecordingFinishes) {
  bike_add(0, human, "kx125", "1", 100, 100);
  ASSERT_TRUE(start_recording());
  write_frame();
  demo_name_set("race1.qvdemo");
  EXPECT_EQ(demo_name_pending(), "race1.qvdemo");
  EXPECT_NE(home_file("demos/default.qvdemo.new"), "<none>");  // recorded beside its name
  EXPECT_EQ(home_file("demos/race1.qvdemo"), "<none>");

  finish_recording();
  EXPECT_FALSE(recording_active());
  EXPECT_EQ(home_file("demos/default.qvdemo"), "<none>");
  std::string named = home_file("demos/race1.qvdemo");
  EXPECT_EQ(named.rfind("QV05 1 ", 0), 0u);
  EXPECT_EQ(demo_name_pending(), "");

  // Without a pending name the default demo stays where it is.
  ASSERT_TRUE(start_recording());
  finish_recording();
  EXPECT_NE(home_file("demos/default.qvdemo"), "<none>");
}

}  // namespace
