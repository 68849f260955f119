// The log file, the KWIL_OPTIONS option string, name aliases and loose name comparison.
#include <gtest/gtest.h>

#include <climits>
#include <regex>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "test_util.h"

namespace {

// A temporary folder for log files, with the log closed and the options
// forgotten before and after every case.
class LogTest : public TempDataDirs {
 protected:
  // Clears the option variable, closes any log left open and resets the options, so every case
  // starts with no open file and no cached option string.
  void SetUp() override {
    TempDataDirs::SetUp();
    unsetenv("KWIL_OPTIONS");
    log_close();
    options_reset();
  }
  // Also clears KWIL_LOGFILE, which log_to and several cases set. An open log is not closed here;
  // the next SetUp or log_to closes it.
  void TearDown() override {
    unsetenv("KWIL_OPTIONS");
    unsetenv("KWIL_LOGFILE");
    options_reset();
    TempDataDirs::TearDown();
  }

  // Starts a fresh run whose log goes to the given file.
  void log_to(const std::string& path) {
    // Closing first makes the next log_printf open the file again, as a new run would, so the name
    // set below is the one picked up.
    log_close();
    setenv("KWIL_LOGFILE", path.c_str(), 1);
  }
};

// Pattern for the stamp in front of each entry, for example "[12:34:56.78] ". Only the messages
// after the opened line and the version line carry it.
const std::string kPrefix = R"(\[\d+:\d\d:\d\d\.\d\d\] )";

TEST_F(LogTest, FirstMessageNamesTheFileAndIsNotWritten) {
  std::string path = root + "/lastlog.txt";
  // The first message names the file instead of becoming an entry. An entry without a trailing
  // newline is written as it is, and regex_match requires the file to end right there.
  log_printf("KWIL_LOGFILE=%s", path.c_str());
  log_printf("hello %d\n", 42);
  log_printf("no newline");
  std::string log = read_file(path);
  EXPECT_TRUE(std::regex_match(log, std::regex("Logfile \"" + path + "\" opened\nKWIL 0\\.31\n" +
                                               kPrefix + "hello 42\n" + kPrefix + "no newline")))
      << log;
}

TEST_F(LogTest, EnvironmentOverridesTheNamedFile) {
  std::string named = root + "/lastlog.txt";
  std::string chosen = root + "/chosen.log";
  // A name in the environment, set before the first message, wins. The naming message is still
  // swallowed, not written, and the file it names is never created.
  setenv("KWIL_LOGFILE", chosen.c_str(), 1);
  log_printf("KWIL_LOGFILE=%s", named.c_str());
  log_printf("entry\n");
  EXPECT_EQ(read_file(named), "<none>");
  std::string log = read_file(chosen);
  EXPECT_TRUE(std::regex_match(
      log, std::regex("Logfile \"" + chosen + "\" opened\nKWIL 0\\.31\n" + kPrefix + "entry\n")))
      << log;
}

TEST_F(LogTest, EnvironmentFileTakesAnOrdinaryFirstMessage) {
  std::string chosen = root + "/chosen.log";
  setenv("KWIL_LOGFILE", chosen.c_str(), 1);
  log_printf("first entry\n");
  std::string log = read_file(chosen);
  EXPECT_TRUE(std::regex_match(log, std::regex("Logfile \"" + chosen + "\" opened\nKWIL 0\\.31\n" +
                                               kPrefix + "first entry\n")))
      << log;
}

// When the first message names no file, logging stays off for the run, and a later naming message
// does not turn it on.
TEST_F(LogTest, WithoutAFileNameEntriesAreDiscardedAndOpeningIsNotRetried) {
  std::string path = root + "/late.log";
  log_printf("nobody named a file\n");
  log_printf("KWIL_LOGFILE=%s", path.c_str());
  log_printf("still nothing\n");
  EXPECT_EQ(read_file(path), "<none>");
}

// The directory does not exist, so opening fails and nothing is written anywhere.
TEST_F(LogTest, FileThatCannotBeOpenedLeavesTheLogOff) {
  std::string path = root + "/no/such/dir/x.log";
  log_printf("KWIL_LOGFILE=%s", path.c_str());
  log_printf("dropped\n");
  EXPECT_EQ(read_file(path), "<none>");
}

TEST_F(LogTest, PrefixesChooseAppendingOrRewriting) {
  struct Case {
    const char* prefix;
    bool keeps_old;
  };
  // No prefix and ">" rewrite the file, and ">>" appends. The opened line shows the bare path, so
  // the prefix is stripped before opening.
  const Case cases[] = {{"", false}, {">", false}, {">>", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("prefix ") + c.prefix);
    std::string path = root + "/run.log";
    write_file(path, "old line\n");
    log_to(c.prefix + path);
    log_printf("new line\n");
    log_close();
    std::string log = read_file(path);
    // rfind at position 0 tests whether the file still starts with the old line.
    EXPECT_EQ(log.rfind("old line\n", 0) == 0, c.keeps_old) << log;
    EXPECT_NE(log.find("Logfile \"" + path + "\" opened\n"), std::string::npos) << log;
    EXPECT_NE(log.find("] new line\n"), std::string::npos) << log;
  }
}

TEST_F(LogTest, AppendingCollectsSuccessiveRuns) {
  std::string path = root + "/run.log";
  std::string home_log = root + "/lastlog.txt";
  // Each pass is a separate run through log_to. The home_log naming message is swallowed in both
  // runs, so the file holds exactly two opened blocks with one entry each.
  for (const char* run : {"first run\n", "second run\n"}) {
    log_to(">>" + path);
    log_printf("KWIL_LOGFILE=%s", home_log.c_str());
    log_printf("%s", run);
  }
  log_close();
  EXPECT_EQ(read_file(home_log), "<none>");
  std::string opened = "Logfile \"" + path + "\" opened\nKWIL 0\\.31\n";
  std::string log = read_file(path);
  EXPECT_TRUE(std::regex_match(
      log, std::regex(opened + kPrefix + "first run\n" + opened + kPrefix + "second run\n")))
      << log;
}

TEST_F(LogTest, EntriesAreWrittenWholeWhateverTheirLength) {
  std::string path = root + "/long.log";
  log_to(path);
  std::string text(10000, 'x');
  // Checks that a long entry is not cut to some fixed buffer size.
  log_printf("%s|\n", text.c_str());
  log_printf("nul%cinside\n", 0);
  std::string log = read_file(path);
  EXPECT_NE(log.find("] " + text + "|\n"), std::string::npos) << log.size() << " bytes";
  // The length 13 covers "] ", "nul", the zero byte, "inside" and the newline. The entry must keep
  // its zero byte, so its length comes from the formatted count and not from a string scan.
  EXPECT_NE(log.find(std::string("] nul\0inside\n", 13)), std::string::npos);
}

TEST_F(LogTest, PlatformErrorIsALogEntry) {
  std::string path = root + "/err.log";
  log_to(path);
  platform_error("no sound");
  // The error must be the last entry ($), with "Error: " in front of the text.
  EXPECT_TRUE(
      std::regex_search(read_file(path), std::regex("\n" + kPrefix + "Error: no sound\n$")));
}

class OptionsTest : public LogTest {
 protected:
  std::string path;
  void SetUp() override {
    LogTest::SetUp();
    path = root + "/options.log";
  }
  // Starts a fresh run with this option string.
  void options_set(const char* text) {
    // The file is removed so that logged() only sees this run's complaints. A null text unsets the
    // variable, and options_reset makes the next query read the new string.
    log_to(path);
    remove(path.c_str());
    if (text) {
      setenv("KWIL_OPTIONS", text, 1);
    } else {
      unsetenv("KWIL_OPTIONS");
    }
    options_reset();
  }
  bool logged(const std::string& line) { return read_file(path).find(line) != std::string::npos; }
};

TEST_F(OptionsTest, BooleanOptions) {
  struct Case {
    const char* options;
    const char* name;
    bool def;
    bool expected;
    bool complains;
  };
  // Only "on"/"yes" and "off"/"no" are accepted, and case matters. A bad value or a missing "]"
  // returns the default and logs a complaint. The first occurrence of a name wins, surrounding
  // text is skipped, and only an exact bracketed name matches. An empty or unset string gives the
  // default silently.
  const Case cases[] = {
      {"[threaded:on][dsnd:no]", "threaded", false, true, false},
      {"[threaded:on][dsnd:no]", "dsnd", true, false, false},
      {"[threaded:yes]", "threaded", false, true, false},
      {"[threaded:off]", "threaded", true, false, false},
      {"[dsnd:maybe]", "dsnd", true, true, true},
      {"[dsnd:maybe]", "dsnd", false, false, true},
      {"[dsnd:yes", "dsnd", false, false, true},
      {"[dsnd:YES]", "dsnd", false, false, true},
      {"[dsnd:no][dsnd:yes]", "dsnd", true, false, false},
      {"text [waveout:no] more text", "waveout", true, false, false},
      {"[xdsnd:no][dsnd-extra:no]", "dsnd", true, true, false},
      {"", "dsnd", true, true, false},
      {nullptr, "dsnd", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.options ? c.options : "<unset>") + " " + c.name);
    options_set(c.options);
    EXPECT_EQ(option_bool(c.name, c.def), c.expected);
    EXPECT_EQ(logged(std::string("] unrecognized setting for ") + c.name + "\n"), c.complains);
  }
}

TEST_F(OptionsTest, IntegerOptions) {
  struct Case {
    const char* options;
    const char* name;
    int def;
    int expected;
    bool complains;
  };
  // Leading digits are read and trailing text such as "hz" is ignored. No digits at all means a
  // complaint and the default. Values out of int range clamp to INT_MAX or INT_MIN without a
  // complaint.
  const Case cases[] = {
      {"[sound-rate:44100hz]", "sound-rate", 22050, 44100, false},
      {"[sound-rate:fast]", "sound-rate", 22050, 22050, true},
      {"[sound-rate:]", "sound-rate", 22050, 22050, true},
      {"[sound-rate:-5]", "sound-rate", 22050, -5, false},
      {"[sound-rate:99999999999]", "sound-rate", 22050, INT_MAX, false},
      {"[sound-rate:-99999999999]", "sound-rate", 22050, INT_MIN, false},
      {"[dsnd:no][sound-channels:8][sound-mixahead:250]", "sound-channels", 16, 8, false},
      {"[dsnd:no][sound-channels:8][sound-mixahead:250]", "sound-mixahead", 125, 250, false},
      {"[dsnd:no]", "sound-rate", 22050, 22050, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.options) + " " + c.name);
    options_set(c.options);
    EXPECT_EQ(option_int(c.name, c.def), c.expected);
    EXPECT_EQ(logged(std::string("] unrecognized setting for ") + c.name + "\n"), c.complains);
  }
}

TEST_F(OptionsTest, OptionStringIsReadOnce) {
  options_set("[threaded:on]");
  EXPECT_TRUE(option_bool("threaded", false));
  setenv("KWIL_OPTIONS", "[threaded:off]", 1);
  // The string is read once after a reset, so a later change to the environment is not seen until
  // options_reset.
  EXPECT_TRUE(option_bool("threaded", false));
  options_reset();
  EXPECT_FALSE(option_bool("threaded", true));
}

// The alias list lives for the whole run, so each case uses names of its own.
TEST_F(OptionsTest, FirstAliasForANameWins) {
  // Gives this case a fresh log file so the complaint below can be found.
  options_set(nullptr);
  // A name nothing else in the program registers: the alias table lives for the process.
  EXPECT_TRUE(alias_add("pedal-x", "joy0-x"));
  // A second alias for the same name is refused and logged, and the first one is kept.
  EXPECT_FALSE(alias_add("pedal-x", "joy1-x"));
  EXPECT_TRUE(logged("] Second alias for 'pedal-x' ('joy1-x') ignored\n"));
  EXPECT_STREQ(alias_lookup("pedal-x"), "joy0-x");
}

TEST_F(OptionsTest, LookupFollowsOneAliasOnly) {
  const char* unknown = "no-alias-here";
  // A name with no alias comes back as the very same pointer.
  EXPECT_EQ(alias_lookup(unknown), unknown);
  EXPECT_TRUE(alias_add("wheel-a", "wheel-b"));
  EXPECT_TRUE(alias_add("wheel-b", "wheel-c"));
  // Only one step is followed: wheel-a gives wheel-b, never wheel-c.
  EXPECT_STREQ(alias_lookup("wheel-a"), "wheel-b");
  EXPECT_STREQ(alias_lookup("wheel-b"), "wheel-c");
  // Alias lookup is exact, unlike name_compare_loose: a different case finds nothing.
  EXPECT_STREQ(alias_lookup("Wheel-A"), "Wheel-A");
}

TEST(NameCompareLoose, IgnoresCaseAndTreatsBlanksAndUnderscoresAlike) {
  struct Case {
    const char* a;
    const char* b;
    int sign;
  };
  // Runs of blanks are not merged: "x  y" meets a blank where "x y" has 'y', so it sorts first. A
  // shorter prefix also sorts first.
  const Case cases[] = {
      {"Mouse X", "mouse x", 0},
      {"mouse_x", "MOUSE X", 0},
      {"left\tshift", "Left_Shift", 0},
      {"a\nb", "a b", 0},
      {"", "", 0},
      {"abc", "abd", -1},
      {"abd", "ABC", 1},
      {"a", "B", -1},
      {"ab", "abc", -1},
      {"abc", "ab", 1},
      {"a_b", "ab", -1},
      {"x  y", "x y", -1},
      {"\xe9t\xe9", "\xe9t\xe9", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    int r = name_compare_loose(c.a, c.b);
    // Only the sign of the result is checked, so it is reduced to -1, 0 or 1.
    EXPECT_EQ((r > 0) - (r < 0), c.sign);
  }
}

}  // namespace
