// dunerig-sim: runs races without a window or sound, on the game's own race
// loading and game tick. Prints the track, the standings and its throughput.
// With --connect it rides online instead: it joins a race server and runs the
// game's own main loop in real time until the race's results are final.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bike/bike.h"
#include "core/core.h"
#include "core/script.h"
#include "files/files.h"
#include "files/settings.h"
#include "net/net.h"
#include "platform/platform.h"
#include "platform/version.h"
#include "race/demo.h"
#include "race/workers.h"
#include "race/roster.h"
#include "robots/robots.h"
#include "series_run.h"
#include "sound/sound.h"
#include "track/track.h"

namespace {

const char* const usage_text =
    "usage: dunerig-sim [options]\n"
    "Runs a race without a window and prints the standings.\n"
    "\n"
    "  --track DIR          track directory (default rabbithill)\n"
    "  --robots N           N robots from gate 1 (default 1); past the roster's 80\n"
    "                       riders its entries ride again, numbered from 100\n"
    "  --lineup CODES       comma-separated lineup codes for gates 1..160: 0 empty,\n"
    "                       1 human (scripted or idle), 2 robot, 3 robot (2 stroke),\n"
    "                       4 robot (4 stroke), 1000+n the roster robot numbered n\n"
    "  --script SLOT=FILE   drive slot SLOT (0-based) with a control script (below)\n"
    "  --laps N             race length in laps (default 5)\n"
    "  --minutes M          race length in minutes (then --laps laps after the time)\n"
    "  --skill S            robot skill: novice, amateur or expert (default novice)\n"
    "  --seconds T          stop after T simulated seconds (default 600)\n"
    "  --seed-tick N        the tick count the race's random generator is seeded with\n"
    "  --workers N          threads that run the race: 1 for one, 0 for one per core\n"
    "                       (the default, at most 8); the race is the same for every count\n"
    "  --info               print the track's display name and content hash and exit\n"
    "  --quiet              print only the standings\n"
    "  --trace SLOT         print that rider's position, speed, gear, gate and controls\n"
    "                       every second\n"
    "  --trace-rate N       print the traced rider N times a second (default 1)\n"
    "  --crashes            print every crash: when, who, where and how the bike was riding\n"
    "  --record NAME        record the race to \"@demos/NAME.qvdemo\" in the home folder\n"
    "  --play FILE          play a demo (a path, or a data name such as\n"
    "                       @demos/NAME.qvdemo): its riders become ghosts on its track\n"
    "                       and the run ends with the demo\n"
    "  --learn              robots keep what they learn: the lines file is written\n"
    "                       back (to the home folder) at the end of the run\n"
    "  --practice           robots ride with the exploring personality\n"
    "  --debug              write the auto pilot's learning decisions to the log\n"
    "  --record-audio FILE  write the engine sounds heard from the viewed bike to FILE:\n"
    "                       unsigned 8-bit stereo pairs, 88320 per second\n"
    "  --series NAME        ride the next events of the points series NAME.series,\n"
    "                       the player's bike on the auto pilot (standings are kept\n"
    "                       in the home folder, as the game keeps them)\n"
    "  --events K           with --series, ride at most K events (default all left)\n"
    "  --help               this text\n"
    "  --version            print the version and exit\n"
    "\n"
    "Online (joins a race server on this machine or elsewhere):\n"
    "  --connect HOST[:PORT] ride in the server's race (default port 19800); the\n"
    "                       track, lineup and race length are the server's\n"
    "  --password TEXT      the server's password\n"
    "  --name NAME          the rider name the others see\n"
    "  --autopilot          the auto pilot rides the local bike (on the lines of\n"
    "                       --skill)\n"
    "  --script SLOT=FILE   (online) the script drives the local bike, whatever its slot\n"
    "  --fake-lag MS        hold every received datagram MS milliseconds (0..1000)\n"
    "  --fake-loss PERCENT  drop that share of received datagrams (0..100)\n"
    "  --seconds T          give up after T seconds of wall time (default 900)\n"
    "  --retire-after T     leave the race when the local rider has reached no new\n"
    "                       gate for T seconds of race time after the start\n"
    "It runs until the results are final, says goodbye to the server and prints\n"
    "\"race serial N\" and one line per rider: POS SLOT NUMBER NAME LAPS TIME (the\n"
    "seconds from the start to the rider's last gate). Exit status 0 when the\n"
    "results were final; 2 on timeout or when the connection failed (kicked, another\n"
    "version, a track not installed or modified); 3 when the rider retired.\n"
    "\n"
    "A control script holds lines \"TICK NAME=VALUE ...\"; from TICK (race ticks\n"
    "since the load, 128 per second) each named control keeps VALUE until changed.\n"
    "Names: throttle, front_brake, rear_brake, clutch (lever, 1 = pulled), steer\n"
    "(-1 left .. 1 right), lean (-1 forward .. 1 back), sit, back_up, shift (+1/-1,\n"
    "one shift per change). Lines starting with # are comments.\n";

struct Options {
  std::string track = "rabbithill";
  int lineup[max_riders] = {};
  bool lineup_given = false;
  int robots = 1;
  std::vector<std::pair<int, std::string>> scripts;
  int laps = 5;
  int minutes = 0;
  int skill = 0;
  double seconds = 600;
  int64_t seed_tick = 0;
  int workers = -1;  // -1: as the settings say
  bool info = false;
  bool quiet = false;
  int trace = -1;
  bool crashes = false;
  int trace_rate = 1;
  std::string record;        // demo name without the extension, empty for none
  std::string play;          // demo file, empty for none
  std::string record_audio;  // the sound capture file, empty for none
  bool robots_given = false;
  bool seconds_given = false;
  std::string series;  // a points series to ride, empty for none
  int events = 0;      // series events to ride; 0: all that are left
  // Online.
  std::string connect;  // the server, empty offline
  std::string password;
  std::string name;
  bool autopilot = false;
  double retire_after = 0;  // seconds of race time without a new gate; 0: never
  double fake_lag = 0;      // seconds
  int fake_loss = 0;        // percent
};

bool parse_int(const char* s, int* out) {
  char* end;
  long v = strtol(s, &end, 10);
  if (end == s || *end) return false;
  *out = static_cast<int>(v);
  return true;
}

// Returns -1 to go on, else the exit status.
int options_parse(int argc, char** argv, Options* o) {
  for (int a = 1; a < argc; a++) {
    std::string arg = argv[a];
    auto value = [&]() -> const char* { return a + 1 < argc ? argv[++a] : nullptr; };
    const char* v = nullptr;
    if (arg == "--help") {
      fputs(usage_text, stdout);
      return 0;
    } else if (arg == "--version") {
      version_print("dunerig-sim");
      return 0;
    } else if (arg == "--info") {
      o->info = true;
    } else if (arg == "--learn") {
      learn_lines = true;
    } else if (arg == "--practice") {
      practice = true;
    } else if (arg == "--debug") {
      debug_level = std::max(debug_level, 1);
    } else if (arg == "--trace-rate" && (v = value()) && parse_int(v, &o->trace_rate) &&
               o->trace_rate >= 1 && o->trace_rate <= 128) {
    } else if (arg == "--crashes") {
      o->crashes = true;
    } else if (arg == "--quiet") {
      o->quiet = true;
    } else if (arg == "--trace" && (v = value()) && parse_int(v, &o->trace) && o->trace >= 0 &&
               o->trace < max_riders) {
    } else if (arg == "--record" && (v = value())) {
      if (!*v || strchr(v, '/')) return fprintf(stderr, "bad demo name '%s'\n", v), 1;
      o->record = v;
    } else if (arg == "--record-audio" && (v = value())) {
      o->record_audio = v;
    } else if (arg == "--play" && (v = value())) {
      o->play = v;
    } else if (arg == "--series" && (v = value())) {
      o->series = v;
    } else if (arg == "--events" && (v = value()) && parse_int(v, &o->events) && o->events >= 1) {
    } else if (arg == "--workers" && (v = value()) && parse_int(v, &o->workers) &&
               o->workers >= 0 && o->workers <= max_sim_workers) {
    } else if (arg == "--track" && (v = value())) {
      o->track = v;
    } else if (arg == "--robots" && (v = value()) && parse_int(v, &o->robots) && o->robots >= 0 &&
               o->robots <= max_riders) {
      o->robots_given = true;
    } else if (arg == "--connect" && (v = value()) && *v) {
      o->connect = v;
    } else if (arg == "--password" && (v = value())) {
      o->password = v;
    } else if (arg == "--name" && (v = value())) {
      o->name = v;
    } else if (arg == "--autopilot") {
      o->autopilot = true;
    } else if (arg == "--retire-after" && (v = value())) {
      o->retire_after = atof(v);
    } else if (arg == "--fake-lag" && (v = value())) {
      char* end;
      double ms = strtod(v, &end);
      if (end == v || *end) return fprintf(stderr, "Bad arg for --fake-lag\n"), 1;
      o->fake_lag = std::clamp(ms * 0.001, 0.0, 1.0);
    } else if (arg == "--fake-loss" && (v = value())) {
      if (!parse_int(v, &o->fake_loss)) return fprintf(stderr, "Bad arg for --fake-loss\n"), 1;
      o->fake_loss = std::clamp(o->fake_loss, 0, 100);
    } else if (arg == "--laps" && (v = value()) && parse_int(v, &o->laps) && o->laps >= 0) {
    } else if (arg == "--minutes" && (v = value()) && parse_int(v, &o->minutes) &&
               o->minutes >= 0) {
    } else if (arg == "--seconds" && (v = value())) {
      o->seconds = atof(v);
      o->seconds_given = true;
    } else if (arg == "--seed-tick" && (v = value())) {
      o->seed_tick = atoll(v);
    } else if (arg == "--skill" && (v = value())) {
      if (strcmp(v, "novice") == 0)
        o->skill = 0;
      else if (strcmp(v, "amateur") == 0)
        o->skill = 1;
      else if (strcmp(v, "expert") == 0)
        o->skill = 2;
      else
        return fprintf(stderr, "unknown skill '%s'\n", v), 1;
    } else if (arg == "--lineup" && (v = value())) {
      o->lineup_given = true;
      int i = 0;
      for (const char* p = v; *p && i < max_riders; i++) {
        char* end;
        o->lineup[i] = static_cast<int>(strtol(p, &end, 10));
        if (end == p) return fprintf(stderr, "bad lineup '%s'\n", v), 1;
        p = *end == ',' ? end + 1 : end;
      }
    } else if (arg == "--script" && (v = value())) {
      const char* eq = strchr(v, '=');
      int slot;
      if (!eq || !parse_int(std::string(v, eq).c_str(), &slot) || slot < 0 || slot >= max_riders) {
        return fprintf(stderr, "bad script '%s' (want SLOT=FILE)\n", v), 1;
      }
      o->scripts.emplace_back(slot, eq + 1);
    } else {
      fprintf(stderr, "bad option '%s'\n%s", arg.c_str(), usage_text);
      return 1;
    }
  }
  if (!o->connect.empty()) {
    if (!o->play.empty() || o->lineup_given || o->robots_given) {
      return fprintf(stderr,
                     "--connect rides in the server's race: no --play, --lineup or --robots\n"),
             1;
    }
    if (o->scripts.size() > 1 || (o->autopilot && !o->scripts.empty())) {
      return fprintf(stderr, "--connect drives one bike: one --script or --autopilot\n"), 1;
    }
    if (!o->seconds_given) o->seconds = 900;
    return -1;
  }
  if (!o->play.empty() && !o->record.empty()) {
    return fprintf(stderr, "--play and --record cannot be used together\n"), 1;
  }
  if (!o->play.empty() && (o->lineup_given || !o->scripts.empty())) {
    return fprintf(stderr, "--play takes its riders from the demo: no --lineup or --script\n"), 1;
  }
  if (!o->lineup_given) {
    for (int i = 0; i < o->robots; i++) o->lineup[i] = lineup_robot;
    // The roster has robot_roster_size riders; the rest of a larger field
    // rides roster entries again, renumbered once the race is loaded.
    for (int i = robot_roster_size; i < o->robots; i++)
      o->lineup[i] =
          lineup_roster + atoi(roster_entry((i - robot_roster_size) % robot_roster_size).number);
  }
  for (const auto& s : o->scripts) o->lineup[s.first] = lineup_human;
  return -1;
}

void standings_print() {
  printf("Pos  No.  Bike             Laps  Gates  Best lap   Lap times\n");
  int pos = 1;
  for (const Standing& s : standings) {
    Bike* b = bikes[s.slot];
    if (!b) continue;
    int laps = laps_completed(b);
    int best = best_lap(b);
    printf("%3d  %-4s %-16s %4d  %5d  %8.3f  ", pos++, bike_number(b), bike_name(b), laps,
           b->gate_index, best ? lap_time(b, best) : 0.0);
    for (int n = 1; n <= laps; n++) printf(" %.3f", lap_time(b, n));
    printf("%s\n", b->finished ? "  finished" : "");
  }
}

// "F" and "R" for the wheels touching the ground, "-" for those that are not.
const char* wheel_marks(const Bike* b) {
  static char marks[3];
  marks[0] = b->wheels[0].depth > 0 ? 'F' : '-';
  marks[1] = b->wheels[1].depth > 0 ? 'R' : '-';
  marks[2] = 0;
  return marks;
}

// Horizontal feet from the bike's frame to the nearest other bike's.
double nearest_bike_distance(const Bike* b) {
  const dReal* p = dBodyGetPosition(bike_frame_body(b));
  double nearest = 1e9;
  for (int i = 0; i < max_riders; i++) {
    if (!bikes[i] || bikes[i] == b) continue;
    const dReal* q = dBodyGetPosition(bike_frame_body(bikes[i]));
    nearest = std::min(nearest, std::hypot(q[0] - p[0], q[2] - p[2]));
  }
  return nearest;
}

void trace_print(const Bike* b) {
  const dReal* p = dBodyGetPosition(bike_frame_body(b));
  const dReal* v = dBodyGetLinearVel(bike_frame_body(b));
  double speed = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  printf("t=%6.1f  pos [%7.1f %6.1f %7.1f]  %5.1f mph  gear %d  %5.0f rpm  gate %d%s",
         tick_count * tick_length, p[0], p[1], p[2], speed * 3600 / 5280, current_gear(b) + 1,
         engine_rpm(b), b->gate_index, crashed(b) ? "  crashed" : "");
  // The controls as the rider set them (the clutch as its engagement, 1 = fully
  // in), the frame's lean and the wheels on the ground.
  printf("  thr %.2f clutch %.2f engaged  brk %.2f/%.2f steer %+.2f roll %+.2f wheels %s",
         b->throttle, b->clutch, b->front_brake, b->rear_brake, b->steer,
         roll_angle(bike_frame_body(b)), wheel_marks(b));
  // A robot: the speed its line was ridden at here, and whether it is freeing itself.
  const RobotState& st = robot_state[b->slot];
  if (st.personality != 0 && !st.line.empty()) {
    int k =
        std::clamp(static_cast<int>(line_sample_index(b)), 0, static_cast<int>(st.line.size()) - 1);
    printf("  line %5.1f mph", std::fabs(st.line[k].speed) * 3600 / 5280);
    // The sample it aims at: its index in the line, where it lies and how far off.
    int t = std::clamp(st.target_index, 0, static_cast<int>(st.line.size()) - 1);
    const LineSample& s = st.line[t];
    printf("  target %d/%zu [%7.1f %7.1f] %5.1f ft", t, st.line.size(), s.x, s.z,
           std::hypot(s.x - p[0], s.z - p[2]));
    if (st.recover_state) printf("  recovering %d", st.recover_state);
  }
  printf("  nearest %.1f ft", nearest_bike_distance(b));
  printf("\n");
}

// Whether any demo ghost was posed by the last frame read.
bool ghosts_visible() {
  for (int i = 0; i < max_riders; i++) {
    if (bikes[i] && controller[i] == replay && ghost_visible[i]) return true;
  }
  return false;
}

// Figures of the robots' race: finishers, laps, crashes and the longest a
// robot went without reaching a new gate.
struct RaceSummary {
  bool was_crashed[max_riders] = {};
  int crashes = 0;
  int last_gate[max_riders] = {};  // gate index * 2, plus 1 once that gate is passed
  int64_t last_gate_tick[max_riders] = {};
  int64_t longest_wait = 0;
  int longest_wait_slot = -1;
  int longest_wait_gate = 0;                 // the gate index it was heading for
  double longest_wait_at[3] = {};            // where it was when that wait was longest, feet
  int64_t worst_wait[max_riders] = {};       // each rider's longest wait, ticks
  int64_t third_gate_tick[max_riders] = {};  // when it first passed the third gate; 0 not yet
};

// A rider stuck longer than this (seconds without a new gate) is counted.
constexpr double stuck_seconds = 30;

// One line per crash, at the tick it began: the riding state that led to it.
void crash_print(const Bike* b) {
  dBodyID frame = bike_frame_body(b);
  const dReal* p = dBodyGetPosition(frame);
  const dReal* v = dBodyGetLinearVel(frame);
  double speed = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  double nearest = nearest_bike_distance(b);  // feet to the nearest other bike
  const RobotState& st = robot_state[b->slot];
  double line_speed = 0;
  if (!st.line.empty()) {
    int k =
        std::clamp(static_cast<int>(line_sample_index(b)), 0, static_cast<int>(st.line.size()) - 1);
    line_speed = st.line[k].speed;
  }
  printf(
      "crash t=%6.1f slot %3d gate %3d pos [%7.1f %6.1f %7.1f] %5.1f ft/s (line %6.1f) "
      "roll %5.2f wheels %s bump %4.0f nearest %5.1f ft\n",
      tick_count * tick_length, b->slot, b->gate_index, p[0], p[1], p[2], speed, line_speed,
      roll_angle(frame), wheel_marks(b), b->bump_timer, nearest);
}

void summary_tick(RaceSummary* s, bool print_crashes) {
  for (int i = 0; i < max_riders; i++) {
    Bike* b = bikes[i];
    if (!b || controller[i] == replay) continue;
    bool c = crashed(b);
    if (c && !s->was_crashed[i]) {
      // A rider who has finished is no longer racing: its falls are printed
      // but not counted.
      if (!b->finished) s->crashes++;
      if (print_crashes) crash_print(b);
    }
    s->was_crashed[i] = c;
    // Gates are numbered from the one reached last, so the first gate of the
    // race counts when its time is taken, not when the index moves.
    int reached = b->gate_index * 2 + (gate_tick(b, b->gate_index) != -1 ? 1 : 0);
    if (reached >= 2 * 2 + 1 && s->third_gate_tick[i] == 0) s->third_gate_tick[i] = tick_count;
    if (tick_count < start_tick || b->finished || reached != s->last_gate[i] ||
        s->last_gate_tick[i] == 0) {
      s->last_gate[i] = reached;
      s->last_gate_tick[i] = std::max(tick_count, start_tick);
    }
    int64_t wait = tick_count - s->last_gate_tick[i];
    s->worst_wait[i] = std::max(s->worst_wait[i], wait);
    if (wait > s->longest_wait) {
      s->longest_wait = wait;
      s->longest_wait_slot = i;
      s->longest_wait_gate = b->gate_index;
      const dReal* p = dBodyGetPosition(bike_frame_body(b));
      for (int k = 0; k < 3; k++) s->longest_wait_at[k] = p[k];
    }
  }
}

void summary_print(const RaceSummary& s) {
  int riders = 0, finishers = 0, laps = 0, all_laps = 0;
  double best = 0, sum = 0;
  for (int i = 0; i < max_riders; i++) {
    Bike* b = bikes[i];
    if (!b || controller[i] == replay) continue;
    riders++;
    if (b->finished) finishers++;
    all_laps += laps_completed(b);
    // The first lap starts at the gate and is not comparable; laps 2 on are.
    for (int n = 2; n <= laps_completed(b); n++) {
      double t = lap_time(b, n);
      if (t <= 0) continue;
      laps++;
      sum += t;
      if (best == 0 || t < best) best = t;
    }
  }
  printf("Finished: %d of %d\n", finishers, riders);
  printf("Laps after the first: %d, best %.2f s, average %.2f s\n", laps, best,
         laps ? sum / laps : 0.0);
  printf("Crashes: %d (%.2f per lap completed)\n", s.crashes,
         all_laps ? static_cast<double>(s.crashes) / all_laps : 0.0);
  printf("Longest without a new gate: %.1f s (slot %d, gate %d, at [%.1f %.1f %.1f])\n",
         s.longest_wait * tick_length, s.longest_wait_slot, s.longest_wait_gate,
         s.longest_wait_at[0], s.longest_wait_at[1], s.longest_wait_at[2]);
  int stuck = 0;
  for (int i = 0; i < max_riders; i++) stuck += s.worst_wait[i] * tick_length > stuck_seconds;
  printf("Stuck more than %.0f s without a new gate: %d\n", stuck_seconds, stuck);
  // How the field got away: the last rider through the third gate after the drop.
  int through = 0;
  int64_t slowest = 0;
  for (int i = 0; i < max_riders; i++) {
    if (!bikes[i] || controller[i] == replay || s.third_gate_tick[i] == 0) continue;
    through++;
    slowest = std::max(slowest, s.third_gate_tick[i] - start_tick);
  }
  printf("Through the third gate: %d of %d, the last %.1f s after the start\n", through, riders,
         slowest * tick_length);
}

// ---- Online ----

// The control script of the local bike, applied each tick before the game tick.
Script* online_script = nullptr;

void online_script_apply() {
  int slot = net.client_slot;
  if (!online_script || slot < 0 || slot >= max_riders || !bikes[slot]) return;
  if (controller[slot] == human) script_apply(online_script, bikes[slot], tick_count);
}

// Why the connection failed, or nullptr while it is alive (or still opening).
const char* connection_failure(bool* was_connected) {
  if (net_connected()) {
    *was_connected = true;
    // Every way into the goodbye state is a refusal: kicked, another version,
    // a track missing or modified.
    return net.net_state == net_disconnecting ? "refused" : nullptr;
  }
  if (*was_connected) return "disconnected by the server";
  if (net.server_name.empty()) return "could not reach the server";
  return nullptr;
}

// Keeps what the robots learned and frees the race: bikes, track and world.
void race_teardown() {
  lines_remember();
  for (int i = 0; i < max_riders; i++) {
    bike_destroy(bikes[i]);
    bikes[i] = nullptr;
  }
  if (!track.dir.empty()) track_free(&track);
  physics_world_destroy();
}

// The standings as this rider saw them, in the form the server's results take.
std::vector<std::string> online_standings() {
  std::vector<std::string> lines;
  char line[256];
  snprintf(line, sizeof line, "race serial %d", net.race_serial);
  lines.push_back(line);
  int pos = 1;
  for (const Standing& s : standings) {
    Bike* b = bikes[s.slot];
    if (!b) continue;
    const RiderDescription* d = net_rider_info(s.slot);
    std::string name = d ? d->name : std::string(setting_name.text);
    double time = s.key_tick > start_tick ? (s.key_tick - start_tick) * tick_length : 0.0;
    snprintf(line, sizeof line, "%d %d %s %s %d %.3f", pos++, s.slot, bike_number(b), name.c_str(),
             laps_completed(b), time);
    lines.push_back(line);
  }
  return lines;
}

// Joins the server, rides until the results are final, the wall-clock limit
// or a refused connection, and says goodbye. The exit status.
int online_run(const Options& o, std::vector<Script>* scripts) {
  settings_bike_names_set();
  if (!o.name.empty()) text_setting_set(&setting_name, o.name.c_str());
  // The auto pilot rides the racing lines of the chosen skill.
  setting_skill.index = o.skill;
  net_host_install();
  local_autopilot = o.autopilot;
  net_fake_lag = o.fake_lag;
  net_fake_loss = o.fake_loss;
  server_password = o.password;
  online_script = scripts->empty() ? nullptr : &(*scripts)[0];
  game_connect(o.connect.c_str());

  MainLoop loop;
  loop.before_tick = online_script_apply;
  main_loop_begin(&loop);
  double wall_start = time_seconds();
  bool was_connected = false;
  const char* failure = nullptr;
  std::string reason;
  bool retired = false;
  int last_gate_index = 0;
  int64_t last_gate_seen = 0;  // race tick of the local rider's latest new gate
  for (;;) {
    main_loop_pass(&loop);
    // A rider that has stopped getting anywhere (stuck, or fallen where it
    // cannot recover) leaves, so the others' results need not wait for it.
    bool racing = net.net_state == net_racing && net.race_running && net.client_slot >= 0 &&
                  net.client_slot < max_riders;
    if (const Bike* own = racing ? bikes[net.client_slot] : nullptr) {
      if (own->gate_index != last_gate_index || tick_count <= start_tick) {
        last_gate_index = own->gate_index;
        last_gate_seen = std::max(tick_count, start_tick);
      }
      if (o.retire_after > 0 && !own->finished && !results_final &&
          tick_count - last_gate_seen > o.retire_after * 128) {
        retired = true;
        break;
      }
    }
    if ((failure = connection_failure(&was_connected))) {
      // The newest notice that says why, not the goodbye that followed it.
      for (int k = 0; k < 8 && (reason.empty() || reason.starts_with("Disconnecting")); k++)
        reason = message_recent(k);
      break;
    }
    if (results_final && net.net_state == net_racing) break;
    if (time_seconds() - wall_start > o.seconds) break;
  }
  bool final = !failure && results_final;
  // The last gate times are still on their way (the finish itself is not
  // queued until the client's next turn): the server must have them before
  // the goodbye, or its results would miss this rider's finish.
  bool leaving = final || retired;
  if (leaving && net.net_state == net_racing) net_timing_report();
  for (double drain_start = time_seconds();
       leaving && net_connected() && !net.out_queue.empty() && time_seconds() - drain_start < 5;)
    main_loop_pass(&loop);
  std::vector<std::string> lines = online_standings();
  net_goodbye();
  net_shutdown();

  if (failure) {
    while (!reason.empty() && reason.back() == '\n') reason.pop_back();
    fprintf(stderr, "Connection %s: %s\n", failure, reason.c_str());
  } else if (retired) {
    fprintf(stderr, "Retired: no new gate for %.0f s\n", o.retire_after);
  } else if (!final) {
    fprintf(stderr, "No final results after %.0f s\n", o.seconds);
  }
  if (was_connected && !track.dir.empty()) {
    for (const std::string& l : lines) printf("%s\n", l.c_str());
  }
  race_teardown();
  return final ? 0 : retired ? 3 : 2;
}

}  // namespace

int main(int argc, char** argv) {
  startup_defaults();
  Options o;
  int status = options_parse(argc, argv, &o);
  if (status >= 0) return status;

  if (!game_data_load()) {
    fputs("Can't find game data\n", stderr);
    return 1;
  }
  physics_world_create();
  chosen_track = o.track;
  sim_workers_setting =
      o.workers >= 0 ? o.workers : std::clamp(setting_workers.value, 0, max_sim_workers);

  std::vector<Script> scripts(o.scripts.size());
  for (size_t i = 0; i < o.scripts.size(); i++) {
    std::string error;
    if (!script_load(o.scripts[i].second.c_str(), &scripts[i], &error)) {
      fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
  }
  if (!o.connect.empty()) return online_run(o, &scripts);
  if (!o.series.empty()) {
    int status = series_run(o.series, o.events, o.seconds, o.quiet);
    race_teardown();
    return status;
  }

  tick_count = o.seed_tick;
  bool play = !o.play.empty();
  if (play) {
    // Every entry empty: each of the demo's riders takes a slot as a ghost.
    std::fill(o.lineup, o.lineup + max_riders, lineup_empty);
    playback_demo = o.play;
  }
  Bike* viewed = load_race(o.lineup, play, !o.record.empty(),
                           static_cast<int64_t>(o.minutes) * 60 * 128, o.laps, o.skill);
  if (track.dir.empty()) {
    fprintf(stderr, "Track '%s' did not load\n", play ? o.play.c_str() : o.track.c_str());
    return 1;
  }
  if (!o.lineup_given) {
    for (int i = robot_roster_size; i < o.robots; i++)
      if (bikes[i])
        snprintf(bikes[i]->number, sizeof bikes[i]->number, "%d", 100 + i - robot_roster_size);
  }
  if (play && !playback_active()) {
    fprintf(stderr, "Demo '%s' could not be played\n", o.play.c_str());
    return 1;
  }
  // The recording keeps the default name until it is finished, then takes this one.
  if (!o.record.empty()) demo_name_set((o.record + ".qvdemo").c_str());
  if (!o.quiet)
    printf("Track: %s\nHash: %s\n", track.long_name.c_str(), digest_hex(track.hash).c_str());
  if (o.info) return 0;

  FILE* audio_file = nullptr;
  if (!o.record_audio.empty()) {
    audio_file = fopen(o.record_audio.c_str(), "wb");
    if (!audio_file || !audio_open_readback(record_audio_rate, record_audio_block)) {
      fprintf(stderr, "Can't record audio to '%s'\n", o.record_audio.c_str());
      return 1;
    }
  }

  tick_profile = true;
  tick_physics_seconds = 0;
  double wall_start = time_precise();
  int64_t ticks = 0;
  int64_t limit = static_cast<int64_t>(o.seconds * 128);
  int64_t race_start = tick_count;
  RaceSummary summary;
  while (ticks < limit && !results_final) {
    for (size_t i = 0; i < scripts.size(); i++) {
      Bike* b = bikes[o.scripts[i].first];
      if (b) script_apply(&scripts[i], b, tick_count - race_start);
    }
    if (audio_file) engine_sounds_update(bikes, max_riders, 1, listener_at_bike(viewed));
    game_tick();
    if (audio_file) fwrite(audio_read_back(), 2, record_audio_block, audio_file);
    ticks++;
    summary_tick(&summary, o.crashes);
    if (o.trace >= 0 && bikes[o.trace] && ticks % (128 / o.trace_rate) == 0)
      trace_print(bikes[o.trace]);
    if (play && !ghosts_visible()) break;  // the demo has no more frames
  }
  double wall = time_precise() - wall_start;

  if (audio_file) {
    engine_sounds_free();
    audio_close();
    fclose(audio_file);
  }
  standings_print();
  if (!o.record.empty()) {
    finish_recording();
    if (!o.quiet) printf("Recorded @demos/%s.qvdemo\n", o.record.c_str());
  }
  close_playback();
  if (!o.quiet) {
    printf("Results: %s\n", results_final ? "final" : "unofficial");
    summary_print(summary);
    double simulated = ticks * tick_length;
    printf("Simulated %.1f s in %.2f s wall: %.1f simulated seconds per wall second (%d %s)\n",
           simulated, wall, wall > 0 ? simulated / wall : 0.0, sim_workers().count(),
           sim_workers().count() == 1 ? "worker" : "workers");
    if (tick_physics_seconds > 0) {
      printf("Full tick / world step ratio: %.2f (%.2f s of %.2f s in the physics step)\n",
             wall / tick_physics_seconds, tick_physics_seconds, wall);
    }
    if (wall > 0) printf("Auto pilot share of the tick: %.1f%%\n", 100 * tick_robot_seconds / wall);
  }
  race_teardown();
  return 0;
}
