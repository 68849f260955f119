// The command line: options, their values, clamps and messages.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/command_help.h"
#include "core/core.h"
#include "files/files.h"
#include "platform/platform.h"
#include "platform/version.h"
#include "race/workers.h"

// Holds the game's start-up options and parses the command line into them. startup_defaults resets
// every option, and command_line_parse then overrides them from argv. Each option runs through one
// of two tables: flag_options for options without a value and value_options for options that take
// one. command_line_info is a separate pass that handles only --help and --version.
// command_line_option_names lists the option names from the same tables.
int xres, yres;
int colour_depth;
bool flat_shading;
bool no_vertex_arrays;
bool practice;
bool have_mmx;
int ground_texture_detail;
int ground_texture_size;
int roost_frequency;
float erode;
float detail;
float max_detail_distance, max_detail_distance_outer;
float lod_bias;
float lod_scale;
float lock_fps;
bool warp;
double fake_lag;
int fake_loss;
std::string record_audio_path;
bool record_video;
int rotate_lineup;
bool editor_enabled;
bool show_pause, show_hud;
int draw_fps, draw_time, draw_ping, draw_render_stats;
bool accurate_skip;
std::string start_track;
std::string server_address, server_password;
float chase_center[3];
bool gl_finish;
bool print_orientation;
bool learn_lines;
bool no_sound;
std::string playback_file;

void startup_defaults() {
  xres = 640;
  yres = 480;
  colour_depth = 16;
  flat_shading = false;
  no_vertex_arrays = false;
  debug_level = 0;
  practice = false;
  have_mmx = true;  // every x86-64 processor has it
  texture_detail = 1;
  ground_texture_detail = 1;
  ground_texture_size = 128;
  roost_frequency = 250;
  erode = 0;
  // Works out to 0.0025.
  detail = 0.125f / 50;
  max_detail_distance = 70;
  max_detail_distance_outer = 75;
  lod_bias = 50;
  lod_scale = 1;
  lock_fps = 0;
  warp = false;
  fake_lag = 0;
  fake_loss = 0;
  record_audio_path.clear();
  record_video = false;
  rotate_lineup = 0;
  editor_enabled = false;
  show_pause = true;
  show_hud = true;
  draw_fps = 0;
  draw_time = 0;
  draw_ping = 1;
  draw_render_stats = 0;
  accurate_skip = false;
  start_track.clear();
  server_address.clear();
  server_password.clear();
  chase_center[0] = 0;
  chase_center[1] = 2.52f;
  chase_center[2] = 0.52f;
  gl_finish = false;
  print_orientation = false;
  learn_lines = false;
  no_sound = false;
  playback_file.clear();
}

namespace {

// For a strict option, integer reads the value with %d and any other kind reads it with %f. Every
// text option in the table is non-strict.
enum class Arg { none, integer, number, text };

// Options without a value.
struct FlagOption {
  const char* name;
  void (*apply)();
};

// command_line_parse checks this table before value_options and before --open-home, so a name here
// always acts as a flag.
const FlagOption flag_options[] = {
    {"--fugly", [] { flat_shading = true; }},
    {"--nosound", [] { no_sound = true; }},
    {"--novertexarrays", [] { no_vertex_arrays = true; }},
    {"--learn", [] { learn_lines = true; }},
    {"--nolearn", [] { learn_lines = false; }},
    {"--nommx",
     [] {
       if (have_mmx) log_printf("Ignoring MMX\n");
       have_mmx = false;
     }},
    {"--debug", [] { debug_level = 1; }},
    {"--super-debug", [] { debug_level = 2; }},
    {"--practice", [] { practice = true; }},
    {"--warp", [] { warp = true; }},
    {"--record-video", [] { record_video = true; }},
    {"--editor", [] { editor_enabled = true; }},
    {"--hidden-pause", [] { show_pause = false; }},
    {"--hidden-hud", [] { show_hud = false; }},
    {"--accurate-skip", [] { accurate_skip = true; }},
    {"--glfinish", [] { gl_finish = true; }},
    {"--print-orientation", [] { print_orientation = true; }},
};

// Options with a value. A strict option must read as one number, or the
// command line fails with "Bad arg for <option>".
struct ValueOption {
  const char* name;
  Arg arg;
  // When this is false, apply gets the raw value, which may be null, with i and f both 0. Each
  // such lambda then reads its own value.
  bool strict;
  // Applies the value; value is null when the option was the last argument.
  void (*apply)(const char* value, int i, float f);
};

const ValueOption value_options[] = {
    {"--texture-detail", Arg::integer, true,
     [](const char*, int i, float) { texture_detail = std::clamp(i, 0, 4); }},
    {"--ground-texture-detail", Arg::integer, true,
     [](const char*, int i, float) { ground_texture_detail = std::clamp(i, 0, 4); }},
    {"--roostfrequency", Arg::integer, true,
     [](const char*, int i, float) { roost_frequency = std::clamp(i, 0, 1000); }},
    {"--erode", Arg::number, true,
     [](const char*, int, float f) { erode = std::clamp(f, 0.f, 1.f); }},
    {"--detail", Arg::number, true, [](const char*, int, float f) { detail = f; }},
    {"--max-detail-distance", Arg::number, true,
     [](const char*, int, float f) {
       // The outer distance always stays 5 beyond the inner one. For example, 70 gives 75, which
       // matches the defaults.
       max_detail_distance = f;
       max_detail_distance_outer = f + 5;
     }},
    {"--lod-scale", Arg::number, true,
     [](const char*, int, float f) { lod_scale = std::clamp(f, 0.000001f, 1000000.f); }},
    {"--lod-bias", Arg::number, true, [](const char*, int, float f) { lod_bias = f; }},
    {"--lock-fps", Arg::number, true, [](const char*, int, float f) { lock_fps = f; }},
    {"--fake-lag", Arg::number, true,
     [](const char*, int, float f) { fake_lag = std::clamp(f * 0.001, 0.0, 1.0); }},
    {"--fake-loss", Arg::integer, true,
     [](const char*, int i, float) { fake_loss = std::clamp(i, 0, 100); }},
    {"--workers", Arg::integer, true,
     [](const char*, int i, float) { sim_workers_setting = std::clamp(i, 0, max_sim_workers); }},
    {"--record-audio", Arg::text, false,
     [](const char* v, int, float) {
       if (v) record_audio_path = v;
     }},
    {"--rotate-lineup", Arg::integer, false,
     [](const char* v, int i, float) {
       // i arrives as 0 because the option is non-strict, so it is read here. A value that is
       // missing or not a number leaves rotate_lineup unchanged.
       if (v && sscanf(v, "%d", &i) == 1) rotate_lineup = i;
     }},
    {"--bikes", Arg::text, false,
     [](const char*, int, float) { fputs("--bikes doesn't do anything anymore\n", stderr); }},
    {"--width", Arg::integer, false,
     [](const char* v, int i, float) {
       if (v && sscanf(v, "%d", &i) == 1) xres = i;
     }},
    {"--height", Arg::integer, false,
     [](const char* v, int i, float) {
       if (v && sscanf(v, "%d", &i) == 1) yres = i;
     }},
    {"--depth", Arg::text, false,
     [](const char* v, int, float) { colour_depth = v ? atoi(v) : 0; }},
    {"--draw-fps", Arg::text, false, [](const char* v, int, float) { draw_fps = v ? atoi(v) : 0; }},
    {"--draw-time", Arg::text, false,
     [](const char* v, int, float) { draw_time = v ? atoi(v) : 0; }},
    {"--draw-ping", Arg::text, false,
     [](const char* v, int, float) { draw_ping = v ? atoi(v) : 0; }},
    {"--draw-render-stats", Arg::text, false,
     [](const char* v, int, float) { draw_render_stats = v ? atoi(v) : 0; }},
    {"--track", Arg::text, false,
     [](const char* v, int, float) {
       if (v) start_track = v;
     }},
    {"--connect", Arg::text, false,
     [](const char* v, int, float) {
       if (!v) return;
       const char* prefix = "dunerig:";
       // Only a leading "dunerig:" is cut, so "dunerig:abc" stores "abc" and any other text is
       // stored whole.
       if (strncmp(v, prefix, strlen(prefix)) == 0) v += strlen(prefix);
       server_address = v;
     }},
    {"--chase-center", Arg::text, false, [](const char*, int, float) {}},  // parsed by the caller
    {"--password", Arg::text, false,
     [](const char* v, int, float) {
       if (v) server_password = v;
     }},
};

// Uses a linear search with an exact, case-sensitive match and returns null for an unknown name.
// Names given as "--name=value" must be split before they can be found.
const ValueOption* value_option_find(const std::string& name) {
  for (const ValueOption& o : value_options) {
    if (name == o.name) return &o;
  }
  return nullptr;
}

// Reads "%f,%f,%f"; false when fewer than three numbers read.
bool chase_center_parse(const char* v) {
  // Reads into a local array so that a failed or partial parse leaves chase_center unchanged.
  float c[3];
  if (!v || sscanf(v, "%f,%f,%f", &c[0], &c[1], &c[2]) != 3) return false;
  std::copy(c, c + 3, chase_center);
  return true;
}

}  // namespace

// Returns 1 after printing an error and 0 after --open-home, which means the caller should stop.
// It returns -1 when every argument was taken and the game should run. Options are applied in argv
// order, so a later option overrides an earlier one; for example, "--learn --nolearn" ends with
// learn_lines false.
int command_line_parse(int argc, char** argv) {
  bool options_done = false;
  bool have_file = false;
  for (int a = 1; a < argc; a++) {
    std::string arg = argv[a];
    // After "--", and for an empty argument or one without a leading '-', the argument is a
    // playback file. Only one is allowed.
    if (options_done || arg.empty() || arg[0] != '-') {
      if (have_file) {
        fputs("Too many files!\n", stderr);
        return 1;
      }
      have_file = true;
      playback_file = arg;
      continue;
    }
    if (arg == "--") {
      options_done = true;
      continue;
    }
    bool matched = false;
    for (const FlagOption& o : flag_options) {
      if (arg == o.name) {
        o.apply();
        matched = true;
        break;
      }
    }
    if (matched) continue;
    if (arg == "--open-home") {
      open_home_folder();
      return 0;
    }
    // A value follows as the next argument or joined with '='.
    std::string name = arg;
    const char* value = nullptr;
    const ValueOption* o = value_option_find(name);
    if (o) {
      // An exact name takes the next argument as its value even when that argument starts with
      // '-'. If the option is last, value stays null and strict options then fail.
      if (a + 1 < argc) value = argv[++a];
    } else {
      // Splits at the first '=' only, so "--password=a=b" gives the value "a=b". value points into
      // argv, so it stays valid for the whole run.
      size_t eq = arg.find('=');
      if (eq != std::string::npos) {
        name = arg.substr(0, eq);
        o = value_option_find(name);
        value = argv[a] + eq + 1;
      }
    }
    if (!o) {
      fprintf(stderr, "bad option '%s'\n", argv[a]);
      return 1;
    }
    // Handled here because its table entry does nothing. A missing or malformed value is an error
    // even though the entry is non-strict.
    if (name == "--chase-center") {
      if (!chase_center_parse(value)) {
        fputs("Bad arg for --chase-center\n", stderr);
        return 1;
      }
      continue;
    }
    int i = 0;
    float f = 0;
    if (o->strict) {
      bool ok = value && (o->arg == Arg::integer ? sscanf(value, "%d", &i) == 1
                                                 : sscanf(value, "%f", &f) == 1);
      if (!ok) {
        fprintf(stderr, "Bad arg for %s\n", o->name);
        return 1;
      }
    }
    o->apply(value, i, f);
  }
  // -1 tells the caller that parsing finished without a reason to exit.
  return -1;
}

// Prints help or version and returns 0 when either appears before "--". It returns -1 otherwise
// and never reports bad options. Only an exact value-option name skips its next argument, so
// "--track --help" does not print help.
int command_line_info(int argc, char** argv) {
  for (int a = 1; a < argc; a++) {
    std::string arg = argv[a];
    if (arg == "--") break;
    if (arg == "--help") {
      fputs(game_usage().c_str(), stdout);
      return 0;
    }
    if (arg == "--version") {
      version_print("dunerig");
      return 0;
    }
    if (value_option_find(arg)) a++;  // its value may itself begin with "--"
  }
  return -1;
}

// Lists "--open-home" and every table name. It leaves out "--help", "--version" and "--".
std::vector<std::string> command_line_option_names() {
  std::vector<std::string> names = {"--open-home"};
  for (const FlagOption& o : flag_options) names.push_back(o.name);
  for (const ValueOption& o : value_options) names.push_back(o.name);
  return names;
}
