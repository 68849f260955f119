// Demos: the recorded race file (text header, then one frame of 39-byte rider
// state records per tick), recording, ghost playback and seeking; the time
// trial against the best lap's ghost, and the false-start penalty.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Bike;
struct DataFile;

// ---- File names ----

constexpr const char* default_demo_name = "@demos/default.qvdemo";
// "@" + track + "/fastlap.qvdemo" (which "fastlap") or "/lastlap.qvdemo" ("lastlap").
std::string time_trial_demo_name(const std::string& track_dir, const char* which);

// ---- The header ----

constexpr int demo_version = 5;
constexpr int demo_record_size = 39;          // bytes per rider per frame, version 5
constexpr int demo_record_size_v4 = 26;       // version 4 (read only)
constexpr int64_t demo_default_start = 1792;  // ticks (14 s), when a header leaves it out
constexpr int demo_line_max = 1023;           // bytes per header line, line feed included
constexpr int demo_rider_max = 160;           // riders a header may announce

// Who a recorded rider is; texture names are empty for the bike's defaults.
struct DemoRider {
  std::string model;
  std::string gear_texture;
  std::string bike_texture;
  std::string wheel_texture;
  std::string helmet_texture;
  std::string number;  // at most 3 characters
};

struct DemoHeader {
  int version = demo_version;
  int64_t time_limit = 0;  // ticks, 0 for a lap race
  int laps = 0;
  int64_t start_tick = demo_default_start;
  std::string track;  // directory name
  std::vector<DemoRider> riders;
};

// Writes the header lines. False when the stream reports a failed write.
bool demo_header_write(DataFile* f, const DemoHeader& header);
// Reads a header; *length gets its size in bytes (the first frame's offset).
// False for a first line that does not parse, a version other than 4 or 5, a
// rider count outside 0..160, a line over 1023 bytes or without its line
// feed, or a header that ends early.
bool demo_header_read(DataFile* f, DemoHeader* header, long* length);
// Bytes per record of a header version (0 for an unknown version).
int demo_record_bytes(int version);

// ---- Recording ----

// Connected races: the state of the rider in slot for tick as the server
// sent it (the local rider's as it was stored), false when a remote rider
// has not been heard from for a second or more. nullptr offline.
using DemoStateSource = bool (*)(int slot, int64_t tick, uint8_t out[39]);
extern DemoStateSource demo_state_source;

// Opens the default demo (in a time trial the track's "lastlap") for writing
// and writes the header naming the recorded bikes: offline every human and
// robot bike, connected every bike. False when the file cannot be created.
bool start_recording();
// Closes the recording; a pending demo name then renames the default demo.
void finish_recording();
// Appends one state record per recorded bike and flushes. Connected, the
// records are the received states of 127 ticks ago (so late datagrams are in),
// nothing before tick 127, and a rider not heard from has no position or
// engine speed.
void write_frame();
bool recording_active();
// The name the default demo takes when the recording finishes ("namedemo");
// empty clears it.
void demo_name_set(const char* name);
const std::string& demo_name_pending();

// ---- Playback ----

// Opens a demo for playback and reads its header. False (and nothing open)
// for an unreadable header or a version 4 demo, which is declined with a log line.
bool open_playback(const char* name);
void close_playback();
bool playback_active();
// The header of the demo being played, or nullptr.
const DemoHeader* playback_header();
// Reads the next frame into the replay slots in slot order: a whole record
// poses its ghost and shows it, a short one hides it.
void read_frame();
// Moves the playback by seconds (the rewind and skip keys). With accurate set
// and a forward move, runs game ticks through game_tick_hook with no roost
// thrown; otherwise positions the file, rewinds the gate progress and reads
// two frames. Only while playing, not recording, and every bike is a ghost.
void seek(double seconds, bool accurate);
// Runs one game tick; installed by the program core for the accurate skip.
extern void (*game_tick_hook)();

// Blends two records: t = 0 copies a; otherwise each field in its encoded
// form, quaternions along the shorter way and wheels turning back at most
// 1/8 turn. Bit 0 of the swing-arm byte is cleared.
void interpolate_state(uint8_t out[39], const uint8_t a[39], const uint8_t b[39], double t);

// ---- Time trial ----

// Frees every bike but the player's (slot 0) and stops the ghost, puts the
// player before the finish line for a flying lap, clears the last lap time.
void abort_time_trial_attempt();
// Game tick, before the collisions: remembers the player's and the ghost's lap counts.
void time_trial_laps_remember();
// Game tick, last: the ghost's and the player's completed laps (best and last
// lap, the fastlap copy, a fresh ghost and recording).
void time_trial_lap_check();
// Backing up aborts the attempt, when the setting says so; back_up is the
// control's value (0..1). True when the attempt was aborted.
bool time_trial_abort_check(float back_up, bool menu_open);

// ---- False start (connected races) ----

extern int64_t false_start_ticks;  // penalty ticks left; 0 at each race load
// Before the start: moving 3 feet from the start position starts a 15 s
// penalty; while it runs the bike is held with both brakes on.
void false_start_check(Bike* bike, const float start_position[3]);
