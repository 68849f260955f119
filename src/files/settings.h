// The player's settings: the setting objects the menus show and the game reads,
// and the "@config" file that keeps them between runs (with its bike section).
#pragma once

#include <span>

struct DataFile;

// ---- Setting objects ----

// A whole number kept in the file but not shown in the menus.
struct IntegerSetting {
  int value;
  int default_value;
};

// A number with a menu slider; every stored value lies within min..max.
struct NumberSetting {
  const char* label;
  double value;
  double step;  // the menu's increment
  double min;
  double max;
  double default_value;
};

// One of a list of texts; the file stores the text, the game usually the index.
struct ChoiceSetting {
  const char* label;
  const char* const* choices;  // count entries
  int count;
  int index;  // the current choice, 0..count-1 (0 when the list is empty)
  int default_index;
};

// An editable line of at most max_length characters.
struct TextSetting {
  const char* label;
  int max_length;
  bool drop_long;  // reading drops a longer value instead of cutting it
  char text[128];
  const char* default_text;
};

// A riding or utility control: a key, or a joystick axis with a range, or nothing.
struct BindingSetting {
  const char* label;
  const char* key;     // interned key name, or nullptr
  const char* axis;    // interned axis name, or nullptr
  double range_start;  // axis fraction of full deflection mapped to 0
  double range_end;    // axis fraction mapped to 1
  const char* default_key;
};

enum class SettingKind { integer, number, choice, text, binding };

// One key of the settings file and the object it is bound to (the pointer
// matching kind is set, the others are null).
struct SettingEntry {
  const char* key;
  SettingKind kind;
  bool bike_section;  // also part of a bike setup file
  IntegerSetting* integer;
  NumberSetting* number;
  ChoiceSetting* choice;
  TextSetting* text;
  BindingSetting* binding;
};

// ---- The objects, named by their settings key ----

constexpr int settings_slot_count = 40;
constexpr int settings_server_history_count = 16;
constexpr int settings_binding_count = 20;

extern IntegerSetting setting_xres, setting_yres;  // pixels
extern IntegerSetting setting_draw_fps, setting_draw_time, setting_draw_ping, setting_spy;
extern ChoiceSetting setting_record, setting_skill;
extern NumberSetting setting_minutes, setting_laps;
extern ChoiceSetting setting_slots[settings_slot_count];  // "slot00".."slot39", "Gate 1".."Gate 40"
extern NumberSetting setting_ghost_fade_distance;         // feet
extern ChoiceSetting setting_time_trial_abort;

// The bike section.
extern ChoiceSetting setting_bike;
extern TextSetting setting_name, setting_number;
extern ChoiceSetting setting_rider_texture, setting_head_texture, setting_bike_texture,
    setting_wheel_texture;
extern NumberSetting setting_stability, setting_leveling, setting_roll_damping,
    setting_roll_limit_angle, setting_roll_limit_factor, setting_steering_damping,
    setting_steering_strength, setting_max_steering_force, setting_direct_steering,
    setting_slow_damping_speed, setting_slow_damping_factor, setting_land_damping_falloff,
    setting_land_damping_factor;
extern ChoiceSetting setting_arcade, setting_front_brake, setting_rear_brake, setting_stop_wheelies,
    setting_auto_shift, setting_auto_dab, setting_sticky_dab, setting_reverse_steering,
    setting_lean_indicator;
extern NumberSetting setting_auto_clutch_rpms, setting_brake_torque, setting_rear_brake_torque,
    setting_max_dab_speed, setting_front_sprocket_adjustment, setting_rear_sprocket_adjustment,
    setting_fork_compression_adjustment, setting_fork_rebound_adjustment,
    setting_fork_spring_rate_adjustment, setting_fork_preload_adjustment,
    setting_fork_oil_level_adjustment, setting_shock_compression_adjustment,
    setting_shock_rebound_adjustment, setting_shock_spring_rate_adjustment,
    setting_shock_preload_adjustment, setting_rider_yspring, setting_rider_ydamping,
    setting_rider_zspring, setting_rider_zdamping, setting_rider_mass_distribution;

// After the bike section.
extern ChoiceSetting setting_video_mode;
extern TextSetting setting_server_name;
extern TextSetting setting_server_name_hist[settings_server_history_count];
extern NumberSetting setting_ground_detail, setting_ground_texture_detail;
extern ChoiceSetting setting_ground_texture_dim, setting_ground_mipmaps, setting_render_texture,
    setting_use_shader;
extern NumberSetting setting_roost_density;
extern ChoiceSetting setting_lens_flare, setting_hide_rider, setting_rigid_camera;
extern NumberSetting setting_model_detail, setting_model_texture_detail, setting_fov,
    setting_first_person_height, setting_first_person_angle, setting_volume;
extern ChoiceSetting setting_playback_mode;
extern IntegerSetting setting_billboard_optimize_lookahead;
extern IntegerSetting setting_workers;  // race tick threads, 0: one per core

// Read from older files but never written: it only chooses render_texture.
extern ChoiceSetting setting_use_fbo;

// The bindings, in file and menu order.
enum BindingIndex {
  binding_throttle,
  binding_front_brake,
  binding_rear_brake,
  binding_left,
  binding_right,
  binding_clutch,
  binding_upshift,
  binding_downshift,
  binding_dab,
  binding_back_up,
  binding_lean_forward,
  binding_lean_backward,
  binding_pause,
  binding_step,
  binding_rewind,
  binding_skip,
  binding_prev,
  binding_next,
  binding_console,
  binding_screenshot,
};
extern BindingSetting setting_bindings[settings_binding_count];

// ---- The table ----

// Every written key in the order the file is written.
std::span<const SettingEntry> settings_table();
// The entry for a written key, or nullptr.
const SettingEntry* setting_find(const char* key);

// ---- Values ----

// The current text of a choice ("" for an empty list).
const char* choice_setting_text(const ChoiceSetting* c);
// Selects the entry equal to text (case-sensitive); false and unchanged otherwise.
bool choice_setting_select(ChoiceSetting* c, const char* text);
// Stores value clamped to min..max; NaN is refused.
bool number_setting_set(NumberSetting* n, double value);
// Copies text, cut to the maximum length (or refused when drop_long and too long).
bool text_setting_set(TextSetting* t, const char* text);
// Parses a binding's file value: "(k)name", "name", or "(start,end)axis name".
void binding_setting_parse(BindingSetting* b, const char* value);
// Restores every setting's default. The choice lists stay as they were set.
void settings_reset_defaults();

// ---- Choice lists filled at start-up ----

// The "Video Mode" choices: "Default Fullscreen", "Windowed", then "%dx%d" per
// given size (the caller passes the display modes already filtered by depth).
void settings_set_video_modes(const int* widths, const int* heights, int count);
// The bike names of the catalogue, in catalogue order; the first is the default.
void settings_set_bike_names(const char* const* names, int count);
// Texture variant lists, each given whole ("default" first): "Riding Gear",
// "Helmet" and "Wheel Graphics".
void settings_set_rider_textures(const char* const* names, int count);
void settings_set_head_textures(const char* const* names, int count);
void settings_set_wheel_textures(const char* const* names, int count);
// Replacing a list keeps the current choice when its text is still listed.

// Returns the bike-graphics variant list ("default" first) for a bike name.
// The array only needs to stay valid until the call returns.
struct NameList {
  const char* const* names;
  int count;
};
using BikeGraphicsLister = NameList (*)(const char* bike_name);
// Installs the lister (nullptr: the list is just "default") and rebuilds the list.
void settings_set_bike_graphics_lister(BikeGraphicsLister lister);
// Rebuilds the "Bike Graphics" list for the selected bike and selects "default".
void bike_texture_list_rebuild();

// ---- The file ----

// Reads "@config" when it exists; a missing file leaves every value.
void settings_read();
// Reads settings lines from an open file.
void settings_read_from(DataFile* f);
// Writes "@config" beside the old one and renames it over, so a failed write
// (which is silent) leaves the old file whole.
void settings_write();
// The current catalogue name for one of the four older bike names; others unchanged.
const char* bike_name_modernise(const char* name);
// Called with the new value whenever "stability" is read (the riding-assist preset).
void settings_set_stability_hook(void (*hook)(double stability));
// Applies one key of the bike section; false when key is not a bike key.
bool bike_setting_apply(const char* key, const char* value);
// Writes the bike section (also the whole of a bike setup file).
void bike_section_write(DataFile* f);
