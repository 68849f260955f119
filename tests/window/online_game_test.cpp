// The game joins a race on a real server with "--connect": a headless rider
// on the auto pilot races there too, and the game, recording the race, sees
// that rider leave its gate and ride on.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <string>

#include "files/files.h"
#include "game_process.h"
#include "online/process.h"
#include "race/demo.h"

namespace {

// A 24-bit little-endian field of a state record.
int field24(const std::string& bytes, size_t at) {
  auto b = [&](size_t k) { return static_cast<int>(static_cast<unsigned char>(bytes[at + k])); };
  return b(0) | b(1) << 8 | b(2) << 16;
}

class OnlineGameTest : public GameProcess {
 protected:
  ChildProcess server, rider;

  void TearDown() override {
    rider.kill_now();
    server.kill_now();
    GameProcess::TearDown();
  }

  // The recorded race so far: its header and frame count.
  bool demo_read(DemoHeader* header, long* length, std::string* bytes, size_t* frames) {
    // A demo being recorded sits beside its name until the race ends.
    *bytes = read_file(home + "demos/default.qvdemo.new");
    if (*bytes == "<none>") return false;
    data_reset();
    DataFile* f = data_open("@demos/default.qvdemo.new", "rb");
    if (!f) return false;
    bool ok = demo_header_read(f, header, length);
    data_close(f);
    size_t frame = header->riders.size() * demo_record_size;
    if (!ok || frame == 0 || bytes->size() < static_cast<size_t>(*length)) return false;
    *frames = (bytes->size() - *length) / frame;
    return true;
  }
};

TEST_F(OnlineGameTest, TheGameJoinsAServerAndSeesTheOtherRiderRide) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "no X display to run the game on (run under xvfb-run)";
  int port = free_udp_port();
  std::string address = "127.0.0.1:" + std::to_string(port);
  server.start(DUNERIG_SERVER_BINARY,
               {"--bind", "127.0.0.1", "--port", std::to_string(port), "--laps", "1", "--warmup",
                "6", "--restart-after", "600"},
               root + "/server", root + "/server.out");
  usleep(300000);
  rider.start(DUNERIG_SIM_BINARY,
              {"--connect", address, "--autopilot", "--name", "Robo", "--seconds", "120"},
              root + "/rider", root + "/rider.out");
  // The rider joins first, so it holds slot 0 and is the first recorded rider.
  for (int i = 0; i < 100 && server.text().find("join: slot 0") == std::string::npos; i++)
    usleep(100000);
  ASSERT_NE(server.text().find("join: slot 0"), std::string::npos) << server.text();

  write_file(home + "config", "video_mode=Windowed\nxres=640\nyres=480\nrecord=Yes\n");
  start({"--connect", "dunerig:" + address});
  ASSERT_TRUE(log_wait("] Sending bike acknowledgment 0\n"))
      << read_file(home + "lastlog.txt") << server.text();
  ASSERT_TRUE(log_wait("] Loading bikes...\n")) << read_file(home + "lastlog.txt");

  // The gate drops a few seconds after the game joined; the recording keeps
  // both riders as the game saw them (the other one from the server's states).
  DemoHeader header;
  long length = 0;
  std::string demo;
  size_t frames = 0;
  bool long_enough = false;
  for (int i = 0; i < 900 && !long_enough; i++) {
    long_enough = demo_read(&header, &length, &demo, &frames) && frames > 128 * 25;
    if (!long_enough) usleep(100000);
  }
  ASSERT_TRUE(long_enough) << frames << " frames\n"
                           << read_file(home + "lastlog.txt") << server.text() << rider.text();
  ASSERT_EQ(header.riders.size(), 2u);
  EXPECT_EQ(header.track, "rabbithill");
  size_t frame = header.riders.size() * demo_record_size;
  auto travelled = [&](int r) {
    size_t first = length + r * demo_record_size;
    size_t last = first + (frames - 1) * frame;
    return std::hypot(field24(demo, last) - field24(demo, first),
                      field24(demo, last + 6) - field24(demo, first + 6));
  };
  // Positions are fractions of the field's side in 24 bits: 1/100 of the
  // side is tens of feet on any track.
  EXPECT_GT(travelled(0), (1 << 24) / 100.0) << "the other rider rode on";
  EXPECT_LT(travelled(1), travelled(0) / 4) << "the player, untouched, stayed near the gate";

  ASSERT_TRUE(close_press());
  EXPECT_EQ(exit_wait(), 0) << read_file(root + "/stderr");
  EXPECT_NE(read_file(home + "lastlog.txt").find("] Disconnecting"), std::string::npos);
}

}  // namespace
