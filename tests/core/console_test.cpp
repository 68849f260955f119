// The console behind the chat line: each command's effect and notice, the
// chat spam rule, setup files written and read back, and the chat line
// opened by its key through the main loop.
#include "core/console.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "bike/bike.h"
#include "core/controls.h"
#include "core/race_fixture.h"
#include "core/view.h"
#include "files/files.h"
#include "files/memory_files.h"
#include "net/net.h"
#include "platform/input.h"
#include "platform/platform.h"
#include "race/demo.h"
#include "render/counters.h"
#include "sound/sound.h"
#include "ui/chat_line.h"
#include "ui/menu.h"

namespace {

// Each test starts with no messages, a fresh console and chat line, prepared menus, an empty event
// queue, no input devices and the default controls bound. This way the chat key and Enter have
// codes before any test presses them.
class ConsoleTest : public RaceFixture {
 protected:
  void SetUp() override {
    RaceFixture::SetUp();
    messages_clear();
    console_reset();
    chat_line_reset();
    menus_prepare();
    event_queue_clear();
    input_devices_close();
    key_system_names_clear();
    controls_reset();
    // Binding the defaults fills binding_codes and menu_key_codes. The chat tests assert these are
    // nonzero before they use them.
    bind_all(nullptr);
    // A known clock value gives the chat spam rule a fixed starting point.
    game_clock = 100;
  }
  // The menu is closed and the bindings are freed before the race fixture goes away, so the next
  // test's SetUp finds no open screen.
  void TearDown() override {
    menu_open(menu_none);
    event_queue_clear();
    bindings_free();
    RaceFixture::TearDown();
  }

  // A race with the player in gate 1 and a robot beside, recorded or not.
  Bike* race(bool record) {
    // Slots left unset stay zero.
    int lineup[max_riders] = {};
    lineup[0] = lineup_human;
    lineup[1] = lineup_robot;
    Bike* b = load_race(lineup, false, record, 0, 1, 0);
    EXPECT_NE(b, nullptr);
    return b;
  }

  // Index 0 is the newest message; /randdump below shows index 1 and 2 holding the lines printed
  // before it.
  static std::string last() { return message_recent(0); }
};

// The angle is clamped to 10..170, and "/" and "\" both start a command. A missing or non-numeric
// argument prints the usage and keeps the previous value, so the cases run in order: "/fov wide"
// still reads 95.5 from the case before it. console_line returns true for every one of these
// lines.
TEST_F(ConsoleTest, FieldOfViewIsClampedAndBadArgumentsShowTheUsage) {
  struct Case {
    const char* line;
    double fov;
    const char* notice;
  } cases[] = {
      {"/fov 200", 170, "fov set"},   {"/fov 5", 10, "fov set"},
      {"/fov 95.5", 95.5, "fov set"}, {"/fov wide", 95.5, "Usage: fov <degrees>"},
      {"\\fov 80", 80, "fov set"},    {"/fov", 80, "Usage: fov <degrees>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_TRUE(console_line(c.line));
    EXPECT_DOUBLE_EQ(setting_fov.value, c.fov);
    EXPECT_EQ(last(), c.notice);
  }
}

// A name is taken only while an ordinary race is recording. Only the first word is kept, ".qvdemo"
// is added unless the name already ends with it, and a refused name ("../config", no name at all)
// leaves the earlier pending name in place.
TEST_F(ConsoleTest, NameDemoOnlyWhileAnOrdinaryRaceIsRecorded) {
  race(false);
  console_line("/namedemo race1");
  EXPECT_EQ(last(), "Not currently recording a demo");
  EXPECT_EQ(demo_name_pending(), "");

  race(true);
  ASSERT_TRUE(recording_active());
  struct Case {
    const char* line;
    const char* notice;
    const char* pending;
  } cases[] = {
      {"/namedemo race1", "Demo name updated", "race1.qvdemo"},
      {"/namedemo    heat2 and more", "Demo name updated", "heat2.qvdemo"},
      {"/namedemo final.qvdemo", "Demo name updated", "final.qvdemo"},
      {"/namedemo ../config", "Bad demo name", "final.qvdemo"},
      {"/namedemo", "Usage: namedemo <name>", "final.qvdemo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    console_line(c.line);
    EXPECT_EQ(last(), c.notice);
    EXPECT_EQ(demo_name_pending(), c.pending);
  }
  // The refused long name also leaves "final.qvdemo" pending.
  std::string line = "/namedemo " + std::string(1010, 'x');  // 1017 with the extension
  console_line(line.c_str());
  EXPECT_EQ(last(), "Name too long");
  EXPECT_EQ(demo_name_pending(), "final.qvdemo");

  // The recording is moved under its name when it finishes.
  finish_recording();
  EXPECT_NE(read_file(home + "demos/final.qvdemo"), "<none>");

  // A time trial records its laps, but not as a demo to name.
  load_race(nullptr, false, false, 0, 1000, 0);
  ASSERT_TRUE(time_trial);
  console_line("/namedemo lap");
  EXPECT_EQ(last(), "Not currently recording a demo");
  EXPECT_EQ(demo_name_pending(), "");
}

// A chat line sent within two seconds of the last one that went out is refused, and console_line
// returns false. The first line counts even though it is not connected. A refused line does not
// restart the two seconds: "later" is only 0.6 s after the refused "again", but 2.1 s after
// "hello".
TEST_F(ConsoleTest, ChatWithinTwoSecondsIsRefusedAndStaysInTheLine) {
  EXPECT_TRUE(console_line("hello"));
  EXPECT_EQ(last(), "Not connected to server");
  game_clock += 1.5;
  EXPECT_FALSE(console_line("again"));
  EXPECT_EQ(last(), "No one likes a spammer");
  game_clock += 0.6;  // 2.1 s after the first
  EXPECT_TRUE(console_line("later"));

  // Through the chat line: the refused line stays to be sent again.
  chat_line_open();
  // Enter has to be bound, or menu_key would have nothing to match.
  ASSERT_NE(menu_key_codes[menu_key_enter], 0u);
  text_setting_set(&chat_text, "too soon");
  // 1 s after "later": refused. The typed text stays in the line, and nothing goes into the
  // history.
  game_clock += 1;
  menu_key(menu_key_codes[menu_key_enter]);
  EXPECT_STREQ(chat_text.text, "too soon");
  EXPECT_EQ(chat_history_line(0), "");
  // Now 2.5 s after "later": the line is sent, the field is emptied and the history gets the line.
  game_clock += 1.5;
  menu_key(menu_key_codes[menu_key_enter]);
  EXPECT_STREQ(chat_text.text, "");
  EXPECT_EQ(chat_history_line(0), "too soon");
}

// With one number the command only prints the usage and leaves the camera rates as they were. With
// two, the degrees become radians (90 becomes π/2, -30 becomes -π/6) and both turning rates are
// stopped.
TEST_F(ConsoleTest, CameraAngleNeedsTwoNumbers) {
  race(false);
  // Nonzero rates let the test see whether the command zeroed them.
  free_yaw_rate = free_pitch_rate = 0.5f;
  console_line("/camangle 10");
  EXPECT_EQ(last(), "Usage: camangle <yaw> <pitch>");
  EXPECT_FLOAT_EQ(free_yaw_rate, 0.5f);
  console_line("/camangle 90 -30");
  EXPECT_EQ(last(), "Camera aimed");
  EXPECT_NEAR(free_yaw, M_PI / 2, 1e-6);
  EXPECT_NEAR(free_pitch, -M_PI / 6, 1e-6);
  EXPECT_EQ(free_yaw_rate, 0);
  EXPECT_EQ(free_pitch_rate, 0);
}

// The buckets are printed from index 0, labelled 128 >> k, so values 1..8 show as "128=1 … 1=8".
// Each call prints only what was counted since the previous call: adding 4 to bucket 2 shows
// "32=4" and zeros elsewhere.
TEST_F(ConsoleTest, FrameHistogramCountsOnlyFramesSinceTheLastLine) {
  for (int k = 0; k < frame_histogram_buckets; k++) frame_histogram[k] = k + 1;
  console_line("/fpshist");
  EXPECT_EQ(last(), "128=1 64=2 32=3 16=4 8=5 4=6 2=7 1=8 ");
  frame_histogram[2] += 4;  // four frames since
  console_line("/fpshist");
  EXPECT_EQ(last(), "128=0 64=0 32=4 16=0 8=0 4=0 2=0 1=0 ");
}

// Setup names are trimmed ("  fast  " writes setups/fast). The file is written through
// setups/fast.new, which is not left behind. Reading it back restores the numbers and choices and
// marks the net info as changed.
TEST_F(ConsoleTest, SetupFilesRoundTripAndAMissingOneIsAnError) {
  console_line("/readsetup nothing-here");
  EXPECT_EQ(last(), "Error reading setup");

  number_setting_set(&setting_fork_spring_rate_adjustment, 70);
  number_setting_set(&setting_shock_rebound_adjustment, 12);
  choice_setting_select(&setting_front_brake, "Normal");
  console_line("/writesetup  fast  ");
  EXPECT_EQ(last(), "Setup written");
  std::string file = read_file(home + "setups/fast");
  EXPECT_NE(file.find("=70"), std::string::npos) << file;
  EXPECT_EQ(read_file(home + "setups/fast.new"), "<none>");

  settings_reset_defaults();
  ASSERT_NE(setting_fork_spring_rate_adjustment.value, 70);
  // Cleared first, so the check below can only pass if /readsetup set it.
  net.info_changed = false;
  console_line("/readsetup fast");
  EXPECT_EQ(last(), "Setup updated");
  EXPECT_EQ(setting_fork_spring_rate_adjustment.value, 70);
  EXPECT_EQ(setting_shock_rebound_adjustment.value, 12);
  EXPECT_STREQ(choice_setting_text(&setting_front_brake), "Normal");
  EXPECT_TRUE(net.info_changed);

  // A write that fails partway through (a full disk) leaves the old setup whole.
  number_setting_set(&setting_fork_spring_rate_adjustment, 30);
  // Writes fail once half of the earlier file's bytes are written, and -1 turns the failure off
  // again. The old file must stay byte for byte, with no .new file left over.
  data_fail_writes_after(static_cast<long long>(file.size()) / 2);
  console_line("/writesetup fast");
  data_fail_writes_after(-1);
  EXPECT_EQ(last(), "Error writing setup");
  EXPECT_EQ(read_file(home + "setups/fast"), file);
  EXPECT_EQ(read_file(home + "setups/fast.new"), "<none>");

  // Names are files in the setups folder, nothing else.
  console_line("/writesetup ../config");
  EXPECT_EQ(last(), "Error writing setup");
  EXPECT_EQ(read_file(home + "config"), "<none>");
}

TEST_F(ConsoleTest, TogglesAndSettingsTakeTheirNotices) {
  setting_spy.value = 0;
  console_line("/togglespy");
  EXPECT_EQ(last(), "Spy mode ON");
  EXPECT_EQ(setting_spy.value, 1);
  console_line("/togglespy");
  EXPECT_EQ(last(), "Spy mode OFF");
  // The line is ignored altogether: spy mode stays off and no new notice is added.
  console_line("/togglespy now");  // a whole-line command with more is no command
  EXPECT_EQ(setting_spy.value, 0);
  EXPECT_EQ(last(), "Spy mode OFF");

  console_line("/bbopt 3");
  EXPECT_EQ(setting_billboard_optimize_lookahead.value, 3);
  EXPECT_EQ(last(), "Billboard optimization window is now 3");

  force_reload = false;
  console_line("/forcereload");
  EXPECT_TRUE(force_reload);
  EXPECT_EQ(last(), "Track will be reloaded on next restart");

  draw_render_stats = 0;
  // /renderstats turns the stats display on and resets the counters' maxima, so 1234 must drop to
  // 0.
  frame_counters.model_polygons.max = 1234;
  console_line("/renderstats");
  EXPECT_EQ(draw_render_stats, 1);
  EXPECT_EQ(frame_counters.model_polygons.max, 0);

  race(false);
  // The race loads rabbithill, so the info file takes the track's name and records its folder.
  console_line("/savetrackinfo");
  EXPECT_NE(read_file(home + "rabbithill.trackinfo").find("dir=rabbithill"), std::string::npos);

  // An unknown command adds no message at all.
  int before = messages_visible();
  console_line("/nosuchcommand 1 2");
  EXPECT_EQ(messages_visible(), before);
}

// The engine sounds are created for the race's bikes before the viewed one is looked up. The
// expected definition comes from running engine_sound_pipe on a copy with 2.5 and the values given
// here. The tap delays and gains are then compared byte for byte with what /pipe set.
TEST_F(ConsoleTest, PipeRetunesTheViewedBikesEngineSound) {
  race(false);
  engine_sounds_update(bikes, max_riders, 0, Listener{});
  EngineSound* sound = engine_sound_of(viewed_slot);
  ASSERT_NE(sound, nullptr);
  EngineSoundDef expected = sound->def;
  engine_sound_pipe(&expected, 2.5f, 0.3f, -0.75f, 0, 15);  // the rest take their defaults
  console_line("/pipe 2.5");
  EXPECT_EQ(last(), "Pipe updated");
  EXPECT_EQ(memcmp(expected.tap_delay, sound->def.tap_delay, sizeof expected.tap_delay), 0);
  EXPECT_EQ(memcmp(expected.tap_gain, sound->def.tap_gain, sizeof expected.tap_gain), 0);
  engine_sounds_free();
}

TEST_F(ConsoleTest, RandomDumpNamesEveryBikeAndLeavesTheRaceAlone) {
  race(false);
  // A copy of the generator's state. Comparing it afterwards shows the dump drew no random
  // numbers, so the race's sequence is unchanged.
  std::mt19937 before = game_rng;
  console_line("/randdump");
  EXPECT_TRUE(before == game_rng);
  // Newest first: bike 1, then bike 0, then the generator line printed before them.
  EXPECT_EQ(last().rfind("Bike 1: ", 0), 0u) << last();
  EXPECT_EQ(std::string(message_recent(1)).rfind("Bike 0: ", 0), 0u);
  EXPECT_EQ(std::string(message_recent(2)).rfind("Random: next ", 0), 0u);
  // The same race state gives the same values.
  std::string first = last();
  console_line("/randdump");
  EXPECT_EQ(last(), first);
}

// The chat line opened with its key in a running race: the key's own letter
// is not typed, the line is sent with Enter and kept in the history.
TEST_F(ConsoleTest, ChatKeyOpensTheLineWithoutTypingItsLetter) {
  // The main loop runs on a fake clock: sleeping only advances now. now is static so the
  // capture-free lambdas can reach it.
  race(false);
  MainLoop loop;
  static double now;
  now = 1000;
  loop.clock = [] { return now; };
  loop.sleep = [](double s) { now += s; };
  main_loop_begin(&loop);
  uint32_t chat = binding_codes[binding_console];
  ASSERT_NE(chat, 0u);
  // Seconds become whole seconds plus microseconds: 1000.004 gives about {1000, 4000}.
  auto at = [](double t) {
    return TimeValue{static_cast<int64_t>(t), static_cast<int64_t>((t - std::floor(t)) * 1e6)};
  };
  // The chat key goes down, its 't' character arrives, then the key comes up. The 't' must not end
  // up in the line, which then receives "hi there".
  event_queue_push({chat, true, at(1000.001)});
  event_queue_push({'t', true, at(1000.002)});
  event_queue_push({chat, false, at(1000.003)});
  for (char c : std::string("hi there")) event_queue_push({uint32_t(c), true, at(1000.004)});
  // The clock moves on eight ticks before each pass, so the pass has elapsed time in which to
  // handle the queued events.
  now += 8 * tick_length;
  main_loop_pass(&loop);
  EXPECT_EQ(menu_screen, menu_chat);
  EXPECT_STREQ(chat_text.text, "hi there");
  event_queue_push({menu_key_codes[menu_key_enter], true, at(now + 0.001)});
  now += 8 * tick_length;
  main_loop_pass(&loop);
  EXPECT_STREQ(chat_text.text, "");
  EXPECT_EQ(chat_history_line(0), "hi there");
  // The send was attempted; with no server it ends in this notice, yet the line still went into
  // the history.
  EXPECT_EQ(last(), "Not connected to server");
}

}  // namespace
