// The command line: values, clamps, forms, messages and exit statuses.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/core.h"
#include "platform/platform.h"

namespace {

// What one call to command_line_parse gave: its return value and all it wrote to stderr. In the
// cases below, -1 means the game goes on with the parsed values and 1 means a refused command
// line.
struct Parsed {
  int status;
  std::string err;
};

// Builds a real-looking argv: the program name is put first and a null pointer ends the array, as
// a C main receives it. argc counts the strings but not the null, so {"--track", "x"} gives argc 3
// and four argv entries.
Parsed parse(std::vector<std::string> args) {
  // Every parse starts from the startup values, so a case sees none of the previous case's
  // settings. "--width abc" expecting 640 relies on this.
  startup_defaults();
  args.insert(args.begin(), "dunerig");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // Capture has to start before the parse and is read back right after it, so the message of every
  // case is checked alone.
  testing::internal::CaptureStderr();
  int status = command_line_parse(static_cast<int>(args.size()), argv.data());
  return {status, testing::internal::GetCapturedStderr()};
}

// holds reads the globals after the parse and says whether the case's effect took place; what
// labels a failure.
struct ValueCase {
  std::vector<std::string> args;
  std::function<bool()> holds;
  const char* what;
};

// Every case here is accepted (status -1), even the out-of-range values, which are clamped and not
// refused. For example, --texture-detail 9 gives 4, --fake-lag 250 (milliseconds) gives 0.25 s,
// and --max-detail-distance 30 also sets the outer distance to 35.
TEST(CommandLine, ValuesAreReadAndClamped) {
  std::vector<ValueCase> cases = {
      {{"--texture-detail", "9"}, [] { return texture_detail == 4; }, "texture detail 9 -> 4"},
      {{"--texture-detail", "-3"}, [] { return texture_detail == 0; }, "texture detail -3 -> 0"},
      {{"--ground-texture-detail=2"}, [] { return ground_texture_detail == 2; }, "joined form"},
      {{"--roostfrequency", "5000"}, [] { return roost_frequency == 1000; }, "roost 5000 -> 1000"},
      {{"--erode", "1.5"}, [] { return erode == 1.0f; }, "erode clamps to 1"},
      {{"--erode", "-2"}, [] { return erode == 0.0f; }, "erode clamps to 0"},
      {{"--detail", "7.5"}, [] { return detail == 7.5f; }, "detail is not clamped"},
      {{"--max-detail-distance", "30"},
       [] { return max_detail_distance == 30 && max_detail_distance_outer == 35; },
       "outer distance is 5 more"},
      {{"--lod-scale", "0"}, [] { return lod_scale == 0.000001f; }, "lod scale lower clamp"},
      {{"--lod-scale", "1e9"}, [] { return lod_scale == 1000000.f; }, "lod scale upper clamp"},
      {{"--lod-bias", "-4"}, [] { return lod_bias == -4; }, "lod bias not clamped"},
      {{"--lock-fps", "30"}, [] { return lock_fps == 30; }, "lock fps"},
      {{"--fake-lag", "250"}, [] { return fake_lag == 0.25; }, "lag in milliseconds"},
      {{"--fake-lag", "5000"}, [] { return fake_lag == 1.0; }, "lag clamps to 1 s"},
      {{"--fake-loss", "150"}, [] { return fake_loss == 100; }, "loss clamps to 100"},
      {{"--rotate-lineup", "x"}, [] { return rotate_lineup == 0; }, "rotate ignores bad values"},
      {{"--rotate-lineup", "3"}, [] { return rotate_lineup == 3; }, "rotate lineup"},
      {{"--width", "abc"}, [] { return xres == 640; }, "width unchanged when not a number"},
      {{"--width", "1024", "--height=768"}, [] { return xres == 1024 && yres == 768; }, "size"},
      {{"--depth", "abc"}, [] { return colour_depth == 0; }, "depth not a number gives 0"},
      {{"--depth", "32"}, [] { return colour_depth == 32; }, "depth"},
      {{"--draw-fps", "2", "--draw-ping=0"}, [] { return draw_fps == 2 && draw_ping == 0; }, "hud"},
      {{"--chase-center", "1,2.5,-3"},
       [] { return chase_center[0] == 1 && chase_center[1] == 2.5f && chase_center[2] == -3; },
       "chase centre"},
      {{"--chase-center=4,5,6"}, [] { return chase_center[2] == 6; }, "chase centre joined"},
      {{"--connect", "dunerig:race.example:19800"},
       [] { return server_address == "race.example:19800"; },
       "connect prefix removed"},
      {{"--connect=plain.example"}, [] { return server_address == "plain.example"; }, "connect"},
      {{"--password", "secret"}, [] { return server_password == "secret"; }, "password"},
      {{"--track", "rabbithill"}, [] { return start_track == "rabbithill"; }, "track"},
      {{"--track=rabbithill"}, [] { return start_track == "rabbithill"; }, "track joined"},
      {{"--track"}, [] { return start_track.empty(); }, "a text option without value is not given"},
      {{"--record-audio", "out.raw"}, [] { return record_audio_path == "out.raw"; }, "audio path"},
      {{"--learn", "--nolearn"}, [] { return !learn_lines; }, "learn then nolearn"},
      {{"--nolearn", "--learn"}, [] { return learn_lines; }, "nolearn then learn"},
      {{"--nommx"}, [] { return !have_mmx; }, "nommx"},
      {{"--debug"}, [] { return debug_level == 1; }, "debug"},
      {{"--super-debug"}, [] { return debug_level == 2; }, "super debug"},
      {{"--hidden-pause", "--hidden-hud"}, [] { return !show_pause && !show_hud; }, "hidden"},
      {{"--fugly", "--nosound", "--novertexarrays", "--practice", "--warp", "--record-video",
        "--editor", "--accurate-skip", "--glfinish", "--print-orientation"},
       [] {
         // All the switches go in one command line, and the && fails the case if any one of them
         // did not set its own global.
         return flat_shading && no_sound && no_vertex_arrays && practice && warp && record_video &&
                editor_enabled && accurate_skip && gl_finish && print_orientation;
       },
       "every switch"},
      {{"demo.qvdemo"}, [] { return playback_file == "demo.qvdemo"; }, "positional file"},
      {{"--", "-odd.qvdemo"}, [] { return playback_file == "-odd.qvdemo"; }, "file after --"},
  };
  for (const ValueCase& c : cases) {
    Parsed p = parse(c.args);
    EXPECT_EQ(p.status, -1) << c.what << ": " << p.err;
    EXPECT_TRUE(c.holds()) << c.what;
  }
}

// A refused command line returns 1 and prints exactly one line to stderr. A switch given a value
// ("--fugly=1") counts as an unknown option, a second positional file is "Too many files!", and an
// option left without its value at the end of the line gets the same "Bad arg" message as a value
// that will not convert.
TEST(CommandLine, ErrorsPrintTheirMessageAndExitWithOne) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  std::vector<Case> cases = {
      {{"--frobnicate"}, "bad option '--frobnicate'\n"},
      {{"--fugly=1"}, "bad option '--fugly=1'\n"},
      {{"--unknown=value"}, "bad option '--unknown=value'\n"},
      {{"a.qvdemo", "b.qvdemo"}, "Too many files!\n"},
      {{"--texture-detail", "high"}, "Bad arg for --texture-detail\n"},
      {{"--ground-texture-detail", "x"}, "Bad arg for --ground-texture-detail\n"},
      {{"--roostfrequency", "lots"}, "Bad arg for --roostfrequency\n"},
      {{"--erode", "x"}, "Bad arg for --erode\n"},
      {{"--detail", "x"}, "Bad arg for --detail\n"},
      {{"--max-detail-distance", "x"}, "Bad arg for --max-detail-distance\n"},
      {{"--lod-scale", "x"}, "Bad arg for --lod-scale\n"},
      {{"--lod-bias", "x"}, "Bad arg for --lod-bias\n"},
      {{"--lock-fps", "x"}, "Bad arg for --lock-fps\n"},
      {{"--fake-lag", "x"}, "Bad arg for --fake-lag\n"},
      {{"--fake-loss", "x"}, "Bad arg for --fake-loss\n"},
      {{"--chase-center", "1,2"}, "Bad arg for --chase-center\n"},
      {{"--lock-fps"}, "Bad arg for --lock-fps\n"},  // last argument: no value
      {{"--chase-center"}, "Bad arg for --chase-center\n"},
  };
  // c.args[0] names the option being tested, which is enough to tell the failing case.
  for (const Case& c : cases) {
    Parsed p = parse(c.args);
    EXPECT_EQ(p.status, 1) << c.args[0];
    // Equality, not a search, so any extra output on stderr also fails the case.
    EXPECT_EQ(p.err, c.message) << c.args[0];
  }
}

// --bikes is still accepted: it prints a notice, takes the next argument ("whatever") as its value
// and lets parsing go on, so the following --track is still read.
TEST(CommandLine, BikesPrintsANoticeAndGoesOn) {
  Parsed p = parse({"--bikes", "whatever", "--track", "rabbithill"});
  EXPECT_EQ(p.status, -1);
  EXPECT_EQ(p.err, "--bikes doesn't do anything anymore\n");
  EXPECT_EQ(start_track, "rabbithill");
}

// An option's value is taken from the next argument as it stands. Here "--warp" becomes the track
// name, and the warp switch is never turned on.
TEST(CommandLine, ValueIsTakenEvenWhenItLooksLikeAnOption) {
  Parsed p = parse({"--track", "--warp"});
  EXPECT_EQ(p.status, -1);
  EXPECT_EQ(start_track, "--warp");
  EXPECT_FALSE(warp);
}

}  // namespace
