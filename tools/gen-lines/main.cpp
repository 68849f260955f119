// gen-lines: rides the first racing lines of one of the generator's tracks
// and lets the robots learn on them, writing the three lines files the game
// ships.
//
// Robots only ride lines that riders have ridden. A track without any needs a
// first set, so this tool rides the lap with the path-following rider through
// the real bike simulation, in the player's slot, where the game's own line
// recording learns its laps as it would a player's. Then robot races with
// learning on give every line its run statistics. Everything runs on the game
// tick, seeded the same way each time, so the output is reproducible.
//
//   gen-lines GAME_DIR OUT_DIR [TRACK]   (GAME_DIR holds the generated data;
//                                         TRACK defaults to rabbithill)
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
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

std::string track_dir = "rabbithill";

struct Variant {
  double cruise_mph;
  double grip;    // ft/s² a turn may ask for
  double offset;  // feet right of the centre line
};

// The path rider's riding styles per skill: quicker and bolder for the
// better robots, each on three lines across the track.
std::vector<Variant> variants_of(int skill) {
  const double cruise[robot_skills] = {24, 29.5, 33};
  const double grip[robot_skills] = {12, 15, 17};
  std::vector<Variant> v;
  for (double offset : {0.0, -5.0, 5.0}) v.push_back({cruise[skill], grip[skill], offset});
  return v;
}

// Speeds (ft/s) the path rider keeps to over broken ground, per centre-line
// point. Whoops throw a bike that hits them fast, and a robot keeps the speed
// its line arrives with over any stretch the line was ridden in the air, so
// the line must already be slow when it gets there. The roughness at a point
// is how far the ground stands above or below the mean of the ground 4.5 ft
// before and after it (half a whoop apart), averaged over the next 30 ft.
constexpr double rough_feet = 0.6;  // mean roughness from which a stretch is broken
constexpr double roll_feet = 1.2;   // the same for bumps 24 ft apart (rollers)
constexpr double rough_speed = 27;  // ft/s over broken ground
constexpr double rough_lead = 110;  // feet before it that the slow speed is reached
constexpr double plan_lead = 40;    // feet
constexpr double plan_decel = 7;    // ft/s², slowing for turns and broken ground
std::vector<double> rough_limits() {
  const Path& path = lap_path();
  const int n = static_cast<int>(path.points.size());
  const Terrain* ground = &track.terrain;
  auto height_along = [&](int k, double offset) {
    const LayoutPoint& a = path.points[((k % n) + n) % n];
    const LayoutPoint& b = path.points[((k + 1) % n + n) % n];
    double tx = b.x - a.x, tz = b.z - a.z, l = std::hypot(tx, tz);
    return terrain_height(ground, static_cast<float>(a.x + tx / l * offset),
                          static_cast<float>(a.z + tz / l * offset));
  };
  // Short bumps (whoops) and long ones (rollers): the ground's rise above or
  // fall below the mean of the ground half a bump before and after.
  std::vector<double> dip(n), swell(n);
  for (int k = 0; k < n; k++) {
    double h = height_along(k, 0);
    dip[k] = std::fabs(h - (height_along(k, -4.5) + height_along(k, 4.5)) / 2);
    swell[k] = std::fabs(h - (height_along(k, -12) + height_along(k, 12)) / 2);
  }
  const int window = 15;  // points, 2 ft apart
  std::vector<double> limit(n, 1e9);
  for (int k = 0; k < n; k++) {
    double sum = 0, long_sum = 0;
    for (int q = 0; q < window; q++) sum += dip[(k + q) % n], long_sum += swell[(k + q) % n];
    if (sum / window < rough_feet && long_sum / window < roll_feet) continue;
    // Slow from rough_lead feet before the stretch to its end.
    for (int q = -static_cast<int>(rough_lead / 2); q < window; q++)
      limit[((k + q) % n + n) % n] = rough_speed;
  }
  for (int k = 0; k < n; k++)
    if (limit[k] == rough_speed && limit[(k + n - 1) % n] != rough_speed) {
      int e = k;
      while (limit[(e + 1) % n] == rough_speed && e - k < n) e++;
      printf("slow over broken ground: %.0f to %.0f ft along the lap\n", 2.0 * k, 2.0 * e);
    }
  return limit;
}

// The speeds (ft/s) a variant rides at each centre-line point: its cruise,
// what the turn there allows with its grip, slow over broken ground, and
// slowing into each of these at plan_decel, so that the recorded line brakes
// early and gently enough for a robot, whose brakes follow the line's speed, to
// keep to it.
std::vector<double> speed_plan(const Variant& variant) {
  static const std::vector<double> rough = rough_limits();
  const Path& path = lap_path();
  const int n = static_cast<int>(path.points.size());
  std::vector<double> limit(n);
  for (int k = 0; k < n; k++)
    limit[k] =
        std::min({variant.cruise_mph * mph, rough[k], std::sqrt(variant.grip * path.radius[k])});
  // Points are 2 ft apart; twice round, so the lap's end brakes for its start.
  for (int pass = 0; pass < 2; pass++)
    for (int k = n - 1; k >= 0; k--)
      limit[k] = std::min(limit[k],
                          std::sqrt(limit[(k + 1) % n] * limit[(k + 1) % n] + 2 * plan_decel * 2));
  return limit;
}

// A race with the path rider alone, for `laps` laps; its laps are learned.
// The first race of a skill starts from an empty table, whatever lines the
// game folder already holds.
void ride_path(int skill, const Variant& variant, int laps, bool first) {
  std::vector<int> lineup(max_riders, lineup_empty);
  lineup[0] = lineup_human;
  tick_count = 0;
  if (!load_race(lineup.data(), false, false, 0, laps, skill)) {
    fprintf(stderr, "gen-lines: %s did not load\n", track_dir.c_str());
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
  const std::vector<double> plan = speed_plan(variant);
  const int64_t limit = 128 * 120 * (laps + 1);
  int crashes = 0;
  bool was_crashed = false;
  // Where the rider was every 5 s, to say where a ride that never finishes got stuck.
  std::vector<std::string> trail;
  for (int64_t t = 0; t < limit && !bikes[0]->finished; t++) {
    if (t % (5 * 128) == 0) {
      const dReal* p = dBodyGetPosition(bike_frame_body(bikes[0]));
      const dReal* vel = dBodyGetLinearVel(bike_frame_body(bikes[0]));
      char line[160];
      snprintf(line, sizeof line,
               "    %3.0f s: at (%.0f, %.0f), %.1f ft/s, gate %d, %ld ft along\n", t / 128.0, p[0],
               p[2], std::hypot(vel[0], vel[2]), bikes[0]->gate_index, 2 * rider.along);
      trail.push_back(line);
    }
    // The rider's brakes are gentle and follow its speed late: it is handed
    // the slowest planned speed of the next plan_lead feet.
    rider.cruise = 1e9;
    for (long k = 0; k <= static_cast<long>(plan_lead / 2); k++)
      rider.cruise = std::min(rider.cruise, plan[(rider.along + k) % plan.size()]);
    rider_drive(&rider, bikes[0]);
    game_tick();
    bool c = crashed(bikes[0]);
    if (c && !was_crashed) {
      crashes++;
      const dReal* p = dBodyGetPosition(bike_frame_body(bikes[0]));
      char line[120];
      snprintf(line, sizeof line, "    %3.0f s: crashed at (%.0f, %.0f), %ld ft along\n", t / 128.0,
               p[0], p[2], 2 * rider.along);
      trail.push_back(line);
    }
    was_crashed = c;
  }
  printf("  path rider %.1f mph, %+.0f ft: %d laps, %d crashes%s\n", variant.cruise_mph,
         variant.offset, laps_completed(bikes[0]), crashes,
         bikes[0]->finished ? "" : " (did not finish)");
  if (!bikes[0]->finished)
    for (size_t k = trail.size() > 8 ? trail.size() - 8 : 0; k < trail.size(); k++)
      printf("%s", trail[k].c_str());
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
  if (argc != 3 && argc != 4) {
    fprintf(stderr, "usage: gen-lines GAME_DIR OUT_DIR [TRACK]\n");
    return 2;
  }
  if (argc == 4) track_dir = argv[3];
  if (layout_centre_line(track_dir).empty()) {
    fprintf(stderr, "gen-lines: %s is not one of the generator's tracks\n", track_dir.c_str());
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
    std::string name = lines_file_name(track_dir.c_str(), skill);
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
