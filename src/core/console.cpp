// The console: chat lines for the race server and the slash commands, each
// answered with one notice in the message area.
#include "core/console.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "bike/bike.h"
#include "core/core.h"
#include "core/view.h"
#include "files/files.h"
#include "files/settings.h"
#include "net/net.h"
#include "platform/platform.h"
#include "race/demo.h"
#include "render/counters.h"
#include "sound/sound.h"
#include "track/track.h"
#include "ui/menu.h"

namespace {

constexpr double no_chat_yet = -1e300;
double last_chat_time = no_chat_yet;  // game_clock when the last chat line went

// The longest name "namedemo" takes, bytes (with its extension).
constexpr size_t demo_name_max = 1016;
// Exhaust resonance values "pipe" uses for those not given: length and
// spread (feet), gain, first and last tap.
constexpr float pipe_defaults[3] = {1.75f, 0.3f, -0.75f};
constexpr int pipe_default_taps[2] = {0, 15};

bool chat(const char* text) {
  if (game_clock - last_chat_time < chat_spam_interval) {
    show_message("No one likes a spammer");
    return false;
  }
  last_chat_time = game_clock;
  if (!net_connected()) {
    show_message("Not connected to server");
    return true;
  }
  int n = static_cast<int>(std::min(strlen(text), static_cast<size_t>(chat_send_max)));
  net_queue_reliable(reliable_text, text, n);
  return true;
}

// A name for a file inside one folder: no path separators, not "." or "..".
bool plain_file_name(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find_first_of("/\\") == std::string::npos;
}

// The argument with leading and trailing spaces cut.
std::string trimmed(const char* args) {
  std::string s = args;
  size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return {};
  size_t b = s.find_last_not_of(' ');
  return s.substr(a, b - a + 1);
}

Bike* viewed_bike() {
  return viewed_slot >= 0 && viewed_slot < max_riders ? bikes[viewed_slot] : nullptr;
}

void save_track_info(const char*) {
  track_info_save(&track);
}

void render_stats(const char*) {
  draw_render_stats = 1;
  for (FrameCounter* c :
       {&frame_counters.ground_polygons, &frame_counters.model_polygons, &frame_counters.billboards,
        &frame_counters.decals, &frame_counters.texture_changes, &frame_counters.shader_changes})
    c->max = 0;
}

void toggle_spy(const char*) {
  setting_spy.value = !setting_spy.value;
  show_message(setting_spy.value ? "Spy mode ON" : "Spy mode OFF");
}

void billboard_lookahead(const char* args) {
  int n;
  if (sscanf(args, "%d", &n) != 1) {
    show_message("Usage: bbopt <count>");
    return;
  }
  setting_billboard_optimize_lookahead.value = n;
  show_messagef("Billboard optimization window is now %d", n);
}

void pipe(const char* args) {
  float v[3] = {pipe_defaults[0], pipe_defaults[1], pipe_defaults[2]};
  int taps[2] = {pipe_default_taps[0], pipe_default_taps[1]};
  sscanf(args, "%f %f %f %d %d", &v[0], &v[1], &v[2], &taps[0], &taps[1]);
  EngineSound* sound = engine_sound_of(viewed_slot);
  if (!sound) return;
  engine_sound_pipe(&sound->def, v[0], v[1], v[2], taps[0], taps[1]);
  show_message("Pipe updated");
}

void name_demo(const char* args) {
  if (!recording_active() || time_trial) {
    show_message("Not currently recording a demo");
    return;
  }
  while (*args == ' ') args++;
  std::string name(args, strcspn(args, " "));
  if (name.empty()) {
    show_message("Usage: namedemo <name>");
    return;
  }
  const std::string extension = ".qvdemo";
  if (name.size() < extension.size() ||
      name.compare(name.size() - extension.size(), extension.size(), extension) != 0)
    name += extension;
  if (name.size() > demo_name_max) {
    show_message("Name too long");
    return;
  }
  // The recording is moved into the demo folder: a path would move it elsewhere.
  if (!plain_file_name(name)) {
    show_message("Bad demo name");
    return;
  }
  demo_name_set(name.c_str());
  show_message("Demo name updated");
}

void camera_angle(const char* args) {
  if (!viewed_bike()) return;
  float yaw, pitch;
  if (sscanf(args, "%f %f", &yaw, &pitch) != 2) {
    show_message("Usage: camangle <yaw> <pitch>");
    return;
  }
  constexpr float radians = 3.14159265358979f / 180;
  free_yaw = yaw * radians;
  free_pitch = pitch * radians;
  free_yaw_rate = free_pitch_rate = 0;
  show_message("Camera aimed");
}

void field_of_view(const char* args) {
  float degrees;
  if (sscanf(args, "%f", &degrees) != 1 || !std::isfinite(degrees)) {
    show_message("Usage: fov <degrees>");
    return;
  }
  number_setting_set(&setting_fov, std::clamp(static_cast<double>(degrees), 10.0, 170.0));
  show_message("fov set");
}

void frame_histogram_show(const char*) {
  std::string line;
  char pair[48];
  for (int k = 0; k < frame_histogram_buckets; k++) {
    // Bucket k holds frames shorter than 2^k ticks: faster than 128 >> k per second.
    snprintf(pair, sizeof pair, "%d=%lld ", 128 >> k, static_cast<long long>(frame_histogram[k]));
    line += pair;
    frame_histogram[k] = 0;
  }
  show_message(line.c_str());
}

void reload_next(const char*) {
  force_reload = true;
  show_message("Track will be reloaded on next restart");
}

void read_setup(const char* args) {
  std::string name = trimmed(args);
  DataFile* f = plain_file_name(name) ? data_open(("@setups/" + name).c_str(), "rb") : nullptr;
  if (!f) {
    show_message("Error reading setup");
    return;
  }
  bike_setup_read(f);
  data_close(f);
  net.info_changed = true;
  // The player's bike rides with the new setup at once, as after a menu change.
  if (menu_host.setup_changed) menu_host.setup_changed();
  show_message("Setup updated");
}

void write_setup(const char* args) {
  show_message(bike_setup_write(trimmed(args).c_str()) ? "Setup written" : "Error writing setup");
}

// FNV-1a over bytes, for short identification values.
uint32_t fnv(const void* data, size_t n, uint32_t h = 2166136261u) {
  const auto* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < n; i++) h = (h ^ p[i]) * 16777619u;
  return h;
}

// Values that tell two runs of the same race apart: the build's protocol and
// demo versions, the loaded track's digest, the race generator's next draw
// (from a copy, so the race is not disturbed), and per bike its model and a
// digest of its bodies' motion.
void random_dump(const char*) {
  std::mt19937 copy = game_rng;
  show_messagef("Program: protocol %d/%d demo %d track %s tick %lld", net_client_protocol,
                net_server_protocol, demo_version, digest_hex(track.hash).c_str(), static_cast<long long>(tick_count));
  show_messagef("Random: next %u", static_cast<unsigned>(copy()));
  for (int slot = 0; slot < max_riders; slot++) {
    Bike* b = bikes[slot];
    if (!b) continue;
    uint32_t h = fnv(bike_name(b), strlen(bike_name(b)));
    for (dBodyID id : b->bodies) {
      if (!id) continue;
      h = fnv(dBodyGetPosition(id), 3 * sizeof(dReal), h);
      h = fnv(dBodyGetQuaternion(id), 4 * sizeof(dReal), h);
      h = fnv(dBodyGetLinearVel(id), 3 * sizeof(dReal), h);
      h = fnv(dBodyGetAngularVel(id), 3 * sizeof(dReal), h);
    }
    show_messagef("Bike %d: %.20s #%.3s %08x", slot, bike_name(b), bike_number(b), h);
  }
}

enum class Match { whole, prefix };

struct Command {
  const char* word;
  Match match;
  void (*run)(const char* args);
};

const Command commands[] = {
    {"savetrackinfo", Match::whole, save_track_info},
    {"renderstats", Match::whole, render_stats},
    {"togglespy", Match::whole, toggle_spy},
    {"bbopt", Match::prefix, billboard_lookahead},
    {"pipe", Match::prefix, pipe},
    {"namedemo", Match::prefix, name_demo},
    {"camangle", Match::prefix, camera_angle},
    {"fov", Match::prefix, field_of_view},
    {"fpshist", Match::prefix, frame_histogram_show},
    {"forcereload", Match::whole, reload_next},
    {"readsetup", Match::prefix, read_setup},
    {"writesetup", Match::prefix, write_setup},
    {"randdump", Match::whole, random_dump},
};

void command(const char* line) {
  for (const Command& c : commands) {
    size_t n = strlen(c.word);
    if (c.match == Match::whole ? strcmp(line, c.word) != 0 : strncmp(line, c.word, n) != 0)
      continue;
    // Arguments start one character after the word.
    const char* args = line[n] ? line + n + 1 : line + n;
    c.run(args);
    return;
  }
}

}  // namespace

bool console_line(const char* text) {
  if (!text || !*text) return false;
  if (text[0] == '/' || text[0] == '\\') {
    command(text + 1);
    return true;
  }
  return chat(text);
}

void console_reset() {
  last_chat_time = no_chat_yet;
}

int bike_setup_read(DataFile* f) {
  int applied = 0;
  char line[1024];
  while (data_gets(f, line, sizeof line)) {
    char* equals = strchr(line, '=');
    if (!equals) continue;
    *equals = '\0';
    char* value = equals + 1;
    size_t len = strlen(value);
    while (len > 0 && (value[len - 1] == '\r' || value[len - 1] == '\n')) value[--len] = '\0';
    if (bike_setting_apply(line, value)) applied++;
  }
  return applied;
}

bool bike_setup_write(const char* name) {
  const char* home = data_dir(0);
  if (!home || !name || !plain_file_name(name)) return false;
  std::string folder = std::string(home) + "setups/";
  data_make_dirs(folder.c_str());
  std::string temp = folder + name + ".new";
  DataFile* f = data_open(temp.c_str(), "wb");
  if (!f) return false;
  bike_section_write(f);
  bool written = data_flush(f);
  data_close(f);
  std::string from = "@setups/" + std::string(name) + ".new", to = "@setups/" + std::string(name);
  if (written && data_rename(from.c_str(), to.c_str())) return true;
  remove(temp.c_str());
  return false;
}
