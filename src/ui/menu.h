// The menus: screens of items drawn over the running world. The items are
// the setting objects themselves, so a change in a menu is a change of the
// setting the game reads and the settings file keeps.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "files/settings.h"

// ---- Keys ----

// The fixed keys the menus answer to, bound at start-up.
enum MenuKey {
  menu_key_up,
  menu_key_down,
  menu_key_left,
  menu_key_right,
  menu_key_enter,
  menu_key_keypad_enter,
  menu_key_esc,
  menu_key_pause,
  menu_key_cursor_left,
  menu_key_cursor_right,
  menu_key_page_up,
  menu_key_page_down,
  menu_key_count,
};
// The code each fixed key reports (0 when the key is not bound).
extern uint32_t menu_key_codes[menu_key_count];

// Typed characters arrive as codes below 256; these are not characters.
constexpr uint32_t menu_code_backspace = 8;
constexpr uint32_t menu_code_delete = 127;
// The pointer moved while the mouse button is held.
constexpr uint32_t menu_code_drag = 16;

// ---- Screens and items ----

enum MenuScreenId {
  menu_none = -1,
  menu_main = 0,
  menu_new_race = 1,
  menu_picker = 2,
  menu_playback = 3,
  menu_series_list = 4,
  menu_series = 5,
  menu_time_trial = 6,
  menu_bike_setup = 7,
  menu_suspension = 8,
  menu_stability = 9,
  menu_controls = 10,
  menu_graphics = 11,
  menu_advanced_graphics = 12,
  menu_multiplayer = 13,
  menu_chat = 16,
  menu_quit = 18,
  menu_screen_count = 19,
};

enum class MenuItemKind { button, choice, number, text, binding };

// What activating a button does, besides opening its screen.
enum class MenuAction {
  none,
  start_race,
  start_time_trial,
  picker_cancel,
  prev_page,
  next_page,
  picker_entry,  // the entry's index on the page is MenuItem::entry
  demo_entry,
  preset,  // MenuItem::entry is the preset
  switch_video_mode,
  connect,  // "Connect", or "Disconnect" while connected
  request_restart,
  series_entry,     // a series of the list: its standings
  series_enter,     // "Enter Next Event"
  series_practice,  // "Practice Next Event"
  series_reset,     // "Reset Points"
};

struct MenuItem {
  MenuItemKind kind = MenuItemKind::button;
  const char* label = "";
  int opens = menu_none;  // a button's screen
  MenuAction action = MenuAction::none;
  int entry = -1;  // a paged entry's index on its page, or the preset
  ChoiceSetting* choice = nullptr;
  NumberSetting* number = nullptr;
  TextSetting* text = nullptr;
  int binding = -1;
  const char* picker_title = nullptr;  // a choice that opens the picker when activated
  int cursor = 0;                      // a text item's editing position
  bool insert = true;                  // typing shifts the rest instead of overwriting
  // Filled when the screen is laid out: pixels, y down from the top. Items
  // scrolled out of sight have an empty rectangle.
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  int slider_left = 0, slider_right = 0;
};

struct MenuScreen {
  const char* title = "";
  std::vector<MenuItem> items;
};

// ---- State ----

extern int menu_screen;  // the open screen, or menu_none
extern int menu_item;    // the highlighted item of the open screen
extern std::vector<MenuScreen> menu_screens;

// The track choice of "New Race" and "Time Trial" (the track display names).
extern ChoiceSetting menu_track;

// What the menus ask of the rest of the game. Any entry may be nullptr.
struct MenuHost {
  void (*start_race)() = nullptr;
  void (*start_time_trial)() = nullptr;
  void (*play_demo)(int index) = nullptr;
  void (*switch_video_mode)() = nullptr;
  void (*capture_binding)(int binding) = nullptr;
  // A bike-setup value changed (the viewed player's bike takes it).
  void (*setup_changed)() = nullptr;
  // Any other setting changed through the menu.
  void (*setting_changed)(const void* setting) = nullptr;
  void (*quit)() = nullptr;
  // The race server connection: whether one is open, opening one to a server
  // name, closing it, and asking the server for a new race.
  bool (*connected)() = nullptr;
  void (*connect)(const char* server) = nullptr;
  void (*disconnect)() = nullptr;
  void (*request_restart)() = nullptr;
  // Starts the selected series' next event, as a practice race or entered.
  void (*start_series_event)(bool practice) = nullptr;
  // A line from the chat line for the console: false refuses it.
  bool (*console_line)(const char* text) = nullptr;
  // A screen is about to open ("Playback Race" reads its list again then).
  void (*screen_opening)(int screen) = nullptr;
  // The text a binding item shows.
  const char* (*binding_text)(int binding, char* buf, int size) = nullptr;
  // The line the driver gives (for "Driver info:") and what it offers.
  const char* driver_info = "";
  bool has_fbo = false;
  bool has_shaders = false;
};
extern MenuHost menu_host;

// Builds every screen from the setting objects (again, when lists change).
void menu_build();
// The track names the "Track" choice offers, and the one selected.
void menu_tracks_set(const std::vector<std::string>& names, int selected);
// The demos "Playback Race" lists.
void menu_demos_set(const std::vector<std::string>& names);

// The label an item shows now ("Connect" reads "Disconnect" while connected).
const char* menu_item_label(const MenuItem& m);

// Opens a screen with its first item highlighted (menu_none closes).
void menu_open(int screen);
// The pointer's position in window pixels, for clicks and drags.
void menu_pointer_set(int x, int y);
// A key press (or typed character, or the drag code) while a menu is open.
void menu_key(uint32_t code);
// The item of the open screen under (x, y), or -1.
int menu_hover(int x, int y);

// Lays the open screen out for a w × h window, filling the item rectangles.
void menu_layout(int w, int h);
// Draws the open screen over the frame (the HUD's 2D projection is set).
void draw_menu(int w, int h);
// Draws the selected series' next event and standings table between top and
// bottom (pixels, y down) across x0..x1, with text of size pixels, in a
// window h pixels high.
void draw_series_standings(float x0, float x1, float top, float bottom, float size, int h);

// ---- Graphics presets ----

enum GraphicsPreset { preset_compatibility, preset_high_fps, preset_normal, preset_high_detail };
// Sets the ten graphics items to a preset.
void graphics_preset_apply(int preset);
// The preset the items match, or -1.
int graphics_preset_current();

// ---- Pages ----

constexpr int menu_page_size = 20;
// The picker's page, the playback list's page and the series list's page.
extern int picker_page, demo_page, series_page;
// Whether an item is an empty entry of a short page: not shown, and passed
// by the cursor.
bool menu_item_empty(int screen, const MenuItem& m);
// The text of entry (0..19) on the open page of a paged screen, or nullptr
// when the page has no such entry.
const char* menu_entry_text(int screen, int entry);
// The value text a menu shows for a number item.
std::string menu_number_text(const NumberSetting* n);
