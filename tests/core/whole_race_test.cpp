// Whole races on the generated default track, ridden through the game tick by
// a small path-following rider: laps, standings, the results file, and demos
// recorded, compared and played back.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "../../tools/gen-data/path_rider.h"
#include "bike/bike.h"
#include "core/core.h"
#include "core/race_fixture.h"
#include "robots/robots.h"
#include "test_util.h"
#include "track/track.h"

namespace {

using namespace path_rider;

// ---- The race ----

// What a race run saw besides the final state.
struct RaceRun {
  int64_t ticks = 0;             // game ticks run
  int64_t final_tick = -1;       // tick_count when the results became final
  bool final_too_early = false;  // final while a rider had not finished
  double wall_date_before = 0;   // seconds since 1970 at the load
};

// Where a rider is, for failure messages.
std::string rider_report(int slot) {
  const Bike* b = bikes[slot];
  if (!b) return "slot " + std::to_string(slot) + ": no bike";
  const dReal* p = dBodyGetPosition(bike_frame_body(b));
  char text[200];
  snprintf(text, sizeof text, "slot %d at (%.0f, %.0f, %.0f), gate index %d, %d laps%s%s", slot,
           p[0], p[1], p[2], b->gate_index, laps_completed(b), crashed(b) ? ", crashed" : "",
           b->finished ? ", finished" : "");
  return text;
}

// "m:ss.mmm" (minutes possibly padded) as milliseconds, or -1.
int64_t clock_ms(const std::string& text) {
  int m, s, ms;
  char tail;
  if (sscanf(text.c_str(), "%d:%2d.%3d%c", &m, &s, &ms, &tail) != 3) return -1;
  return (static_cast<int64_t>(m) * 60 + s) * 1000 + ms;
}

int64_t ticks_ms(int64_t ticks) {
  return std::llround(ticks * 1000.0 / 128);
}

std::vector<std::string> lines_split(const std::string& text, const std::string& end) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t next = text.find(end, at);
    if (next == std::string::npos) {
      lines.push_back(text.substr(at));  // an unterminated last line
      break;
    }
    lines.push_back(text.substr(at, next - at));
    at = next + end.size();
  }
  return lines;
}

std::vector<std::string> fields_split(const std::string& line) {
  std::vector<std::string> fields;
  size_t at = 0;
  for (;;) {
    size_t bar = line.find(" | ", at);
    fields.push_back(line.substr(at, bar == std::string::npos ? bar : bar - at));
    if (bar == std::string::npos) return fields;
    at = bar + 3;
  }
}

std::string trimmed(const std::string& s) {
  size_t a = s.find_first_not_of(' ');
  return a == std::string::npos ? "" : s.substr(a);
}

class WholeRace : public RaceFixture {
 protected:
  static constexpr int laps = 2;
  static constexpr double max_seconds = 400;  // a 2-lap race here takes about 160 s

  // Three riders from gates 1, 5 and 9: the player and two roster entries,
  // all ridden by the path follower at slightly different straight-line speeds.
  static std::vector<Rider> three_riders() {
    std::vector<Rider> riders(3);
    const int slots[3] = {0, 4, 8};
    const double cruise_mph[3] = {32, 31, 30};
    for (int i = 0; i < 3; i++) {
      riders[i].slot = slots[i];
      riders[i].cruise = cruise_mph[i] * mph;
    }
    return riders;
  }

  // Loads a lap race of the riders (the first is the player) and ticks it
  // until the results are final or max_seconds have passed.
  RaceRun race_run(std::vector<Rider>& riders, bool record) {
    std::vector<int> lineup(max_riders, lineup_empty);
    for (size_t i = 0; i < riders.size(); i++)
      lineup[riders[i].slot] =
          i == 0 ? lineup_human : lineup_roster + 20 + static_cast<int>(i);  // numbers 21, 22
    RaceRun run;
    run.wall_date_before = static_cast<double>(time(nullptr));
    tick_count = 0;  // seeds the race's generator: every run draws the same start
    if (!load_race(lineup.data(), false, record, 0, laps, 0)) {
      ADD_FAILURE() << "rabbithill did not load";
      return run;
    }
    // Every rider gets the player's setup (the automatic shift, the foot
    // down when stopped); robots would otherwise keep the bare bike's aids.
    for (Rider& r : riders) {
      r.along = 0;
      robot_reset(r.slot);  // ridden by the path follower, not the auto pilot
      bike_apply_setup(bikes[r.slot]);
      bikes[r.slot]->aids |= aid_auto_shift;
    }
    const int64_t limit = static_cast<int64_t>(max_seconds * 128);
    while (run.ticks < limit && !results_final) {
      for (Rider& r : riders) rider_drive(&r, bikes[r.slot]);
      game_tick();
      run.ticks++;
      if (!results_final) continue;
      run.final_tick = tick_count;
      for (const Rider& r : riders) run.final_too_early |= !bikes[r.slot]->finished;
    }
    return run;
  }

  static std::vector<std::vector<int>> gate_ticks_of(const std::vector<int>& slots) {
    std::vector<std::vector<int>> ticks;
    for (int slot : slots) ticks.push_back(bikes[slot]->gate_ticks);
    return ticks;
  }
};

TEST_F(WholeRace, ThreeRidersFinishATwoLapRaceWithConsistentResults) {
  std::vector<Rider> riders = three_riders();
  RaceRun run = race_run(riders, false);
  ASSERT_TRUE(results_final) << "no final results after " << run.ticks / 128
                             << " s: " << rider_report(0) << "; " << rider_report(4) << "; "
                             << rider_report(8);
  const TrackTiming& timing = track.timing;
  const int f = timing.first_lap, p = timing.normal_lap;
  ASSERT_EQ(f, 13);
  ASSERT_EQ(p, 15);
  const int finish_gate = f - 1 + (laps - 1) * p;  // the last lap's finish line

  // Laps: every rider rode both laps through every gate, in order, after the start.
  for (const Rider& r : riders) {
    SCOPED_TRACE(rider_report(r.slot));
    const Bike* b = bikes[r.slot];
    EXPECT_TRUE(b->finished);
    EXPECT_EQ(laps_completed(b), laps);
    EXPECT_EQ(b->gate_index, finish_gate + 1);
    int previous = static_cast<int>(start_tick);
    for (int k = 0; k <= b->gate_index; k++) {
      EXPECT_GT(gate_tick(b, k), previous) << "gate index " << k;
      previous = std::max(previous, gate_tick(b, k));
    }
    // The first lap runs from the gate drop, about 2900 ft; the second is the
    // 2768 ft lap. Both take longer than the straight-line speed allows and
    // less than an average of 10 mph.
    double first = (gate_tick(b, f - 1) - start_tick) / 128.0;
    EXPECT_GT(first, 2900 / r.cruise);
    EXPECT_LT(first, 2900 / (10 * mph));
    EXPECT_EQ(lap_time(b, 1), 0.0);  // the lap from the start has no lap time
    double second = lap_time(b, 2);
    EXPECT_GT(second, 2768 / r.cruise);
    EXPECT_LT(second, 2768 / (10 * mph));
    EXPECT_EQ(lap_ticks(b, 2), gate_tick(b, finish_gate) - gate_tick(b, f - 1));
    EXPECT_EQ(best_lap(b), 2);
    EXPECT_EQ(cutting_penalty(b), 0);
  }

  // Standings: all on the same gate, ordered by the tick they crossed the finish line.
  ASSERT_EQ(standings.size(), riders.size());
  for (size_t i = 0; i < standings.size(); i++) {
    const Standing& s = standings[i];
    const Bike* b = bikes[s.slot];
    EXPECT_EQ(s.gate_index, b->gate_index);
    EXPECT_EQ(s.key_tick, gate_tick(b, finish_gate));
    EXPECT_EQ(s.penalty_laps, 0);
    if (i > 0) {
      EXPECT_LT(standings[i - 1].key_tick, s.key_tick) << "place " << i + 1;
    }
  }

  // The results became final on the tick the last rider completed the lap,
  // not when the winner crossed the line.
  int64_t last_done = 0;
  for (const Rider& r : riders)
    last_done = std::max<int64_t>(last_done, gate_tick(bikes[r.slot], finish_gate + 1));
  EXPECT_FALSE(run.final_too_early);
  EXPECT_EQ(run.final_tick, last_done + 1);
  EXPECT_GT(last_done, gate_tick(bikes[standings[0].slot], finish_gate + 1));

  // The results file: header, column titles, one row per finisher, then the gate times.
  std::string text = read_file(home + "results.txt");
  ASSERT_NE(text, "<none>");
  ASSERT_GE(text.size(), 2u);
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
  std::vector<std::string> lines = lines_split(text, "\r\n");
  for (const std::string& line : lines) EXPECT_EQ(line.find('\n'), std::string::npos) << line;
  ASSERT_GE(lines.size(), 2 + standings.size());
  const std::string header_start = "Time=0.00|Laps=2|Track=rabbithill|Date=";
  ASSERT_EQ(lines[0].substr(0, header_start.size()), header_start);
  double date = atof(lines[0].c_str() + header_start.size());
  EXPECT_GE(date, run.wall_date_before);
  EXPECT_LE(date, static_cast<double>(time(nullptr)));
  EXPECT_EQ(lines[1], " No. |         Bike | Laps | Total Time | BLap |  Best Time");
  for (size_t i = 0; i < standings.size(); i++) {
    SCOPED_TRACE(lines[2 + i]);
    const Bike* b = bikes[standings[i].slot];
    const std::string& row = lines[2 + i];
    EXPECT_EQ(row.size(), lines[1].size());  // the columns line up under their titles
    std::vector<std::string> cell = fields_split(row);
    ASSERT_EQ(cell.size(), 6u);
    EXPECT_EQ(trimmed(cell[0]), bike_number(b));
    EXPECT_EQ(trimmed(cell[1]), bike_name(b));
    EXPECT_EQ(atoi(cell[2].c_str()), laps);
    EXPECT_EQ(clock_ms(trimmed(cell[3])), ticks_ms(gate_tick(b, finish_gate) - start_tick));
    EXPECT_EQ(atoi(cell[4].c_str()), 2);
    EXPECT_EQ(clock_ms(trimmed(cell[5])), ticks_ms(lap_ticks(b, 2)));
  }
  // Each finisher: a blank line, the gate count, then a line of gate times per lap.
  size_t at = 2 + standings.size();
  for (const Standing& s : standings) {
    const Bike* b = bikes[s.slot];
    SCOPED_TRACE(rider_report(s.slot));
    ASSERT_LT(at + 1, lines.size());
    EXPECT_EQ(lines[at++], "");
    EXPECT_EQ(atoi(lines[at++].c_str()), b->gate_index);
    int gate = 0;
    for (int count : {f, p}) {
      ASSERT_LT(at, lines.size());
      const std::string& line = lines[at++];
      EXPECT_EQ(line.size(), static_cast<size_t>(9 * count - 1)) << line;
      const char* c = line.c_str();
      for (int k = 0; k < count; k++, gate++) {
        char* end;
        double seconds = strtod(c, &end);
        ASSERT_NE(end, c) << "gate " << gate << " in " << line;
        EXPECT_NEAR(seconds, (gate_tick(b, gate) - start_tick) / 128.0, 0.0005 + 1e-9)
            << "gate " << gate;
        c = end;
      }
    }
  }
  EXPECT_EQ(at, lines.size());
}

int field16(const uint8_t* r, int at) {
  return r[at] | r[at + 1] << 8;
}

// Whether a record applied to a ghost and encoded again matches the recorded
// one: exact where a decoded value encodes to the same count, within one
// count of the 16-bit fields that pass through a float (engine speed) or are
// taken from two decoded poses (the rider offset). A quaternion may come back
// normalised and with all signs turned (the same rotation), so each is
// compared component by component within a count, either way round.
// The drive state's foot bit is left out: a record's foot bit only makes the
// ghost's foot-down blend grow (it fades in the rider's own leg update, which
// a ghost does not run), so a ghost keeps the bit once its rider put a foot down.
bool record_matches(const uint8_t* want, const uint8_t* got, std::string* why) {
  constexpr uint8_t foot_bit = 8;
  for (int k : {0, 1, 2, 3, 4, 5, 6, 7, 8, 17, 18, 19, 34, 35, 36}) {
    uint8_t mask = k == 36 ? static_cast<uint8_t>(~foot_bit) : 0xff;
    if ((want[k] & mask) != (got[k] & mask)) {
      *why = "byte " + std::to_string(k) + ": " + std::to_string(got[k]) + " for " +
             std::to_string(want[k]);
      return false;
    }
  }
  for (int k : {20, 22, 24, 37}) {
    if (std::abs(field16(want, k) - field16(got, k)) > 1) {
      *why = "bytes " + std::to_string(k) + "-" + std::to_string(k + 1) + ": " +
             std::to_string(field16(got, k)) + " for " + std::to_string(field16(want, k));
      return false;
    }
  }
  for (int q : {9, 26}) {
    bool same = true, turned = true;
    for (int c = 0; c < 4; c++) {
      // Components as counts from the middle of the scale.
      double a = field16(want, q + 2 * c) - 32767.5, b = field16(got, q + 2 * c) - 32767.5;
      same = same && std::fabs(a - b) <= 1.5;
      // Turned, floor((1 - c)·K) lands a count below K − 1 − floor((1 + c)·K).
      turned = turned && std::fabs(a + b + 1) <= 1.5;
    }
    if (!same && !turned) {
      *why = "quaternion at byte " + std::to_string(q) + ":";
      for (int c = 0; c < 4; c++)
        *why += " " + std::to_string(field16(got, q + 2 * c)) + "/" +
                std::to_string(field16(want, q + 2 * c));
      return false;
    }
  }
  return true;
}

TEST_F(WholeRace, RecordedRacesAreIdenticalAndPlayBackFrameForFrame) {
  std::vector<Rider> riders = three_riders();
  const std::vector<int> slots = {0, 4, 8};
  RaceRun first = race_run(riders, true);
  ASSERT_TRUE(results_final) << rider_report(0) << "; " << rider_report(4) << "; "
                             << rider_report(8);
  std::vector<std::vector<int>> raced = gate_ticks_of(slots);
  std::vector<std::string> models;
  for (int slot : slots) models.push_back(bike_name(bikes[slot]));
  demo_name_set("first.qvdemo");
  finish_recording();

  std::vector<Rider> again = three_riders();
  RaceRun second = race_run(again, true);
  demo_name_set("second.qvdemo");
  finish_recording();
  EXPECT_EQ(second.ticks, first.ticks);

  std::string a = read_file(home + "demos/first.qvdemo");
  std::string b = read_file(home + "demos/second.qvdemo");
  ASSERT_NE(a, "<none>");
  EXPECT_TRUE(a == b) << "the second recording differs first at byte "
                      << std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first - a.begin();

  // The header names the three riders; a frame follows the load and each tick.
  DataFile* f = data_open("@demos/first.qvdemo", "rb");
  ASSERT_NE(f, nullptr);
  DemoHeader header;
  long header_length = 0;
  bool read = demo_header_read(f, &header, &header_length);
  data_close(f);
  ASSERT_TRUE(read);
  ASSERT_EQ(header.riders.size(), slots.size());
  const size_t frame_bytes = slots.size() * state_record_size;
  ASSERT_EQ(a.size(), header_length + (first.ticks + 1) * frame_bytes);
  const auto* frames = reinterpret_cast<const uint8_t*>(a.data() + header_length);

  // Playback: every empty slot takes a ghost, the first is viewed.
  playback_demo = "@demos/first.qvdemo";
  std::vector<int> empty(max_riders, lineup_empty);
  tick_count = 0;
  Bike* viewed = load_race(empty.data(), true, false, 0, 0, 0);
  ASSERT_NE(viewed, nullptr);
  EXPECT_EQ(viewed_slot, 0);
  EXPECT_EQ(viewed, bikes[0]);
  EXPECT_EQ(start_tick, header.start_tick);
  EXPECT_EQ(race_finish_laps, laps);
  int ghosts = 0;
  for (int i = 0; i < max_riders; i++) ghosts += bikes[i] != nullptr;
  ASSERT_EQ(ghosts, 3);
  for (int i = 0; i < 3; i++) {
    ASSERT_NE(bikes[i], nullptr);
    EXPECT_EQ(controller[i], replay);
    EXPECT_EQ(bike_name(bikes[i]), models[i]);
  }

  int64_t frame_count = static_cast<int64_t>(first.ticks) + 1;
  int mismatches = 0;
  std::string mismatch_list;
  for (int64_t t = 0; t < frame_count; t++) {
    if (t > 0) game_tick();
    for (int i = 0; i < 3; i++) {
      uint8_t got[state_record_size];
      encode_state(bikes[i], got);
      std::string why;
      bool visible = ghost_visible[i];
      if (visible && record_matches(frames + t * frame_bytes + i * state_record_size, got, &why))
        continue;
      if (mismatches++ < 8)
        mismatch_list += "\nframe " + std::to_string(t) + ", ghost " + std::to_string(i) + ": " +
                         (visible ? why : "not visible");
    }
  }
  EXPECT_EQ(mismatches, 0) << "the first of them:" << mismatch_list;

  // The ghosts pass the timing gates as the riders did, one tick later: a
  // frame poses the ghost at the end of the tick that follows the one it records.
  // The playback ends one tick short of a gate taken on the race's last tick.
  for (int i = 0; i < 3; i++) {
    const std::vector<int>& played = bikes[i]->gate_ticks;
    size_t expected = 0;
    while (expected < raced[i].size() && raced[i][expected] + 1 < first.ticks) expected++;
    ASSERT_EQ(played.size(), expected) << "ghost " << i;
    EXPECT_GE(expected, raced[i].size() - 1) << "ghost " << i;
    for (size_t k = 0; k < played.size(); k++)
      EXPECT_EQ(played[k], raced[i][k] + 1) << "ghost " << i << ", gate index " << k;
  }
}

// ---- dunerig-sim: recording and playing ----

class SimDemo : public TempDataDirs {
 protected:
  const std::string sim = DUNERIG_GAME_DIR "/dunerig-sim";

  // Runs the simulator with the home folder here; its exit status, or -1.
  int sim_run(const std::string& arguments, std::string* out) {
    return command_run(
        "XDG_DATA_HOME='" + root + "/xdg' QV_HOME='" DUNERIG_GAME_DIR "' '" + sim + "' " + arguments,
        out);
  }
};

TEST_F(SimDemo, RecordsARaceUnderItsNameAndPlaysItBack) {
  if (access(sim.c_str(), X_OK) != 0) GTEST_SKIP() << sim << " is not built";
  std::string out;
  ASSERT_EQ(sim_run("--lineup 1,2 --laps 3 --seconds 5 --record short", &out), 0) << out;
  EXPECT_NE(out.find("Recorded @demos/short.qvdemo"), std::string::npos) << out;
  std::string demo = read_file(home + "demos/short.qvdemo");
  ASSERT_NE(demo, "<none>");
  EXPECT_EQ(read_file(home + "demos/default.qvdemo"), "<none>");  // renamed, not copied
  // Two riders, a lap race of 3 laps, then a frame at the load and after each of 640 ticks.
  ASSERT_EQ(demo.rfind("QV05 2 0 3 ", 0), 0u) << demo.substr(0, 40);
  size_t riders = demo.find("rabbithill\n");
  ASSERT_NE(riders, std::string::npos);
  size_t header = riders + strlen("rabbithill\n");
  for (int line = 0; line < 4; line++) header = demo.find('\n', header) + 1;
  EXPECT_EQ(demo.size() - header, 641u * 2 * state_record_size);

  // Played back, both riders come back as ghosts; the run ends with the frames.
  for (std::string file : {std::string("@demos/short.qvdemo"), home + "demos/short.qvdemo"}) {
    SCOPED_TRACE(file);
    ASSERT_EQ(sim_run("--play '" + file + "'", &out), 0) << out;
    size_t title = out.find("Pos  No.");
    ASSERT_NE(title, std::string::npos) << out;
    size_t rows = 0;
    for (size_t at = out.find('\n', title) + 1; at < out.size() && out.compare(at, 8, "Results:");
         at = out.find('\n', at) + 1)
      rows++;
    EXPECT_EQ(rows, 2u) << out;
    EXPECT_NE(out.find("Simulated 5.0 s"), std::string::npos) << out;
  }

  // A demo that cannot be played, and options that do not go together.
  const char* refused[] = {"--play '@demos/missing.qvdemo'", "--play x --record y",
                           "--play x --lineup 1", "--record a/b"};
  for (const char* arguments : refused) EXPECT_EQ(sim_run(arguments, &out), 1) << arguments;
}

}  // namespace
