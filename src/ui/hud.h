// The HUD: the race HUD of the viewed rider (tachometer, pit board, gaps,
// lean, mini-map, race introduction) and the information overlay (results
// table, statistics lines, message area), drawn over the world in 2D with
// the window's height as the unit.
#pragma once

#include <cstdint>
#include <string>

struct Terrain;

// Statistics lines to draw, and what they show.
struct HudStats {
  bool fps = false, time = false, render = false;
  double frame_time = 0;  // seconds, of the last frame
  // Connected with the ping line on: the round trip and how far the server's
  // clock is ahead of ours, ticks.
  bool ping = false;
  int ping_ticks = 0;
  int64_t offset_ticks = 0;
};

// "Ping - %dms (%dms offset)": the round trip and the clock offset in whole
// milliseconds (cut towards zero).
std::string ping_line_text(int ping_ticks, int64_t offset_ticks);

// The needle's angle for an engine speed: degrees clockwise from straight up.
float tach_needle_degrees(float rpm);
// The bike's lean against the ground under it, radians, positive leaning
// left: the ground's normal at (position x, z) turned into the frame whose
// rotation (ODE's 3 × 4 rows) is given, as atan2(sideways, vertical).
double lean_angle(const Terrain* terrain, const double position[3], const double rotation[12]);
// Whether the lean indicator shows a lean of a radians in red (beyond 36°).
bool lean_warning(double a);
// "%d laps", "%d minutes + %d laps" or "%d minutes" for the loaded race.
std::string race_length_text();
// The first line of the race introduction: the running series event's name,
// else the track's display name.
const char* race_intro_title();
// The gap in seconds from slot's rider to another, measured at the last
// gate both have passed; 0 when a tick is missing.
double rider_gap_seconds(int slot, int other);
// The gaps line over the race HUD: " %.5s (%.1f) " for each rider ahead of
// slot's within 3 s, measured at a gate slot's rider passed in the last 15 s
// of the race clock (an older gap says nothing of the race now); empty when
// there is none.
std::string gaps_line(int slot);
// Whether the results table shows: the leader has finished.
bool results_table_shown();
// Loads the dial, shifter and pit-board images (once a GL context exists).
void hud_images_load();
// The race HUD for the rider in slot, in a w × h window; rider_name (a
// network rider's name, or nullptr) is shown near the bottom.
void draw_race_hud(int slot, int w, int h, const char* rider_name = nullptr);
// The information overlay: results, statistics lines and messages.
void draw_overlay(int slot, int w, int h, const HudStats& stats);
