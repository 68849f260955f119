// The message area: notices stay at least 2 s, at most five lines show, and
// the lines then go one every 5 s, timed by the clock the game installs.
#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"

namespace {

double now = 0;

class Messages : public ::testing::Test {
 protected:
  void SetUp() override {
    now = 100;
    messages_set_clock([] { return now; });
    messages_clear();
  }
  void TearDown() override { messages_clear(); }

  // Moves the clock to t and runs the once-a-frame expiry.
  void frame_at(double t) {
    now = t;
    messages_expire();
  }
};

TEST_F(Messages, SixNoticesShowFiveLinesThatThenExpireOneByOne) {
  for (int i = 1; i <= 6; i++) show_messagef("notice %d", i);
  EXPECT_EQ(messages_visible(), 5);
  EXPECT_STREQ(message_recent(0), "notice 6");
  EXPECT_STREQ(message_recent(4), "notice 2");
  struct Step {
    double t;
    int visible;
  } steps[] = {
      {101.9, 5},  // under 2 s: all stay
      {102.1, 4},  // past 2 s: one goes, the next in 5 s
      {106.9, 4}, {107.2, 3}, {112.3, 2}, {117.4, 1}, {122.5, 0}, {130, 0},
  };
  for (const Step& s : steps) {
    frame_at(s.t);
    EXPECT_EQ(messages_visible(), s.visible) << "at " << s.t;
  }
}

TEST_F(Messages, ANewNoticeRestartsTheTwoSecondsAndLongLinesAreCut) {
  show_message("first");
  frame_at(101.5);
  show_message(std::string(300, 'x').c_str());
  frame_at(103.0);  // 2 s after the first, 1.5 s after the second
  EXPECT_EQ(messages_visible(), 2);
  EXPECT_EQ(std::string(message_recent(0)).size(), 127u);
  frame_at(103.6);
  EXPECT_EQ(messages_visible(), 1);
}

}  // namespace
