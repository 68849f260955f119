// gen-lines: rides the first racing lines of the default track and lets the
// robots learn on them, writing the three lines files the game ships.
//
// Robots only ride lines that riders have ridden. A track without any needs a
// first set, so this tool rides the lap with the path-following rider through
// the real bike simulation, in the player's slot, where the game's own line
// recording learns its laps as it would a player's. Then robot races with
// learning on give every line its run statistics. Everything runs on the game
// tick, seeded the same way each time, so the output is reproducible.
//
//   gen-lines GAME_DIR OUT_DIR    (GAME_DIR holds the generated data)
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../gen-data/path_rider.h"
#include "bike/bike.h"
#include "core/core.h"
#include "files/files.h"
#include "files/settings.h"
#include "platform/platform.h"
#include "robots/robots.h"
#include "track/track.h"

namespace {

using namespace path_rider;

constexpr const char* track_dir = "rabbithill";

struct Variant {
  double cruise_mph;
  double grip;    // ft/s² a turn may ask for
  double offset;  // feet right of the centre line
};

// The path rider's riding styles per skill: quicker and bolder for the
// better robots, each on three lines across the track.
std::vector<Variant> variants_of(int skill) {
  const double cruise[robot_skills] = {26, 29.5, 33};
  const double grip[robot_skills] = {15, 18, 20};
  std::vector<Variant> v;
  for (double offset : {0.0, -5.0, 5.0}) v.push_back({cruise[skill], grip[skill], offset});
  return v;
}

// A race with the path rider alone, for `laps` laps; its laps are learned.
// The first race of a skill starts from an empty table, whatever lines the
// game folder already holds.
void ride_path(int skill, const Variant& variant, int laps, bool first) {
  std::vector<int> lineup(max_riders, lineup_empty);
  lineup[0] = lineup_human;
  tick_count = 0;
  if (!load_race(lineup.data(), false, false, 0, laps, skill)) {
    fprintf(stderr, "gen-lines: %s did not load\n", track_dir);
    exit(1);
  }
  if (first) lines_clear();
  Rider rider;
  rider.slot = 0;
  rider.cruise = variant.cruise_mph * mph;
  rider.grip = variant.grip;
  rider.offset = variant.offset;
  // The bike as a robot has it, with the robots' driving aids: the speeds
  // recorded are then speeds a robot's bike can ride.
  bikes[0]->aids |= aid_auto_shift | aid_front_antilock | aid_rear_antilock | aid_wheelie_cut |
                    aid_stoppie_release | aid_auto_dab;
  const int64_t limit = 128 * 120 * (laps + 1);
  int crashes = 0;
  bool was_crashed = false;
  for (int64_t t = 0; t < limit && !bikes[0]->finished; t++) {
    rider_drive(&rider, bikes[0]);
    game_tick();
    bool c = crashed(bikes[0]);
    if (c && !was_crashed) crashes++;
    was_crashed = c;
  }
  printf("  path rider %.1f mph, %+.0f ft: %d laps, %d crashes%s\n", variant.cruise_mph,
         variant.offset, laps_completed(bikes[0]), crashes,
         bikes[0]->finished ? "" : " (did not finish)");
}

// A robot race with learning on; returns the number of finishers.
int robot_race(int skill, int robots, int laps, int64_t seed) {
  std::vector<int> lineup(max_riders, lineup_empty);
  for (int i = 0; i < robots; i++) lineup[i] = lineup_robot;
  tick_count = seed;
  load_race(lineup.data(), false, false, 0, laps, skill);
  const int64_t limit = 128 * 150 * (laps + 1);
  for (int64_t t = 0; t < limit && !results_final; t++) game_tick();
  int finished = 0;
  for (int i = 0; i < max_riders; i++)
    if (bikes[i] && bikes[i]->finished) finished++;
  printf("  robot race %d: %d of %d finished\n", static_cast<int>(seed), finished, robots);
  return finished;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: gen-lines GAME_DIR OUT_DIR\n");
    return 2;
  }
  std::string out_dir = argv[2];
  char home_template[] = "/tmp/gen-lines-XXXXXX";
  if (!mkdtemp(home_template)) {
    perror("gen-lines: mkdtemp");
    return 1;
  }
  std::string home = home_template;
  setenv("XDG_DATA_HOME", home.c_str(), 1);
  setenv("QV_HOME", argv[1], 1);
  data_reset();
  startup_defaults();
  if (!identify_data()) {
    fprintf(stderr, "gen-lines: no game data in %s\n", argv[1]);
    return 1;
  }
  settings_reset_defaults();
  track_list_build();
  physics_world_create();
  chosen_track = track_dir;
  learn_lines = true;  // every race set-up writes the table back before the next

  int status = 0;
  for (int skill = 0; skill < robot_skills; skill++) {
    printf("%s:\n", robot_skill_names[skill]);
    bool first = true;
    for (const Variant& v : variants_of(skill)) {
      ride_path(skill, v, 3, first);
      first = false;
    }
    for (int race = 0; race < 3; race++) robot_race(skill, 20, 3, 1000 * (skill + 1) + race);
    // The table as the robots left it, in the lines file format.
    std::string name = lines_file_name(track_dir, skill);
    std::string to = out_dir + name.substr(name.find('/'));
    DataFile* f = data_open(to.c_str(), "wb");
    bool written = f != nullptr;
    if (f) {
      lines_write(&line_table, f);
      written = data_flush(f);
      data_close(f);
    }
    if (!written) {
      fprintf(stderr, "gen-lines: could not write %s\n", to.c_str());
      status = 1;
    }
    race_free();  // the next skill starts on a freshly loaded track
    physics_world_create();
  }
  physics_world_destroy();
  std::string cleanup = "rm -rf '" + home + "'";
  if (system(cleanup.c_str()) != 0)
    fprintf(stderr, "gen-lines: could not remove %s\n", home.c_str());
  return status;
}
