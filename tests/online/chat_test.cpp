// Chat between two riders through a real race server on the loopback: a line
// sent from this process's console reaches a headless rider's message area
// (its log) as "NAME: text", and comes back to the sender's own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "core/console.h"
#include "core/race_fixture.h"
#include "net/net.h"
#include "platform/platform.h"
#include "process.h"
#include "ui/menu.h"

namespace {

class ChatTest : public RaceFixture {
 protected:
  ChildProcess server, rider;
  std::string dir;

  void SetUp() override {
    RaceFixture::SetUp();
    menus_prepare();
    messages_clear();
    console_reset();
    dir = root + "/chat";
    data_make_dirs((dir + "/x").c_str());
  }
  void TearDown() override {
    net_goodbye();
    net_reset();
    rider.kill_now();
    server.kill_now();
    RaceFixture::TearDown();
  }

  // Runs the client's ticks on the real clock until done() or the time is up.
  template <class Done>
  bool pump(double seconds, Done done) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
      net_tick();
      if (done()) return true;
      usleep(5000);
    }
    return false;
  }
};

TEST_F(ChatTest, ALineSentByOneRiderReachesTheOther) {
  std::string port = std::to_string(free_udp_port());
  server.start(DUNERIG_SERVER_BINARY,
               {"--bind", "127.0.0.1", "--port", port, "--track", "rabbithill", "--laps", "1",
                "--warmup", "60"},
               dir + "/server", dir + "/server.out");
  write_file(dir + "/idle.script", "# no controls: the rider sits\n");
  usleep(300000);
  // The headless rider's message area goes to its log.
  std::string log = dir + "/rider.log";
  setenv("KWIL_LOGFILE", log.c_str(), 1);
  rider.start(DUNERIG_SIM_BINARY,
              {"--connect", "127.0.0.1:" + port, "--name", "Bee", "--script",
               "0=" + dir + "/idle.script", "--seconds", "40"},
              dir + "/rider", dir + "/rider.out");
  unsetenv("KWIL_LOGFILE");

  text_setting_set(&setting_name, "Ay");
  game_connect(("127.0.0.1:" + port).c_str());
  ASSERT_TRUE(pump(20, [] { return net.net_state >= net_waiting_clock; }))
      << "state " << net.net_state << "\n"
      << server.text();
  // Both riders are in before the line is sent.
  ASSERT_TRUE(pump(20, [&] {
    std::string s = server.text();
    size_t first = s.find("join: ");
    return first != std::string::npos && s.find("join: ", first + 1) != std::string::npos;
  })) << server.text();

  game_clock += 10;
  ASSERT_TRUE(console_line("hello from the console"));
  EXPECT_TRUE(pump(
      10, [&] { return read_file(log).find("Ay: hello from the console") != std::string::npos; }))
      << read_file(log) << "\n"
      << server.text();
  EXPECT_TRUE(pump(5, [] {
    for (int k = 0; k < 10; k++)
      if (std::string(message_recent(k)) == "Ay: hello from the console") return true;
    return false;
  }));
}

}  // namespace
