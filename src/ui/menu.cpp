// The menu screens, how their items answer keys and the mouse, and the
// graphics presets.
#include "ui/menu.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "bike/bike.h"
#include "race/series.h"
#include "ui/chat_line.h"

// Index into menu_screens of the open screen; any value outside that vector makes menu_key and
// menu_hover do nothing, and menu_build moves a value past the last screen to menu_none.
int menu_screen = menu_none;
// Highlighted item of the open screen; menu_open puts it back to 0 and menu_key clamps it to the
// screen's items before using it.
int menu_item = 0;
std::vector<MenuScreen> menu_screens;
// Code bound to each MenuKey; a zero entry counts as unbound, and is_code never matches it.
uint32_t menu_key_codes[menu_key_count];
MenuHost menu_host;
// Page shown on each paged screen, counted in units of menu_page_size entries; paged_page picks
// which of these three a screen turns.
int picker_page = 0, demo_page = 0, series_page = 0;

namespace {

// Holds c_str pointers into track_names_held, and menu_track.choices points at this vector's
// buffer, so both vectors may only change together in menu_tracks_set or the choice texts would
// dangle.
std::vector<const char*> track_texts;
std::vector<std::string> track_names_held;
// Replay names listed on the playback screen; menu_entry_text hands out pointers into these
// strings.
std::vector<std::string> demo_names;

// The picker's caller and the choice it sets.
int picker_return = menu_main;
// Null until picker_open runs; paged_list_size then counts the picker as empty.
ChoiceSetting* picker_target = nullptr;

// Last pointer position from menu_pointer_set, tested against item rectangles for clicks and
// slider drags.
int pointer_x = 0, pointer_y = 0;

}  // namespace

// Starts with no choices and a count of 0 until menu_tracks_set fills it.
ChoiceSetting menu_track = {"Track", nullptr, 0, 0, 0};

// ---- Building the screens ----

namespace {

// opens is the screen opened after the action runs; entry is a page slot or a preset number, and
// -1 keeps menu_item_empty from treating the button as a page slot.
MenuItem button(const char* label, int opens = menu_none, MenuAction action = MenuAction::none,
                int entry = -1) {
  MenuItem m;
  m.kind = MenuItemKind::button;
  m.label = label;
  m.opens = opens;
  m.action = action;
  m.entry = entry;
  return m;
}

// A picker_title makes Enter or a click open the paged picker for this choice instead of stepping
// through it.
MenuItem choice_item(ChoiceSetting* c, const char* picker_title = nullptr) {
  MenuItem m;
  m.kind = MenuItemKind::choice;
  m.label = c->label;
  m.choice = c;
  m.picker_title = picker_title;
  return m;
}

MenuItem number_item(NumberSetting* n) {
  MenuItem m;
  m.kind = MenuItemKind::number;
  m.label = n->label;
  m.number = n;
  return m;
}

MenuItem text_item(TextSetting* t) {
  MenuItem m;
  m.kind = MenuItemKind::text;
  m.label = t->label;
  m.text = t;
  return m;
}

// b indexes setting_bindings, which supplies the label, and capture_binding later receives the
// same index.
MenuItem binding_item(int b) {
  MenuItem m;
  m.kind = MenuItemKind::binding;
  m.label = setting_bindings[b].label;
  m.binding = b;
  return m;
}

// "Prev Page", twenty entries and "Next Page".
void paged_items(MenuScreen* s, MenuAction entry_action) {
  // Entry buttons get empty labels and slot numbers 0 upwards; their text comes from
  // menu_entry_text for the page being shown, so one set of items serves every page.
  s->items.push_back(button("Prev Page", menu_none, MenuAction::prev_page));
  for (int i = 0; i < menu_page_size; i++)
    s->items.push_back(button("", menu_none, entry_action, i));
  s->items.push_back(button("Next Page", menu_none, MenuAction::next_page));
}

// The selected series' title, the title of its standings screen.
const char* series_menu_title() {
  // An out-of-range selection, such as before any series is picked, gives an empty title rather
  // than indexing past the list.
  if (selected_series < 0 || selected_series >= static_cast<int>(series_list.size())) return "";
  return series_list[selected_series].title.c_str();
}

// Order matches the rows of presets, and each button passes its position as the preset number.
const char* const preset_labels[] = {"Use Compatibility Settings", "Use High FPS Settings",
                                     "Use Normal Settings", "Use High Detail Settings"};

}  // namespace

// Rebuilds every screen from nothing, so item positions, cursors and any picker title are lost;
// screens are indexed by the menu_* constants, and any screen not filled here stays an empty
// MenuScreen.
void menu_build() {
  menu_screens.assign(menu_screen_count, MenuScreen{});

  MenuScreen& main = menu_screens[menu_main];
  main.title = "Main Menu";
  main.items = {button("New Race", menu_new_race),
                button("Playback Race", menu_playback),
                button("Points Series", menu_series_list),
                button("Time Trial", menu_time_trial),
                button("Multiplayer", menu_multiplayer),
                button("Bike Setup", menu_bike_setup),
                button("Graphics/Sound Setup", menu_graphics),
                button("Customize Controls", menu_controls),
                button("Quit", menu_quit)};

  MenuScreen& race = menu_screens[menu_new_race];
  race.title = "New Race";
  race.items = {button("Back to Main Menu", menu_main),
                button("Start", menu_none, MenuAction::start_race),
                choice_item(&menu_track, "Choose Track"),
                choice_item(&setting_record),
                choice_item(&setting_skill),
                number_item(&setting_minutes),
                number_item(&setting_laps)};
  // One choice item per setting_slots entry, appended after the fixed items.
  for (ChoiceSetting& gate : setting_slots) race.items.push_back(choice_item(&gate));

  MenuScreen& picker = menu_screens[menu_picker];
  picker.title = "Choose Track";
  picker.items = {button("Cancel", menu_none, MenuAction::picker_cancel)};
  // Item layout is Cancel, Prev Page, the page entries, then Next Page; picker_open replaces the
  // title each time it opens.
  paged_items(&picker, MenuAction::picker_entry);

  MenuScreen& playback = menu_screens[menu_playback];
  playback.title = "Playback Race";
  // The mode choice sits ahead of the paged entries, so the entries start one item later than on
  // the series list.
  playback.items = {button("Back to Main Menu", menu_main), choice_item(&setting_playback_mode)};
  paged_items(&playback, MenuAction::demo_entry);

  MenuScreen& series_screen_list = menu_screens[menu_series_list];
  series_screen_list.title = "Points Series";
  series_screen_list.items = {button("Back to Main Menu", menu_main)};
  paged_items(&series_screen_list, MenuAction::series_entry);

  MenuScreen& series = menu_screens[menu_series];
  // Filled from selected_series now and refreshed by series_entry before the screen opens.
  series.title = series_menu_title();
  series.items = {button("Back to Points Series List", menu_series_list),
                  button("Enter Next Event", menu_none, MenuAction::series_enter),
                  button("Practice Next Event", menu_none, MenuAction::series_practice),
                  button("Reset Points", menu_none, MenuAction::series_reset)};

  MenuScreen& trial = menu_screens[menu_time_trial];
  trial.title = "Time Trial";
  trial.items = {button("Back to Main Menu", menu_main),
                 button("Start", menu_none, MenuAction::start_time_trial),
                 choice_item(&menu_track, "Choose Track"),
                 number_item(&setting_ghost_fade_distance), choice_item(&setting_time_trial_abort)};

  MenuScreen& bike = menu_screens[menu_bike_setup];
  bike.title = "Bike Setup";
  bike.items = {button("Back to Main Menu", menu_main),
                button("Suspension and Gearing", menu_suspension),
                button("Advanced Stability Setup", menu_stability),
                choice_item(&setting_bike),
                text_item(&setting_name),
                text_item(&setting_number),
                choice_item(&setting_rider_texture, "Choose Riding Gear"),
                choice_item(&setting_head_texture, "Choose Helmet"),
                choice_item(&setting_bike_texture, "Choose Bike Graphics"),
                choice_item(&setting_wheel_texture, "Choose Wheel Graphics"),
                number_item(&setting_stability),
                number_item(&setting_auto_clutch_rpms),
                number_item(&setting_brake_torque),
                number_item(&setting_rear_brake_torque),
                number_item(&setting_max_dab_speed),
                choice_item(&setting_arcade),
                choice_item(&setting_front_brake),
                choice_item(&setting_rear_brake),
                choice_item(&setting_stop_wheelies),
                choice_item(&setting_auto_shift),
                choice_item(&setting_auto_dab),
                choice_item(&setting_sticky_dab),
                choice_item(&setting_reverse_steering),
                choice_item(&setting_lean_indicator)};

  MenuScreen& suspension = menu_screens[menu_suspension];
  suspension.title = "Suspension and Gearing";
  suspension.items = {button("Back to Bike Setup Menu", menu_bike_setup)};
  for (NumberSetting* n :
       {&setting_fork_compression_adjustment, &setting_fork_rebound_adjustment,
        &setting_fork_spring_rate_adjustment, &setting_fork_preload_adjustment,
        &setting_fork_oil_level_adjustment, &setting_shock_compression_adjustment,
        &setting_shock_rebound_adjustment, &setting_shock_spring_rate_adjustment,
        &setting_shock_preload_adjustment, &setting_front_sprocket_adjustment,
        &setting_rear_sprocket_adjustment, &setting_rider_yspring, &setting_rider_ydamping,
        &setting_rider_zspring, &setting_rider_zdamping, &setting_rider_mass_distribution})
    suspension.items.push_back(number_item(n));

  MenuScreen& stability = menu_screens[menu_stability];
  stability.title = "Advanced Stability Setup";
  stability.items = {button("Back to Bike Setup Menu", menu_bike_setup)};
  for (NumberSetting* n :
       {&setting_leveling, &setting_roll_damping, &setting_roll_limit_angle,
        &setting_roll_limit_factor, &setting_steering_damping, &setting_steering_strength,
        &setting_max_steering_force, &setting_direct_steering, &setting_slow_damping_speed,
        &setting_slow_damping_factor, &setting_land_damping_falloff, &setting_land_damping_factor})
    stability.items.push_back(number_item(n));

  MenuScreen& controls = menu_screens[menu_controls];
  controls.title = "Customize Controls";
  controls.items = {button("Back to Main Menu", menu_main)};
  for (int b = 0; b < settings_binding_count; b++) controls.items.push_back(binding_item(b));

  MenuScreen& graphics = menu_screens[menu_graphics];
  graphics.title = "Graphics/Sound Setup";
  graphics.items = {button("Back to Main Menu", menu_main),
                    button("Advanced Graphics Setup", menu_advanced_graphics)};
  // Each preset button carries its preset number in entry.
  for (int p = 0; p < 4; p++)
    graphics.items.push_back(button(preset_labels[p], menu_none, MenuAction::preset, p));
  graphics.items.push_back(choice_item(&setting_video_mode));
  graphics.items.push_back(
      button("Switch To Selected Mode Now", menu_none, MenuAction::switch_video_mode));
  for (ChoiceSetting* c : {&setting_hide_rider, &setting_rigid_camera})
    graphics.items.push_back(choice_item(c));
  for (NumberSetting* n :
       {&setting_fov, &setting_first_person_height, &setting_first_person_angle, &setting_volume})
    graphics.items.push_back(number_item(n));

  MenuScreen& advanced = menu_screens[menu_advanced_graphics];
  advanced.title = "Advanced Graphics Setup";
  advanced.items = {button("Back to Graphics/Sound Menu", menu_graphics),
                    number_item(&setting_ground_detail),
                    number_item(&setting_ground_texture_detail),
                    choice_item(&setting_ground_texture_dim),
                    choice_item(&setting_ground_mipmaps),
                    choice_item(&setting_render_texture),
                    choice_item(&setting_use_shader),
                    number_item(&setting_model_detail),
                    number_item(&setting_model_texture_detail),
                    number_item(&setting_roost_density),
                    choice_item(&setting_lens_flare)};

  MenuScreen& multiplayer = menu_screens[menu_multiplayer];
  multiplayer.title = "Multiplayer";
  multiplayer.items = {button("Back to Main Menu", menu_main),
                       button("Connect", menu_none, MenuAction::connect),
                       button("Request Restart", menu_none, MenuAction::request_restart),
                       text_item(&setting_server_name)};

  menu_screens[menu_chat].title = "Chat";
  // The only item is the chat text; menu_key lets chat_line_key see each key first on this screen.
  menu_screens[menu_chat].items = {text_item(&chat_text)};

  // No items: menu_key handles this screen before looking at items.
  menu_screens[menu_quit].title = "Quit";
  // Keeps menu_screen a valid index after a rebuild.
  if (menu_screen >= menu_screen_count) menu_screen = menu_none;
}

void menu_tracks_set(const std::vector<std::string>& names, int selected) {
  // Copies the names first so the stored pointers refer to this file's copy, not to the caller's
  // vector.
  track_names_held = names;
  track_texts.clear();
  for (const std::string& n : track_names_held) track_texts.push_back(n.c_str());
  menu_track.choices = track_texts.data();
  menu_track.count = static_cast<int>(track_texts.size());
  // Keeps the index inside the list: with 5 names and selected 9, index becomes 4; with no names,
  // max(-1, 0) gives 0.
  menu_track.index = std::clamp(selected, 0, std::max(menu_track.count - 1, 0));
  menu_track.default_index = menu_track.index;
}

void menu_demos_set(const std::vector<std::string>& names) {
  demo_names = names;
  // Back to the first page, so a page beyond a shorter new list is never shown.
  demo_page = 0;
}

// ---- Lists behind the paged screens ----

namespace {

// Non-paged screens count as empty.
int paged_list_size(int screen) {
  if (screen == menu_picker) return picker_target ? picker_target->count : 0;
  if (screen == menu_playback) return static_cast<int>(demo_names.size());
  if (screen == menu_series_list) return static_cast<int>(series_list.size());
  return 0;
}

int* paged_page(int screen) {
  if (screen == menu_series_list) return &series_page;
  // Any screen other than the series list or the picker falls back to demo_page.
  return screen == menu_picker ? &picker_page : &demo_page;
}

bool paged_screen(int screen) {
  return screen == menu_picker || screen == menu_playback || screen == menu_series_list;
}

}  // namespace

// A page slot with no list item behind it; arrow keys skip such slots and menu_key moves the
// highlight off them.
bool menu_item_empty(int screen, const MenuItem& m) {
  return m.entry >= 0 && paged_screen(screen) && !menu_entry_text(screen, m.entry);
}

const char* menu_entry_text(int screen, int entry) {
  // Position in the whole list: with a page size of 20, page 2 and slot 3 give 43, and anything
  // past the list's end gives nullptr.
  int i = *paged_page(screen) * menu_page_size + entry;
  if (i < 0 || i >= paged_list_size(screen)) return nullptr;
  if (screen == menu_picker) return picker_target->choices[i];
  if (screen == menu_series_list) return series_list[i].title.c_str();
  return demo_names[i].c_str();
}

namespace {

int last_page(int screen) {
  // Pages needed for the list: 41 items give (41 − 1) / 20 = 2 with a page size of 20, and an
  // empty list still has page 0.
  return std::max(paged_list_size(screen) - 1, 0) / menu_page_size;
}

}  // namespace

// ---- Opening and keys ----

namespace {

bool server_connected() {
  // An unset hook counts as not connected.
  return menu_host.connected && menu_host.connected();
}

}  // namespace

const char* menu_item_label(const MenuItem& m) {
  // The connect button doubles as disconnect, and button_activate follows the same test.
  if (m.action == MenuAction::connect && server_connected()) return "Disconnect";
  return m.label;
}

void menu_open(int screen) {
  // The hook runs before the switch, so it still sees the previous menu_screen.
  if (menu_host.screen_opening) menu_host.screen_opening(screen);
  menu_screen = screen;
  menu_item = 0;
  // The screen is stored even when out of range, which leaves no menu open; there are then no
  // items to touch.
  if (screen < 0 || screen >= static_cast<int>(menu_screens.size())) return;
  for (MenuItem& m : menu_screens[screen].items) {
    // Each text item's cursor starts at the end of its current text.
    if (m.kind == MenuItemKind::text) m.cursor = static_cast<int>(strlen(m.text->text));
  }
}

void menu_pointer_set(int x, int y) {
  pointer_x = x;
  pointer_y = y;
}

namespace {

bool is_code(uint32_t code, MenuKey key) {
  return menu_key_codes[key] != 0 && code == menu_key_codes[key];
}

bool activates(uint32_t code) {
  // Space activates whatever is bound, and it is the one activation code that needs no binding.
  return is_code(code, menu_key_enter) || is_code(code, menu_key_keypad_enter) || code == ' ';
}

bool pointer_inside(const MenuItem& m) {
  // Strict comparisons: a pointer exactly on an edge is outside.
  return pointer_x > m.x0 && pointer_x < m.x1 && pointer_y > m.y0 && pointer_y < m.y1;
}

bool clicked(uint32_t code, const MenuItem& m) {
  // A click arrives as the code bound to menu_key_cursor_left and counts only when the pointer is
  // inside the item.
  return is_code(code, menu_key_cursor_left) && pointer_inside(m);
}

void picker_open(ChoiceSetting* target, const char* title) {
  // The caller is saved before menu_open replaces menu_screen; cancel and pick both return to it.
  picker_return = menu_screen;
  picker_target = target;
  picker_page = 0;
  // One picker screen serves every choice that has a picker title, so its title is set on each
  // opening.
  menu_screens[menu_picker].title = title;
  menu_open(menu_picker);
}

// Tells the rest of the game that an item's setting changed.
void item_changed(const MenuItem& m, double old_number) {
  // The stability preset is reapplied only when the whole part changes: 2.4 to 2.9 applies
  // nothing, while 2.9 to 3.0 applies preset 3.
  if (m.number == &setting_stability &&
      std::floor(setting_stability.value) != std::floor(old_number))
    stability_preset_apply(std::floor(setting_stability.value));
  if (m.choice == &setting_bike) bike_texture_list_rebuild();
  // Tested against the current screen, so a change reported for a bike setting from elsewhere must
  // first set menu_screen to the calling screen, as picker_entry does.
  bool setup = menu_screen == menu_bike_setup || menu_screen == menu_suspension ||
               menu_screen == menu_stability;
  if (setup && menu_host.setup_changed) menu_host.setup_changed();
  // Report the number setting if there is one, else the choice, else the text.
  const void* setting = m.number   ? static_cast<const void*>(m.number)
                        : m.choice ? static_cast<const void*>(m.choice)
                                   : static_cast<const void*>(m.text);
  if (menu_host.setting_changed) menu_host.setting_changed(setting);
}

void page_turn(int screen, int step) {
  int* page = paged_page(screen);
  *page = std::clamp(*page + step, 0, last_page(screen));
}

void button_activate(const MenuItem& m) {
  // Taken before the action runs, because an action may open another screen.
  int screen = menu_screen;
  switch (m.action) {
    case MenuAction::start_race:
      if (menu_host.start_race) menu_host.start_race();
      break;
    case MenuAction::start_time_trial:
      if (menu_host.start_time_trial) menu_host.start_time_trial();
      break;
    case MenuAction::picker_cancel:
      menu_open(picker_return);
      break;
    case MenuAction::prev_page:
      page_turn(screen, -1);
      break;
    case MenuAction::next_page:
      page_turn(screen, 1);
      break;
    case MenuAction::picker_entry:
      if (picker_target && menu_entry_text(screen, m.entry)) {
        // Index in the whole choice list: with a page size of 20, page 1 slot 5 selects choice 25.
        picker_target->index = picker_page * menu_page_size + m.entry;
        int back = picker_return;
        for (const MenuItem& caller : menu_screens[back].items)
          if (caller.choice == picker_target) {
            menu_screen = back;  // the change is the calling screen's
            // Choices ignore old_number, so 0 only fills the slot.
            item_changed(caller, 0);
            break;
          }
        // Reopening the caller moves its highlight back to the first item.
        menu_open(back);
      }
      break;
    case MenuAction::demo_entry:
      if (menu_entry_text(screen, m.entry) && menu_host.play_demo)
        menu_host.play_demo(demo_page * menu_page_size + m.entry);
      break;
    case MenuAction::preset:
      graphics_preset_apply(m.entry);
      // A preset changes many settings but is reported once, with the roost density setting
      // standing for all of them.
      if (menu_host.setting_changed) menu_host.setting_changed(&setting_roost_density);
      break;
    case MenuAction::switch_video_mode:
      if (menu_host.switch_video_mode) menu_host.switch_video_mode();
      break;
    case MenuAction::connect:
      if (server_connected()) {
        if (menu_host.disconnect) menu_host.disconnect();
      } else if (menu_host.connect) {
        menu_host.connect(setting_server_name.text);
      }
      break;
    case MenuAction::request_restart:
      if (server_connected() && menu_host.request_restart) menu_host.request_restart();
      break;
    case MenuAction::series_entry:
      if (menu_entry_text(screen, m.entry)) {
        // The series index comes from the page and slot; the title is refreshed before the screen
        // opens.
        selected_series = series_page * menu_page_size + m.entry;
        menu_screens[menu_series].title = series_menu_title();
        menu_open(menu_series);
      }
      break;
    case MenuAction::series_enter:
    case MenuAction::series_practice:
      if (menu_host.start_series_event)
        menu_host.start_series_event(m.action == MenuAction::series_practice);
      break;
    case MenuAction::series_reset:
      reset_series_points();
      break;
    case MenuAction::none:
      break;
  }
  // The screen switch comes after the action, so an action that opened another screen is
  // overridden by a button that also names a screen.
  if (m.opens != menu_none) menu_open(m.opens);
}

// The number a slider position gives: steps from the minimum, rounded.
double slider_value(const NumberSetting* n, int x, int left, int right) {
  // A slider with no width gives the minimum.
  if (right <= left) return n->min;
  double f = static_cast<double>(x - left) / (right - left);
  // Example: min 0, max 10, step 0.5, slider 100 to 300, x 153: f = 0.265, 0.265 × 10 / 0.5 = 5.3,
  // rounded to 5 steps, giving 2.5; the 15-pixel margins in item_key can push f below 0 or above
  // 1.
  return n->min + n->step * std::floor(f * (n->max - n->min) / n->step + 0.5);
}

void choice_step(MenuItem& m, int step) {
  ChoiceSetting* c = m.choice;
  // An empty list neither changes nor reports anything.
  if (c->count <= 0) return;
  // Double modulo wraps negatives: index 0, step −1, count 3 gives (−1 % 3 + 3) % 3 = 2.
  c->index = ((c->index + step) % c->count + c->count) % c->count;
  item_changed(m, 0);
}

void text_key(MenuItem& m, uint32_t code) {
  TextSetting* t = m.text;
  int len = static_cast<int>(strlen(t->text));
  // Kept within the text in case it is shorter than the stored cursor.
  m.cursor = std::clamp(m.cursor, 0, len);
  if (is_code(code, menu_key_left)) {
    m.cursor = std::max(m.cursor - 1, 0);
    return;
  }
  if (is_code(code, menu_key_right)) {
    m.cursor = std::min(m.cursor + 1, len);
    return;
  }
  if (code == menu_code_backspace) {
    if (m.cursor == 0) return;
    // Moves the tail, with its terminator (len − cursor + 1 bytes), one place left over the
    // character before the cursor.
    memmove(t->text + m.cursor - 1, t->text + m.cursor, len - m.cursor + 1);
    m.cursor--;
  } else if (code == menu_code_delete) {
    if (m.cursor >= len) return;
    // The tail after the cursor, terminator included, moves left over the character under the
    // cursor; the cursor stays.
    memmove(t->text + m.cursor, t->text + m.cursor + 1, len - m.cursor);
  } else if (code >= 32 && code < 127) {
    // No typing at or past max_length, in either mode.
    if (m.cursor >= t->max_length) return;
    // Insert mode, or the end of the text, needs room for one more character; otherwise the typed
    // character replaces the one under the cursor.
    if (m.insert || m.cursor == len) {
      if (len >= t->max_length) return;  // the line is full: nothing moves out of it
      // Opens a gap at the cursor: "ab" with the cursor at 1 becomes "axb" when x is typed.
      memmove(t->text + m.cursor + 1, t->text + m.cursor, len - m.cursor + 1);
    }
    t->text[m.cursor++] = static_cast<char>(code);
  } else {
    return;
  }
  // Only edits reach here; cursor moves return before it without reporting a change.
  item_changed(m, 0);
}

void item_key(MenuItem& m, uint32_t code) {
  switch (m.kind) {
    case MenuItemKind::button:
      if (activates(code) || clicked(code, m)) button_activate(m);
      break;
    case MenuItemKind::choice:
      // A choice with a picker opens it on Enter or click; otherwise Enter, right and click step
      // forward and left steps back.
      if (m.picker_title && (activates(code) || clicked(code, m))) {
        picker_open(m.choice, m.picker_title);
      } else if (activates(code) || is_code(code, menu_key_right) || clicked(code, m)) {
        choice_step(m, 1);
      } else if (is_code(code, menu_key_left)) {
        choice_step(m, -1);
      }
      break;
    case MenuItemKind::number: {
      NumberSetting* n = m.number;
      double old = n->value;
      // On the stability number, '*' opens the advanced stability screen and changes nothing.
      if (code == '*' && n == &setting_stability) {
        menu_open(menu_stability);
        return;
      }
      if (is_code(code, menu_key_left)) {
        number_setting_set(n, n->value - n->step);
      } else if (is_code(code, menu_key_right)) {
        number_setting_set(n, n->value + n->step);
      } else if ((is_code(code, menu_key_cursor_left) || code == menu_code_drag) &&
                 pointer_y > m.y0 && pointer_y < m.y1 && pointer_x >= m.slider_left - 15 &&
                 pointer_x <= m.slider_right + 15) {
        number_setting_set(n, slider_value(n, pointer_x, m.slider_left, m.slider_right));
      }
      // A change is reported only when the value actually moved, with the old value passed for the
      // stability test.
      if (n->value != old) item_changed(m, old);
      break;
    }
    case MenuItemKind::text:
      text_key(m, code);
      break;
    case MenuItemKind::binding:
      if ((activates(code) || clicked(code, m)) && menu_host.capture_binding)
        menu_host.capture_binding(m.binding);
      break;
  }
}

}  // namespace

void menu_key(uint32_t code) {
  if (menu_screen < 0 || menu_screen >= static_cast<int>(menu_screens.size())) return;
  // Quit screen: codes above 255 that are not drags quit, so a typed character code never does.
  if (menu_screen == menu_quit) {
    // Any key quits. A key press also types its character (Enter types 13)
    // after the key itself: the key that opened this screen must not close
    // it again, so typed characters are left to the key's own code.
    if (code != menu_code_drag && code > 255 && menu_host.quit) menu_host.quit();
    return;
  }
  // The chat line gets the key first; a consumed key stops here.
  if (menu_screen == menu_chat && chat_line_key(code)) return;
  int screen = menu_screen;
  std::vector<MenuItem>& items = menu_screens[screen].items;
  if (items.empty()) return;
  int last = static_cast<int>(items.size()) - 1;
  int step = is_code(code, menu_key_down) ? 1 : is_code(code, menu_key_up) ? -1 : 0;
  if (step) {
    int i = menu_item + step;
    while (i >= 0 && i <= last && menu_item_empty(screen, items[i])) i += step;
    if (i >= 0 && i <= last) menu_item = i;
  }
  if (paged_screen(screen) &&
      (is_code(code, menu_key_page_up) || is_code(code, menu_key_page_down))) {
    // A page key also reaches the highlighted item below, as every code does.
    page_turn(screen, is_code(code, menu_key_page_up) ? -1 : 1);
  }
  menu_item = std::clamp(menu_item, 0, last);
  // The item may open another screen; items still refers to the old screen's list, so the clean-up
  // below runs only when the screen stayed.
  item_key(items[menu_item], code);
  // A page turned onto a short last page leaves no empty entry highlighted.
  if (menu_screen == screen) {
    while (menu_item > 0 && menu_item_empty(screen, items[menu_item])) menu_item--;
  }
}

// Returns the first item whose rectangle strictly contains the point, or −1; the highlight is not
// changed.
int menu_hover(int x, int y) {
  if (menu_screen < 0 || menu_screen >= static_cast<int>(menu_screens.size())) return -1;
  const std::vector<MenuItem>& items = menu_screens[menu_screen].items;
  for (size_t i = 0; i < items.size(); i++) {
    const MenuItem& m = items[i];
    if (x > m.x0 && x < m.x1 && y > m.y0 && y < m.y1) return static_cast<int>(i);
  }
  return -1;
}

// ---- Graphics presets ----

namespace {

// Strings must equal the choice texts exactly, as both applying and matching compare by text.
struct PresetValues {
  double ground_detail, texture_levels;
  const char* texture_dim;
  const char* method;
  const char* shaders;
  double model_detail, model_texture_detail, roost;
  const char* flares;
};

// Rows in the order of preset_labels.
const PresetValues presets[4] = {
    {70, 9, "64x64", "Software", "Yes", 50, 9, 1000, "Yes"},
    {50, 7, "64x64", "Hardware/Direct", "No", 25, 7, 0, "No"},
    {70, 9, "128x128", "Hardware/Direct", "Yes", 50, 9, 1000, "Yes"},
    {90, 10, "256x256", "Hardware/Direct", "Yes", 75, 10, 1000, "Yes"},
};

// Compares the choice's current text with text.
bool choice_is(const ChoiceSetting* c, const char* text) {
  return strcmp(choice_setting_text(c), text) == 0;
}

}  // namespace

void graphics_preset_apply(int preset) {
  // Preset numbers outside 0 to 3 are ignored.
  if (preset < 0 || preset > 3) return;
  const PresetValues& p = presets[preset];
  number_setting_set(&setting_ground_detail, p.ground_detail);
  number_setting_set(&setting_ground_texture_detail, p.texture_levels);
  choice_setting_select(&setting_ground_texture_dim, p.texture_dim);
  // Mipmaps are set to "Yes" in all four presets, so they are not part of the row.
  choice_setting_select(&setting_ground_mipmaps, "Yes");
  choice_setting_select(&setting_render_texture, p.method);
  choice_setting_select(&setting_use_shader, p.shaders);
  number_setting_set(&setting_model_detail, p.model_detail);
  number_setting_set(&setting_model_texture_detail, p.model_texture_detail);
  number_setting_set(&setting_roost_density, p.roost);
  choice_setting_select(&setting_lens_flare, p.flares);
}

int graphics_preset_current() {
  for (int i = 0; i < 4; i++) {
    const PresetValues& p = presets[i];
    // Every value must match exactly, numbers compared as doubles; one differing setting gives −1.
    if (setting_ground_detail.value == p.ground_detail &&
        setting_ground_texture_detail.value == p.texture_levels &&
        choice_is(&setting_ground_texture_dim, p.texture_dim) &&
        choice_is(&setting_ground_mipmaps, "Yes") && choice_is(&setting_render_texture, p.method) &&
        choice_is(&setting_use_shader, p.shaders) && setting_model_detail.value == p.model_detail &&
        setting_model_texture_detail.value == p.model_texture_detail &&
        setting_roost_density.value == p.roost && choice_is(&setting_lens_flare, p.flares))
      return i;
  }
  return -1;
}

std::string menu_number_text(const NumberSetting* n) {
  // As many decimals as the step needs, at most four.
  int decimals = 0;
  // Multiplies the step by 10 until it is whole: 0.25, then 2.5, then 25 gives 2 decimals, so a
  // value of 1.5 prints "1.50"; a step of 1 gives none, and a step with no short decimal form
  // stops at 4.
  for (double s = n->step; decimals < 4 && std::fabs(s - std::round(s)) > 1e-9; s *= 10) decimals++;
  char buf[64];
  snprintf(buf, sizeof buf, "%.*f", decimals, n->value);
  // The local buffer is copied into the returned string.
  return buf;
}
