// Program core: start-up and the command line, the track and demo lists,
// the main loop with its frame pacing, and the game tick.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "race/race.h"

// ---- Timing ----

// The fixed simulation step, seconds. Every per-tick constant assumes it.
constexpr double tick_length = 1.0 / 128.0;
// The most simulated time one frame may advance, seconds (16 ticks).
constexpr double max_frame_time = 0.125;
// Simulated time per frame under "--warp", seconds.
constexpr double warp_frame_time = 100 * tick_length;

// ---- Start-up state set by the settings and the command line ----

extern int xres, yres;     // window size in the windowed mode, pixels
extern int colour_depth;   // bits
extern bool flat_shading;  // "--fugly"
extern bool no_vertex_arrays;
extern bool practice;
extern bool have_mmx;
extern int texture_detail;         // 0..4 after the command line
extern int ground_texture_detail;  // 0..10
extern int ground_texture_size;    // texels
extern int roost_frequency;        // 0..1000
extern float erode;                // 0..1
extern float detail;
extern float max_detail_distance, max_detail_distance_outer;  // feet
extern float lod_bias;
extern float lod_scale;
extern float lock_fps;  // frames per second, 0 for off
extern bool warp;
extern double fake_lag;  // seconds
extern int fake_loss;    // percent
extern std::string record_audio_path;
extern bool record_video;
extern int rotate_lineup;
extern bool editor_enabled;
extern bool show_pause, show_hud;
extern int draw_fps, draw_time, draw_ping, draw_render_stats;
extern bool accurate_skip;
extern std::string start_track;  // empty for none
extern std::string server_address, server_password;
extern float chase_center[3];
extern bool gl_finish;
extern bool print_orientation;
extern bool learn_lines;
extern bool no_sound;
extern std::string playback_file;  // the positional demo file, empty for none

// Sets every start-up value above to its default.
void startup_defaults();

// Reads the command line (argv[0] is the program). Returns -1 to go on, or
// the exit status after an error message or "--open-home".
int command_line_parse(int argc, char** argv);

// For the tools that run races without the game's start-up: finds the game
// data, reads the settings and lists the tracks. False when there is no data.
bool game_data_load();

// Fills the "Bike" choices from the catalogue, in catalogue order.
void settings_bike_names_set();

// Derives the graphics values from the settings (before the command line).
void graphics_values_derive();

// ---- Demo list ----

extern std::vector<std::string> demo_paths;  // data names under "demos/"
extern std::vector<std::string> demo_names;  // base names without extension

// Lists every demo under "demos/"; returns the count.
int demos_discover();

// ---- The game ----

// The game's entry: start-up, the main loop and shutdown. Returns the exit status.
int game_main(int argc, char** argv);

// ---- Race loading ----

struct Bike;

extern std::string chosen_track;   // directory of the track the next race runs on
extern std::string playback_demo;  // the demo a playback race plays; empty for the default
extern bool force_reload;          // the next race reloads the track even when unchanged
extern int robot_order[robot_roster_size];
extern float human_start_position[3];  // the player's placement, for the false start

// Builds a race from 160 lineup codes (nullptr for a time trial). Returns the
// viewed bike, or nullptr when the track could not be loaded.
Bike* load_race(const int* lineup, bool play_demo, bool record_demo, int64_t time_limit_ticks,
                int laps, int robot_skill);
// The robot skill whose racing lines are loaded, -1 for none.
extern int learned_lines_skill;
// With "--learn", writes the loaded racing lines back to their file.
void lines_remember();
// The orientation each start gate's bar statue was placed with (the bar down).
struct GateBarBase {
  float axes[3][3];
};
extern std::vector<GateBarBase> gate_bar_base;

// Builds the race a race server admitted this client to: the lineup holds 1
// for the local rider (in its own slot, at the gate the server gave it) and 5
// for the riders the server described, who wait off the track until their
// states arrive. The server's track, start tick, race length and laps.
Bike* load_network_race(const int* lineup, int64_t race_ticks, int laps);
// The local rider as the settings describe it: bike, gear, bike graphics,
// wheels and helmet (empty for the defaults), number and name.
struct RiderDescription;
RiderDescription local_rider_description();
// Hands the network client the race loading, the local rider's description,
// the rider menus' state and the clock.
void net_host_install();
// Connects to a server (the name may carry ":port") with server_password.
void game_connect(const char* server);
// The name the HUD shows for the viewed rider: connected and viewing another
// player, that player's name; otherwise nullptr.
const char* viewed_player_name(int slot);

// The start-up race (after the window opens): creates the physics world,
// takes the track of a demo named on the command line, clears the slots and
// loads a race on the start track with one robot (or the demo's ghosts), no
// time limit and 1000 laps. Returns the viewed bike, or nullptr.
Bike* startup_race_load();
// Frees the race, the track and the physics world (shutdown).
void race_free();

// Where status lines go besides the log (the window shows them while loading).
void race_status_hook_set(void (*hook)(const char*));

// Hands the menus the game's actions (starting races, quitting, ...).
void menu_host_install();
// Builds the menus over the discovered tracks and demos, with their actions.
void menus_prepare();

// ---- Main loop ----

enum ViewMode { rider_view = 0, editor_view = 2, chase_view = 3, free_view = 4, title_view = 5 };

constexpr int frame_histogram_buckets = 8;

struct GameWindow;
struct InputEvent;

// The game's window (nullptr when running without one).
extern GameWindow* game_window;
// The window was opened in the "Windowed" video mode: xres and yres follow its size.
extern bool window_windowed;
extern int window_width, window_height;  // the window's client size, pixels
extern int cursor_x, cursor_y;           // the pointer in the window, pixels

// Writes the window's pixels to the next "@screenshot%03d.png" and says so.
bool screenshot_take();
// The next screenshot number: one past the highest on disk the first time.
int screenshot_number_next();
// Forgets the numbering so the next screenshot looks at the disk again.
void screenshot_reset();

// The main loop's state. The clock and sleep are replaceable so the pacing
// can be driven by a test clock.
struct MainLoop {
  bool paused = false;
  ViewMode view_mode = rider_view;
  double sim_time = 0;                      // simulated time consumed by ticks, seconds
  double target_time = 0;                   // the time the ticks must catch up to, seconds
  double last_frame_clock = 0;              // clock at the end of the previous pacing step
  double (*clock)() = nullptr;              // seconds; defaults to the platform clock
  void (*sleep)(double seconds) = nullptr;  // defaults to the platform sleep
  int ticks_last_pass = 0;                  // game ticks run in the latest pass
  double last_frame_time = 0;               // seconds simulated by the latest pass
  bool mouse_button_held = false;           // "cursor-left" is down
  // Runs each tick after the riding controls, before the network client and
  // the game tick (a headless runner's control scripts); nullptr for none.
  void (*before_tick)() = nullptr;
  float control_channels[9] = {};  // this tick's riding-control sums
};

extern bool quit_requested;
extern double game_clock;  // seconds of real playing time
extern double frame_time_min, frame_time_max;
extern int64_t frame_histogram[frame_histogram_buckets];

// Connected, the frame time is scaled by this factor so that the local tick
// count closes in on the server's: faster behind the server (much faster
// before the race starts), slower ahead of it.
double frame_time_factor(int64_t server_tick, int64_t local_tick, int64_t race_start_tick);
// Whether the frame shows "Warmup mode - collisions disabled": the player is
// viewed, connected, and the server reports no race running.
bool warmup_notice_shown();

// Starts the loop's clocks from now.
void main_loop_begin(MainLoop* loop);
// The pacing step: waits (sleeping, never spinning) until at least one tick
// of time has passed and returns the frame time to simulate, seconds.
double frame_pace(MainLoop* loop);
// One pass: pace, advance the clocks and run the ticks that fell due.
void main_loop_pass(MainLoop* loop);
// Runs passes until quit_requested is set.
void main_loop_run(MainLoop* loop);
// Handles one input event taken in a tick: riding controls, binding
// capture, the close request, pause and step.
void input_dispatch(MainLoop* loop, const InputEvent& event);
// Runs one game tick.
void game_tick();

// ---- Sound output ----

// Opens the device, or with record_audio_path the read-back driver and its
// capture file, or nothing with no_sound. False when nothing was opened.
bool sound_output_open();
// Updates every engine voice for the frame at the loop's volume.
void sound_output_frame(const MainLoop* loop);
// Appends the tick's mixed block to the capture file, when capturing.
void sound_output_tick();
// Frees the voices and closes the output and the capture file.
void sound_output_close();
// The local rider is driven by the auto pilot (the headless online rider):
// the game tick runs it for the human bike as for a robot, and race loading
// gives that bike a personality.
extern bool local_autopilot;
// With tick_profile set, the game tick adds the wall time spent in the
// physics world's step to tick_physics_seconds (for the runner's ratio).
extern bool tick_profile;
extern double tick_physics_seconds;
// Likewise the wall time spent in the auto pilot.
extern double tick_robot_seconds;
