// Whole online races between real processes on the loopback: a race server
// and three headless riders on the auto pilot ride a two-lap race to the end,
// on a clean network and on one that loses and delays datagrams; every
// rider's standings agree with the server's results file.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "process.h"

namespace {

struct Placing {
  int slot = -1;
  int laps = -1;
  bool finished = true;  // the server's file: a position, not "DNF"
};

// "race serial N", then "POS SLOT NUMBER NAME LAPS TIME" per rider.
std::vector<Placing> rider_standings(const std::string& text, int* serial) {
  std::vector<Placing> out;
  std::istringstream in(text);
  std::string line;
  bool started = false;
  while (std::getline(in, line)) {
    if (line.rfind("race serial ", 0) == 0) {
      *serial = std::stoi(line.substr(12));
      out.clear();
      started = true;
      continue;
    }
    if (!started) continue;
    std::istringstream f(line);
    int pos;
    Placing p;
    std::string number, name;
    if (f >> pos >> p.slot >> number >> name >> p.laps) out.push_back(p);
  }
  return out;
}

// The server's results file: "Track=...|Race=N|...", a column line, then
// "Pos|Slot|No.|Name|Bike|Laps|Time" rows in finishing order.
std::vector<Placing> server_standings(const std::string& text, int* serial) {
  std::vector<Placing> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::istringstream cells(line);
    for (std::string c; std::getline(cells, c, '|');) f.push_back(c);
    if (!f.empty() && f[0].rfind("Track=", 0) == 0) {
      for (const std::string& c : f)
        if (c.rfind("Race=", 0) == 0) *serial = std::stoi(c.substr(5));
      continue;
    }
    if (f.size() != 7 || f[0] == "Pos") continue;
    Placing p;
    p.slot = std::stoi(f[1]);
    p.laps = std::stoi(f[5]);
    p.finished = f[0] != "DNF";
    out.push_back(p);
  }
  return out;
}

class OnlineRaceTest : public TempDataDirs {
 protected:
  struct Race {
    int port = 0;
    ChildProcess server;
    std::vector<ChildProcess> riders;
    std::string dir;
  };

  void TearDown() override {
    for (Race* r : {&clean, &lossy}) {
      for (ChildProcess& c : r->riders) c.kill_now();
      r->server.kill_now();
    }
    TempDataDirs::TearDown();
  }

  // Members, so that whatever a failed check leaves running is stopped here.
  Race clean, lossy;

  void race_start(Race* race, const std::string& name, const std::vector<std::string>& net_args) {
    race->dir = root + "/" + name;
    race->port = free_udp_port();
    std::string port = std::to_string(race->port);
    race->server.start(
        DUNERIG_SERVER_BINARY,
        {"--bind", "127.0.0.1", "--port", port, "--track", "rabbithill", "--laps", "2", "--warmup",
         "5", "--restart-after", "600", "--results", "@race_results.txt"},
        race->dir + "/server", race->dir + "/server.out");
    usleep(300000);
    race->riders.resize(3);
    // Riders of three skills ride at three paces, so the pack strings out as
    // a real field does instead of three robots on one line into one turn.
    const char* const skills[3] = {"novice", "amateur", "expert"};
    for (int i = 0; i < 3; i++) {
      std::vector<std::string> args = {"--connect",
                                       "127.0.0.1:" + port,
                                       "--autopilot",
                                       "--name",
                                       "Rider" + std::to_string(i + 1),
                                       "--seconds",
                                       "480",
                                       "--retire-after",
                                       "60",
                                       "--skill",
                                       skills[i]};
      args.insert(args.end(), net_args.begin(), net_args.end());
      race->riders[i].start(DUNERIG_SIM_BINARY, args, race->dir + "/rider" + std::to_string(i),
                            race->dir + "/rider" + std::to_string(i) + ".out");
    }
  }

  void race_check(Race* race) {
    SCOPED_TRACE(race->dir);
    // A robot that gets stuck for a minute retires (status 3) and is listed
    // as not finishing; everyone else sees the race to its final results.
    int finals = 0;
    for (ChildProcess& c : race->riders) {
      ASSERT_TRUE(c.wait(540)) << "a rider still runs:\n" << c.text();
      EXPECT_TRUE(c.status == 0 || c.status == 3) << c.text();
      finals += c.status == 0;
    }
    EXPECT_GE(finals, 1) << "someone saw the race to its end";
    std::string results = read_file(race->dir + "/server/Dunerig/race_results.txt");
    int server_serial = -1;
    std::vector<Placing> want = server_standings(results, &server_serial);
    ASSERT_EQ(want.size(), 3u) << results << "\nserver output:\n" << race->server.text();
    for (const Placing& p : want) {
      if (!p.finished) continue;
      EXPECT_EQ(p.laps, 2) << results;
    }
    for (ChildProcess& c : race->riders) {
      if (c.status != 0) continue;
      int serial = -1;
      std::vector<Placing> got = rider_standings(c.text(), &serial);
      EXPECT_EQ(serial, server_serial) << c.text();
      ASSERT_EQ(got.size(), want.size()) << c.text() << "\nserver:\n" << results;
      for (size_t k = 0; k < want.size(); k++) {
        EXPECT_EQ(got[k].slot, want[k].slot) << "place " << k + 1 << "\n"
                                             << c.text() << "\nserver:\n"
                                             << results;
        EXPECT_EQ(got[k].laps, want[k].laps) << "place " << k + 1;
      }
    }
    race->server.signal(SIGTERM);
    EXPECT_TRUE(race->server.wait(10));
    EXPECT_EQ(race->server.status, 0) << race->server.text();
  }
};

// Both races run at once, on two servers, so the suite waits for one race's time.
TEST_F(OnlineRaceTest, ThreeRidersFinishTwoLapsAndAgreeWithTheServerEvenWithLossAndLag) {
  race_start(&clean, "clean", {});
  race_start(&lossy, "lossy", {"--fake-loss", "20", "--fake-lag", "100"});
  race_check(&clean);
  race_check(&lossy);
}

}  // namespace

namespace {

// A rider who sits at the gate (an empty control script) and may retire
// after 3 s without a new gate leaves once the gate has dropped: exit
// status 3, and the server sees it go.
TEST_F(OnlineRaceTest, ARiderWhoGetsNowhereRetires) {
  clean.dir = root + "/retire";
  clean.port = free_udp_port();
  std::string port = std::to_string(clean.port);
  clean.server.start(DUNERIG_SERVER_BINARY,
                     {"--bind", "127.0.0.1", "--port", port, "--laps", "1", "--warmup", "2"},
                     clean.dir + "/server", clean.dir + "/server.out");
  write_file(clean.dir + "/idle.script", "# no controls: the rider sits\n");
  usleep(300000);
  clean.riders.resize(1);
  clean.riders[0].start(
      DUNERIG_SIM_BINARY,
      {"--connect", "127.0.0.1:" + port, "--script", "0=" + clean.dir + "/idle.script",
       "--retire-after", "3", "--seconds", "60"},
      clean.dir + "/rider", clean.dir + "/rider.out");
  ASSERT_TRUE(clean.riders[0].wait(60)) << clean.riders[0].text();
  EXPECT_EQ(clean.riders[0].status, 3) << clean.riders[0].text();
  EXPECT_NE(clean.riders[0].text().find("Retired: no new gate for 3 s"), std::string::npos)
      << clean.riders[0].text();
  for (int i = 0; i < 50 && clean.server.text().find("leave: slot 0") == std::string::npos; i++)
    usleep(100000);
  EXPECT_NE(clean.server.text().find("leave: slot 0"), std::string::npos) << clean.server.text();
  EXPECT_NE(clean.server.text().find("the gate dropped"), std::string::npos)
      << "it left after the start, not before";
}

}  // namespace
