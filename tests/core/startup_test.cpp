// Start-up: the track and demo lists, and the game's exit statuses and messages.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/core.h"
#include "files/settings.h"
#include "track/track.h"
#include "test_util.h"

namespace {

// Fixture over the temporary data and home directories; its helpers build tracks and game data
// there and run the real binary as a child process.
class StartupTest : public TempDataDirs {
 protected:
  // Writes a terrain file under the given name and, only when desc is non-null, a desc file beside
  // it.
  void add_track(const std::string& dir, const char* desc, const char* terrain = "terrain.hf") {
    write_file(data + dir + "/" + terrain, "height field");
    if (desc) write_file(data + dir + "/desc", desc);
  }

  struct Run {
    int status;
    std::string out, err;
  };

  // Runs the game with the temporary home and data directories, no display.
  Run run_game(std::vector<std::string> args) {
    std::string out_path = root + "/stdout", err_path = root + "/stderr";
    pid_t pid = fork();
    // The child sends its output into files under root and drops both display variables, so the
    // game cannot open a window and the parent reads what it printed once waitpid returns.
    if (pid == 0) {
      freopen(out_path.c_str(), "w", stdout);
      freopen(err_path.c_str(), "w", stderr);
      unsetenv("DISPLAY");
      unsetenv("WAYLAND_DISPLAY");
      program_exec(DUNERIG_BINARY, args);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child that ends by a signal rather than by exiting reports status -1.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(out_path), read_file(err_path)};
  }

  // Copies the shipped zzzz.saf into the temporary data directory so the game finds its data
  // there.
  void install_game_data() {
    write_file(data + "zzzz.saf", read_file(std::string(DUNERIG_GAME_DIR) + "/zzzz.saf"));
  }
};

TEST_F(StartupTest, TracksAreListedByDisplayNameIgnoringCase) {
  debug_level = 0;
  // Only the first line of desc names the track, so the CRLF and second line are dropped; names
  // sort ignoring case, tracks/beta without a desc is listed under its directory, and
  // tracks/notrack, holding only terrain.png, is not a track, which leaves 4.
  add_track("tracks/zeta", "alpha Ridge\r\nsecond line");
  add_track("tracks/beta", nullptr);  // no desc: listed under its directory
  add_track("tracks/gamma", "Alpha Canyon\n");
  add_track("tracks/delta", "Mud Bowl", "terrain.hf.gz");
  write_file(data + "tracks/notrack/terrain.png", "x");
  ASSERT_EQ(track_list_build(), 4);
  EXPECT_EQ(track_names,
            (std::vector<std::string>{"Alpha Canyon", "alpha Ridge", "Mud Bowl", "tracks/beta"}));
  EXPECT_EQ(track_dirs, (std::vector<std::string>{"tracks/gamma", "tracks/zeta", "tracks/delta",
                                                  "tracks/beta"}));
}

TEST_F(StartupTest, NamesDifferingOnlyInCaseSortAsEqual) {
  // A name that is a prefix of another sorts first, and case alone never decides the order.
  EXPECT_EQ(track_name_compare("Mud", "mud"), 0);
  EXPECT_LT(track_name_compare("mud", "Mudder"), 0);
  EXPECT_GT(track_name_compare("b", "A"), 0);
  // Equal names keep the order of their directories.
  add_track("a1", "Same");
  add_track("a2", "SAME");
  add_track("a3", "same");
  ASSERT_EQ(track_list_build(), 3);
  EXPECT_EQ(track_dirs, (std::vector<std::string>{"a1", "a2", "a3"}));
}

TEST_F(StartupTest, ATrackWithPlainAndCompressedTerrainIsListedOnce) {
  add_track("hill", "Hill");
  // Both terrain files in one directory still give a single entry.
  add_track("hill", nullptr, "terrain.hf.gz");
  EXPECT_EQ(track_list_build(), 1);
}

TEST_F(StartupTest, DemosAreListedUpToTheLastDot) {
  write_file(data + "demos/x.qvdemo", "d");
  write_file(data + "demos/sub/race.2024.qvdemo", "d");
  write_file(home + "demos/mine.qvdemo", "d");
  write_file(data + "demos/notes.txt", "d");
  write_file(data + "other/y.qvdemo", "d");
  // Three demos: home and data demos merge into one sorted list of relative paths, while notes.txt
  // and other/y.qvdemo are skipped, and race.2024.qvdemo keeps its inner dot in the name.
  ASSERT_EQ(demos_discover(), 3);
  EXPECT_EQ(demo_paths, (std::vector<std::string>{"demos/mine.qvdemo", "demos/sub/race.2024.qvdemo",
                                                  "demos/x.qvdemo"}));
  EXPECT_EQ(demo_names, (std::vector<std::string>{"mine", "race.2024", "x"}));
}

TEST_F(StartupTest, WithoutGameDataTheGameSaysSoAndExitsWithZero) {
  add_track("hill", "Hill");
  Run r = run_game({});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.err.find("Can't find game data"), std::string::npos) << r.err;
}

TEST_F(StartupTest, AnotherZzzzSafIsNotTheGameData) {
  // A zzzz.saf with the right name but other contents is refused just like a missing one.
  write_file(data + "zzzz.saf", "5 a.txt\n-\nhello");
  Run r = run_game({});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.err.find("Can't find game data"), std::string::npos) << r.err;
}

TEST_F(StartupTest, WithDataButNoTracksTheGameExitsWithOne) {
  install_game_data();
  Run r = run_game({});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "No tracks found\n");
  // The log was written to the home directory.
  EXPECT_NE(read_file(home + "lastlog.txt").find("KWIL 0.31"), std::string::npos);
}

TEST_F(StartupTest, CommandLineErrorsExitWithOne) {
  install_game_data();
  Run r = run_game({"--no-such-thing"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "bad option '--no-such-thing'\n");
  // Two file arguments are one too many.
  r = run_game({"a", "b"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Too many files!\n");
}

// A normal run needs its window (tests/window runs one to the end under a display).
TEST_F(StartupTest, WithoutADisplayTheWindowCannotOpenAndTheRunEndsWithOne) {
  install_game_data();
  add_track("tracks/hill", "Hill");
  write_file(home + "config", "laps=7\nxres=800\n");
  // The --bikes option only prints a notice, and the window failure is both printed and written to
  // the log.
  Run r = run_game({"--width", "1024", "--bikes", "x"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.err,
            "--bikes doesn't do anything anymore\nProblem starting Dunerig: Can't create window!\n");
  EXPECT_NE(read_file(home + "lastlog.txt").find("Can't create window!"), std::string::npos);
  EXPECT_EQ(read_file(home + "config"), "laps=7\nxres=800\n");  // not rewritten
}

TEST(GraphicsValues, AreDerivedFromTheSettings) {
  settings_reset_defaults();
  startup_defaults();
  graphics_values_derive();
  EXPECT_FLOAT_EQ(detail, 0.125f / 50);
  EXPECT_EQ(ground_texture_detail, 1);
  EXPECT_EQ(ground_texture_size, 128);
  EXPECT_FLOAT_EQ(lod_scale, 1.0f);
  EXPECT_FLOAT_EQ(lod_bias, 0.0f);  // full detail from 30 upwards
  EXPECT_EQ(texture_detail, 1);
  EXPECT_EQ(roost_frequency, 250);
  setting_model_detail.value = 0;  // scale 2, cubed
  setting_ground_detail.value = 0;
  graphics_values_derive();
  EXPECT_FLOAT_EQ(lod_scale, 8.0f);
  EXPECT_FLOAT_EQ(lod_bias, 50.0f);
  // With both detail settings at zero, detail must still come out finite.
  EXPECT_TRUE(std::isfinite(detail));
  // Restores the defaults so later tests see the settings as they were.
  settings_reset_defaults();
}

}  // namespace
