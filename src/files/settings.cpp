// The setting objects with their defaults, the table of file keys, and the
// reading and writing of "@config" and of its bike section.
#include "files/settings.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "files/files.h"

namespace {

const char* const no_yes[] = {"No", "Yes"};
const char* const skill_choices[] = {"Novice", "Amateur", "Expert"};
const char* const slot_choices[] = {"Empty", "Human", "Robot", "Robot (2 stroke)",
                                    "Robot (4 stroke)"};
const char* const texture_dim_choices[] = {"32x32",   "64x64",   "128x128",
                                           "256x256", "512x512", "1024x1024"};
const char* const render_texture_choices[] = {"Software", "Hardware/Copy", "Hardware/Direct"};
const char* const brake_choices[] = {"Normal", "Antilock"};
const char* const wheelie_choices[] = {"No", "Yes", "Front Only"};
const char* const playback_choices[] = {"Playback Only", "Race Against"};
const char* const default_only[] = {"default"};
const char* const video_mode_fixed[] = {"Default Fullscreen", "Windowed"};

// default_index fills two fields, so a new choice starts on its default, and
// settings_reset_defaults, which copies default_index back into index, returns it there.
constexpr ChoiceSetting choice(const char* label, const char* const* list, int count,
                               int default_index) {
  return {label, list, count, default_index, default_index};
}
constexpr ChoiceSetting yes_no(const char* label, bool yes) {
  return choice(label, no_yes, 2, yes ? 1 : 0);
}
// value is passed twice, as the starting value and as the default that settings_reset_defaults
// restores. It is not clamped here, unlike values that go through number_setting_set.
constexpr NumberSetting number(const char* label, double value, double step, double min,
                               double max) {
  return {label, value, step, min, max, value};
}
constexpr IntegerSetting integer(int value) {
  return {value, value};
}
// The label and default text pointer are stored as given. The buffer gets at most max_length
// characters of value, and snprintf never writes past sizeof t.text. The third field starts false;
// the server history entries turn it on as drop_long at start-up.
TextSetting text(const char* label, int max_length, const char* value) {
  TextSetting t{label, max_length, false, {}, value};
  snprintf(t.text, sizeof t.text, "%.*s", max_length, value);
  return t;
}

// The lists filled at start-up; the choice objects point into these.
std::vector<const char*> video_mode_list(std::begin(video_mode_fixed), std::end(video_mode_fixed));
// Starts empty, so setting_bike has no choices and reads as "" until settings_set_bike_names fills
// the list.
std::vector<const char*> bike_list;
// Each texture list starts with the single "default" entry that its choice below is created with.
std::vector<const char*> rider_texture_list(1, "default");
std::vector<const char*> head_texture_list(1, "default");
std::vector<const char*> bike_texture_list(1, "default");
std::vector<const char*> wheel_texture_list(1, "default");

// Maps a bike name to the names of its graphics. While it is null, the bike texture list is just
// "default".
BikeGraphicsLister bike_graphics_lister = nullptr;

}  // namespace

IntegerSetting setting_xres = integer(640), setting_yres = integer(480);
IntegerSetting setting_draw_fps = integer(0), setting_draw_time = integer(0),
               setting_draw_ping = integer(1), setting_spy = integer(0);
ChoiceSetting setting_record = yes_no("Record Demo", false);
ChoiceSetting setting_skill = choice("Robot Skill", skill_choices, 3, 0);
NumberSetting setting_minutes = number("Minutes", 0, 1, 0, 60);
NumberSetting setting_laps = number("Laps", 5, 1, 0, 50);
// Labels and defaults are filled by settings_objects_init before main runs.
ChoiceSetting setting_slots[settings_slot_count];
NumberSetting setting_ghost_fade_distance = number("Ghost Fade Distance", 10, 1, 0, 40);
ChoiceSetting setting_time_trial_abort = yes_no("Backing Up Aborts Attempt", true);

// Has no list until settings_set_bike_names supplies one; until then choice_setting_text gives ""
// for it.
ChoiceSetting setting_bike = choice("Bike", nullptr, 0, 0);
TextSetting setting_name = text("Name", 63, "Rider");
TextSetting setting_number = text("Number", 3, "999");
ChoiceSetting setting_rider_texture = choice("Riding Gear", default_only, 1, 0);
ChoiceSetting setting_head_texture = choice("Helmet", default_only, 1, 0);
ChoiceSetting setting_bike_texture = choice("Bike Graphics", default_only, 1, 0);
ChoiceSetting setting_wheel_texture = choice("Wheel Graphics", default_only, 1, 0);
NumberSetting setting_stability = number("Stability", 100, 1, 0, 100);
NumberSetting setting_leveling = number("Leveling", 20, 1, 0, 100);
NumberSetting setting_roll_damping = number("Roll Damping", 60, 1, 0, 100);
NumberSetting setting_roll_limit_angle = number("Roll Limit Angle", 45, 1, 0, 180);  // degrees
NumberSetting setting_roll_limit_factor = number("Roll Limit Factor", 10, 1, 0, 64);
NumberSetting setting_steering_damping = number("Steering Damping", 45, 1, 0, 100);
NumberSetting setting_steering_strength = number("Steering Strength", 75, 1, 0, 100);
NumberSetting setting_max_steering_force = number("Max Steering Force", 400, 5, 0, 1000);
NumberSetting setting_direct_steering = number("Direct Steering", 1, 0.125, 0, 1);
NumberSetting setting_slow_damping_speed = number("Slow Damping Speed", 40, 1, 0, 100);
NumberSetting setting_slow_damping_factor = number("Slow Damping Factor", 2, 0.25, 1, 10);
NumberSetting setting_land_damping_falloff =
    number("Landing Damping Falloff", 0.25, 0.0625, 0, 0.5);
NumberSetting setting_land_damping_factor = number("Landing Damping Factor", 2, 0.25, 1, 3);
ChoiceSetting setting_arcade = yes_no("Arcade Physics", true);
ChoiceSetting setting_front_brake = choice("Front Brake", brake_choices, 2, 1);
ChoiceSetting setting_rear_brake = choice("Rear Brake", brake_choices, 2, 0);
ChoiceSetting setting_stop_wheelies = choice("Stop Wheelies", wheelie_choices, 3, 0);
ChoiceSetting setting_auto_shift = yes_no("Automatic Shifting", true);
ChoiceSetting setting_auto_dab = yes_no("Dab When Stopped", true);
ChoiceSetting setting_sticky_dab = yes_no("Sticky Sit/Dab", false);
ChoiceSetting setting_reverse_steering = yes_no("Reversed Steering", true);
ChoiceSetting setting_lean_indicator = yes_no("Lean Indicator", true);
NumberSetting setting_auto_clutch_rpms = number("Auto Clutch RPMs", 5000, 100, 0, 5000);
NumberSetting setting_brake_torque = number("Braking Torque (Front)", 250, 10, 0, 500);
NumberSetting setting_rear_brake_torque = number("Braking Torque (Rear)", 250, 10, 0, 500);
NumberSetting setting_max_dab_speed = number("Max Dab Speed (MPH)", 20, 1, 5, 20);
NumberSetting setting_front_sprocket_adjustment = number("Countershaft Sprocket", 0, 1, -2, 2);
NumberSetting setting_rear_sprocket_adjustment = number("Rear Sprocket", 0, 1, -2, 2);
NumberSetting setting_fork_compression_adjustment =
    number("Fork Compression Damping", 50, 1, 0, 100);
NumberSetting setting_fork_rebound_adjustment = number("Fork Rebound Damping", 50, 1, 0, 100);
NumberSetting setting_fork_spring_rate_adjustment = number("Fork Spring Rate", 50, 1, 0, 100);
NumberSetting setting_fork_preload_adjustment = number("Fork Preload", 50, 1, 0, 100);
NumberSetting setting_fork_oil_level_adjustment = number("Fork Oil Level", 50, 1, 0, 100);
NumberSetting setting_shock_compression_adjustment =
    number("Shock Compression Damping", 50, 1, 0, 100);
NumberSetting setting_shock_rebound_adjustment = number("Shock Rebound Damping", 50, 1, 0, 100);
NumberSetting setting_shock_spring_rate_adjustment = number("Shock Spring Rate", 50, 1, 0, 100);
NumberSetting setting_shock_preload_adjustment = number("Shock Preload", 50, 1, 0, 100);
NumberSetting setting_rider_yspring = number("Rider Vertical Spring", 50, 1, 0, 100);
NumberSetting setting_rider_ydamping = number("Rider Vertical Damping", 50, 1, 0, 100);
NumberSetting setting_rider_zspring = number("Rider Forward Spring", 50, 1, 0, 100);
NumberSetting setting_rider_zdamping = number("Rider Forward Damping", 50, 1, 0, 100);
NumberSetting setting_rider_mass_distribution =
    number("Rider Mass Distribution", 0.33, 0.01, 0.33, 0.5);

// Points at the fixed two-entry array until settings_set_video_modes swaps in a list with the
// detected resolutions.
ChoiceSetting setting_video_mode = choice("Video Mode", video_mode_fixed, 2, 0);
TextSetting setting_server_name = text("Server", 127, "localhost");
// These have no label and get a 126-character limit with drop_long set at start-up.
TextSetting setting_server_name_hist[settings_server_history_count];
NumberSetting setting_ground_detail = number("Ground Geometric Detail", 50, 1, 0, 100);
NumberSetting setting_ground_texture_detail = number("Ground Texture Levels", 9, 1, 0, 10);
ChoiceSetting setting_ground_texture_dim =
    choice("Ground Texture Resolution", texture_dim_choices, 6, 2);
ChoiceSetting setting_ground_mipmaps = yes_no("Enable Ground Mipmaps", true);
ChoiceSetting setting_render_texture =
    choice("Terrain Rendering Method", render_texture_choices, 3, 2);
ChoiceSetting setting_use_shader = yes_no("Use Shader Programs", true);
NumberSetting setting_roost_density = number("Roost Density", 250, 10, 0, 1000);
ChoiceSetting setting_lens_flare = yes_no("Enable Lens Flares", true);
ChoiceSetting setting_hide_rider = yes_no("Hide 1st Person Rider", false);
ChoiceSetting setting_rigid_camera = yes_no("Rigid 3rd person camera", false);
NumberSetting setting_model_detail = number("Model Geometric Detail", 50, 1, 0, 100);
NumberSetting setting_model_texture_detail = number("Model Texture Detail", 9, 1, 0, 10);
NumberSetting setting_fov = number("Field Of View", 110, 1, 10, 170);  // degrees
NumberSetting setting_first_person_height = number("1st Person Height", 0, 0.03125, 0, 1);
NumberSetting setting_first_person_angle = number("1st Person Angle", 0, 1, 0, 40);  // degrees
NumberSetting setting_volume = number("Volume", 10, 1, 0, 10);
ChoiceSetting setting_playback_mode = choice("Playback Mode", playback_choices, 2, 0);
IntegerSetting setting_billboard_optimize_lookahead = integer(8);
// Threads that run a race tick: 0 for one per core (at most 8), 1 for the
// single-threaded tick. The results are the same for every count.
IntegerSetting setting_workers = integer(0);

ChoiceSetting setting_use_fbo = yes_no("Use Framebuffer Objects", true);

// Each binding starts with no key, no axis and a 0..1 range; settings_objects_init then sets key
// to the interned default_key.
BindingSetting setting_bindings[settings_binding_count] = {
    {"Throttle", nullptr, nullptr, 0, 1, "x"},
    {"Front Brake", nullptr, nullptr, 0, 1, "c"},
    {"Rear Brake", nullptr, nullptr, 0, 1, "v"},
    {"Left", nullptr, nullptr, 0, 1, "left"},
    {"Right", nullptr, nullptr, 0, 1, "right"},
    {"Clutch", nullptr, nullptr, 0, 1, "z"},
    {"Upshift", nullptr, nullptr, 0, 1, "up"},
    {"Downshift", nullptr, nullptr, 0, 1, "down"},
    {"Sit/Dab", nullptr, nullptr, 0, 1, "right ctrl"},
    {"Back up", nullptr, nullptr, 0, 1, "b"},
    {"Lean Forward", nullptr, nullptr, 0, 1, "n"},
    {"Lean Backward", nullptr, nullptr, 0, 1, "m"},
    {"Pause", nullptr, nullptr, 0, 1, "pause"},
    {"Step", nullptr, nullptr, 0, 1, "."},
    {"Rewind", nullptr, nullptr, 0, 1, "\\"},
    {"Skip", nullptr, nullptr, 0, 1, "/"},
    {"Previous Bike", nullptr, nullptr, 0, 1, "["},
    {"Next Bike", nullptr, nullptr, 0, 1, "]"},
    {"Chat", nullptr, nullptr, 0, 1, "t"},
    {"Screenshot", nullptr, nullptr, 0, 1, "s"},
};

namespace {

// Parallel to setting_bindings by index. For example, "Chat" is written as console_key and
// "Previous Bike" as prev_key, so both arrays must keep the same order.
const char* const binding_keys[settings_binding_count] = {
    "throttle_key",     "front_brake_key",   "rear_brake_key", "left_key",    "right_key",
    "clutch_key",       "upshift_key",       "downshift_key",  "dab_key",     "back_up_key",
    "lean_forward_key", "lean_backward_key", "pause_key",      "step_key",    "rewind_key",
    "skip_key",         "prev_key",          "next_key",       "console_key", "screenshot_key",
};

// The starting lineup: gates 18, 19, 21, 22 and 23 robots, gate 20 the player.
int slot_default(int slot) {
  // slot is zero-based while the label adds one. For example, slot 19 is labelled "Gate 20" and
  // gets 1, "Human", and slots 17 and 18 get 2, "Robot", from slot_choices.
  switch (slot) {
    case 17:
    case 18:
    case 20:
    case 21:
    case 22:
      return 2;
    case 19:
      return 1;
    default:
      return 0;
  }
}

// Labels and defaults of the arrays of objects, set before main runs.
bool settings_objects_init() {
  for (int i = 0; i < settings_slot_count; i++) {
    char label[16];
    // label is a stack buffer rewritten on every pass, so the choice keeps the interned string
    // rather than a pointer to label.
    snprintf(label, sizeof label, "Gate %d", i + 1);
    setting_slots[i] = choice(intern_string(label), slot_choices, 5, slot_default(i));
  }
  for (TextSetting& t : setting_server_name_hist) t = text(nullptr, 126, "");
  // With drop_long, text_setting_set refuses an over-long history value instead of cutting it, so
  // a 130-character server name leaves the entry as it was.
  for (TextSetting& t : setting_server_name_hist) t.drop_long = true;
  for (BindingSetting& b : setting_bindings) b.key = intern_string(b.default_key);
  return true;
}

// Within one file, dynamic initialisation runs in order of definition, so the arrays above already
// exist when this call fills them.
[[maybe_unused]] const bool objects_ready = settings_objects_init();

// Each overload sets kind and only the pointer of that kind, leaving the others null. bike_section
// starts false and is set by table_build.
SettingEntry entry(const char* key, IntegerSetting* o) {
  return {key, SettingKind::integer, false, o, nullptr, nullptr, nullptr, nullptr};
}
SettingEntry entry(const char* key, NumberSetting* o) {
  return {key, SettingKind::number, false, nullptr, o, nullptr, nullptr, nullptr};
}
SettingEntry entry(const char* key, ChoiceSetting* o) {
  return {key, SettingKind::choice, false, nullptr, nullptr, o, nullptr, nullptr};
}
SettingEntry entry(const char* key, TextSetting* o) {
  return {key, SettingKind::text, false, nullptr, nullptr, nullptr, o, nullptr};
}
SettingEntry entry(const char* key, BindingSetting* o) {
  return {key, SettingKind::binding, false, nullptr, nullptr, nullptr, nullptr, o};
}

// The order of entries is the order in which settings_write and bike_section_write emit lines.
// "bike" heads the bike range, so on reading its line comes before bike_texture, whose choice
// depends on the bike.
std::vector<SettingEntry> table_build() {
  std::vector<SettingEntry> t = {
      entry("xres", &setting_xres),           entry("yres", &setting_yres),
      entry("draw_fps", &setting_draw_fps),   entry("draw_time", &setting_draw_time),
      entry("draw_ping", &setting_draw_ping), entry("spy", &setting_spy),
      entry("record", &setting_record),       entry("skill", &setting_skill),
      entry("minutes", &setting_minutes),     entry("laps", &setting_laps),
  };
  char key[32];
  for (int i = 0; i < settings_slot_count; i++) {
    // Keys are zero-based with two digits, so slot 0, labelled "Gate 1", is stored as "slot00".
    // The entry must not point at key, which the next pass rewrites.
    snprintf(key, sizeof key, "slot%02d", i);
    t.push_back(entry(intern_string(key), &setting_slots[i]));
  }
  t.push_back(entry("ghost_fade_distance", &setting_ghost_fade_distance));
  t.push_back(entry("time_trial_abort", &setting_time_trial_abort));

  // Everything inserted between here and the next push_back is flagged as the bike section below,
  // from "bike" to "rider_mass_distribution".
  size_t bike_first = t.size();
  t.insert(t.end(),
           {
               entry("bike", &setting_bike),
               entry("name", &setting_name),
               entry("number", &setting_number),
               entry("rider_texture", &setting_rider_texture),
               entry("head_texture", &setting_head_texture),
               entry("bike_texture", &setting_bike_texture),
               entry("wheel_texture", &setting_wheel_texture),
               entry("stability", &setting_stability),
               entry("leveling", &setting_leveling),
               entry("roll_damping", &setting_roll_damping),
               entry("roll_limit_angle", &setting_roll_limit_angle),
               entry("roll_limit_factor", &setting_roll_limit_factor),
               entry("steering_damping", &setting_steering_damping),
               entry("steering_strength", &setting_steering_strength),
               entry("max_steering_force", &setting_max_steering_force),
               entry("direct_steering", &setting_direct_steering),
               entry("slow_damping_speed", &setting_slow_damping_speed),
               entry("slow_damping_factor", &setting_slow_damping_factor),
               entry("land_damping_falloff", &setting_land_damping_falloff),
               entry("land_damping_factor", &setting_land_damping_factor),
               entry("arcade", &setting_arcade),
               entry("front_brake", &setting_front_brake),
               entry("rear_brake", &setting_rear_brake),
               entry("stop_wheelies", &setting_stop_wheelies),
               entry("auto_shift", &setting_auto_shift),
               entry("auto_dab", &setting_auto_dab),
               entry("sticky_dab", &setting_sticky_dab),
               entry("reverse_steering", &setting_reverse_steering),
               entry("lean_indicator", &setting_lean_indicator),
               entry("auto_clutch_rpms", &setting_auto_clutch_rpms),
               entry("brake_torque", &setting_brake_torque),
               entry("rear_brake_torque", &setting_rear_brake_torque),
               entry("max_dab_speed", &setting_max_dab_speed),
               entry("front_sprocket_adjustment", &setting_front_sprocket_adjustment),
               entry("rear_sprocket_adjustment", &setting_rear_sprocket_adjustment),
               entry("fork_compression_adjustment", &setting_fork_compression_adjustment),
               entry("fork_rebound_adjustment", &setting_fork_rebound_adjustment),
               entry("fork_spring_rate_adjustment", &setting_fork_spring_rate_adjustment),
               entry("fork_preload_adjustment", &setting_fork_preload_adjustment),
               entry("fork_oil_level_adjustment", &setting_fork_oil_level_adjustment),
               entry("shock_compression_adjustment", &setting_shock_compression_adjustment),
               entry("shock_rebound_adjustment", &setting_shock_rebound_adjustment),
               entry("shock_spring_rate_adjustment", &setting_shock_spring_rate_adjustment),
               entry("shock_preload_adjustment", &setting_shock_preload_adjustment),
               entry("rider_yspring", &setting_rider_yspring),
               entry("rider_ydamping", &setting_rider_ydamping),
               entry("rider_zspring", &setting_rider_zspring),
               entry("rider_zdamping", &setting_rider_zdamping),
               entry("rider_mass_distribution", &setting_rider_mass_distribution),
           });
  for (size_t i = bike_first; i < t.size(); i++) t[i].bike_section = true;

  t.push_back(entry("video_mode", &setting_video_mode));
  t.push_back(entry("server_name", &setting_server_name));
  for (int i = 0; i < settings_server_history_count; i++) {
    snprintf(key, sizeof key, "server_name_hist%02d", i);
    t.push_back(entry(intern_string(key), &setting_server_name_hist[i]));
  }
  t.insert(t.end(),
           {
               entry("ground_detail", &setting_ground_detail),
               entry("ground_texture_detail", &setting_ground_texture_detail),
               entry("ground_texture_dim", &setting_ground_texture_dim),
               entry("ground_mipmaps", &setting_ground_mipmaps),
               entry("render_texture", &setting_render_texture),
               entry("use_shader", &setting_use_shader),
               entry("roost_density", &setting_roost_density),
               entry("lens_flare", &setting_lens_flare),
               entry("hide_rider", &setting_hide_rider),
               entry("rigid_camera", &setting_rigid_camera),
               entry("model_detail", &setting_model_detail),
               entry("model_texture_detail", &setting_model_texture_detail),
               entry("fov", &setting_fov),
               entry("first_person_height", &setting_first_person_height),
               entry("first_person_angle", &setting_first_person_angle),
               entry("volume", &setting_volume),
               entry("playback_mode", &setting_playback_mode),
               entry("billboard_optimize_lookahead", &setting_billboard_optimize_lookahead),
               entry("workers", &setting_workers),
           });
  // setting_use_fbo is not in the table, so the writer never emits it and the reader and
  // settings_reset_defaults handle it by name.
  for (int i = 0; i < settings_binding_count; i++) {
    t.push_back(entry(binding_keys[i], &setting_bindings[i]));
  }
  return t;
}

const std::vector<SettingEntry>& table() {
  // Built once, on the first call; C++11 makes this initialisation thread-safe. The vector never
  // changes afterwards, so pointers into it, as held by key_index, stay valid.
  static const std::vector<SettingEntry> t = table_build();
  return t;
}

// The table's entries by key (each key names one entry), so a line of the
// file finds its entry with one lookup instead of a compare with every key.
const std::unordered_map<std::string_view, const SettingEntry*>& key_index() {
  // The string_view keys view the entries' key strings, which are literals or interned. Should two
  // keys match, emplace keeps the first.
  static const auto index = [] {
    std::unordered_map<std::string_view, const SettingEntry*> m;
    for (const SettingEntry& e : table()) m.emplace(e.key, &e);
    return m;
  }();
  return index;
}

// Replaces a choice's list with interned copies, keeping the current text
// when it is still listed and falling back to the first entry otherwise.
void choice_list_replace(ChoiceSetting* c, std::vector<const char*>* store,
                         const char* const* names, int count) {
  // Listed texts are interned or literals, so this survives the clear below.
  const char* current = c->count > 0 ? choice_setting_text(c) : nullptr;
  // Once the store is cleared, c->choices must be repointed, because push_back may move the
  // storage.
  store->clear();
  for (int i = 0; i < count; i++) store->push_back(intern_string(names[i]));
  c->choices = store->data();
  c->count = count;
  // index is reset before the select, so when the current text is no longer offered the first
  // entry stays chosen. With count 0, choice_setting_text then yields "".
  c->index = 0;
  if (current) choice_setting_select(c, current);
}

// A '@config' line's value, as the matching object takes it.
void entry_apply(const SettingEntry& e, const char* value) {
  switch (e.kind) {
    case SettingKind::integer: {
      int v;
      // sscanf skips leading blanks and ignores trailing text, so "800abc" sets 800, while "abc"
      // leaves the value unchanged.
      if (sscanf(value, "%d", &v) == 1) e.integer->value = v;
      break;
    }
    case SettingKind::number: {
      double v;
      // number_setting_set clamps the value to the setting's range and refuses NaN. Unparsable
      // text leaves the value unchanged.
      if (sscanf(value, "%lf", &v) == 1) number_setting_set(e.number, v);
      break;
    }
    case SettingKind::choice:
      // Text that is not in the list keeps the current index.
      choice_setting_select(e.choice, value);
      break;
    case SettingKind::text:
      text_setting_set(e.text, value);
      break;
    case SettingKind::binding:
      binding_setting_parse(e.binding, value);
      break;
  }
}

void entry_write(DataFile* f, const SettingEntry& e) {
  switch (e.kind) {
    case SettingKind::integer:
      data_printf(f, "%s=%d\n", e.key, e.integer->value);
      break;
    case SettingKind::number:
      // %f gives six decimals, so 0.0625 is written as "0.062500"; the reader parses it back with
      // %lf.
      data_printf(f, "%s=%f\n", e.key, e.number->value);
      break;
    case SettingKind::choice:
      data_printf(f, "%s=%s\n", e.key, choice_setting_text(e.choice));
      break;
    case SettingKind::text:
      data_printf(f, "%s=%s\n", e.key, e.text->text);
      break;
    case SettingKind::binding: {
      const BindingSetting* b = e.binding;
      // A key is written with a "(k)" prefix and an axis as "(start,end)name", the two forms
      // binding_setting_parse tells apart. A binding with neither writes no line, so a later read
      // leaves it as it is.
      if (b->key) {
        data_printf(f, "%s=(k)%s\n", e.key, b->key);
      } else if (b->axis) {
        data_printf(f, "%s=(%f,%f)%s\n", e.key, b->range_start, b->range_end, b->axis);
      }
      break;
    }
  }
}

void bike_texture_list_replace() {
  NameList list = {default_only, 1};
  // With no lister, or no bikes yet, the list holds only "default".
  if (bike_graphics_lister && setting_bike.count > 0) {
    list = bike_graphics_lister(choice_setting_text(&setting_bike));
  }
  choice_list_replace(&setting_bike_texture, &bike_texture_list, list.names, list.count);
}

}  // namespace

// Bike names from older files, taken as the current model of the same bike.
const char* bike_name_modernise(const char* name) {
  // Names are matched exactly and case-sensitively; any other name is returned unchanged.
  static const char* const legacy[][2] = {
      {"crf250", "crf250(2008)"},
      {"kx250f", "kx250f(2008)"},
      {"rmz250", "rmz250(2008)"},
      {"yz250f", "yz250f(2008)"},
  };
  for (const auto& pair : legacy) {
    if (strcmp(name, pair[0]) == 0) return pair[1];
  }
  return name;
}

std::span<const SettingEntry> settings_table() {
  // The span views the static vector, so it stays valid for the rest of the program.
  return table();
}

const SettingEntry* setting_find(const char* key) {
  const auto& index = key_index();
  // key must be zero-terminated to build the string_view. A key that is not in the table gives
  // nullptr.
  auto found = index.find(key);
  return found == index.end() ? nullptr : found->second;
}

const char* choice_setting_text(const ChoiceSetting* c) {
  // Gives "" rather than null for an empty list or an out-of-range index, so callers can print or
  // strcmp the result directly.
  if (c->count <= 0 || c->index < 0 || c->index >= c->count) return "";
  return c->choices[c->index];
}

bool choice_setting_select(ChoiceSetting* c, const char* text) {
  // The first equal entry wins. On a miss the function returns false and index keeps its old
  // value.
  for (int i = 0; i < c->count; i++) {
    if (strcmp(c->choices[i], text) == 0) {
      c->index = i;
      return true;
    }
  }
  return false;
}

bool number_setting_set(NumberSetting* n, double value) {
  // NaN fails both comparisons below, so without this check it would pass the clamp unchanged.
  if (std::isnan(value)) return false;
  // For example, a field of view of 200 becomes 170 and one of 5 becomes 10.
  if (value < n->min) value = n->min;
  if (value > n->max) value = n->max;
  // -0.0 < 0 is false, so negative zero gets past the clamp; adding 0.0 turns it into +0.0.
  n->value = value + 0.0;  // no negative zero, which would be written as "-0.000000"
  return true;
}

bool text_setting_set(TextSetting* t, const char* text) {
  size_t len = strlen(text);
  // Text longer than max_length is cut, so "1234" becomes "123" for the three-character number,
  // unless drop_long refuses it and leaves text unchanged.
  if (len > static_cast<size_t>(t->max_length)) {
    if (t->drop_long) return false;
    len = t->max_length;
  }
  // A line ending the cut leaves last ("92\r5" cut to three) would be taken
  // off as the file is read back, so the value would not survive a save.
  while (len > 0 && (text[len - 1] == '\r' || text[len - 1] == '\n')) len--;
  memcpy(t->text, text, len);
  t->text[len] = '\0';
  return true;
}

void binding_setting_parse(BindingSetting* b, const char* value) {
  while (isspace(static_cast<unsigned char>(*value))) value++;
  // All fields are cleared first, so the result holds either a key or a range with an axis, never
  // leftovers from before.
  b->key = nullptr;
  b->axis = nullptr;
  b->range_start = 0;
  b->range_end = 1;
  const char* close = strchr(value, ')');
  double start, end;
  // Both numbers must parse and be finite, and a ')' must be present. For example, "(0.5,1)name"
  // gives a 0.5..1 range with axis "name".
  if (value[0] == '(' && close && sscanf(value, "(%lf,%lf)", &start, &end) == 2 &&
      std::isfinite(start) && std::isfinite(end)) {
    b->range_start = start;
    b->range_end = end;
    if (close[1]) b->axis = intern_string(close + 1);
  }
  // "(k)left" and plain "left" both give key "left". A range with nothing after ')' also falls
  // through here, and the whole text becomes the key.
  if (!b->axis) {
    if (strncmp(value, "(k)", 3) == 0) value += 3;
    b->key = intern_string(value);
  }
}

void settings_reset_defaults() {
  // Text defaults pass through text_setting_set, so the same cut and line-end rules apply to them.
  for (const SettingEntry& e : table()) {
    switch (e.kind) {
      case SettingKind::integer:
        e.integer->value = e.integer->default_value;
        break;
      case SettingKind::number:
        e.number->value = e.number->default_value;
        break;
      case SettingKind::choice:
        e.choice->index = e.choice->default_index;
        break;
      case SettingKind::text:
        text_setting_set(e.text, e.text->default_text);
        break;
      case SettingKind::binding:
        e.binding->key = intern_string(e.binding->default_key);
        e.binding->axis = nullptr;
        e.binding->range_start = 0;
        e.binding->range_end = 1;
        break;
    }
  }
  // setting_use_fbo is not in the table, so the loop above misses it and it is reset here.
  setting_use_fbo.index = setting_use_fbo.default_index;
  // Runs after setting_bike is back at its default, so the texture list matches that bike, and its
  // first entry is chosen.
  bike_texture_list_rebuild();
}

void settings_set_video_modes(const int* widths, const int* heights, int count) {
  // The two fixed entries come first, so indices 0 and 1 keep their meaning. For example, widths
  // {1024} and heights {768} give "Default Fullscreen", "Windowed", "1024x768".
  std::vector<const char*> names(std::begin(video_mode_fixed), std::end(video_mode_fixed));
  for (int i = 0; i < count; i++) {
    char label[32];
    snprintf(label, sizeof label, "%dx%d", widths[i], heights[i]);
    names.push_back(intern_string(label));
  }
  choice_list_replace(&setting_video_mode, &video_mode_list, names.data(),
                      static_cast<int>(names.size()));
}

void settings_set_bike_names(const char* const* names, int count) {
  choice_list_replace(&setting_bike, &bike_list, names, count);
  // The bike graphics depend on the selected bike, so their list is rebuilt; the current texture
  // is kept when the new list still offers it.
  bike_texture_list_replace();
}

void settings_set_rider_textures(const char* const* names, int count) {
  choice_list_replace(&setting_rider_texture, &rider_texture_list, names, count);
}

void settings_set_head_textures(const char* const* names, int count) {
  choice_list_replace(&setting_head_texture, &head_texture_list, names, count);
}

void settings_set_wheel_textures(const char* const* names, int count) {
  choice_list_replace(&setting_wheel_texture, &wheel_texture_list, names, count);
}

void settings_set_bike_graphics_lister(BikeGraphicsLister lister) {
  bike_graphics_lister = lister;
  // The list is refreshed at once so the new lister takes effect for the bike already selected.
  bike_texture_list_replace();
}

void bike_texture_list_rebuild() {
  bike_texture_list_replace();
  // Setting index to 0 discards the selection that replace kept; this runs when the bike itself
  // changes.
  setting_bike_texture.index = 0;
}

namespace {
// Stays null until settings_set_stability_hook installs a callback; bike_setting_apply skips the
// call while it is null.
void (*stability_hook)(double) = nullptr;
}  // namespace

bool bike_setting_apply(const char* key, const char* value) {
  const SettingEntry* e = setting_find(key);
  // Returns false for unknown keys and for keys outside the bike section, so settings_read_from
  // can try them elsewhere.
  if (!e || !e->bike_section) return false;
  if (e->choice == &setting_bike) {
    // An unknown bike name keeps the previous bike, yet the rebuild still resets the texture to
    // the first entry. A bike_texture line therefore only holds when it follows the bike line, as
    // the table order writes it.
    choice_setting_select(&setting_bike, bike_name_modernise(value));
    bike_texture_list_rebuild();
  } else {
    entry_apply(*e, value);
    // The stability preset rewrites the assists it covers; keys read after
    // it in the file still override them.
    if (e->number == &setting_stability && stability_hook) {
      stability_hook(setting_stability.value);
    }
  }
  return true;
}

void settings_set_stability_hook(void (*hook)(double stability)) {
  stability_hook = hook;
}

void bike_section_write(DataFile* f) {
  for (const SettingEntry& e : table()) {
    // Only bike-section entries are written, in table order, so "bike" comes first.
    if (e.bike_section) entry_write(f, e);
  }
}

void settings_read_from(DataFile* f) {
  char line[1024];
  // Each line is split at its first '=', so the value may itself contain '='. Lines without one
  // are skipped, and the key is not trimmed: "xres =640" has key "xres ", which matches nothing.
  while (data_gets(f, line, sizeof line)) {
    char* equals = strchr(line, '=');
    if (!equals) continue;
    *equals = '\0';
    const char* key = line;
    char* value = equals + 1;
    // Trailing CR and LF are removed so that Windows and Unix line endings give the same value.
    size_t len = strlen(value);
    while (len > 0 && (value[len - 1] == '\r' || value[len - 1] == '\n')) value[--len] = '\0';

    // Bike keys are handled first, then use_fbo, then the rest. The check below skips bike entries
    // because they were already applied here.
    if (bike_setting_apply(key, value)) continue;
    if (strcmp(key, "use_fbo") == 0) {
      // An unknown value keeps the previous choice, "Yes" by default.
      choice_setting_select(&setting_use_fbo, value);
      // "Yes", index 1, selects render_texture 2, "Hardware/Direct"; anything else selects 1,
      // "Hardware/Copy". A render_texture line later in the file overrides this.
      setting_render_texture.index = setting_use_fbo.index == 1 ? 2 : 1;
      continue;
    }
    const SettingEntry* e = setting_find(key);
    // Unknown keys are ignored.
    if (e && !e->bike_section) entry_apply(*e, value);
  }
}

void settings_read() {
  DataFile* f = data_open("@config", "rb");
  // Without a config file the settings keep their current values.
  if (!f) return;
  settings_read_from(f);
  data_close(f);
}

void settings_write() {
  // The new file is made in full beside the old one, then renamed over it.
  const char* home = data_dir(0);
  if (!home) return;
  // The temporary file is opened by its full path in the first data directory.
  std::string temp = std::string(home) + "config.new";
  DataFile* f = data_open(temp.c_str(), "wb");
  if (!f) return;
  for (const SettingEntry& e : table()) entry_write(f, e);
  // The flush result is taken before closing so that a failed write is noticed.
  bool written = data_flush(f);
  data_close(f);
  // When the flush or the rename fails, the temporary file is removed and this call does not
  // replace "@config".
  if (!written || !data_rename("@config.new", "@config")) remove(temp.c_str());
}
