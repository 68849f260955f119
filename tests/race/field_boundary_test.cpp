// The fence round each venue's field: a bike held at full throttle is ridden
// by a control script towards the field's edge on several headings (a turn
// of some length once the gate has dropped, then straight on; after a crash
// the rider gets up and rides on), through dunerig-sim. Wherever it goes it
// stays on the ground inside the field; and the rides do reach the edge, on
// most of its sides, so the fence, not luck, stopped them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "test_util.h"

namespace {

constexpr float field = 1024;  // every generated venue's field, feet square

struct Ride {
  const char* track;
  float steer;  // held from tick 2000 (the gate has dropped)
  int turn;     // ticks the steer is held before riding straight on
};

const Ride rides[] = {
    {"rabbithill", -1, 128}, {"rabbithill", -0.5f, 384}, {"rabbithill", 0.5f, 384},
    {"rabbithill", 1, 384},  {"sandridge", -1, 128},     {"sandridge", -0.5f, 128},
    {"sandridge", -1, 384},  {"sandridge", 1, 384},      {"bricktown", 0, 0},
};

class FieldBoundary : public TempDataDirs {};

TEST_F(FieldBoundary, FullThrottleTowardsTheEdgeStaysInside) {
  std::map<std::string, std::set<int>> edges_reached;  // north, east, south, west
  for (const Ride& ride : rides) {
    SCOPED_TRACE(std::string(ride.track) + " steer " + std::to_string(ride.steer) + " for " +
                 std::to_string(ride.turn) + " ticks");
    std::string script = root + "/ride.txt";
    char text[160];
    snprintf(text, sizeof text, "0 throttle=1\n2000 steer=%.2f\n%d steer=0\n", ride.steer,
             2000 + ride.turn);
    write_file(script, text);
    std::string out;
    std::string command = "QV_HOME='" DUNERIG_GAME_DIR "' XDG_DATA_HOME='" + root +
                          "/xdg' '" DUNERIG_SIM_BINARY "' --track " + ride.track +
                          " --lineup 1 --script 0='" + script +
                          "' --seconds 50 --trace 0 --trace-rate 8";
    ASSERT_EQ(command_run(command, &out), 0) << out;

    // The frame's position from each trace line.
    float lo_x = field, hi_x = 0, lo_z = field, hi_z = 0;
    int samples = 0;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
      float t, x, y, z;
      if (sscanf(line.c_str(), "t=%f pos [%f %f %f]", &t, &x, &y, &z) != 4) continue;
      samples++;
      lo_x = std::min(lo_x, x);
      hi_x = std::max(hi_x, x);
      lo_z = std::min(lo_z, z);
      hi_z = std::max(hi_z, z);
    }
    ASSERT_GT(samples, 300) << out;
    EXPECT_GT(lo_x, 0);
    EXPECT_LT(hi_x, field);
    EXPECT_GT(lo_z, 0);
    EXPECT_LT(hi_z, field);
    const float reach[] = {lo_z, field - hi_x, field - hi_z, lo_x};
    std::set<int>& reached = edges_reached[ride.track];
    for (int edge = 0; edge < 4; edge++)
      if (reach[edge] < 30) reached.insert(edge);
    // Bricktown's stands stop a bike long before its field's edge.
    if (std::string(ride.track) != "bricktown") {
      EXPECT_LT(*std::min_element(reach, reach + 4), 30) << "the ride never came near the edge";
    }
  }
  EXPECT_GE(edges_reached["rabbithill"].size(), 3u);
  EXPECT_GE(edges_reached["sandridge"].size(), 3u);
}

}  // namespace
