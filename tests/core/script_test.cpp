// Control scripts: reading, rejection with a line number, and holding values over time.
#include "core/script.h"

#include <gtest/gtest.h>

#include <string>

#include "test_util.h"

namespace {

// Fixture that feeds script_load from a real file under the temporary root, so reading, parsing
// and failing to open all go through the same path.
class ScriptTest : public TempDataDirs {
 protected:
  // Each call overwrites the same file; on failure script_load fills error, and the tests compare
  // that text word for word.
  bool read(const std::string& text, Script* s, std::string* error) {
    write_file(root + "/script", text);
    return script_load((root + "/script").c_str(), s, error);
  }
};

TEST_F(ScriptTest, ReadsStepsInOrder) {
  Script s;
  std::string error;
  ASSERT_TRUE(
      read("# warm up\n0 clutch=1 throttle=0.5\n\n128 steer=-0.25\r\n128 shift=1\n", &s, &error))
      << error;
  // Four steps, not three: the tick-0 line holds two controls and gives one step for each, while
  // the comment, the blank line and the CRLF ending give none, and two steps may share tick 128.
  ASSERT_EQ(s.steps.size(), 4u);
  EXPECT_EQ(s.steps[0].control, script_clutch);
  EXPECT_FLOAT_EQ(s.steps[1].value, 0.5f);
  EXPECT_EQ(s.steps[2].tick, 128);
  EXPECT_FLOAT_EQ(s.steps[2].value, -0.25f);
  EXPECT_EQ(s.steps[3].control, script_shift);
}

TEST_F(ScriptTest, BadLinesAreRejectedWithTheirNumber) {
  struct Case {
    const char* text;
    const char* error;
  };
  // Line numbers count every line from 1; text that parses as a number, such as nan, still fails
  // as a bad value, and a tick equal to the last one is allowed while a smaller one is not.
  const Case cases[] = {
      {"0 throttle=1\nx steer=1\n", "script line 2: bad tick"},
      {"5 throttle=1\n3 steer=1\n", "script line 2: ticks go backwards"},
      {"0 throttle\n", "script line 1: expected NAME=VALUE"},
      {"0 nitro=1\n", "script line 1: unknown control"},
      {"0 throttle=fast\n", "script line 1: bad value"},
      {"0 throttle=nan\n", "script line 1: bad value"},
      {"7\n", "script line 1: no controls"},
      {"-1 throttle=1\n", "script line 1: bad tick"},
  };
  for (const Case& c : cases) {
    Script s;
    std::string error;
    EXPECT_FALSE(read(c.text, &s, &error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
  Script s;
  std::string error;
  EXPECT_FALSE(script_load((root + "/missing").c_str(), &s, &error));
  EXPECT_NE(error.find("Can't open script"), std::string::npos);
}

}  // namespace
