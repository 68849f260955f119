// The settings file: reading rules, the bike key, bindings, writing order and
// format, the round trip, and the safe replacement of the old file.
#include "files/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "files/files.h"
#include "files/memory_files.h"
#include "test_util.h"

namespace {

// Three names end in "(2008)"; the reading cases expect a file value without the suffix, such as
// "crf250", to select the suffixed entry.
const char* const test_bikes[] = {"cr125", "crf250(2008)", "kx250f(2008)", "yz250f(2008)"};
// "default" comes first, and an unknown value such as "green" falls back to it.
const char* const test_gear[] = {"default", "blue", "red"};

// Graphics variants that differ per bike, so a rebuild is visible.
NameList test_bike_graphics(const char* bike) {
  static const char* const cr[] = {"default", "factory"};
  static const char* const other[] = {"default", "stock", "team"};
  // cr125's list has no "team" and no "stock", so selecting those after a switch to cr125 falls
  // back to "default".
  if (strcmp(bike, "cr125") == 0) return {cr, 2};
  return {other, 3};
}

class SettingsTest : public TempDataDirs {
 protected:
  // The lists are installed before the defaults are reset, so choice defaults are drawn from these
  // lists; the default bike, for one, is the first name, "cr125".
  void SetUp() override {
    TempDataDirs::SetUp();
    settings_set_bike_names(test_bikes, 4);
    settings_set_rider_textures(test_gear, 3);
    settings_set_bike_graphics_lister(test_bike_graphics);
    settings_reset_defaults();
  }
  // Undoes SetUp in reverse order: the lister is dropped, defaults are restored, then the base
  // fixture tears down.
  void TearDown() override {
    settings_set_bike_graphics_lister(nullptr);
    settings_reset_defaults();
    TempDataDirs::TearDown();
  }

  // Reads text as a settings file from a loose file.
  void read_text(const std::string& text) {
    // Every call overwrites the same file, so each read sees only the text passed in.
    write_file(root + "/input.cfg", text);
    DataFile* f = data_open((root + "/input.cfg").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // Reading goes through an already open DataFile, so no home or data lookup is involved.
    settings_read_from(f);
    data_close(f);
  }
};

TEST_F(SettingsTest, DefaultsMatchTheTables) {
  EXPECT_EQ(setting_xres.value, 640);
  EXPECT_EQ(setting_draw_ping.value, 1);
  EXPECT_EQ(setting_laps.value, 5);
  EXPECT_STREQ(choice_setting_text(&setting_skill), "Novice");
  EXPECT_STREQ(setting_slots[0].label, "Gate 1");
  EXPECT_STREQ(setting_slots[39].label, "Gate 40");
  std::string lineup;
  for (const ChoiceSetting& s : setting_slots) lineup += std::to_string(s.index);
  // One digit per slot: 17 + 6 + 17 = 40 slots, matching the labels "Gate 1" to "Gate 40"; one
  // digit per slot works only while each index is below 10.
  EXPECT_EQ(lineup, std::string(17, '0') + "221222" + std::string(17, '0'));
  EXPECT_STREQ(choice_setting_text(&setting_bike), "cr125");
  EXPECT_STREQ(setting_number.text, "999");
  EXPECT_STREQ(choice_setting_text(&setting_front_brake), "Antilock");
  EXPECT_STREQ(choice_setting_text(&setting_render_texture), "Hardware/Direct");
  EXPECT_STREQ(choice_setting_text(&setting_ground_texture_dim), "128x128");
  EXPECT_STREQ(choice_setting_text(&setting_video_mode), "Default Fullscreen");
  EXPECT_DOUBLE_EQ(setting_rider_mass_distribution.value, 0.33);
  EXPECT_DOUBLE_EQ(setting_land_damping_falloff.step, 0.0625);
  EXPECT_EQ(setting_billboard_optimize_lookahead.value, 8);
  EXPECT_STREQ(setting_bindings[binding_dab].key, "right ctrl");
  EXPECT_STREQ(setting_bindings[binding_rewind].key, "\\");
  EXPECT_EQ(setting_bindings[binding_throttle].axis, nullptr);
}

struct LineCase {
  const char* text;      // the file's contents
  const char* key;       // the setting looked at afterwards
  const char* expected;  // its value as the file would write it
};

// The value of a setting in its written form (for numbers "%f").
std::string value_text(const char* key) {
  const SettingEntry* e = setting_find(key);
  // A marker text rather than an empty string, so a mistyped key fails with a readable value.
  if (!e) return "<no such key>";
  char buf[64];
  switch (e->kind) {
    case SettingKind::integer:
      return std::to_string(e->integer->value);
    case SettingKind::number:
      snprintf(buf, sizeof buf, "%f", e->number->value);
      return buf;
    case SettingKind::choice:
      return choice_setting_text(e->choice);
    case SettingKind::text:
      return e->text->text;
    case SettingKind::binding: {
      const BindingSetting* b = e->binding;
      // The key is tested first, so a binding that has both a key and an axis shows only the key.
      if (b->key) return std::string("key:") + b->key;
      if (!b->axis) return "none";
      snprintf(buf, sizeof buf, "axis(%g,%g):", b->range_start, b->range_end);
      return buf + std::string(b->axis);
    }
  }
  // Reached only when kind matches none of the cases above.
  return "";
}

TEST_F(SettingsTest, LinesAreTakenPerTheReadingRules) {
  // As the table expects, laps is clamped to 0..50 (500 gives 50, -3 gives 0, inf gives 50);
  // non-numbers and nan keep 5; a space beside '=' leaves the line unmatched; a trailing "\r" is
  // dropped but a trailing space is not; choice text compares case-sensitively; xres takes leading
  // digits ("800x600" gives 800); the value is split at the first '='; "-0.0" prints as
  // "0.000000", not "-0.000000"; and "(a,b)" before a name makes an axis binding, while "(k)" or
  // an unparsable prefix makes a key.
  const LineCase cases[] = {
      {"laps=500\n", "laps", "50.000000"},
      {"laps=-3\n", "laps", "0.000000"},
      {"laps=abc\n", "laps", "5.000000"},
      {"laps=nan\n", "laps", "5.000000"},
      {"laps=inf\n", "laps", "50.000000"},
      {"laps=12.5\r\n", "laps", "12.500000"},
      {"laps = 3\n", "laps", "5.000000"},
      {"laps 3\n", "laps", "5.000000"},
      {"rear_sprocket_adjustment=-0.0\n", "rear_sprocket_adjustment", "0.000000"},
      {"rider_mass_distribution=0\n", "rider_mass_distribution", "0.330000"},
      {"skill=expert\n", "skill", "Novice"},
      {"skill=Expert\n", "skill", "Expert"},
      {"skill=Expert\r\n", "skill", "Expert"},
      {"skill=Expert \n", "skill", "Novice"},
      {"xres=1024\n", "xres", "1024"},
      {"xres=wide\n", "xres", "640"},
      {"xres=800x600\n", "xres", "800"},
      {"slot05=Robot (2 stroke)\n", "slot05", "Robot (2 stroke)"},
      {"slot39=Human\n", "slot39", "Human"},
      {"server_name_hist15=example.org\n", "server_name_hist15", "example.org"},
      {"number=12345\n", "number", "123"},
      {"name=a=b\n", "name", "a=b"},
      {"name=\n", "name", ""},
      {"video_mode=Windowed\n", "video_mode", "Windowed"},
      {"bike=crf250\n", "bike", "crf250(2008)"},
      {"bike=kx250f\n", "bike", "kx250f(2008)"},
      {"bike=yz250f(2008)\n", "bike", "yz250f(2008)"},
      {"bike=nosuchbike\n", "bike", "cr125"},
      {"rider_texture=red\n", "rider_texture", "red"},
      {"rider_texture=green\n", "rider_texture", "default"},
      {"use_fbo=No\n", "render_texture", "Hardware/Copy"},
      {"render_texture=Software\nuse_fbo=Yes\n", "render_texture", "Hardware/Direct"},
      {"render_texture=Software\nuse_fbo=maybe\n", "render_texture", "Hardware/Direct"},
      {"ground_texture_distance=3\n", "ground_detail", "50.000000"},
      {"throttle_key=(0.000000,1.000000)Joystick1.axis[1]\n", "throttle_key",
       "axis(0,1):Joystick1.axis[1]"},
      {"throttle_key=(-1,0.5)Joystick2.axis[0]\r\n", "throttle_key",
       "axis(-1,0.5):Joystick2.axis[0]"},
      {"throttle_key=x\n", "throttle_key", "key:x"},
      {"throttle_key=(k)x\n", "throttle_key", "key:x"},
      {"throttle_key=  (k)right ctrl\n", "throttle_key", "key:right ctrl"},
      {"throttle_key=(0,1)\n", "throttle_key", "key:(0,1)"},
      {"throttle_key=(a,b)Joystick1.axis[1]\n", "throttle_key", "key:(a,b)Joystick1.axis[1]"},
      {"nosuchkey=1\nlaps=7\n", "laps", "7.000000"},
      {"laps=8", "laps", "8.000000"},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.text);
    // Resetting first means a refused line shows as the default value and no earlier case can leak
    // into this one.
    settings_reset_defaults();
    read_text(c.text);
    EXPECT_EQ(value_text(c.key), c.expected);
  }
}

// A 127-character history entry is dropped whole while 126 is kept; the 140-character server name
// is cut to 127 instead.
TEST_F(SettingsTest, HistoryEntriesTooLongAreDroppedButServerNameIsCut) {
  std::string long_name(140, 'h');
  read_text("server_name_hist00=" + std::string(127, 'a') +
            "\nserver_name_hist01=" + std::string(126, 'b') + "\nserver_name=" + long_name + "\n");
  EXPECT_STREQ(setting_server_name_hist[0].text, "");
  EXPECT_EQ(std::string(setting_server_name_hist[1].text), std::string(126, 'b'));
  EXPECT_EQ(std::string(setting_server_name.text), std::string(127, 'h'));
}

// "Rider\r\r\n" loses both carriage returns at the line's end, and the write-read-write cycle must
// give an identical file.
TEST_F(SettingsTest, TextCutBeforeACarriageReturnReadsBackTheSame) {
  // Cut to three characters, the number would end in the carriage return
  // that reading the saved file takes off again.
  read_text("number=92\r5\nname=Rider\r\r\n");
  EXPECT_STREQ(setting_number.text, "92");
  EXPECT_STREQ(setting_name.text, "Rider");
  settings_write();
  std::string first = read_file(home + "config");
  settings_reset_defaults();
  settings_read();
  EXPECT_STREQ(setting_number.text, "92");
  settings_write();
  EXPECT_EQ(read_file(home + "config"), first);
  // A carriage return inside a value is kept; it is not at a line's end.
  read_text("number=9\r5\n");
  EXPECT_STREQ(setting_number.text, "9\r5");
}

// A bike line resets the graphics chosen before it and rebuilds the list for the new bike, three
// entries for crf250; graphics chosen after it are kept.
TEST_F(SettingsTest, BikeLineResetsGraphicsChosenBeforeIt) {
  read_text("bike_texture=team\nbike=crf250\n");
  EXPECT_STREQ(choice_setting_text(&setting_bike), "crf250(2008)");
  EXPECT_STREQ(choice_setting_text(&setting_bike_texture), "default");
  EXPECT_EQ(setting_bike_texture.count, 3);

  read_text("bike=crf250\nbike_texture=team\n");
  EXPECT_STREQ(choice_setting_text(&setting_bike_texture), "team");

  // cr125 has no "team" graphics: the list is rebuilt for it.
  read_text("bike=cr125\nbike_texture=team\n");
  EXPECT_STREQ(choice_setting_text(&setting_bike_texture), "default");
  EXPECT_EQ(setting_bike_texture.count, 2);
}

// Returns true for any bike-section key even when its value is refused ("bogus" leaves "No"), and
// false for other keys, which it leaves unchanged.
TEST_F(SettingsTest, BikeSettingApplyClaimsOnlyBikeKeys) {
  EXPECT_TRUE(bike_setting_apply("stability", "30"));
  EXPECT_EQ(setting_stability.value, 30);
  EXPECT_TRUE(bike_setting_apply("name", "Somebody"));
  EXPECT_STREQ(setting_name.text, "Somebody");
  EXPECT_TRUE(bike_setting_apply("stop_wheelies", "bogus"));  // a bike key, value refused
  EXPECT_STREQ(choice_setting_text(&setting_stop_wheelies), "No");
  EXPECT_FALSE(bike_setting_apply("laps", "3"));
  EXPECT_EQ(setting_laps.value, 5);
  EXPECT_FALSE(bike_setting_apply("throttle_key", "q"));
}

// A key written twice in the table would make one of its settings unreadable.
TEST_F(SettingsTest, EveryKeyFindsItsOwnEntry) {
  std::span<const SettingEntry> entries = settings_table();
  ASSERT_GT(entries.size(), 100u);
  for (const SettingEntry& e : entries) {
    SCOPED_TRACE(e.key);
    EXPECT_EQ(setting_find(e.key), &e);
    EXPECT_EQ(bike_setting_apply(e.key, "0"), e.bike_section);
  }
  // Matching is exact: no trimming and no case folding.
  EXPECT_EQ(setting_find(""), nullptr);
  EXPECT_EQ(setting_find("xres "), nullptr);
  EXPECT_EQ(setting_find("XRES"), nullptr);
}

// A replaced list keeps the chosen text when it is still present and falls back to the first name
// when it is not.
TEST_F(SettingsTest, ReplacingAListKeepsTheChosenText) {
  ASSERT_TRUE(choice_setting_select(&setting_bike, "kx250f(2008)"));
  const char* fewer[] = {"kx250f(2008)", "cr125"};
  settings_set_bike_names(fewer, 2);
  EXPECT_STREQ(choice_setting_text(&setting_bike), "kx250f(2008)");
  const char* without[] = {"cr125"};
  settings_set_bike_names(without, 1);
  EXPECT_STREQ(choice_setting_text(&setting_bike), "cr125");

  const int widths[] = {800, 1920}, heights[] = {600, 1080};
  // The count of 4 shows two entries ahead of the two given modes, so "800x600" lands at index 2.
  settings_set_video_modes(widths, heights, 2);
  ASSERT_EQ(setting_video_mode.count, 4);
  EXPECT_STREQ(setting_video_mode.choices[3], "1920x1080");
  read_text("video_mode=800x600\n");
  EXPECT_EQ(setting_video_mode.index, 2);
}

// Changes nearly every kind of value away from its default.
void settings_change_many() {
  setting_xres.value = 1280;
  setting_spy.value = -7;
  choice_setting_select(&setting_record, "Yes");
  choice_setting_select(&setting_skill, "Expert");
  number_setting_set(&setting_minutes, 12);
  number_setting_set(&setting_laps, 3);
  choice_setting_select(&setting_slots[0], "Robot (4 stroke)");
  choice_setting_select(&setting_slots[19], "Empty");
  choice_setting_select(&setting_bike, "yz250f(2008)");
  // The default bike's graphics list lacks "stock", so the list must be rebuilt for yz250f before
  // "stock" can be selected.
  bike_texture_list_rebuild();
  choice_setting_select(&setting_bike_texture, "stock");
  choice_setting_select(&setting_rider_texture, "blue");
  text_setting_set(&setting_name, "Another Rider");
  text_setting_set(&setting_number, "42");
  number_setting_set(&setting_rider_mass_distribution, 0.41);
  number_setting_set(&setting_land_damping_falloff, 0.1875);
  number_setting_set(&setting_front_sprocket_adjustment, -2);
  choice_setting_select(&setting_stop_wheelies, "Front Only");
  choice_setting_select(&setting_video_mode, "Windowed");
  text_setting_set(&setting_server_name, "race.example.net");
  text_setting_set(&setting_server_name_hist[3], "old.example.net");
  number_setting_set(&setting_first_person_height, 0.34375);
  choice_setting_select(&setting_render_texture, "Software");
  // The range runs from 0.25 down to -1 and is written back as "(0.250000,-1.000000)".
  binding_setting_parse(&setting_bindings[binding_throttle], "(0.25,-1)Joystick1.axis[2]");
  binding_setting_parse(&setting_bindings[binding_left], "(k)keypad 4");
  // An empty binding still writes a line, "pause_key=(k)", unlike a key set to nullptr, which
  // writes none.
  binding_setting_parse(&setting_bindings[binding_pause], "");
}

// Every setting in its written form, one "key=value" per line.
std::string settings_snapshot() {
  std::string s;
  for (const SettingEntry& e : settings_table())
    s += std::string(e.key) + "=" + value_text(e.key) + "\n";
  return s;
}

TEST_F(SettingsTest, WrittenFileReadsBackToTheSameSettings) {
  settings_change_many();
  std::string before = settings_snapshot();
  settings_write();
  std::string first = read_file(home + "config");
  ASSERT_NE(first, "<none>");

  settings_reset_defaults();
  // Guards against a round trip that passes only because the changed values equalled the defaults.
  ASSERT_NE(settings_snapshot(), before);
  settings_read();
  EXPECT_EQ(settings_snapshot(), before);
  // "stock" survives because the written file puts bike= before bike_texture=, and a bike line
  // resets graphics read before it.
  EXPECT_STREQ(choice_setting_text(&setting_bike_texture), "stock");

  settings_write();
  // A second write after reading must reproduce the first file byte for byte.
  EXPECT_EQ(read_file(home + "config"), first);
}

// A write that fails partway through (a full disk) leaves the old file whole.
TEST_F(SettingsTest, WriteFailingMidwayLeavesTheOldFile) {
  settings_write();
  const std::string old = read_file(home + "config");
  ASSERT_GT(old.size(), 100u);
  settings_change_many();
  // Budget 0 fails the very first write, and half the old size fails partway through the new file.
  for (long long budget : {0LL, static_cast<long long>(old.size()) / 2}) {
    SCOPED_TRACE(budget);
    data_fail_writes_after(budget);
    settings_write();
    // -1 lifts the limit before checking, so the reads below are not affected by it.
    data_fail_writes_after(-1);
    EXPECT_EQ(read_file(home + "config"), old);
    EXPECT_EQ(read_file(home + "config.new"), "<none>");
  }
  // With no limit the changed settings do reach the file, showing the failures above were what
  // kept it old.
  settings_write();
  EXPECT_NE(read_file(home + "config"), old);
}

// The first line at or after from that starts with prefix.
size_t line_find(const std::string& text, const std::string& prefix, size_t from) {
  // Resumes one past each hit, so every occurrence is tried until one starts a line.
  for (size_t p = text.find(prefix, from); p != std::string::npos; p = text.find(prefix, p + 1)) {
    if (p == 0 || text[p - 1] == '\n') return p;
  }
  return std::string::npos;
}

TEST_F(SettingsTest, WrittenFileHasTheFixedOrderAndFormats) {
  settings_change_many();
  // A key set to nullptr writes no line at all, unlike the empty "(k)" binding of pause.
  setting_bindings[binding_step].key = nullptr;  // unbound: no line at all
  settings_write();
  std::string text = read_file(home + "config");
  for (const char* line :
       {"xres=1280\n", "spy=-7\n", "laps=3.000000\n", "slot00=Robot (4 stroke)\n", "slot39=Empty\n",
        "bike=yz250f(2008)\n", "name=Another Rider\n", "rider_mass_distribution=0.410000\n",
        "server_name_hist00=\n", "server_name_hist03=old.example.net\n",
        "throttle_key=(0.250000,-1.000000)Joystick1.axis[2]\n", "left_key=(k)keypad 4\n",
        "pause_key=(k)\n", "screenshot_key=(k)s\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line;
  }
  // use_fbo and ground_texture_distance are read but never written; their values go out under
  // render_texture and ground_detail.
  EXPECT_EQ(text.find("step_key"), std::string::npos);
  EXPECT_EQ(text.find("use_fbo"), std::string::npos);
  EXPECT_EQ(text.find("ground_texture_distance"), std::string::npos);
  // rfind anchored at 0 is a prefix test: the file must begin with "xres=".
  EXPECT_EQ(text.rfind("xres=", 0), 0u);

  // The sections follow one another in a fixed order.
  const char* order[] = {"xres=",
                         "laps=",
                         "slot00=",
                         "slot39=",
                         "ghost_fade_distance=",
                         "time_trial_abort=",
                         "bike=",
                         "name=",
                         "number=",
                         "rider_texture=",
                         "head_texture=",
                         "bike_texture=",
                         "wheel_texture=",
                         "stability=",
                         "rider_mass_distribution=",
                         "video_mode=",
                         "server_name=",
                         "server_name_hist00=",
                         "server_name_hist15=",
                         "ground_detail=",
                         "billboard_optimize_lookahead=",
                         "throttle_key=",
                         "screenshot_key="};
  size_t at = 0;
  for (const char* key : order) {
    at = line_find(text, key, at);
    ASSERT_NE(at, std::string::npos) << key << " missing or out of order";
    // The next key is searched after this one's start, so each key must come later than the one
    // before it.
    at++;
  }

  // A bike setup file holds the bike section alone, in the same order.
  DataFile* f = data_open("@setups/mine", "wb");
  ASSERT_NE(f, nullptr);
  bike_section_write(f);
  data_close(f);
  std::string setup = read_file(home + "setups/mine");
  // The setup file must begin with the bike, name and number lines in that order.
  EXPECT_EQ(setup.rfind("bike=yz250f(2008)\nname=Another Rider\nnumber=42\n", 0), 0u);
  size_t bike_start = text.find("\nbike=") + 1;
  // Comparing from just after "\nbike=" shows the setup file is exactly the config's bike section,
  // byte for byte.
  EXPECT_EQ(text.substr(bike_start, setup.size()), setup);
  EXPECT_EQ(setup.find("laps="), std::string::npos);
}

TEST_F(SettingsTest, FailedWriteLeavesTheOldFile) {
  write_file(home + "config", "laps=7\n");
  // A directory in the way of "config.new" makes the write fail before the old file could be
  // replaced.
  ASSERT_EQ(mkdir((home + "config.new").c_str(), 0755), 0);
  settings_write();
  EXPECT_EQ(read_file(home + "config"), "laps=7\n");
  // A failed write must not fall back to writing into the data directory either.
  EXPECT_EQ(read_file(data + "config"), "<none>");
  EXPECT_EQ(read_file(data + "config.new"), "<none>");
}

TEST_F(SettingsTest, SuccessfulWriteLeavesNoTemporaryFile) {
  write_file(home + "config", "laps=7\n");
  settings_write();
  EXPECT_NE(read_file(home + "config").find("laps=5.000000\n"), std::string::npos);
  struct stat st;
  // stat failing means "config.new" no longer exists after a successful write.
  EXPECT_NE(stat((home + "config.new").c_str(), &st), 0);
}

TEST_F(SettingsTest, WriteCreatesAMissingHomeDirectory) {
  // Removes the whole home directory so the write must create it again.
  ASSERT_EQ(system(("rm -rf '" + home + "'").c_str()), 0);
  settings_write();
  EXPECT_NE(read_file(home + "config"), "<none>");
}

TEST_F(SettingsTest, MissingFileLeavesDefaultsAndDataDirectoryCopyIsRead) {
  number_setting_set(&setting_laps, 9);
  // With no file anywhere, reading leaves the current values, even non-default ones, in place.
  settings_read();
  EXPECT_EQ(setting_laps.value, 9);
  // The copy sits in the data directory only, not in home, and reading it still sets laps to 2.
  write_file(data + "config", "laps=2\n");
  data_reset();
  settings_read();
  EXPECT_EQ(setting_laps.value, 2);
}

}  // namespace
