// The menus: the cursor, each item kind's keys and mouse, the picker and its
// pages, the stability and bike items, the graphics presets, and the layout
// that the mouse is tested against.
#include "ui/menu.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bike/bike.h"
#include "files/settings.h"

namespace {

// Fixed key codes as the platform would report them (above the characters).
enum : uint32_t {
  // The codes start at 5000 so they cannot be mistaken for typed characters such as ' ', '*' or
  // 13. Their order must match the codes array that SetUp copies into menu_key_codes.
  up = 5000,
  down,
  left,
  right,
  enter,
  keypad_enter,
  esc,
  pause_key,
  click,
  right_click,
  page_up,
  page_down
};

// Counts how often each host callback ran. capture and demo start at -1 so that a call with 0 can
// be told from no call at all.
struct HostCalls {
  int start_race = 0, time_trial = 0, quit = 0, setup = 0, capture = -1, demo = -1;
};
// Global so that the capture-free lambdas installed in SetUp can reach it.
HostCalls calls;

class Menu : public ::testing::Test {
 protected:
  void SetUp() override {
    // Settings go back to their defaults, such as 5 laps and the number "999", so no test sees
    // another's edits.
    settings_reset_defaults();
    const uint32_t codes[menu_key_count] = {up,    down,         left,    right,
                                            enter, keypad_enter, esc,     pause_key,
                                            click, right_click,  page_up, page_down};
    std::copy(codes, codes + menu_key_count, menu_key_codes);
    calls = HostCalls{};
    // The host is cleared before the callbacks are set, so the connect and disconnect callbacks of
    // the multiplayer test do not carry over.
    menu_host = MenuHost{};
    menu_host.start_race = [] { calls.start_race++; };
    menu_host.start_time_trial = [] { calls.time_trial++; };
    menu_host.quit = [] { calls.quit++; };
    menu_host.setup_changed = [] { calls.setup++; };
    menu_host.capture_binding = [](int b) { calls.capture = b; };
    menu_host.play_demo = [](int d) { calls.demo = d; };
    // Two tracks with the first one chosen; the track picker test expects "Sand Pit" at entry 1.
    menu_tracks_set({"Rabbit Hill", "Sand Pit"}, 0);
    menu_demos_set({});
    menu_build();
  }
  void TearDown() override { menu_open(menu_none); }

  // Opens a screen and highlights the item with that label.
  MenuItem& highlight(int screen, const char* label) {
    // The screen is opened before the cursor is set, since opening a screen moves the cursor to
    // its first item.
    menu_open(screen);
    std::vector<MenuItem>& items = menu_screens[screen].items;
    for (size_t i = 0; i < items.size(); i++) {
      if (strcmp(items[i].label, label) == 0) {
        menu_item = static_cast<int>(i);
        return items[i];
      }
    }
    // A missing label records a failure but still returns item 0, so the calling test goes on with
    // a valid reference.
    ADD_FAILURE() << "no item " << label;
    return items[0];
  }

  void keys(std::initializer_list<uint32_t> codes) {
    for (uint32_t c : codes) menu_key(c);
  }
  void type(const char* s) {
    // The cast keeps a character above 127 from being sign-extended into a huge code.
    for (; *s; s++) menu_key(static_cast<unsigned char>(*s));
  }
};

TEST_F(Menu, CursorStopsAtTheFirstAndLastItems) {
  menu_open(menu_main);
  // The cursor does not wrap: up on item 0 leaves it at 0.
  menu_key(up);
  EXPECT_EQ(menu_item, 0);
  int last = static_cast<int>(menu_screens[menu_main].items.size()) - 1;
  // Three more presses than there are steps show the cursor stopping at the last item rather than
  // wrapping to the top.
  for (int i = 0; i < last + 3; i++) menu_key(down);
  EXPECT_EQ(menu_item, last);
  EXPECT_STREQ(menu_screens[menu_main].items[last].label, "Quit");
}

TEST_F(Menu, MainMenuLeavesOutScreensNotYetInTheGame) {
  std::vector<std::string> labels;
  for (const MenuItem& m : menu_screens[menu_main].items) labels.push_back(m.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"New Race", "Playback Race", "Points Series",
                                              "Time Trial", "Multiplayer", "Bike Setup",
                                              "Graphics/Sound Setup", "Customize Controls",
                                              "Quit"}));
}

TEST_F(Menu, ButtonsOpenTheirScreensAndRunTheirActions) {
  menu_open(menu_main);
  // Activating a button that opens a screen also puts the cursor on that screen's first item.
  menu_key(enter);  // "New Race"
  EXPECT_EQ(menu_screen, menu_new_race);
  EXPECT_EQ(menu_item, 0);
  menu_key(down);
  // Space activates a button just as Enter does; item 1 of New Race is "Start".
  menu_key(' ');  // "Start"
  EXPECT_EQ(calls.start_race, 1);
  highlight(menu_new_race, "Back to Main Menu");
  menu_key(keypad_enter);
  EXPECT_EQ(menu_screen, menu_main);
  // A key that is not an activation leaves the button alone.
  menu_key(right);
  EXPECT_EQ(menu_screen, menu_main);
}

TEST_F(Menu, ChoicesStepAndWrapBothWays) {
  highlight(menu_new_race, "Robot Skill");
  struct Step {
    uint32_t key;
    const char* expect;
  } steps[] = {{right, "Amateur"}, {enter, "Expert"}, {' ', "Novice"},
               {left, "Expert"},   {left, "Amateur"}, {keypad_enter, "Expert"}};
  for (const Step& s : steps) {
    menu_key(s.key);
    EXPECT_STREQ(choice_setting_text(&setting_skill), s.expect);
  }
  // A choice of one entry stays on it whatever is pressed.
  const char* only[] = {"default"};
  settings_set_wheel_textures(only, 1);
  highlight(menu_bike_setup, "Wheel Graphics");
  keys({left, right, left});
  EXPECT_EQ(setting_wheel_texture.index, 0);
}

TEST_F(Menu, GateDefaultsAndChoices) {
  EXPECT_STREQ(choice_setting_text(&setting_slots[19]), "Human");
  // Gate g is setting_slots[g - 1], so slot 19 is Gate 20 and slot 0 is Gate 1.
  for (int g : {17, 18, 20, 21, 22}) EXPECT_STREQ(choice_setting_text(&setting_slots[g]), "Robot");
  EXPECT_STREQ(choice_setting_text(&setting_slots[0]), "Empty");
  highlight(menu_new_race, "Gate 1");
  menu_key(right);
  EXPECT_STREQ(choice_setting_text(&setting_slots[0]), "Human");
  menu_key(left);
  // Two steps left from Human pass Empty and land on "Robot (4 stroke)".
  menu_key(left);
  EXPECT_STREQ(choice_setting_text(&setting_slots[0]), "Robot (4 stroke)");
}

TEST_F(Menu, NumbersStepWithinTheirRange) {
  highlight(menu_new_race, "Laps");
  menu_key(right);
  EXPECT_EQ(setting_laps.value, 6);
  // Unlike choices, numbers clamp: sixty steps right from 6 stop at the maximum of 50.
  for (int i = 0; i < 60; i++) menu_key(right);
  EXPECT_EQ(setting_laps.value, 50);
  highlight(menu_suspension, "Rider Mass Distribution");
  menu_key(left);
  EXPECT_DOUBLE_EQ(setting_rider_mass_distribution.value, 0.33);
  menu_key(right);
  // Adding a 0.01 step to 0.33 is not exactly 0.34 in binary, so this check allows a tolerance.
  EXPECT_NEAR(setting_rider_mass_distribution.value, 0.34, 1e-9);
}

TEST_F(Menu, SliderClicksAndDragsSetTheValueByTheSliderRule) {
  MenuItem& laps = highlight(menu_new_race, "Laps");
  // The slider ends and row bounds are only valid after the layout has been computed.
  menu_layout(800, 600);
  ASSERT_LT(laps.slider_left, laps.slider_right);
  int mid_y = (laps.y0 + laps.y1) / 2;
  int l = laps.slider_left, r = laps.slider_right;
  struct Case {
    const char* what;
    uint32_t code;
    int x;
    double expect;
  } cases[] = {
      {"10 px left of the left end: the minimum", click, l - 10, 0},
      {"20 px left of the left end: nothing", click, l - 20, 0},  // value still 0 from above
      {"the right end", click, r, 50},
      {"10 px right of the right end: clamped", click, r + 10, 50},
      {"a drag to the middle", menu_code_drag, (l + r) / 2, 25},
      {"a drag to 30 %", menu_code_drag, l + (r - l) * 3 / 10, 15},
  };
  for (const Case& c : cases) {
    menu_pointer_set(c.x, mid_y);
    menu_key(c.code);
    // Integer pixel positions can land slightly off the exact fraction, hence the 0.5 tolerance.
    EXPECT_NEAR(setting_laps.value, c.expect, 0.5) << c.what;
  }
  // The rule rounds to whole steps from the minimum.
  EXPECT_EQ(setting_laps.value, std::floor(setting_laps.value));
  // Setting a value of 7 first makes an ignored click visible, since the earlier value 0 could not
  // tell "ignored" from "set to the minimum".
  number_setting_set(&setting_laps, 7);
  menu_pointer_set(l - 20, mid_y);
  menu_key(click);
  EXPECT_EQ(setting_laps.value, 7) << "20 px outside the slider does nothing";
  // Inside the slider's x range but below the row, the click misses the item.
  menu_pointer_set((l + r) / 2, laps.y1 + 5);
  menu_key(click);
  EXPECT_EQ(setting_laps.value, 7) << "below the item's row";
}

TEST_F(Menu, TextItemsEditAtTheCursorWithinTheirCapacity) {
  highlight(menu_bike_setup, "Number");
  ASSERT_STREQ(setting_number.text, "999");
  // The cursor starts at the end of "999". The field holds three characters, so a fourth is
  // refused.
  type("4");
  EXPECT_STREQ(setting_number.text, "999") << "a fourth character does not fit";
  menu_key(menu_code_backspace);
  EXPECT_STREQ(setting_number.text, "99");
  // From the end of "99", two lefts reach the start, and "1" is inserted there to give "199" with
  // the cursor after it. Delete then removes the character after the cursor, giving "19".
  keys({left, left});
  type("1");
  EXPECT_STREQ(setting_number.text, "199");
  menu_key(menu_code_delete);
  EXPECT_STREQ(setting_number.text, "19");
  keys({left, left, left});  // already at the start
  menu_key(menu_code_backspace);
  EXPECT_STREQ(setting_number.text, "19");
  menu_key(0x1234);  // not a character
  EXPECT_STREQ(setting_number.text, "19");
  EXPECT_GT(calls.setup, 0) << "the bike setup follows the number";
}

TEST_F(Menu, PickerOpensOnItsFirstPageAndSetsTheChoice) {
  std::vector<std::string> names = {"default"};
  // With 45 names, a page holds 20 entries: page 0 covers 0–19, page 1 covers 20–39 and page 2
  // covers 40–44. Choice 30 therefore lies on page 1.
  for (int i = 1; i < 45; i++) names.push_back("gear" + std::to_string(i));
  std::vector<const char*> ptrs;
  for (const std::string& n : names) ptrs.push_back(n.c_str());
  settings_set_rider_textures(ptrs.data(), static_cast<int>(ptrs.size()));
  setting_rider_texture.index = 30;

  highlight(menu_bike_setup, "Riding Gear");
  menu_key(enter);
  ASSERT_EQ(menu_screen, menu_picker);
  EXPECT_STREQ(menu_screens[menu_picker].title, "Choose Riding Gear");
  EXPECT_EQ(picker_page, 0) << "the first page, though the choice is on the second";
  EXPECT_STREQ(menu_entry_text(menu_picker, 0), "default");

  // Turning pages stops at the first and the last.
  MenuItem& prev = highlight(menu_picker, "Prev Page");
  (void)prev;
  menu_key(enter);
  EXPECT_EQ(picker_page, 0);
  highlight(menu_picker, "Next Page");
  // Three presses from page 0 stop at page 2, the last page.
  keys({enter, enter, enter});
  EXPECT_EQ(picker_page, 2);
  EXPECT_STREQ(menu_entry_text(menu_picker, 4), "gear44");
  EXPECT_EQ(menu_entry_text(menu_picker, 5), nullptr);

  // On the short last page the cursor passes the empty entries by.
  menu_item = 6;  // entry 4, the last one shown
  menu_key(down);
  EXPECT_STREQ(menu_screens[menu_picker].items[menu_item].label, "Next Page");
  menu_key(up);
  EXPECT_EQ(menu_item, 6);

  menu_key(enter);  // entry 4 of page 2
  EXPECT_EQ(menu_screen, menu_bike_setup);
  // Entry 4 of page 2 is choice 2 * 20 + 4 = 44.
  EXPECT_EQ(setting_rider_texture.index, 44);

  // "left" and "right" still step through the choices without the picker.
  highlight(menu_bike_setup, "Riding Gear");
  menu_key(right);
  EXPECT_EQ(menu_screen, menu_bike_setup);
  // Right from the last choice, 44, wraps to 0, and no picker opens.
  EXPECT_EQ(setting_rider_texture.index, 0);

  // "Cancel" goes back to the caller unchanged.
  menu_key(' ');
  ASSERT_EQ(menu_screen, menu_picker);
  highlight(menu_picker, "Cancel");
  menu_key(enter);
  EXPECT_EQ(menu_screen, menu_bike_setup);
  EXPECT_EQ(setting_rider_texture.index, 0);
}

TEST_F(Menu, TrackPickerListsTheTracks) {
  highlight(menu_time_trial, "Track");
  menu_key(enter);
  ASSERT_EQ(menu_screen, menu_picker);
  EXPECT_STREQ(menu_screens[menu_picker].title, "Choose Track");
  highlight(menu_picker, "Prev Page");
  // Item 3 is entry 1, "Sand Pit".
  menu_item = 3;  // entry 1
  menu_key(enter);
  EXPECT_EQ(menu_screen, menu_time_trial);
  EXPECT_STREQ(choice_setting_text(&menu_track), "Sand Pit");
}

TEST_F(Menu, PlaybackListPlaysTheChosenDemo) {
  menu_demos_set({"first", "second"});
  menu_open(menu_playback);
  menu_key(down);  // "Playback Mode"
  menu_key(right);
  EXPECT_STREQ(choice_setting_text(&setting_playback_mode), "Race Against");
  keys({down, down, down});  // "Prev Page", "first", "second"
  // With only two demos, down from "second" passes the empty entries and reaches "Next Page".
  menu_key(down);            // the empty entries are passed by
  EXPECT_STREQ(menu_screens[menu_playback].items[menu_item].label, "Next Page");
  // Up returns to "second", and Enter plays demo index 1.
  keys({up, enter});
  EXPECT_EQ(calls.demo, 1);
}

TEST_F(Menu, StabilityReappliesItsPresetAndStarOpensTheAdvancedScreen) {
  number_setting_set(&setting_leveling, 77);
  highlight(menu_bike_setup, "Stability");
  // Stepping Stability re-applies its preset, which overwrites the advanced item that was set to
  // 77.
  menu_key(left);  // 100 -> 99: the whole number changed
  EXPECT_EQ(setting_stability.value, 99);
  double leveling = setting_leveling.value;
  EXPECT_NE(leveling, 77) << "the preset overwrote the advanced items";
  number_setting_set(&setting_leveling, 77);
  stability_preset_apply(99);
  // Applying preset 99 directly gives the same leveling, so the value depends only on the preset
  // number.
  EXPECT_EQ(setting_leveling.value, leveling);
  menu_key('*');
  EXPECT_EQ(menu_screen, menu_stability);
}

TEST_F(Menu, ChangingTheBikeRebuildsItsGraphicsChoices) {
  // The names live in static vectors so the returned pointers still point to live strings after
  // the lambda returns.
  settings_set_bike_graphics_lister([](const char* bike) {
    static std::vector<std::string> held;
    static std::vector<const char*> names;
    held = {"default", std::string(bike) + "-red"};
    names = {held[0].c_str(), held[1].c_str()};
    return NameList{names.data(), 2};
  });
  const char* bikes[] = {"Alpha", "Beta"};
  settings_set_bike_names(bikes, 2);
  // Choosing texture 1 first shows that changing the bike resets the texture to 0.
  setting_bike_texture.index = 1;
  highlight(menu_bike_setup, "Bike");
  menu_key(right);
  EXPECT_STREQ(choice_setting_text(&setting_bike), "Beta");
  EXPECT_EQ(setting_bike_texture.index, 0);
  ASSERT_EQ(setting_bike_texture.count, 2);
  EXPECT_STREQ(setting_bike_texture.choices[1], "Beta-red");
  // The lister is removed so later tests do not rebuild textures through this lambda.
  settings_set_bike_graphics_lister(nullptr);
}

TEST_F(Menu, GraphicsPresetsSetTheirItemsAndAreRecognised) {
  struct Case {
    int preset;
    double ground, levels, model, roost;
    const char *dim, *method, *shaders;
  } cases[] = {
      {preset_compatibility, 70, 9, 50, 1000, "64x64", "Software", "Yes"},
      {preset_high_fps, 50, 7, 25, 0, "64x64", "Hardware/Direct", "No"},
      {preset_normal, 70, 9, 50, 1000, "128x128", "Hardware/Direct", "Yes"},
      {preset_high_detail, 90, 10, 75, 1000, "256x256", "Hardware/Direct", "Yes"},
  };
  for (const Case& c : cases) {
    highlight(menu_graphics, "Back to Main Menu");
    // The graphics screen's preset buttons start at item 2, so preset p is item 2 + p.
    menu_item = 2 + c.preset;
    menu_key(enter);
    EXPECT_EQ(setting_ground_detail.value, c.ground);
    EXPECT_EQ(setting_ground_texture_detail.value, c.levels);
    EXPECT_EQ(setting_model_detail.value, c.model);
    EXPECT_EQ(setting_roost_density.value, c.roost);
    EXPECT_STREQ(choice_setting_text(&setting_ground_texture_dim), c.dim);
    EXPECT_STREQ(choice_setting_text(&setting_render_texture), c.method);
    EXPECT_STREQ(choice_setting_text(&setting_use_shader), c.shaders);
    EXPECT_EQ(graphics_preset_current(), c.preset);
  }
  highlight(menu_advanced_graphics, "Roost Density");
  menu_key(left);
  // Changing one advanced item makes the settings match no preset, so the current preset is -1.
  EXPECT_EQ(graphics_preset_current(), -1);
}

TEST_F(Menu, BindingItemsStartACapture) {
  highlight(menu_controls, "Upshift");
  menu_key(enter);
  EXPECT_EQ(calls.capture, binding_upshift);
}

TEST_F(Menu, QuitScreenQuitsOnAnyKeyButNotOnTheEnterThatOpenedIt) {
  highlight(menu_main, "Quit");
  menu_key(enter);
  ASSERT_EQ(menu_screen, menu_quit);
  // Enter arrives as a key code and then as the character 13. The quit screen ignores that
  // character so a single press does not also quit.
  menu_key(13);  // the character the same Enter press typed
  EXPECT_EQ(calls.quit, 0) << "one key press does one thing";
  menu_key(menu_code_drag);
  EXPECT_EQ(calls.quit, 0) << "moving the pointer is not a key";
  menu_key(4096 + 45);  // the X key
  EXPECT_EQ(calls.quit, 1);
}

TEST_F(Menu, LayoutKeepsTheHighlightInSightAndHoverFindsItems) {
  MenuItem& gate = highlight(menu_new_race, "Gate 40");
  menu_layout(640, 480);
  EXPECT_GT(gate.y1, gate.y0) << "the highlighted item is laid out";
  EXPECT_LE(gate.y1, 480);
  // Keeping "Gate 40" visible at 480 px scrolls the top of the screen away. Items out of sight are
  // left with y1 of 0.
  EXPECT_EQ(menu_screens[menu_new_race].items[0].y1, 0) << "scrolled out of sight";
  int index = menu_item;
  EXPECT_EQ(menu_hover((gate.x0 + gate.x1) / 2, (gate.y0 + gate.y1) / 2), index);
  EXPECT_EQ(menu_hover(gate.x0 - 5, (gate.y0 + gate.y1) / 2), -1);
  // No two items overlap.
  const std::vector<MenuItem>& items = menu_screens[menu_new_race].items;
  for (size_t i = 1; i < items.size(); i++) {
    // Only items that are laid out are compared. A shared 1 px border between neighbours is
    // allowed.
    if (items[i].y1 > items[i].y0 && items[i - 1].y1 > items[i - 1].y0) {
      EXPECT_GE(items[i].y0, items[i - 1].y1 - 1);
    }
  }
}

TEST_F(Menu, ClickingAButtonActivatesItAndOnlyInsideIt) {
  menu_open(menu_main);
  menu_layout(640, 480);
  const MenuItem& trial = menu_screens[menu_main].items[3];
  ASSERT_STREQ(trial.label, "Time Trial");
  menu_pointer_set(trial.x0 - 3, (trial.y0 + trial.y1) / 2);
  // menu_hover returns -1 outside every item, and that is assigned to the cursor as a pointer move
  // would set it.
  menu_item = menu_hover(trial.x0 - 3, (trial.y0 + trial.y1) / 2);
  EXPECT_EQ(menu_item, -1);
  menu_item = 0;
  // The click lands where the pointer is, 3 px left of "Time Trial". It activates nothing even
  // though the cursor was set back to "New Race".
  menu_key(click);  // the pointer is outside "New Race"
  EXPECT_EQ(menu_screen, menu_main);
  int x = (trial.x0 + trial.x1) / 2, y = (trial.y0 + trial.y1) / 2;
  menu_item = menu_hover(x, y);
  menu_pointer_set(x, y);
  menu_key(click);
  EXPECT_EQ(menu_screen, menu_time_trial);
}

// A stand-in for the game's server connection.
struct Connection {
  bool open = false;
  std::string connected_to;
  int disconnects = 0, restarts = 0;
};
Connection connection;

TEST_F(Menu, MultiplayerConnectsDisconnectsAndAsksForARestart) {
  connection = Connection{};
  // The callbacks are installed after menu_build, so the menu must ask the host at each
  // activation. The changing Connect label shows that it does.
  menu_host.connected = [] { return connection.open; };
  menu_host.connect = [](const char* server) {
    connection.connected_to = server;
    connection.open = true;
  };
  menu_host.disconnect = [] {
    connection.disconnects++;
    connection.open = false;
  };
  menu_host.request_restart = [] { connection.restarts++; };

  std::vector<std::string> labels;
  for (const MenuItem& m : menu_screens[menu_multiplayer].items) labels.push_back(m.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"Back to Main Menu", "Connect", "Request Restart",
                                              "Server"}));
  EXPECT_STREQ(menu_screens[menu_multiplayer].title, "Multiplayer");
  highlight(menu_main, "Multiplayer");
  menu_key(enter);
  EXPECT_EQ(menu_screen, menu_multiplayer);

  // Typing a server name, then "Connect" goes to it.
  MenuItem& server = highlight(menu_multiplayer, "Server");
  ASSERT_EQ(server.kind, MenuItemKind::text);
  EXPECT_EQ(setting_server_name.max_length, 127);
  // The field must be empty after nine backspaces, as the exact text checked below proves.
  keys({menu_code_backspace, menu_code_backspace, menu_code_backspace, menu_code_backspace,
        menu_code_backspace, menu_code_backspace, menu_code_backspace, menu_code_backspace,
        menu_code_backspace});
  type("127.0.0.1:20000");
  EXPECT_STREQ(setting_server_name.text, "127.0.0.1:20000");

  // Asking for a restart does nothing before a connection is open.
  MenuItem& restart = highlight(menu_multiplayer, "Request Restart");
  menu_key(enter);
  EXPECT_EQ(connection.restarts, 0);

  MenuItem& connect = highlight(menu_multiplayer, "Connect");
  // The label follows host.connected, so it reads "Disconnect" only while a connection is open.
  EXPECT_STREQ(menu_item_label(connect), "Connect");
  menu_key(enter);
  EXPECT_EQ(connection.connected_to, "127.0.0.1:20000");
  EXPECT_EQ(menu_screen, menu_multiplayer) << "the menu stays open";
  EXPECT_STREQ(menu_item_label(connect), "Disconnect");
  EXPECT_STREQ(menu_item_label(restart), "Request Restart");

  highlight(menu_multiplayer, "Request Restart");
  menu_key(enter);
  EXPECT_EQ(connection.restarts, 1);

  // The same button now closes the connection, and connects no second time.
  highlight(menu_multiplayer, "Connect");
  // Clearing the address shows that the second press only disconnects; a connect would write the
  // address again.
  connection.connected_to.clear();
  menu_key(enter);
  EXPECT_EQ(connection.disconnects, 1);
  EXPECT_TRUE(connection.connected_to.empty());
  EXPECT_STREQ(menu_item_label(connect), "Connect");
}

TEST_F(Menu, NumberTextsShowTheStepsDecimals) {
  // Each text shows as many decimals as its setting's step: a whole step gives "5" and a step of
  // 0.01 gives "0.33".
  EXPECT_EQ(menu_number_text(&setting_laps), "5");
  EXPECT_EQ(menu_number_text(&setting_rider_mass_distribution), "0.33");
  EXPECT_EQ(menu_number_text(&setting_land_damping_falloff), "0.2500");
  EXPECT_EQ(menu_number_text(&setting_direct_steering), "1.000");
}

}  // namespace
