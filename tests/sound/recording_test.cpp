// A scripted ride through dunerig-sim with "--record-audio": the capture's
// size, and its dominant frequency following the engine's firing rate as the
// rider revs against the gate and pulls away in first gear.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "pitch.h"
#include "sound/sound.h"
#include "test_util.h"

namespace {

class SimRecording : public TempDataDirs {
 protected:
  const std::string sim = DUNERIG_GAME_DIR "/dunerig-sim";

  int sim_run(const std::string& arguments, std::string* out) {
    return command_run("XDG_DATA_HOME='" + root + "/xdg' QV_HOME='" DUNERIG_GAME_DIR "' '" + sim +
                           "' " + arguments,
                       out);
  }
};

// The clutch held in while the throttle opens in steps against the gate, then
// away in first gear when it drops.
const char* const ride_script =
    "0 clutch=1 throttle=0\n"
    "256 throttle=0.03\n"
    "512 throttle=0.06\n"
    "768 throttle=0.1\n"
    "1024 throttle=0.15\n"
    "1280 throttle=0.2\n"
    "1536 throttle=0.3\n"
    "1792 clutch=0 throttle=0.5\n";

struct TracePoint {
  double seconds;
  double rpm;
  int gear;
};

std::vector<TracePoint> trace_read(const std::string& out) {
  std::vector<TracePoint> points;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    double t, x, y, z, mph, rpm;
    int gear;
    if (sscanf(line.c_str(), "t=%lf pos [%lf %lf %lf] %lf mph gear %d %lf rpm", &t, &x, &y, &z,
               &mph, &gear, &rpm) == 7)
      points.push_back({t, rpm, gear});
  }
  return points;
}

TEST_F(SimRecording, TheCapturedPitchFollowsTheFiringRate) {
  if (access(sim.c_str(), X_OK) != 0) GTEST_SKIP() << sim << " is not built";
  write_file(root + "/ride.txt", ride_script);
  std::string capture = root + "/ride.raw";
  std::string out;
  // Slot 0 rides the player's bike: a 250 four-stroke, half a firing per revolution.
  ASSERT_EQ(sim_run("--lineup 1 --script 0='" + root + "/ride.txt' --seconds 21 --trace 0 " +
                        "--quiet --record-audio '" + capture + "'",
                    &out),
            0)
      << out;
  std::string bytes = read_file(capture);
  ASSERT_EQ(bytes.size(), 21u * 128 * 2 * record_audio_block);
  std::vector<uint8_t> stereo(bytes.begin(), bytes.end());
  std::vector<TracePoint> points = trace_read(out);
  ASSERT_EQ(points.size(), 21u) << out;

  // The player's bike's definition, from the generated class default.
  setenv("QV_HOME", DUNERIG_GAME_DIR, 1);
  data_reset();
  messages_clear();
  sound_tables_clear();
  EngineSoundDef def = engine_sound_choose("250f", "@kx250f.png");
  ASSERT_EQ(def.table->name, "sounds/four_stroke.table");
  EXPECT_STREQ(message_recent(0), "");

  const int decimate = 8;
  const double rate = static_cast<double>(record_audio_rate) / decimate;
  int matched = 0, checked = 0;
  double lowest = 1e9, highest = 0;
  for (const TracePoint& p : points) {
    if (p.seconds + 0.2 > 21) break;  // the window would run past the capture
    // The sound of tick t is heard a tenth of a second later; a fifth of a second around that.
    size_t first = static_cast<size_t>((p.seconds + 0.1 - 0.1) * record_audio_rate);
    std::vector<float> left = channel_samples(stereo, 0, first, record_audio_rate / 5, decimate);
    double firing = std::max<double>(p.rpm, def.min_rpm) * def.firings_per_rev / 60;
    double found = dominant_frequency(left, rate, 5, 1000, 0.5);
    checked++;
    if (std::fabs(found / firing - 1) < 0.1) {
      matched++;
      lowest = std::min(lowest, firing);
      highest = std::max(highest, firing);
    }
    printf("t %.0f  rpm %.0f  firing %.1f Hz  dominant %.1f Hz\n", p.seconds, p.rpm, firing, found);
  }
  sound_tables_clear();
  EXPECT_GE(matched, checked * 8 / 10);
  // Over a wide range of engine speed, not one steady note.
  EXPECT_GT(highest, 3 * lowest);
}

}  // namespace
